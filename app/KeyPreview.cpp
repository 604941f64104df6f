/*
 * Routes key presses to the player before any control sees them. KeyPreview is an application-wide
 * event filter. It hands a key press to TMainForm::PreviewKey only at its first receiver: the
 * focused control, or the story list's drop-down. PreviewKey turns the event into a PlayerKey,
 * using KeyName for the key's name and TypedCharacter for the typed text, and asks the player what
 * the key does. A true result from the filter stops Qt from delivering the key any further.
 */
#include "KeyPreview.h"

#include "MainFormUnit.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>

#include <string>

KeyPreview::KeyPreview(TMainForm& window) : QObject(&window), form(window) {}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    // Installed on the application, the filter sees every event of every object; anything that is
    // not a widget's key press passes untouched.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    if (receiver->window() != &form) {
        // The story list's drop-down is a window of its own; its keys are the list's keys.
        QWidget* popup = receiver->window();
        // Inside the popup, the key's first receiver is the popup's focused widget, or the popup
        // itself when nothing in it has the focus.
        QWidget* popupFirst = popup->focusWidget() ? popup->focusWidget() : popup;
        // Only a popup whose parent is the story list is handled; keys in any other separate
        // window, such as a message box, pass untouched.
        if (popup->parentWidget() != form.ComboBoxStories || receiver != popupFirst)
            return false;
        const auto& key = *static_cast<QKeyEvent*>(event);
        const bool consumed = form.PreviewKey(form.ComboBoxStories, key);
        const bool closes = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter ||
                            key.key() == Qt::Key_Escape;
        // Enter and Escape that the player took would otherwise leave the drop-down open, since
        // the list never sees them.
        if (consumed && closes)
            form.ComboBoxStories->hidePopup();
        return consumed;
    }
    // A key the focused control ignores travels on to its parents; preview it only once, at
    // its first receiver.
    QWidget* first = form.focusWidget();
    if (first == nullptr)
        first = &form;
    // Parents that receive the same ignored key later fail this test, so PreviewKey runs once for
    // each press.
    if (receiver != first)
        return false;
    return form.PreviewKey(receiver, *static_cast<QKeyEvent*>(event));
}

namespace {

bool IsModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

} // namespace

QString TypedCharacter(const QKeyEvent& event) {
    const Qt::KeyboardModifiers shift = event.modifiers();
    const bool alt = shift & Qt::AltModifier;
    const bool ctrl = shift & Qt::ControlModifier;
    const int key = event.key();
    // Alt and Delete are ruled out first, so Ctrl+Alt+letter also types nothing.
    if (alt || key == Qt::Key_Delete)
        return {};
    if (ctrl) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QString(QChar(key - Qt::Key_A + 1));
        const QString text = event.text();
        // Other Ctrl keys type only what the platform reports as a control character (below 32);
        // anything else types nothing.
        return !text.isEmpty() && text[0].unicode() < 32 ? text : QString();
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return QString("\r");
    return event.text();
}

namespace {

// The player's name of a key, as PlayerKey lists them; "" for a key it has no name for.
std::string KeyName(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::string(1, static_cast<char>('A' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return std::string(1, 'F').append(std::to_string(key - Qt::Key_F1 + 1));
    switch (key) {
    case Qt::Key_Escape:
        return "Esc";
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return "Enter";
    case Qt::Key_Space:
        return "Space";
    case Qt::Key_Up:
        return "Up";
    case Qt::Key_Down:
        return "Down";
    case Qt::Key_Left:
        return "Left";
    case Qt::Key_Right:
        return "Right";
    case Qt::Key_PageUp:
        return "PageUp";
    case Qt::Key_PageDown:
        return "PageDown";
    case Qt::Key_Home:
        return "Home";
    case Qt::Key_End:
        return "End";
    case Qt::Key_Pause:
        return "Pause";
    case Qt::Key_MediaTogglePlayPause:
        return "MediaPlayPause";
    case Qt::Key_MediaPlay:
        return "MediaPlay";
    case Qt::Key_MediaPause:
        return "MediaPause";
    default:
        return "";
    }
}

PlayerKey PlayerKeyOf(const QKeyEvent& event) {
    PlayerKey key;
    key.name = KeyName(event.key());
    key.ctrl = event.modifiers() & Qt::ControlModifier;
    key.alt = event.modifiers() & Qt::AltModifier;
    key.meta = event.modifiers() & Qt::MetaModifier;
    // Converted with toStdString, so the typed character reaches the player as UTF-8.
    key.typed = TypedCharacter(event).toStdString();
    return key;
}

} // namespace

// One key press: the player decides what it does; the focused control gets it only if the
// player leaves it.
bool TMainForm::PreviewKey(QWidget* receiver, const QKeyEvent& event) {
    // A modifier pressed alone never reaches the player and passes on to the focused control.
    if (IsModifierKey(event.key()))
        return false;
    // The story list, the window itself or a button, and any other control give three different
    // focus kinds, which the player uses to decide what the key does.
    const KeyFocus focus = receiver == ComboBoxStories ? KeyFocus::StoryList
                           : receiver == this || receiver == ButtonPlay || receiver == ButtonStop
                               ? KeyFocus::NoTyping
                               : KeyFocus::Story;
    const KeyResult result = player.Press(PlayerKeyOf(event), focus);
    if (result.quit) {
        // Closing runs closeEvent, which calls player.Quit before the window goes.
        close();
        return true; // the window is closing; nothing should act on this key any more
    }
    return result.consumed;
}
