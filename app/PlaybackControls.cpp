#include "MainFormUnit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <system_error>

namespace {

// A regular file, or a link to one; a folder does not count.
bool FileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

bool IsPlaying(const QPushButton* buttonStop) {
    return buttonStop->isEnabled();
}

} // namespace

void TMainForm::ButtonPlayClick() {
    channels.StopAllChannels();
    const std::string path = ResolveStoryPath(EditFnameText());
    if (!storyEngine.Load(path)) {
        ShowMessage("Error:Story file could not be loaded.");
        return;
    }
    SetPlayingButtons(true);
    // A first chapter that cannot start leaves the window playing silently until Abort.
    storyEngine.StartFirstChapter();
}

// The story object keeps its state until the next Load; FormKeyPress keeps idle keys from it.
void TMainForm::ButtonStopClick() {
    channels.StopAllChannels();
}

std::string TMainForm::ResolveStoryPath(const std::string& chosenPath) const {
    if (FileExists(chosenPath))
        return chosenPath;
    return appFolder + chosenPath;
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
            storyEngine.SkipEvent();
        else if (key == Qt::Key_P)
            storyEngine.SkipToEventFinish();
    }
    return false;
}

void TMainForm::FormKeyPress(QString& key) {
    std::string text;
    if (key == " ") {
        text = "Sp";
    } else if (key == "\r") {
        text = "Cr";
    } else if (key == "\x1b") {
        ButtonStopClick();
        key.clear();
        return;
    } else if (key.size() == 1 && key[0] >= u'a' && key[0] <= u'z') {
        key = key.toUpper();
        text = key.toStdString();
    } else {
        text = key.toStdString();
    }
    // While idle the story object hears no keys: a story stopped while it waited for a key
    // would otherwise resume its track behind an idle window.
    const bool accepted = IsPlaying(ButtonStop) && storyEngine.TakeInput(text);
    if (accepted) {
        SetKeyCaption(QString::fromStdString(text));
        channels.PlayKeyPressSound();
        key.clear();
    } else {
        Beep();
        SetKeyCaption("");
    }
}

void TMainForm::ComboBoxStoriesKeyDown(int& key) {
    if (IsPlaying(ButtonStop)) {
        key = 0;
        return;
    }
    const bool upOrDown = key == Qt::Key_Up || key == Qt::Key_Down;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ButtonPlayClick();
        key = 0;
    } else if (upOrDown && storyLibrary.entries.size() == 1) {
        // The selection cannot move, so the list would play no preview.
        PlayStoryPreview(0);
        key = 0;
    } else if (!upOrDown && key != Qt::Key_Escape) {
        key = 0;
    }
}

// Typing never selects a story by its first letter.
void TMainForm::ComboBoxStoriesKeyPress(QString& key) {
    if (IsPlaying(ButtonStop) || (key != "\r" && key != "\x1b"))
        key.clear();
}

void TMainForm::SetEditFname(const std::string& path) {
    EditFname->setProperty("path", QByteArray::fromStdString(path));
    EditFname->setText(QString::fromUtf8(path));
}

std::string TMainForm::EditFnameText() const {
    return EditFname->property("path").toByteArray().toStdString();
}
