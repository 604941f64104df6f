// The window on the real channels (SDL's silent driver under test) with its own 100 ms clock,
// wired as the program wires them.
#include "MainFormUnit.h"
#include "QtPoster.h"
#include "SdlAudio.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace {

// A mono 16-bit sine of `milliseconds`, as a WAV file.
void WriteTone(const std::string& path, int milliseconds) {
    // At 22050 frames a second on one 16-bit channel, 3000 ms gives 66150 frames and 132300 data
    // bytes.
    constexpr int rate = 22050;
    const std::uint32_t frames = rate * milliseconds / 1000;
    const std::uint32_t dataBytes = frames * 2;
    std::ofstream out(path, std::ios::binary);
    auto put = [&out](auto value) {
        out.write(reinterpret_cast<const char*>(&value), sizeof value);
    };
    out.write("RIFF", 4);
    // The RIFF size counts everything after its own eight bytes: "WAVE" (4), the fmt chunk (8 +
    // 16) and the data header (8) make 36, plus the data.
    put(std::uint32_t{36 + dataBytes});
    out.write("WAVEfmt ", 8);
    put(std::uint32_t{16});
    put(std::uint16_t{1}); // PCM
    put(std::uint16_t{1}); // mono
    put(std::uint32_t{rate});
    // Byte rate and block align both follow from 2 bytes per mono frame.
    put(std::uint32_t{rate * 2});
    put(std::uint16_t{2});
    put(std::uint16_t{16});
    out.write("data", 4);
    put(dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i)
        put(static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate)));
}

// Turns Qt's event loop, so that posted events and timers run, until done() holds or the limit
// passes. done() is asked once more at the end, so a success right at the limit still counts.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(DeviceChannels, TheWindowsClockDrivesAStoryOnTheSoundDevice) {
    QTemporaryDir folder;
    const std::string appFolder = folder.path().toStdString() + "/";
    std::filesystem::create_directories(appFolder + "Stories/Tone");
    WriteTone(appFolder + "Stories/Tone/tone.wav", 3000);
    std::ofstream(appFolder + "Stories/Tone/story.xml") << R"(<story fileversion="1"><options/>
      <chapter><mediatrack><audiofile>tone.wav</audiofile></mediatrack>
      <event><timestart>0.3</timestart><type>marker</type></event></chapter></story>)";

    std::optional<SdlAudio> audio;
    // Built inside the optional so that a failing device constructor fails the test here instead
    // of ending the run.
    ASSERT_NO_THROW(audio.emplace(QtPoster(qApp)));
    MainFormSetup setup;
    setup.makeChannels = [&audio] { return audio->NewChannelSet(); };
    setup.appFolder = appFolder;
    // The tone file is valid, so any message box is a failure.
    setup.showMessage = [](const QString&, const QString& text, const QString&) {
        ADD_FAILURE() << text.toStdString();
    };
    setup.beep = [] {};
    auto form = std::make_unique<TMainForm>(std::move(setup));
    form->show();
    // Enter needs the list filled, so the test waits until the player reports its scan complete.
    ASSERT_TRUE(WaitFor([&] { return form->Player().ScanComplete(); }, std::chrono::seconds(5)));

    QTest::keyClick(form->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(form->ButtonStop->isEnabled());
    // The label leaves its placeholder only once the window's clock has seen the main track play.
    EXPECT_TRUE(WaitFor([&] { return form->LabelTime->text() != "-- STORY TIME --"; },
                        std::chrono::seconds(5)))
        << "the clock never saw the main track playing";
    // The story time must pass the marker set at 0.3 s, so the clock has to keep driving the story
    // on the device.
    EXPECT_TRUE(
        WaitFor([&] { return form->StoryEngine().storyTime >= 0.3f; }, std::chrono::seconds(5)));

    QTest::keyClick(form->focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(form->ButtonStop->isEnabled());
    EXPECT_EQ(form->Channels().MediaPlayer().Mode(), ChannelMode::Stopped);
    form.reset(); // the channels go before the device, as in the program
    audio.reset();
}

} // namespace
