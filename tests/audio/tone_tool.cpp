// Plays two files at once through the real channels, or checks a recording for tones.
//   tone_tool play MAIN SOUND QUICK
//                               the main track, a short sound and a short sound on the quick
//                               device, the key-press sound's, together; 0 when all ended, 2 when
//                               no sound device was found (the silent driver took over)
//   tone_tool check RAW HZ...   RAW is 16-bit little-endian stereo at 44.1 kHz; 0 when some
//                               stretch of it holds every tone at once, clearly above the rest
//   tone_tool speed MAIN SPEED [AT_MS NEW_SPEED]
//                               the main track alone at SPEED, changed to NEW_SPEED once its
//                               position has passed AT_MS; 0 when it ended
//   tone_tool seek MAIN AT_MS TO_MS
//                               the main track alone, moved to TO_MS and played on, as Back and
//                               Forward do, once its position has passed AT_MS; 0 when it ended
//   tone_tool heard RAW [AT_MS] how a steady tone in RAW was heard: how long, its frequency,
//                               its longest gap and its largest step between two samples
//                               (near AT_MS after it began)

#include "ManualEventQueue.h"
#include "SdlAudio.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Play(const std::string& main, const std::string& sound, const std::string& quickSound) {
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    if (audio.Silent())
        return 2;
    auto music = audio.NewMusicChannel();
    auto effect = audio.NewSoundChannel();
    auto quick = audio.NewQuickChannel();
    int ended = 0;
    for (MediaChannel* channel : {music.get(), effect.get(), quick.get()})
        channel->SetEndReport([&] { ++ended; });
    if (!music->Open(main) || !effect->Open(sound) || !quick->Open(quickSound)) {
        std::fprintf(stderr, "cannot open the tone files\n");
        return 1;
    }
    music->Play();
    effect->Play();
    quick->Play();
    if (!audio.QuickDeviceOpen()) {
        std::fprintf(stderr, "the quick sound's device did not open\n");
        return 1;
    }
    if (!queue.DeliverUntil([&] { return ended == 3; }, std::chrono::seconds(20))) {
        std::fprintf(stderr, "the plays did not end\n");
        return 1;
    }
    return 0;
}

int PlaySpeed(const std::string& main, double speed, int changeAtMs, double newSpeed) {
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    if (audio.Silent())
        return 2;
    auto music = audio.NewMusicChannel();
    bool ended = false;
    music->SetEndReport([&] { ended = true; });
    if (!music->Open(main) || !music->SetSpeed(speed)) {
        std::fprintf(stderr, "cannot open the track at speed %g\n", speed);
        return 1;
    }
    music->Play();
    if (changeAtMs >= 0) {
        // Nothing is posted while it plays: the position is read every few milliseconds.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ended && music->Position() < changeAtMs &&
               std::chrono::steady_clock::now() < giveUp)
            queue.DeliverUntil([&] { return ended; }, std::chrono::milliseconds(2));
        if (!music->SetSpeed(newSpeed)) {
            std::fprintf(stderr, "the speed did not change\n");
            return 1;
        }
    }
    if (!queue.DeliverUntil([&] { return ended; }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "the play did not end\n");
        return 1;
    }
    std::printf("position_at_end_ms=%d\n", music->Position());
    return 0;
}

int PlaySeek(const std::string& main, int atMs, int toMs) {
    ManualEventQueue queue;
    SdlAudio audio(queue.Poster());
    if (audio.Silent())
        return 2;
    auto music = audio.NewMusicChannel();
    int ended = 0;
    music->SetEndReport([&] { ++ended; });
    if (!music->Open(main)) {
        std::fprintf(stderr, "cannot open the track\n");
        return 1;
    }
    music->Play();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ended == 0 && music->Position() < atMs && std::chrono::steady_clock::now() < giveUp)
        queue.DeliverUntil([&] { return ended > 0; }, std::chrono::milliseconds(2));
    // One handler: the play that the move ends reports, the next goes on from the new place.
    music->SetPosition(toMs);
    music->Play();
    if (!queue.DeliverUntil([&] { return ended == 2; }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "the play did not end\n");
        return 1;
    }
    return 0;
}

std::vector<double> ReadMono(const std::string& raw) {
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    std::vector<double> mono(bytes.size() / 4);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const std::size_t at = i * 4;
        const auto left = static_cast<std::int16_t>(
            static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
        const auto right =
            static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at + 2]) |
                                      (static_cast<std::uint8_t>(bytes[at + 3]) << 8));
        mono[i] = (left + right) / 65536.0;
    }
    return mono;
}

// The tone is heard in the 5 ms windows whose level is above a tenth of the loudest; a gap is a
// run of windows below it between the first and the last. The frequency is counted in upward
// zero crossings in those windows, which a change of speed must not move.
// With `aroundMs`, the gap and the steps are looked for only within 150 ms of that time from
// where the tone is first heard: a busy machine may starve the sound server elsewhere.
int Heard(const std::string& raw, int aroundMs) {
    const std::vector<double> mono = ReadMono(raw);
    constexpr std::size_t window = 220;
    std::vector<double> level;
    for (std::size_t at = 0; at + window <= mono.size(); at += window) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i)
            sum += mono[i] * mono[i];
        level.push_back(std::sqrt(sum / window));
    }
    if (level.empty())
        return 1;
    const double loudest = *std::max_element(level.begin(), level.end());
    std::size_t first = level.size(), last = 0;
    for (std::size_t i = 0; i < level.size(); ++i) {
        if (level[i] > loudest / 10) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first > last)
        return 1;
    std::size_t near = first, far = last;
    if (aroundMs >= 0) {
        near =
            std::clamp<std::size_t>(first + (aroundMs - 150) * 44100 / 1000 / window, first, last);
        far =
            std::clamp<std::size_t>(first + (aroundMs + 150) * 44100 / 1000 / window, first, last);
    }
    std::size_t gap = 0, run = 0;
    for (std::size_t i = near; i <= far; ++i) {
        run = level[i] > loudest / 10 ? 0 : run + 1;
        gap = std::max(gap, run);
    }
    // Counted over the loud windows only: a sound server starved by a busy machine plays
    // silence of its own, which stretches the span but not what was heard.
    std::size_t loud = 0;
    int crossings = 0;
    for (std::size_t w = first; w <= last; ++w) {
        if (level[w] <= loudest / 10)
            continue;
        ++loud;
        for (std::size_t i = std::max<std::size_t>(w * window, 1); i < (w + 1) * window; ++i)
            crossings += mono[i - 1] < 0 && mono[i] >= 0;
    }
    double step = 0;
    for (std::size_t i = near * window + 1; i < (far + 1) * window; ++i)
        step = std::max(step, std::abs(mono[i] - mono[i - 1]));
    const double hertz = loud > 0 ? crossings * 44100.0 / (loud * window) : 0;
    const std::size_t span = loud * window;
    std::printf("heard_ms=%.1f\nhertz=%.2f\ngap_ms=%.1f\nlevel=%.4f\nlargest_step=%.4f\n",
                span * 1000.0 / 44100, hertz, gap * window * 1000.0 / 44100, loudest, step);
    return 0;
}

// Power of one frequency in a block of mono samples (Goertzel).
double Power(const std::vector<double>& block, double hertz) {
    const double coefficient = 2 * std::cos(2 * 3.14159265358979323846 * hertz / 44100);
    double previous = 0, beforePrevious = 0;
    for (double sample : block) {
        const double next = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = next;
    }
    return (previous * previous + beforePrevious * beforePrevious -
            coefficient * previous * beforePrevious) /
           (block.size() * block.size());
}

int Check(const std::string& raw, const std::vector<double>& tones) {
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    const std::size_t frames = bytes.size() / 4;
    constexpr std::size_t blockFrames = 4410; // 100 ms
    int blocksWithAll = 0;
    for (std::size_t start = 0; start + blockFrames <= frames; start += blockFrames) {
        std::vector<double> block(blockFrames);
        for (std::size_t i = 0; i < blockFrames; ++i) {
            const std::size_t at = (start + i) * 4;
            const auto left =
                static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                          (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
            const auto right =
                static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at + 2]) |
                                          (static_cast<std::uint8_t>(bytes[at + 3]) << 8));
            block[i] = (left + right) / 65536.0;
        }
        // A frequency between the tones and away from both stands for the rest.
        const double floor = Power(block, 2500) + 1e-9;
        bool all = true;
        for (double hertz : tones)
            all = all && Power(block, hertz) > 1000 * floor && Power(block, hertz) > 1e-4;
        blocksWithAll += all;
    }
    std::printf("%zu frames recorded, %d blocks of 100 ms hold every tone\n", frames,
                blocksWithAll);
    return blocksWithAll >= 3 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "play")
        return Play(args[1], args[2], args[3]);
    if (args.size() >= 3 && args[0] == "check") {
        std::vector<double> tones;
        for (std::size_t i = 2; i < args.size(); ++i)
            tones.push_back(std::stod(args[i]));
        return Check(args[1], tones);
    }
    if ((args.size() == 3 || args.size() == 5) && args[0] == "speed")
        return PlaySpeed(args[1], std::stod(args[2]), args.size() == 5 ? std::stoi(args[3]) : -1,
                         args.size() == 5 ? std::stod(args[4]) : 1.0);
    if (args.size() == 4 && args[0] == "seek")
        return PlaySeek(args[1], std::stoi(args[2]), std::stoi(args[3]));
    if ((args.size() == 2 || args.size() == 3) && args[0] == "heard")
        return Heard(args[1], args.size() == 3 ? std::stoi(args[2]) : -1);
    std::fprintf(stderr,
                 "usage: tone_tool play MAIN SOUND QUICK | tone_tool check RAW HZ... | "
                 "tone_tool speed MAIN SPEED [AT_MS NEW_SPEED] | tone_tool seek MAIN AT_MS TO_MS | "
                 "tone_tool heard RAW [AT_MS]\n");
    return 1;
}
