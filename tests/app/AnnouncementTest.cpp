// What a screen reader is told as it happens: each announcement is the notification shown
// anew with the words as its accessible name. Orca's side of it is pinned by
// orca_speech_test.sh with the real Orca.
#include "Announcer.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QPushButton>

#include <functional>

namespace {

// Counts the times a widget is shown: the notification is shown once per announcement.
class ShowCounter : public QObject {
public:
    int shows = 0;

protected:
    // Counts only Show events and returns false, so the notice still gets every event as usual.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

QAccessibleInterface* Accessible(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

class Announcements : public WindowFixture {
protected:
    // A story whose only track runs out after half a second.
    void AddShortStory(const std::string& name) {
        const std::string dir = "Stories/" + name + "/";
        AddSound(dir + "track.mp3", 500);
        WriteFile(dir + "story.xml", R"(<story fileversion="1"><options/>
          <chapter><mediatrack><audiofile>track.mp3</audiofile></mediatrack></chapter></story>)");
    }

    // The filter goes on after Open, so the count starts once the window is up.
    void OpenCounting() {
        Open();
        notice = form->Announcements->Notice();
        notice->installEventFilter(&counter);
    }

    // Reads the words as a screen reader gets them, through the notice's accessible name.
    QString Said() const { return Accessible(notice)->text(QAccessible::Name); }

    struct Step {
        const char* name;
        std::function<void()> act;
        const char* said; // nullptr: nothing is said
    };

    void Run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            // A step is judged by the show count around it: no new show means nothing was said,
            // even though the name still holds the last words. Those words are printed when a
            // silent step fails.
            const int before = counter.shows;
            step.act();
            if (step.said == nullptr) {
                EXPECT_EQ(counter.shows, before) << "said: " << Said().toStdString();
                continue;
            }
            // Exactly one show is expected per announcing step, so an announcement that is doubled
            // or missing fails here.
            EXPECT_EQ(counter.shows, before + 1);
            EXPECT_EQ(Said().toStdString(), step.said);
            // The notice's parent in the accessibility tree is the status bar, and it must carry
            // the same name.
            EXPECT_EQ(Accessible(notice)->parent()->text(QAccessible::Name), Said())
                << "the status bar repeats the last words";
        }
    }

    QWidget* notice = nullptr;
    ShowCounter counter;
};

TEST_F(Announcements, TheWindowIsAWindowNamedByItsTitleAndTheWordsANotificationInAStatusBar) {
    OpenCounting();
    QAccessibleInterface* window = Accessible(form.get());
    EXPECT_EQ(window->role(), QAccessible::Window);
    // The accessible name is the window title, which is what a screen reader reads for the window.
    EXPECT_EQ(window->text(QAccessible::Name), "Morvane - Engine v1.05.01");

    QAccessibleInterface* said = Accessible(notice);
    EXPECT_EQ(said->role(), QAccessible::Notification);
    EXPECT_EQ(said->parent()->role(), QAccessible::StatusBar);
    EXPECT_EQ(said->parent()->parent()->object(), form.get());
    // Before anything is said, the notice is invisible and has not been shown.
    EXPECT_TRUE(said->state().invisible) << "nothing is said at start";
    EXPECT_EQ(counter.shows, 0);
    // Never seen and never reached: the listener's Tab still reaches only the list.
    EXPECT_TRUE(form->Announcements->size().isEmpty());
    EXPECT_EQ(form->Announcements->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(notice->focusPolicy(), Qt::NoFocus);
}

TEST_F(Announcements, EachActionSaysItsShortWordsAndNothingElseIsSaid) {
    // Castle and Moor come from AddTale, and Short runs out after 500 ms. Worn's track file is
    // never written, so its first chapter cannot start.
    AddTale("Castle");
    AddTale("Moor");
    AddShortStory("Short");
    WriteFile("Stories/Worn/story.xml", R"(<story fileversion="1"><options/>
      <chapter><mediatrack><audiofile>gone.mp3</audiofile></mediatrack></chapter></story>)");
    OpenCounting();
    const auto type = [this](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [this, key, modifiers] { Type(key, modifiers); };
    };
    // The steps share one window and run in order, so each depends on the state the earlier steps
    // left: the list's position, and whether a story is playing, paused or stopped.
    Run({
        {"Down moves the list", type(Qt::Key_Down), "Moor"},
        {"Up moves it back", type(Qt::Key_Up), "Castle"},
        {"Up at the top moves nothing", type(Qt::Key_Up), nullptr},
        {"Enter plays", type(Qt::Key_Return), "Playing Castle"},
        {"the clock runs to the waiting branch", [this] { Play(1200); }, nullptr},
        {"F5 pauses", type(Qt::Key_F5), "Paused"},
        {"F5 again resumes", type(Qt::Key_F5), "Resumed"},
        {"Page Down", type(Qt::Key_PageDown), "Volume 90 percent"},
        {"Page Up", type(Qt::Key_PageUp), "Volume 100 percent"},
        {"Page Up at the top says it again", type(Qt::Key_PageUp), "Volume 100 percent"},
        {"Right at a waiting branch goes nowhere", type(Qt::Key_Right), nullptr},
        {"an answer is the listener's own", type(Qt::Key_Y), nullptr},
        {"the story goes on", [this] { Play(300); }, nullptr},
        {"Escape stops", type(Qt::Key_Escape), "Stopped"},
        {"Escape while idle", type(Qt::Key_Escape), nullptr},
        {"a key refused while idle", type(Qt::Key_Y), nullptr},
        {"Alt+P plays", type(Qt::Key_P, Qt::AltModifier), "Playing Castle"},
        {"Alt+A stops", type(Qt::Key_A, Qt::AltModifier), "Stopped"},
        {"the Play button plays", [this] { ClickButton(form->ButtonPlay); }, "Playing Castle"},
        {"to the branch", [this] { Play(1200); }, nullptr},
        {"N answers", type(Qt::Key_N), nullptr},
        {"the story dies", [this] { Play(100); }, "Story ended"},
        {"the list takes the focus back from the window",
         [this] { form->ComboBoxStories->setFocus(); }, nullptr},
        {"to Moor", type(Qt::Key_Down), "Moor"},
        {"to Short", type(Qt::Key_Down), "Short"},
        {"Short plays", type(Qt::Key_Return), "Playing Short"},
        {"its track runs out: said once, not again for its cue", [this] { Play(800); },
         "Story ended"},
        {"the idle clock", [this] { Play(500); }, nullptr},
        {"to Worn", type(Qt::Key_Down), "Worn"},
        {"a first chapter that cannot start says so in its box", type(Qt::Key_Return), nullptr},
        {"back to Castle", [this] { form->ComboBoxStories->setCurrentIndex(0); }, nullptr},
        {"the list's pick plays", [this] { form->ComboBoxStoriesChange(false); }, nullptr},
        {"and plays it", type(Qt::Key_Return), "Playing Castle"},
        {"the window closes", [this] { form->close(); }, nullptr},
    });
    // The run's only message box is Worn's failed load; the step that caused it announced nothing.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].second.startsWith("Failed to load media file"));
}

TEST_F(Announcements, WithOneStoryUpAndDownSayItsName) {
    AddTale("Castle");
    // With a single entry, Down and Up still speak its name, unlike Up at the top of the longer
    // list in the test above.
    OpenCounting();
    Run({
        {"Down", [this] { Type(Qt::Key_Down); }, "Castle"},
        {"Up", [this] { Type(Qt::Key_Up); }, "Castle"},
    });
}

} // namespace
