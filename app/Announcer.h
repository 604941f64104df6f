#pragma once

#include <QAccessible>
#include <QWidget>

class QString;

// What a screen reader is told as it happens, beyond what the controls show: the story picked,
// started, stopped, ended, paused, resumed, the volume.
//
// Qt 6.4 has no announcement event, and Orca ignores name changes of labels without the focus;
// it speaks an object of the notification role each time it becomes showing, and, inside a
// status bar, without saying "notification". So the announcer is a status bar holding one
// notification, both zero-sized and so never seen, and each announcement names the notification
// anew and shows it again. The status bar is named by the last words too, so that the screen
// reader's command that reads the status bar says them again.
class Announcer : public QWidget {
    Q_OBJECT

public:
    explicit Announcer(QWidget* parent);

    // Says `words` once, now; the same words twice are said twice.
    void Say(const QString& words);
    // The notification: its accessible name holds the last words said; hidden before any.
    QWidget* Notice() const { return notice; }

private:
    QWidget* notice = nullptr;
};

// Gives `widget` the accessible `role` in place of the one Qt gives its class (a plain
// top-level QWidget is a filler, whose title a screen reader never reads). Call it before the
// widget is first shown, before a screen reader can have asked for it.
void SetAccessibleRole(QWidget& widget, QAccessible::Role role);
