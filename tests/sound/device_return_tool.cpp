// The window with no sound server at its start, then one, then none again: what a listener is
// told and hears.
//   device_return_tool run WORK
//       Builds the window (offscreen) on the real channels, with its program folder in
//       WORK/app: one story, a steady tone. Once it has said there is no sound device (a box
//       and the words), writes WORK/silent and waits for the words "Sound is back"; then plays
//       the story for 5 s, writes WORK/heard and waits to be told again that sound is gone,
//       while the story goes on. Prints each box and each announcement. 0 when all came in
//       that order (one box only); 1 otherwise.
//   device_return_tool check RAW HZ
//       RAW is a recording, 16-bit little-endian stereo at 44.1 kHz; 0 when the tone HZ is
//       heard in it for 1.5 s or more.

#include "Announcer.h"
#include "MainFormUnit.h"
#include "QtPoster.h"
#include "SdlAudio.h"
#include "SineWave.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int toneHz = 1700;

// Each announcement: the notice is shown anew with the words as its name.
class SaidRecorder : public QObject {
public:
    explicit SaidRecorder(QWidget* notice) : watched(notice) { notice->installEventFilter(this); }
    std::vector<std::string> said;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            said.push_back(watched->accessibleName().toStdString());
            std::cout << "said: " << said.back() << std::endl;
        }
        return false;
    }

private:
    QWidget* watched;
};

bool WaitFor(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void Touch(const std::string& path) {
    std::ofstream(path) << "\n";
}

bool Fail(const std::string& why) {
    std::cout << "FAILED: " << why << std::endl;
    return false;
}

bool Run(const std::string& work) {
    const std::string app = work + "/app/";
    std::filesystem::create_directories(app + "Stories/Tone");
    WriteSineWav(app + "Stories/Tone/tone.wav", 30000, toneHz);
    std::ofstream(app + "Stories/Tone/story.xml") << R"(<?xml version="1.0"?>
<story fileversion="1.0"><options/>
  <chapter name="one"><mediatrack><audiofile>tone.wav</audiofile></mediatrack></chapter>
</story>
)";

    SdlAudio audio(QtPoster(QCoreApplication::instance()));
    std::vector<std::string> boxes;
    MainFormSetup setup;
    setup.makeChannels = [&audio] { return audio.NewChannelSet(); };
    setup.makeCueChannel = [&audio] { return audio.NewCueChannel(); };
    setup.device = &audio;
    setup.appFolder = app;
    setup.showMessage = [&boxes](const QString&, const QString& text, const QString& detail) {
        boxes.push_back(text.toStdString());
        std::cout << "box: " << boxes.back() << " (" << detail.toStdString() << ")" << std::endl;
    };
    TMainForm form(std::move(setup));
    SaidRecorder recorder(form.Announcements->Notice());
    const auto saidLast = [&recorder](const char* words) {
        return !recorder.said.empty() && recorder.said.back() == words;
    };
    form.show();

    if (!WaitFor([&] { return saidLast("No sound device"); }, 10000))
        return Fail("no sound device was not said");
    if (boxes.size() != 1 || boxes[0] != StoryPlayer::kNoSoundMessage)
        return Fail("no box, or another, before the words");
    Touch(work + "/silent");

    if (!WaitFor([&] { return saidLast("Sound is back"); }, 30000))
        return Fail("sound is back was not said");
    form.SetEditFname(app + "Stories/Tone/story.xml");
    form.ButtonPlayClick();
    WaitFor([] { return false; }, 5000);
    StoryChannels& channels = form.Channels();
    const int heardAt = channels.MediaPlayer().Position();
    std::cout << "played to " << heardAt << " ms" << std::endl;
    if (heardAt < 4000)
        return Fail("the story did not play on");
    Touch(work + "/heard");

    if (!WaitFor([&] { return saidLast("No sound device"); }, 15000))
        return Fail("sound lost again was not said");
    const int lostAt = channels.MediaPlayer().Position();
    WaitFor([] { return false; }, 1000);
    std::cout << "silent from " << lostAt << " ms, then at " << channels.MediaPlayer().Position()
              << " ms" << std::endl;
    if (channels.MediaPlayer().Position() < lostAt + 500)
        return Fail("the story stood still without its device");
    if (boxes.size() != 1)
        return Fail("a second box");
    return true;
}

// Seconds of 100 ms windows in which the tone carries most of what is heard.
double ToneSeconds(const std::string& raw, double hz) {
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    constexpr int rate = 44100;
    constexpr int window = rate / 10;
    std::vector<double> mono; // the left channel
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        const auto left = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                    (static_cast<std::uint8_t>(bytes[i + 1]) << 8));
        mono.push_back(left / 32768.0);
    }
    int toneWindows = 0;
    for (std::size_t start = 0; start + window <= mono.size(); start += window) {
        double energy = 0;
        double re = 0;
        double im = 0;
        for (int i = 0; i < window; ++i) {
            const double x = mono[start + i];
            energy += x * x;
            re += x * std::cos(2 * M_PI * hz * i / rate);
            im += x * std::sin(2 * M_PI * hz * i / rate);
        }
        // A pure tone puts half its energy in each of the two terms.
        const double toneEnergy = 2 * (re * re + im * im) / window;
        // Louder than -40 dBFS, and mostly the tone.
        if (energy > 1e-4 * window && toneEnergy > 0.8 * energy)
            ++toneWindows;
    }
    return toneWindows / 10.0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "check" && argc == 4) {
        const double seconds = ToneSeconds(argv[2], std::atof(argv[3]));
        std::cout << "the tone heard for " << seconds << " s" << std::endl;
        return seconds >= 1.5 ? 0 : 1;
    }
    if (command != "run" || argc != 3) {
        std::cerr << "usage: device_return_tool run WORK | check RAW HZ\n";
        return 2;
    }
    QApplication application(argc, argv);
    application.setApplicationName("Morvane");
    return Run(argv[2]) ? 0 : 1;
}
