#pragma once

#include <QObject>
#include <QString>

class QKeyEvent;
class TMainForm;

// Shows the window every key before the control that has the focus, the way the window's key
// handlers expect: installed on the application, it hands each key press that is delivered to
// the window's focused control (or to the window itself) to TMainForm::PreviewKey once, and
// drops the key when the window consumed it.
class KeyPreview : public QObject {
public:
    explicit KeyPreview(TMainForm& form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainForm& form;
};

// The character a key press types, as the window's character handlers take it: "" when it
// types none. Alt alone (a menu key) types nothing; Ctrl with a letter types that letter's
// control character; Delete types nothing.
QString TypedCharacter(const QKeyEvent& event);
