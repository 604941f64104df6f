/*
 * Passes the window's playback actions on to its player and keeps the file name field showing the
 * player's chosen story.
 */
#include "MainFormUnit.h"

#include <QLineEdit>

void TMainForm::ButtonPlayClick() {
    player.Play();
}

void TMainForm::ContinueStory() {
    player.Continue();
}

// For a later start's request the window is restored, raised and activated first; a non-empty path
// becomes the chosen story before the player receives the request.
void TMainForm::StartRequested(const std::string& storyPath, bool alreadyOpen) {
    if (alreadyOpen) {
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        show();
        raise();
        activateWindow();
    }
    if (!storyPath.empty())
        SetEditFname(storyPath);
    player.StartRequested(storyPath, alreadyOpen);
}

void TMainForm::ButtonStopClick() {
    player.Abort();
}

std::string TMainForm::ResolveStoryPath(const std::string& chosenPath) const {
    return player.ResolveStoryPath(chosenPath);
}

// The player's chosen story, shown.
void TMainForm::SetEditFname(const std::string& path) {
    player.SetChosenPath(path);
    // The raw bytes are kept apart from the shown text, since file names need not be UTF-8;
    // EditFnameText reads them back.
    EditFname->setProperty("path", QByteArray::fromStdString(path));
    EditFname->setText(QString::fromUtf8(path));
}

std::string TMainForm::EditFnameText() const {
    return EditFname->property("path").toByteArray().toStdString();
}
