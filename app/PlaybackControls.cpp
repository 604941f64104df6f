#include "MainFormUnit.h"

#include "Announcer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

// A story that did not start has said why in the message box.
void TMainForm::ButtonPlayClick() {
    ByListener([this] { player.Play(EditFnameText()); });
    if (player.Playing())
        SayPlaying();
}

void TMainForm::ContinueStory() {
    ByListener([this] { player.Continue(EditFnameText()); });
    if (player.Playing())
        SayPlaying();
}

// The story object keeps its state until the next Play; the player keeps idle keys from it.
void TMainForm::ButtonStopClick() {
    const bool wasPlaying = player.Playing();
    ByListener([this] { player.Abort(); });
    if (wasPlaying && !player.Playing())
        Announcements->Say("Stopped");
}

void TMainForm::ByListener(const std::function<void()>& call) {
    const QScopedValueRollback<bool> acting(listenerActing, true);
    call();
}

void TMainForm::SayPlaying() {
    Announcements->Say(("Playing " + ChosenStoryName()).trimmed());
}

QString TMainForm::ChosenStoryName() const {
    const int line = ChosenStoryLine();
    return line >= 0 ? ComboBoxStories->itemText(line) : QString();
}

int TMainForm::ChosenStoryLine() const {
    const std::string chosen = EditFnameText();
    const auto& entries = player.Library().entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->path == chosen)
            return static_cast<int>(i);
    }
    return -1;
}

std::string TMainForm::ResolveStoryPath(const std::string& chosenPath) const {
    return player.ResolveStoryPath(chosenPath);
}

bool TMainForm::FormKeyDown(int& key, Qt::KeyboardModifiers shift) {
    const bool alt = shift & Qt::AltModifier;
    const bool ctrl = shift & Qt::ControlModifier;
    if (key == Qt::Key_F4 || (key == Qt::Key_X && alt)) {
        close();
        return true;
    }
    if (alt && ctrl) {
        if (key == Qt::Key_N)
            player.SkipEvent();
        else if (key == Qt::Key_P)
            player.SkipToEventFinish();
    }
    return false;
}

bool TMainForm::ListeningKeyDown(int key, Qt::KeyboardModifiers shift) {
    // With Ctrl, Alt or Meta these keys belong to the desktop or to the list.
    if (shift & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key) {
    case Qt::Key_F5:
    case Qt::Key_Pause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
    case Qt::Key_MediaTogglePlayPause:
        player.Control(PlayerControl::PauseResume);
        return true;
    case Qt::Key_Left:
        player.Control(PlayerControl::Back);
        return true;
    case Qt::Key_Right:
        player.Control(PlayerControl::Forward);
        return true;
    case Qt::Key_PageUp:
        player.Control(PlayerControl::VolumeUp);
        return true;
    case Qt::Key_PageDown:
        player.Control(PlayerControl::VolumeDown);
        return true;
    case Qt::Key_F1:
        player.Control(PlayerControl::Help);
        return true;
    default:
        return false;
    }
}

void TMainForm::FormKeyPress(QString& key) {
    if (key == "\x1b") {
        ButtonStopClick();
        key.clear();
        return;
    }
    if (key.size() == 1 && key[0] >= u'a' && key[0] <= u'z')
        key = key.toUpper();
    bool taken = false;
    ByListener([&] { taken = player.KeyPress(key.toStdString()); });
    if (taken)
        key.clear();
}

void TMainForm::ComboBoxStoriesKeyDown(int& key) {
    if (player.Playing()) {
        key = 0;
        return;
    }
    const bool upOrDown = key == Qt::Key_Up || key == Qt::Key_Down;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ButtonPlayClick();
        key = 0;
    } else if (upOrDown && player.Library().entries.size() == 1) {
        // The selection cannot move, so the list would play no preview.
        PlayStoryPreview(0);
        Announcements->Say(ComboBoxStories->itemText(0));
        key = 0;
    } else if (!upOrDown && key != Qt::Key_Escape) {
        key = 0;
    }
}

// Typing never selects a story by its first letter.
void TMainForm::ComboBoxStoriesKeyPress(QString& key) {
    if (player.Playing() || (key != "\r" && key != "\x1b"))
        key.clear();
}

void TMainForm::SetEditFname(const std::string& path) {
    EditFname->setProperty("path", QByteArray::fromStdString(path));
    EditFname->setText(QString::fromUtf8(path));
}

std::string TMainForm::EditFnameText() const {
    return EditFname->property("path").toByteArray().toStdString();
}
