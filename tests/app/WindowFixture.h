#pragma once

#include "MainFormUnit.h"
#include "SimulatedTime.h"
#include "SoundFiles.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A program folder in a temporary directory, and a window built over it on simulated time,
// ticked every 100 ms: time moves only when the test calls Play.
class WindowFixture : public ::testing::Test {
protected:
    WindowFixture();
    ~WindowFixture() override;

    // A file below the program folder; returns its full path.
    std::string WriteFile(const std::string& relativePath, const std::string& content);
    // A sound file that the simulated device decodes and plays for `milliseconds`.
    std::string AddSound(const std::string& relativePath, int milliseconds);
    // The story used by most tests, in Stories/<folder>: a 5 s first track with a waiting
    // branch at 1 s (Y goes to chapter two, N dies), and a 3 s second track whose timed branch
    // (0.5 to 1 s) dies whatever the key.
    std::string AddTale(const std::string& folder = "Tale");

    // Builds the window on the simulated clock, shows it and delivers what start-up queued.
    void Open();
    // Builds the window and shows it, and no more: its list is still being scanned.
    void Show();
    // Advances the device clock in clock ticks of 100 ms, one tick after each step.
    void Play(int milliseconds);
    void Deliver() { queue.DeliverAll(); }
    // Types one key into whatever has the focus in the window, as the keyboard would.
    void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void ClickButton(QWidget* button);

    bool Playing() const;
    QString KeyShown() const;
    QString TimeShown() const;

    std::string appFolder;   // with a trailing "/"
    std::string stateFolder; // where places are kept; "" (the default) keeps none
    SimulatedTime simulated{SimulatedTime::Settings{false, {}}};
    ManualEventQueue& queue = simulated.Queue();
    SimulatedAudio& audio = simulated.Audio();
    SimulatedChannel* mainTrack = nullptr;
    SimulatedChannel* aux = nullptr;
    SimulatedChannel* startSound = nullptr;
    SimulatedChannel* endSound = nullptr;
    SimulatedChannel* keySound = nullptr;
    std::vector<std::pair<QString, QString>> messages; // title, text
    std::vector<QString> details;                      // of each message, in the same order
    int beeps = 0;
    std::unique_ptr<TMainForm> form;

private:
    QTemporaryDir folder;
    SoundFiles files{audio};
};
