// Keys typed the moment the window shows, while a large library is still being listed.
#include "Announcer.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class StartUp : public WindowFixture {
protected:
    void AddStories(int count) {
        for (int i = 0; i < count; ++i) {
            const fs::path story = fs::path(appFolder) / "Stories" / ("Tale " + std::to_string(i));
            fs::create_directories(story);
            std::ofstream(story / "story.xml") << "<story/>";
        }
    }

    // As the keyboard would, with no event handled in between: the list grows only between
    // the keys' events.
    void Press(const std::vector<Qt::Key>& keys) {
        for (const Qt::Key key : keys)
            QTest::keyClick(form->focusWidget() ? form->focusWidget() : form.get(), key);
    }

    bool WaitForList() {
        const QDeadlineTimer patience(std::chrono::seconds(30));
        while (!form->Player().ScanComplete() && !patience.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(1);
        }
        queue.DeliverAll();
        return form->Player().ScanComplete();
    }

    QString Said() const {
        return QAccessible::queryAccessibleInterface(form->Announcements->Notice())
            ->text(QAccessible::Name);
    }

    void ExpectOnLine(int line) {
        EXPECT_EQ(form->ComboBoxStories->currentIndex(), line);
        EXPECT_EQ(form->Player().ChosenIndex(), line);
        EXPECT_EQ(form->EditFnameText(), form->StoryLibrary().entries.at(line)->path);
        EXPECT_EQ(Said(), form->ComboBoxStories->itemText(line));
    }
};

// No key is lost: each moves the list, in the order typed, though the lines it moves to are
// not found yet; only the Up at the very top beeps.
TEST_F(StartUp, KeysTypedAsTheWindowShowsAreAllAnswered) {
    AddStories(20000);
    Show();
    Press({Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up});
    ASSERT_TRUE(WaitForList());
    ASSERT_EQ(form->ComboBoxStories->count(), 20000);
    ExpectOnLine(2);
    EXPECT_EQ(beeps, 1);

    // Again on the last line found while the list still fills.
    beeps = 0;
    form.reset();
    queue.DeliverAll();
    Show();
    const QDeadlineTimer patience(std::chrono::seconds(30));
    while (form->ComboBoxStories->count() == 0 && !patience.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    ASSERT_FALSE(form->Player().ScanComplete()) << "the list filled before the keys came";
    const int last = form->ComboBoxStories->count() - 1;
    form->ComboBoxStories->setCurrentIndex(last);
    form->ComboBoxStoriesChange(false);
    Press({Qt::Key_Down, Qt::Key_Down});
    ASSERT_TRUE(WaitForList());
    ExpectOnLine(last + 2);
    EXPECT_EQ(beeps, 0);
}

} // namespace
