// Play, Abort and the keys that answer a story, on simulated time.
#include "WindowFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

class Playback : public WindowFixture {};

TEST_F(Playback, StoryPlaysFromPlayThroughAnsweredBranchToItsEnd) {
    AddTale();
    Open();
    ClickButton(form->ButtonPlay);
    ASSERT_TRUE(Playing());
    EXPECT_FALSE(form->ButtonPlay->isEnabled());
    EXPECT_EQ(mainTrack->Mode(), ChannelMode::Playing);
    EXPECT_NE(mainTrack->Path().find("intro.mp3"), std::string::npos);

    // The waiting branch at 1 s opens: start sound, blank display, track paused, clock frozen.
    Play(1000);
    EXPECT_EQ(startSound->Starts(), 1);
    EXPECT_EQ(KeyShown(), "");
    EXPECT_EQ(mainTrack->Mode(), ChannelMode::Paused);
    const QString frozen = TimeShown();
    EXPECT_EQ(frozen, "1.00");
    Play(500);
    EXPECT_EQ(TimeShown(), frozen);

    // A lower-case y is shown upper-case, sounds, and resumes the track.
    Type(Qt::Key_Y);
    EXPECT_EQ(KeyShown(), "Y");
    EXPECT_EQ(keySound->Starts(), 1);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(mainTrack->Mode(), ChannelMode::Playing);

    // The next tick closes the branch: end sound, then Y's goto into chapter two.
    Play(100);
    EXPECT_EQ(endSound->Starts(), 1);
    EXPECT_NE(mainTrack->Path().find("outro.mp3"), std::string::npos);
    EXPECT_EQ(mainTrack->Mode(), ChannelMode::Playing);

    // Chapter two's timed branch closes with no key and its choice dies: the window is idle.
    Play(1500);
    EXPECT_EQ(startSound->Starts(), 2);
    EXPECT_EQ(endSound->Starts(), 2);
    EXPECT_FALSE(Playing());
    EXPECT_TRUE(form->ButtonPlay->isEnabled());
    EXPECT_EQ(mainTrack->Mode(), ChannelMode::Stopped);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Playback, LoadFailureShowsTheOneMessageAndStaysIdle) {
    struct Case {
        const char* name;
        std::string chosen;
        const char* why; // the start of the message's detail: the story object's last error
    };
    WriteFile("Stories/Bad/story.xml", "<story><options/></story>"); // no fileversion
    const std::vector<Case> cases = {
        {"empty choice loads the program folder", "", "failed to create xml doc from file"},
        {"missing file", appFolder + "Stories/Nowhere/story.xml",
         "failed to create xml doc from file"},
        {"script without fileversion", appFolder + "Stories/Bad/story.xml",
         "fileversion attribute not found in xml file"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        details.clear();
        form->SetEditFname(c.chosen);
        ClickButton(form->ButtonPlay);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(details[0].startsWith(c.why)) << details[0].toStdString();
        EXPECT_EQ(messages[0].first, "Morvane");
        EXPECT_EQ(messages[0].second, "Error:Story file could not be loaded.");
        EXPECT_FALSE(Playing());
        EXPECT_TRUE(form->ButtonPlay->isEnabled());
    }
}

TEST_F(Playback, StoryPathIsTakenAsTypedWhenItExistsElseBelowTheProgramFolder) {
    const std::string script = AddTale();
    Open();
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(appFolder + "Stories")));
    EXPECT_EQ(form->ResolveStoryPath("Tale/story.xml"), "Tale/story.xml");
    EXPECT_EQ(form->ResolveStoryPath(script), script);
    EXPECT_EQ(form->ResolveStoryPath("Stories/Tale/story.xml"),
              appFolder + "Stories/Tale/story.xml");
    EXPECT_EQ(form->ResolveStoryPath("Tale"), appFolder + "Tale"); // a folder is no file
    EXPECT_EQ(form->ResolveStoryPath(""), appFolder);
    QDir::setCurrent(before);
}

TEST_F(Playback, EscapeAbortsWhilePlayingAndSilencesWhileIdleWithoutBeeping) {
    AddTale();
    AddSound("Welcome.mp3", 4000);
    Open();
    ASSERT_EQ(aux->Mode(), ChannelMode::Playing); // the welcome sound
    Type(Qt::Key_Escape);
    EXPECT_EQ(aux->Mode(), ChannelMode::Stopped);
    EXPECT_FALSE(Playing());
    EXPECT_EQ(beeps, 0);

    Type(Qt::Key_Return); // Enter in the list plays
    ASSERT_TRUE(Playing());
    Play(300);
    form->SetEditFname("kept"); // Abort keeps the displays and the choice as they are
    const QString time = TimeShown();
    const int beepsBefore = beeps;
    Type(Qt::Key_Escape);
    EXPECT_FALSE(Playing());
    EXPECT_EQ(mainTrack->Mode(), ChannelMode::Stopped);
    EXPECT_EQ(TimeShown(), time);
    EXPECT_EQ(form->EditFnameText(), "kept");
    EXPECT_EQ(beeps, beepsBefore);
}

// A story stopped while it waited for a key must stay stopped, whatever is typed next.
TEST_F(Playback, KeysTypedWhileIdleAreRefusedAndNeverResumeAnAbortedStory) {
    AddTale();
    Open();
    Type(Qt::Key_Return);
    Play(1000);
    ASSERT_EQ(mainTrack->Mode(), ChannelMode::Paused); // waiting for a key
    ClickButton(form->ButtonStop);
    ASSERT_FALSE(Playing());

    for (Qt::Key key : {Qt::Key_Y, Qt::Key_N, Qt::Key_Space, Qt::Key_1}) {
        const int before = beeps;
        Type(key);
        EXPECT_EQ(beeps, before + 1);
        EXPECT_EQ(KeyShown(), "");
    }
    Play(500);
    EXPECT_EQ(mainTrack->Mode(), ChannelMode::Stopped);
    EXPECT_EQ(keySound->Starts(), 0);
    EXPECT_EQ(form->ComboBoxStories->currentIndex(), 0); // letters never pick a story
}

TEST_F(Playback, KeyTextsReachTheStoryAsTheyAreShown) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {Qt::Key_Y, Qt::NoModifier, "Y"},      {Qt::Key_Y, Qt::ShiftModifier, "Y"},
        {Qt::Key_Space, Qt::NoModifier, "Sp"}, {Qt::Key_Return, Qt::NoModifier, "Cr"},
        {Qt::Key_7, Qt::NoModifier, "7"},      {Qt::Key_Question, Qt::ShiftModifier, "?"},
    };
    AddTale();
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Type(Qt::Key_Return); // (re)start from the list, which keeps the focus
        Play(1000);
        ASSERT_EQ(mainTrack->Mode(), ChannelMode::Paused);
        Type(c.key, c.modifiers);
        EXPECT_EQ(KeyShown(), c.shown);
        EXPECT_EQ(mainTrack->Mode(), ChannelMode::Playing);
        Type(Qt::Key_Escape);
    }
}

// Enter plays from the list, and that Enter is no answer: the story hears nothing of it, so
// the start is not greeted by a refusal beep. While it plays, Enter in the list starts nothing
// but is a key "Cr".
TEST_F(Playback, EnterInTheListWhilePlayingOnlyAnswersTheStory) {
    AddTale();
    Open();
    Type(Qt::Key_Return);
    ASSERT_TRUE(Playing());
    EXPECT_EQ(beeps, 0) << "the Enter that started the story reached it";
    Play(1000);
    const int loads = mainTrack->Starts();
    Type(Qt::Key_Return);
    EXPECT_EQ(KeyShown(), "Cr");
    EXPECT_EQ(mainTrack->Starts(), loads);
    EXPECT_TRUE(Playing());
}

// Where the focus takes no characters (the window after a mouse click on Play), the letters
// P and A click the buttons; in the list they are answers. Alt+P and Alt+A click everywhere.
TEST_F(Playback, MnemonicLettersFollowTheFocus) {
    AddTale();
    Open();

    ClickButton(form->ButtonPlay);
    ASSERT_TRUE(Playing());
    EXPECT_EQ(form->focusWidget(), form.get());
    Type(Qt::Key_A);
    EXPECT_FALSE(Playing()) << "A clicked Abort";
    Type(Qt::Key_P);
    EXPECT_TRUE(Playing()) << "P clicked Play";
    EXPECT_EQ(beeps, 0);

    Type(Qt::Key_Escape);
    form->ComboBoxStories->setFocus();
    Type(Qt::Key_Return);
    Play(1000);
    Type(Qt::Key_A);
    EXPECT_TRUE(Playing());
    EXPECT_EQ(KeyShown(), "A") << "A answered the story";

    Type(Qt::Key_A, Qt::AltModifier);
    EXPECT_FALSE(Playing());
    EXPECT_EQ(form->focusWidget(), form->ComboBoxStories);
    Type(Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(Playing());
    EXPECT_EQ(form->focusWidget(), form->ComboBoxStories);
}

TEST_F(Playback, CloseKeysCloseTheWindowAndStopEverything) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const std::vector<Case> cases = {
        {"F4", Qt::Key_F4, Qt::NoModifier},
        {"Alt+F4", Qt::Key_F4, Qt::AltModifier},
        {"Alt+X", Qt::Key_X, Qt::AltModifier},
        {"Ctrl+Alt+X", Qt::Key_X, Qt::AltModifier | Qt::ControlModifier},
    };
    AddTale();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        Type(Qt::Key_Return);
        ASSERT_TRUE(Playing());
        Type(c.key, c.modifiers);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(mainTrack->Mode(), ChannelMode::Stopped);
        form.reset();
    }
}

TEST_F(Playback, CtrlAltNAndPJumpWithinTheStoryAndAreHarmlessWithoutOne) {
    AddTale();
    Open();
    Type(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    Type(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(Playing());

    Type(Qt::Key_Return);
    Play(300);
    const int beepsBefore = beeps;
    // The pending branch at 1 s is passed over unopened, and chapter two starts.
    Type(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(startSound->Starts(), 0);
    EXPECT_EQ(endSound->Starts(), 1);
    EXPECT_NE(mainTrack->Path().find("outro.mp3"), std::string::npos);
    EXPECT_EQ(beeps, beepsBefore) << "no character of its own reaches the story";
}

} // namespace
