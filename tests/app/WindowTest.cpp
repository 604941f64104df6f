// The window itself: its controls as the listener meets them, resizing, and the exception box.
#include "MorvaneApplication.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>

namespace {

class Window : public WindowFixture {
protected:
    // The platform may report the new size later; wait for it, boundedly.
    void ResizeTo(QSize size) {
        form->resize(size);
        // A size below the minimum is raised to it: 100x100 is expected as 456x326.
        const QSize expected = size.expandedTo(form->minimumSize());
        // Up to 100 rounds of events of at most 10 ms each, then the ASSERT reports the size
        // reached.
        for (int i = 0; i < 100 && form->size() != expected; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(form->size(), expected);
    }
};

TEST_F(Window, ControlsAreBuiltAsDesigned) {
    Open();
    EXPECT_EQ(form->windowTitle(), "Morvane - Engine v1.05.01");
    EXPECT_EQ(form->minimumSize(), QSize(456, 326));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form->Label1->text(), "Story To Play:");
    EXPECT_EQ(form->ButtonPlay->text(), "&Play!");
    EXPECT_EQ(form->ButtonStop->text(), "&Abort.");
    EXPECT_TRUE(form->ButtonPlay->isEnabled());
    EXPECT_FALSE(form->ButtonStop->isEnabled());
    EXPECT_EQ(form->LabelKey->text(), "!");
    EXPECT_EQ(form->LabelKey->font().pixelSize(), 160);
    EXPECT_EQ(form->LabelTime->text(), "-- STORY TIME --");
    // EditFname exists but is hidden; tests read the chosen path through EditFnameText.
    EXPECT_FALSE(form->EditFname->isVisibleTo(form.get()));
    EXPECT_EQ(form->focusWidget(), form->ComboBoxStories);
    EXPECT_EQ(form->AppFolder(), appFolder);

    // Only the list is reached with Tab; the hints are kept but never shown as tooltips.
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        SCOPED_TRACE(widget->objectName().toStdString());
        // Only the combo box may take Tab focus; every other widget, buttons included, must lack
        // TabFocus.
        EXPECT_EQ(bool(widget->focusPolicy() & Qt::TabFocus), widget == form->ComboBoxStories);
        EXPECT_TRUE(widget->toolTip().isEmpty());
    }
    EXPECT_EQ(form->ButtonPlay->statusTip(), "Start playing the selected game");
    EXPECT_EQ(form->ButtonStop->statusTip(), "Abort and stop the current game");
    EXPECT_EQ(form->ComboBoxStories->statusTip(), "Choose the game to play");
}

// A screen reader names every control; the displays are named by what they show.
TEST_F(Window, EveryControlHasAnAccessibleNameAndDescription) {
    AddTale();
    Open();
    EXPECT_EQ(form->Label1->buddy(), form->ComboBoxStories);
    EXPECT_EQ(form->ComboBoxStories->accessibleName(), "Story To Play");
    EXPECT_EQ(form->ButtonPlay->accessibleName(), "Play");
    EXPECT_EQ(form->ButtonStop->accessibleName(), "Abort");
    EXPECT_EQ(form->LabelTime->accessibleName(), "Story time");
    for (QWidget* widget :
         std::initializer_list<QWidget*>{form->ComboBoxStories, form->ButtonPlay, form->ButtonStop,
                                         form->LabelKey, form->LabelTime}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_FALSE(widget->accessibleDescription().isEmpty());
    }
    // Return starts the story, and 1000 ms reaches the waiting branch at 1 s, which Y answers. The
    // labels' accessible names then carry the key and the shown time.
    Type(Qt::Key_Return);
    Play(1000);
    Type(Qt::Key_Y);
    EXPECT_EQ(form->LabelKey->accessibleName(), "Key Y");
    EXPECT_EQ(form->LabelTime->accessibleName(), "Story time 1.00");
}

TEST_F(Window, AnchoredControlsFollowTheEdgesOnResize) {
    Open();
    // The window opens maximized, so it is restored first to let ResizeTo change its size.
    form->showNormal();
    // Grown by 200x100, the buttons follow the bottom-right corner and the key label grows by both
    // amounts. The time label moves down and widens, and the list stays put.
    ResizeTo({634 + 200, 493 + 100});
    EXPECT_EQ(form->ButtonStop->geometry(), QRect(535 + 200, 430 + 100, 75, 25));
    EXPECT_EQ(form->ButtonPlay->geometry(), QRect(455 + 200, 430 + 100, 75, 25));
    EXPECT_EQ(form->LabelKey->geometry(), QRect(48, 56, 523 + 200, 368 + 100));
    EXPECT_EQ(form->LabelTime->geometry(), QRect(40, 437 + 100, 379 + 200, 13));
    EXPECT_EQ(form->ComboBoxStories->geometry(), QRect(16, 24, 413, 21));
    ResizeTo({100, 100});
    // Held at the 456x326 minimum, the window is 178 narrower and 167 lower than 634x493, so Abort
    // moves by those amounts.
    EXPECT_EQ(form->ButtonStop->geometry(), QRect(535 - 178, 430 - 167, 75, 25));
}

// A failure that escapes a handler is shown in a box titled with the program's name, and the
// program runs on.
TEST(Application, ExceptionFromAHandlerIsShownAndTheProgramRunsOn) {
    // The static_cast relies on the running application being a MorvaneApplication.
    auto* application = static_cast<MorvaneApplication*>(qApp);
    std::vector<std::pair<QString, QString>> shown;
    application->showMessage = [&](const QString& title, const QString& text) {
        shown.emplace_back(title, text);
    };
    // Three zero-delay timers fire in order: two throw, and the third shows that the loop survived
    // both.
    QTimer::singleShot(0, [] { throw std::runtime_error("No MCI device open"); });
    QTimer::singleShot(0, [] { throw 42; });
    bool ranOn = false;
    QTimer::singleShot(0, [&] { ranOn = true; });
    for (int i = 0; i < 100 && !ranOn; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Cleared so later tests never call a hook that captures this test's locals.
    application->showMessage = nullptr;
    EXPECT_TRUE(ranOn);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], std::make_pair(QString("Morvane"), QString("No MCI device open")));
    // The int thrown by the second timer gives an empty text under the same title.
    EXPECT_EQ(shown[1], std::make_pair(QString("Morvane"), QString()));
}

} // namespace
