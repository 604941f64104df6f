#include "KeyPreview.h"

#include "MainFormUnit.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>

KeyPreview::KeyPreview(TMainForm& window) : QObject(&window), form(window) {}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* receiver = static_cast<QWidget*>(watched);
    if (receiver->window() != &form) {
        // The story list's drop-down is a window of its own; its keys are the list's keys.
        QWidget* popup = receiver->window();
        QWidget* popupFirst = popup->focusWidget() ? popup->focusWidget() : popup;
        if (popup->parentWidget() != form.ComboBoxStories || receiver != popupFirst)
            return false;
        const auto& key = *static_cast<QKeyEvent*>(event);
        const bool consumed = form.PreviewKey(form.ComboBoxStories, key);
        const bool closes = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter ||
                            key.key() == Qt::Key_Escape;
        if (consumed && closes)
            form.ComboBoxStories->hidePopup();
        return consumed;
    }
    // A key the focused control ignores travels on to its parents; preview it only once, at
    // its first receiver.
    QWidget* first = form.focusWidget();
    if (first == nullptr)
        first = &form;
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
    if (alt || key == Qt::Key_Delete)
        return {};
    if (ctrl) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QString(QChar(key - Qt::Key_A + 1));
        const QString text = event.text();
        return !text.isEmpty() && text[0].unicode() < 32 ? text : QString();
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return QString("\r");
    return event.text();
}

// One key press takes the road of a desktop key: first the key itself (the window's handler,
// then the list's while the list has the focus), then the mnemonics, then the character it
// types (the window's handler, then the list's). The focused control gets the key only if no
// stage consumed it.
bool TMainForm::PreviewKey(QWidget* receiver, const QKeyEvent& event) {
    int key = event.key();
    const Qt::KeyboardModifiers shift = event.modifiers();
    if (FormKeyDown(key, shift))
        return true; // the window is closing; nothing should act on this key any more
    // Any key stops the spoken help, and does nothing else: the listener was listening.
    if (!IsModifierKey(key) && player.StopHelpOnKey())
        return true;
    if (ListeningKeyDown(key, shift))
        return true;
    bool consumed = false;
    if (receiver == ComboBoxStories) {
        const bool startsStory =
            !ButtonStop->isEnabled() && (key == Qt::Key_Return || key == Qt::Key_Enter);
        if (startsStory && (shift & Qt::ControlModifier)) {
            ContinueStory();
            return true;
        }
        ComboBoxStoriesKeyDown(key);
        consumed = key == 0;
        // The Enter that starts a story is no answer to it: the story takes no key yet, and
        // passing its character on would greet every start with the refusal beep.
        if (startsStory)
            return true;
    }
    if (ClickMnemonic(receiver, event.key(), shift))
        return true;
    QString character = TypedCharacter(event);
    if (!character.isEmpty()) {
        FormKeyPress(character);
        if (!character.isEmpty() && receiver == ComboBoxStories)
            ComboBoxStoriesKeyPress(character);
        consumed = consumed || character.isEmpty();
    }
    return consumed;
}

bool TMainForm::ClickMnemonic(QWidget* receiver, int key, Qt::KeyboardModifiers shift) {
    const bool alt = shift & Qt::AltModifier;
    const bool ctrl = shift & Qt::ControlModifier;
    if (ctrl || shift & Qt::MetaModifier)
        return false;
    const bool plainWhereNoCharacters =
        !alt && (receiver == this || receiver == ButtonPlay || receiver == ButtonStop);
    if (!alt && !plainWhereNoCharacters)
        return false;
    QPushButton* button = key == Qt::Key_P ? ButtonPlay : key == Qt::Key_A ? ButtonStop : nullptr;
    if (button == nullptr || !button->isEnabled())
        return false;
    button->click();
    return true;
}
