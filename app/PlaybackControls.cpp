#include "MainFormUnit.h"

#include <QLineEdit>

void TMainForm::ButtonPlayClick() {
    player.SetChosenPath(EditFnameText());
    player.Play();
}

void TMainForm::ContinueStory() {
    player.SetChosenPath(EditFnameText());
    player.Continue();
}

void TMainForm::ButtonStopClick() {
    player.Abort();
}

std::string TMainForm::ResolveStoryPath(const std::string& chosenPath) const {
    return player.ResolveStoryPath(chosenPath);
}

void TMainForm::SetEditFname(const std::string& path) {
    EditFname->setProperty("path", QByteArray::fromStdString(path));
    EditFname->setText(QString::fromUtf8(path));
}

std::string TMainForm::EditFnameText() const {
    return EditFname->property("path").toByteArray().toStdString();
}
