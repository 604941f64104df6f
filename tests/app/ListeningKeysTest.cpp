// The listening controls reach the player from the keyboard, whatever has the focus, and
// never reach the story or the list.
#include "WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

class ListeningKeys : public WindowFixture {};

TEST_F(ListeningKeys, ActWhateverHasTheFocusAndNeverReachTheStory) {
    AddTale();
    AddTale("Second"); // the list could move, were the keys handed to it
    Open();
    struct Focus {
        const char* name;
        QWidget* widget;
    };
    const Focus focuses[] = {{"story list", form->ComboBoxStories},
                             {"window", form.get()},
                             {"Abort button", form->ButtonStop}};
    for (const Focus& focus : focuses) {
        SCOPED_TRACE(focus.name);
        form->ComboBoxStories->setCurrentIndex(1);
        form->ComboBoxStoriesChange(false);
        ClickButton(form->ButtonPlay);
        ASSERT_TRUE(Playing());
        focus.widget->setFocus();
        const int beepsBefore = beeps;

        Play(300);
        Type(Qt::Key_F5);
        EXPECT_TRUE(form->Player().Paused());
        EXPECT_TRUE(form->LabelPaused->isVisibleTo(form.get()));
        EXPECT_EQ(mainTrack->Mode(), ChannelMode::Paused);
        Play(500);
        EXPECT_EQ(TimeShown(), "0.30") << "the clock stands still while paused";
        Type(Qt::Key_Pause);
        EXPECT_FALSE(form->Player().Paused());
        EXPECT_FALSE(form->LabelPaused->isVisibleTo(form.get()));
        EXPECT_EQ(mainTrack->Mode(), ChannelMode::Playing);

        Play(500); // 0.8 s, before the branch at 1 s
        Type(Qt::Key_Left);
        EXPECT_EQ(mainTrack->Position(), 0) << "not before the chapter's start";
        Type(Qt::Key_Right);
        EXPECT_EQ(mainTrack->Position(), 1000) << "not past the next event";

        const int volume = form->Player().Volume();
        Type(Qt::Key_PageDown);
        EXPECT_EQ(form->Player().Volume(), volume - 10);
        EXPECT_EQ(mainTrack->Volume(), volume - 10);
        Type(Qt::Key_PageUp);
        EXPECT_EQ(form->Player().Volume(), volume);

        EXPECT_EQ(beeps, beepsBefore) << "a control reached the story as a key";
        EXPECT_EQ(form->ComboBoxStories->currentIndex(), 1) << "a control moved the list";
        Type(Qt::Key_Escape);
        EXPECT_FALSE(Playing());
    }
}

TEST_F(ListeningKeys, PausingWhileIdleDoesNothing) {
    AddTale();
    AddSound("Welcome.mp3", 4000);
    Open();
    Type(Qt::Key_F5);
    EXPECT_FALSE(form->Player().Paused());
    EXPECT_EQ(aux->Mode(), ChannelMode::Playing) << "the welcome sound plays on";
    EXPECT_FALSE(form->LabelPaused->isVisibleTo(form.get()));
}

// A first chapter that cannot start is said in the message box, and the window is idle
// rather than seeming to play.
TEST_F(ListeningKeys, AFirstChapterThatCannotStartIsReported) {
    WriteFile("Stories/Gone/story.xml", R"(<story fileversion="1"><options/>
      <chapter><mediatrack><audiofile>gone.mp3</audiofile></mediatrack></chapter></story>)");
    Open();
    Type(Qt::Key_Return);
    EXPECT_FALSE(Playing());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Morvane");
    EXPECT_TRUE(messages[0].second.startsWith("Failed to load media file '"))
        << messages[0].second.toStdString();
}

} // namespace

namespace {

// Ctrl+Enter in the list continues the chosen story where it was left, across a restart;
// Enter still starts it from its beginning.
TEST_F(ListeningKeys, CtrlEnterContinuesWhereTheStoryWasLeft) {
    AddTale();
    stateFolder = appFolder + "state";
    Open();
    Type(Qt::Key_Return);
    Play(1000);
    Type(Qt::Key_Y); // the branch at 1 s takes Y: chapter two
    Play(200);
    ASSERT_NE(mainTrack->Path().find("outro.mp3"), std::string::npos);
    form->close();
    form.reset();

    Open();
    Type(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(Playing());
    EXPECT_NE(mainTrack->Path().find("outro.mp3"), std::string::npos);
    EXPECT_EQ(beeps, 0) << "the Ctrl+Enter reached the story";
    Type(Qt::Key_Escape);
    Type(Qt::Key_Return);
    EXPECT_NE(mainTrack->Path().find("intro.mp3"), std::string::npos);
}

} // namespace
