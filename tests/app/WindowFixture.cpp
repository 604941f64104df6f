/*
 * Builds a program folder in a temporary directory and a TMainForm over it whose five sound
 * channels, message box, beep and clock are simulated and recorded by the fixture. Tests write
 * files through WriteFile, AddSound or AddTale first, then Open builds the window, waits until its
 * story scan is complete and delivers what start-up queued. After that they drive it only through
 * Type, ClickButton and Play. Each key and click is followed by delivering the manual event queue,
 * so the next check already sees its effects.
 */
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// appFolder ends in "/", so every relative path is simply appended to it.
WindowFixture::WindowFixture() {
    appFolder = folder.path().toStdString() + "/";
}

// The window goes first, and DeliverAll then runs whatever its destruction posted while the queue
// and the simulated channels still exist.
WindowFixture::~WindowFixture() {
    form.reset();
    queue.DeliverAll();
}

std::string WindowFixture::WriteFile(const std::string& relativePath, const std::string& content) {
    return files.Write(appFolder + relativePath, content);
}

std::string WindowFixture::AddSound(const std::string& relativePath, int milliseconds) {
    return files.Add(appFolder + relativePath, milliseconds);
}

// Returns the full path of the story.xml. The script's times (branch at 1 s; 0.5 to 1 s) fall
// inside the 5 s and 3 s tracks made here.
std::string WindowFixture::AddTale(const std::string& name) {
    const std::string dir = "Stories/" + name + "/";
    for (const char* sound : {"start.mp3", "end.mp3", "key.mp3"})
        AddSound(dir + sound, 200);
    AddSound(dir + "intro.mp3", 5000);
    AddSound(dir + "outro.mp3", 3000);
    AddSound(dir + "ShortInfo.mp3", 1500);
    return WriteFile(dir + "story.xml", R"(<?xml version="1.0"?>
<story fileversion="1.0">
  <options>
    <event_startsound>start.mp3</event_startsound>
    <event_endsound>end.mp3</event_endsound>
    <event_keypresssound>key.mp3</event_keypresssound>
  </options>
  <chapter name="one">
    <mediatrack><audiofile>intro.mp3</audiofile></mediatrack>
    <event name="ask">
      <timestart>1</timestart><timefinish>pause</timefinish><type>branch</type>
      <choice><input>Y</input><action type="goto" chapternodename="two"/></choice>
      <choice><input>N</input><action type="die"/></choice>
    </event>
  </chapter>
  <chapter name="two">
    <mediatrack><audiofile>outro.mp3</audiofile></mediatrack>
    <event name="last">
      <timestart>0.5</timestart><timefinish>1</timefinish><type>branch</type>
      <choice><input>*</input><action type="die"/></choice>
    </event>
  </chapter>
</story>
)");
}

void WindowFixture::Open() {
    Show();
    // The list fills from a scan on a thread of its own; the tests start with it whole.
    const QDeadlineTimer patience(std::chrono::seconds(10));
    // Processes events so the scan's result can reach the window, and sleeps 1 ms only while it is
    // still incomplete. After 10 s it gives up and leaves the EXPECT below to report it.
    while (!form->Player().ScanComplete() && !patience.hasExpired()) {
        QCoreApplication::processEvents();
        if (!form->Player().ScanComplete())
            QThread::msleep(1);
    }
    EXPECT_TRUE(form->Player().ScanComplete()) << "the story list never filled";
    queue.DeliverAll();
}

void WindowFixture::Show() {
    MainFormSetup setup;
    // Each made channel's raw pointer is copied into the matching fixture field. The returned set
    // keeps the channels, and the fields only observe them.
    setup.makeChannels = [this] {
        StoryChannels::Set set;
        auto make = [this](SimulatedChannel*& seen) {
            auto channel = audio.NewChannel();
            seen = channel.get();
            return channel;
        };
        set.mediaPlayer = make(mainTrack);
        set.mediaPlayerAux = make(aux);
        set.mediaPlayerStartEvent = make(startSound);
        set.mediaPlayerEndEvent = make(endSound);
        set.mediaPlayerKeyPress = make(keySound);
        return set;
    };
    setup.appFolder = appFolder;
    setup.stateFolder = stateFolder;
    // Nothing is shown: title and text go to messages and the detail to details, at the same
    // index.
    setup.showMessage = [this](const QString& title, const QString& text, const QString& detail) {
        messages.emplace_back(title, text);
        details.push_back(detail);
    };
    setup.beep = [this] { ++beeps; };
    // As the window's own clock: no ticks while the player needs none.
    simulated.Clock().SkipUnneededPeriod(true);
    setup.clock = &simulated.Clock();
    form = std::make_unique<TMainForm>(std::move(setup));
    form->show();
    // Makes the form the active window before any keys are typed.
    QApplication::setActiveWindow(form.get());
}

void WindowFixture::Play(int milliseconds) {
    // Rounds up to whole ticks: Play(150) advances 200 ms, Play(100) 100 ms and Play(0) nothing.
    const int ticks =
        (milliseconds + StoryPlayer::kClockPeriodMs - 1) / StoryPlayer::kClockPeriodMs;
    simulated.Advance(ticks * StoryPlayer::kClockPeriodMs);
}

void WindowFixture::Type(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Keys go to the focused widget, or to the form itself when nothing has focus.
    QWidget* target = form->focusWidget() ? form->focusWidget() : form.get();
    QTest::keyClick(target, key, modifiers);
    queue.DeliverAll();
}

void WindowFixture::ClickButton(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    queue.DeliverAll();
}

// Reads "playing" off the Abort button, which is enabled only while a story runs.
bool WindowFixture::Playing() const {
    return form->ButtonStop->isEnabled();
}

QString WindowFixture::KeyShown() const {
    return form->LabelKey->text();
}

QString WindowFixture::TimeShown() const {
    return form->LabelTime->text();
}
