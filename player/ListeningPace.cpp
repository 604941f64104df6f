/*
 * Steps, parses and speaks the speed and the time to answer, both held as hundredths, and keeps
 * them in the settings file. ListenerPace reads both once at construction and keeps the default
 * where a value is absent or refused. Each setter stores its value and at once rewrites the whole
 * file with the volume it is given, since the file holds all three.
 */
#include "ListeningPace.h"

#include "SettingsFile.h"

#include <iostream>

namespace pace {

int Faster(int speed) {
    // Below 2x a step is 0.1 and from 2x it is 0.25, held at 3x: 190 gives 200, then 225.
    return speed >= 200 ? std::min(kFastest, speed + 25) : std::min(kFastest, speed + 10);
}

int Slower(int speed) {
    // A step down from above 2x is held at 200, where the 0.1 steps take over: 225 gives 200, then
    // 190.
    return speed > 200 ? std::max(200, speed - 25) : std::max(kSlowest, speed - 10);
}

// Appended piece by piece: "." + a temporary string trips GCC 12's -Wrestrict when optimised.
std::string Words(int hundredths) {
    // The hundredths are written with as few digits as keep the value: 150 gives "1.5", 225
    // "2.25", 105 "1.05" and 100 "1".
    std::string words = std::to_string(hundredths / 100);
    const int rest = hundredths % 100;
    if (rest != 0) {
        words += '.';
        if (rest % 10 == 0) {
            words += std::to_string(rest / 10);
        } else {
            if (rest < 10)
                words += '0';
            words += std::to_string(rest);
        }
    }
    return words;
}

namespace {

// "2.25" into 225; nullopt for anything but digits, at most one point and two decimals.
std::optional<int> Hundredths(const std::string& text) {
    const std::size_t point = text.find('.');
    // Exactly one digit is allowed before the point, so values run from 0 to 9.99: "2.5" gives 200
    // + 5 * 10 = 250, "2.05" gives 200 + 5 = 205; "12", ".5" and "1." are refused.
    const std::string whole = text.substr(0, point);
    const std::string part = point == std::string::npos ? "" : text.substr(point + 1);
    if (whole.empty() || whole.size() > 1 || part.size() > 2 ||
        (point != std::string::npos && part.empty()))
        return std::nullopt;
    for (const char c : whole + part) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return (whole[0] - '0') * 100 +
           (part.empty() ? 0 : std::stoi(part) * (part.size() == 1 ? 10 : 1));
}

} // namespace

std::optional<int> ParseSpeed(const std::string& text) {
    const std::optional<int> speed = Hundredths(text);
    if (!speed || *speed < kSlowest || *speed > kFastest)
        return std::nullopt;
    // On the keys' scale: a multiple of 10 up to 2x and of 25 above it, so "2.1" (210) is refused
    // though within range.
    if (*speed <= 200 ? *speed % 10 != 0 : *speed % 25 != 0)
        return std::nullopt;
    return speed;
}

int NextMoreTime(int moreTime) {
    // Moves to the next setting above the given value; 300 or more comes back to 100, which is
    // off.
    return moreTime < 150 ? 150 : moreTime < 200 ? 200 : moreTime < 300 ? 300 : kNormal;
}

std::optional<int> ParseMoreTime(const std::string& text) {
    const std::optional<int> value = Hundredths(text);
    if (value && (*value == 100 || *value == 150 || *value == 200 || *value == 300))
        return value;
    return std::nullopt;
}

} // namespace pace

ListenerPace::ListenerPace(std::string settingsPath) : path(std::move(settingsPath)) {
    if (path.empty())
        return;
    bool missing = false;
    // A file that cannot be read is said once, by the volume.
    const auto lines = ReadSettingLines(path, missing);
    // A file that yields no lines keeps both defaults.
    if (!lines)
        return;
    if (const auto text = SettingValue(*lines, "speed")) {
        if (const auto speed = pace::ParseSpeed(*text))
            lastSpeed = *speed;
        else
            std::cerr << "morvane: " << path
                      << " holds no speed from 0.5 to 3 on the keys' steps; the speed is 1\n";
    }
    if (const auto text = SettingValue(*lines, "more-time")) {
        if (const auto more = pace::ParseMoreTime(*text))
            moreTime = *more;
        else
            std::cerr << "morvane: " << path
                      << " holds no more time to answer of 1, 1.5, 2 or 3; it is off\n";
    }
}

void ListenerPace::SetLastSpeed(int speed, int volume) {
    lastSpeed = speed;
    Save(volume);
}

void ListenerPace::SetMoreTime(int hundredths, int volume) {
    moreTime = hundredths;
    Save(volume);
}

void ListenerPace::Save(int volume) const {
    if (path.empty())
        return;
    std::string error;
    // A failed write is only reported on stderr; the new value stays in effect for this run.
    if (!WriteSettings(path,
                       {{"volume", std::to_string(volume)},
                        {"speed", pace::Words(lastSpeed)},
                        {"more-time", pace::Words(moreTime)}},
                       error))
        std::cerr << "morvane: the speed and time to answer are not kept: " << error << "\n";
}
