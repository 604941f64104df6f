// The story list built from the Stories folder, the welcome sound and the previews.
#include "SplitLast.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

namespace {

class StoryList : public WindowFixture {
protected:
    // Reads the combo box items in index order, so a list with repeats such as {"Tale", "Tale"} is
    // compared whole.
    QStringList Lines() const {
        QStringList lines;
        for (int i = 0; i < form->ComboBoxStories->count(); ++i)
            lines << form->ComboBoxStories->itemText(i);
        return lines;
    }
};

// Each line is the innermost folder holding a script, trimmed: "Saga/Part 2/s.xml" gives "Part 2".
// Every script gets its own line, even two in one folder, and a script directly in Stories is
// named "Stories". The Old folder's script and the .txt file give no line.
TEST_F(StoryList, LinesAreTheStoriesFolderNamesInDiscoveryOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> scripts;
        QStringList lines;
    };
    const std::vector<Case> cases = {
        {"two folders", {"Castle/story.xml", "Moor/story.xml"}, {"Castle", "Moor"}},
        {"innermost folder counts", {"Saga/Part 2/s.xml"}, {"Part 2"}},
        {"same name in two places", {"A/Tale/s.xml", "B/Tale/s.xml"}, {"Tale", "Tale"}},
        {"two scripts in one folder", {"Duo/a.xml", "Duo/b.xml"}, {"Duo", "Duo"}},
        {"spaces around the name", {" Spaced /s.xml"}, {"Spaced"}},
        {"script directly in Stories", {"s.xml"}, {"Stories"}},
        {"skipped and unmatched", {"Old/s.xml", "Notes/readme.txt"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's files; otherwise earlier scripts would appear in later lists.
        std::filesystem::remove_all(appFolder + "Stories");
        for (const std::string& script : c.scripts)
            WriteFile("Stories/" + script, "<story/>");
        Open();
        EXPECT_EQ(Lines(), c.lines);
        // An empty list has no current index and an empty hidden file name. Otherwise the first
        // line is selected and its entry's path is the file name.
        if (c.lines.isEmpty()) {
            EXPECT_EQ(form->ComboBoxStories->currentIndex(), -1);
            EXPECT_EQ(form->EditFnameText(), "");
        } else {
            EXPECT_EQ(form->ComboBoxStories->currentIndex(), 0);
            EXPECT_EQ(form->EditFnameText(), form->StoryLibrary().entries[0]->path);
        }
        // The next case's Open then builds a new window, which scans the folder again.
        form.reset();
    }
}

// At start-up aux plays Welcome.mp3 and no preview. Each move with Down or Up selects the
// neighbour, sets the file name to its story.xml and plays that folder's ShortInfo.mp3 on aux.
TEST_F(StoryList, StartUpGreetsWithoutPreviewAndMovingPlaysThePreview) {
    AddTale("Castle");
    AddTale("Moor");
    AddSound("Welcome.mp3", 3000);
    Open();
    EXPECT_NE(aux->Path().find("Welcome.mp3"), std::string::npos);
    EXPECT_EQ(aux->Starts(), 1);

    Type(Qt::Key_Down);
    EXPECT_EQ(form->ComboBoxStories->currentIndex(), 1);
    EXPECT_NE(form->EditFnameText().find("/Moor/story.xml"), std::string::npos);
    EXPECT_NE(aux->Path().find("/Moor/ShortInfo.mp3"), std::string::npos);
    EXPECT_EQ(aux->Mode(), ChannelMode::Playing);

    Type(Qt::Key_Up);
    EXPECT_NE(aux->Path().find("/Castle/ShortInfo.mp3"), std::string::npos);
    Type(Qt::Key_Up); // at the top: nothing moves, nothing plays
    // Starts counts the welcome, the Down preview and the first Up preview: 3. The second Up, at
    // the top, added none.
    EXPECT_EQ(aux->Starts(), 3);
    // End is not a browse key, so the index stays 0.
    Type(Qt::Key_End); // only Up and Down browse
    EXPECT_EQ(form->ComboBoxStories->currentIndex(), 0);
}

// With one line, neither key can move, yet each replays that line's preview from the start. With
// no welcome sound, the two starts are Down's and Up's.
TEST_F(StoryList, WithOneStoryUpAndDownReplayItsPreview) {
    AddTale();
    Open();
    Type(Qt::Key_Down);
    EXPECT_NE(aux->Path().find("/Tale/ShortInfo.mp3"), std::string::npos);
    Play(200);
    Type(Qt::Key_Up);
    EXPECT_EQ(aux->Starts(), 2);
    EXPECT_EQ(aux->Position(), 0) << "replayed from the start";
}

// An empty list: browsing starts nothing, and Return gives exactly one message, the load error.
TEST_F(StoryList, WithNoStoryUpAndDownDoNothingAndPlayFails) {
    Open();
    Type(Qt::Key_Down);
    Type(Qt::Key_Up);
    EXPECT_EQ(aux->Starts(), 0);
    EXPECT_EQ(form->EditFnameText(), "");
    Type(Qt::Key_Return);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, "Error:Story file could not be loaded.");
}

// The listener may pick another line with the mouse while a story plays: the choice and the
// preview change, the story plays on.
TEST_F(StoryList, PickingWhilePlayingPreviewsWithoutStoppingTheStory) {
    AddTale("Castle");
    AddTale("Moor");
    Open();
    Type(Qt::Key_Return);
    Play(300);
    Type(Qt::Key_Down); // the list ignores the keyboard while a story plays
    EXPECT_EQ(form->ComboBoxStories->currentIndex(), 0);

    // setCurrentIndex alone does not emit activated, so the test emits it as a mouse pick would.
    // DeliverAll then runs what the handler queued.
    form->ComboBoxStories->setCurrentIndex(1);
    emit form->ComboBoxStories->activated(1);
    queue.DeliverAll();
    EXPECT_NE(form->EditFnameText().find("/Moor/"), std::string::npos);
    EXPECT_NE(aux->Path().find("/Moor/ShortInfo.mp3"), std::string::npos);
    // The story plays on: Abort stays enabled and the main track is still playing.
    EXPECT_TRUE(Playing());
    EXPECT_EQ(mainTrack->Mode(), ChannelMode::Playing);
}

// Opened from the keyboard, the drop-down list keeps the list's key rules: letters never pick
// a story, Escape stops the sound, Enter plays; the last two also close it.
TEST_F(StoryList, DropDownListTakesTheListsKeys) {
    AddTale("Bell");
    AddTale("Bog");
    AddSound("Welcome.mp3", 3000);
    Open();
    // Alt+Down opens the combo box's popup, which is returned so later keys can go to it.
    auto openList = [this] {
        Type(Qt::Key_Down, Qt::AltModifier);
        QWidget* popup = QApplication::activePopupWidget();
        EXPECT_NE(popup, nullptr);
        return popup;
    };
    auto typeInto = [this](QWidget* popup, Qt::Key key) {
        // Keys go to the popup's focus widget when it has one, else to the popup itself.
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, key);
        queue.DeliverAll();
    };
    QWidget* popup = openList();
    ASSERT_NE(popup, nullptr);
    typeInto(popup, Qt::Key_B);
    typeInto(popup, Qt::Key_O);
    // Each letter beeps instead of searching the list, so the index stays 0.
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(form->ComboBoxStories->currentIndex(), 0);
    typeInto(popup, Qt::Key_Escape);
    // Escape stops the welcome sound on aux and also closes the popup.
    EXPECT_EQ(aux->Mode(), ChannelMode::Stopped);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    popup = openList();
    ASSERT_NE(popup, nullptr);
    typeInto(popup, Qt::Key_Return);
    EXPECT_TRUE(Playing());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// SplitLast cuts text at its last delimiter: the part before stays in text and the part after goes
// to tail. Trimming strips whitespace and control characters such as \x01 from both. " a / b "
// gives "a" and "b" when trimmed, " a " and " b " when not. Without a delimiter, text becomes ""
// and the whole goes to tail.
TEST(SplitLast, CutsAtTheLastDelimiterAndTrims) {
    struct Case {
        std::string text;
        bool trim;
        std::string restAfter;
        std::string tailAfter;
    };
    const std::vector<Case> cases = {
        {"Stories/Castle/story.xml", true, "Stories/Castle", "story.xml"},
        {"plain", true, "", "plain"},
        {"ends/", true, "ends", ""},
        {"/starts", true, "", "starts"},
        {" a / b ", true, "a", "b"},
        {" a / b ", false, " a ", " b "},
        {"tab\t/\x01name\n", true, "tab", "name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        // Seeded with "old", so each case proves tail is overwritten, even with "" for "ends/".
        std::string tail = "old";
        SplitLast(text, tail, '/', c.trim);
        EXPECT_EQ(text, c.restAfter);
        EXPECT_EQ(tail, c.tailAfter);
    }
    // Empty text leaves tail as it was, so "kept" survives.
    std::string empty;
    std::string tail = "kept";
    SplitLast(empty, tail, '/', true);
    EXPECT_EQ(tail, "kept");
}

} // namespace
