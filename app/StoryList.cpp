#include "MainFormUnit.h"

#include "QtPoster.h"

#include <QComboBox>
#include <QStringList>

// Line i of the list stands for entry i of the library: both are emptied here and grow
// together in AddStoryLines, and nothing else changes either. The scan runs on a thread of its
// own, so that the window shows at once however many stories there are.
void TMainForm::FillStoryList() {
    ComboBoxStories->clear();
    player.ScanStoriesInBackground(QtPoster(this),
                                   [this](std::size_t first) { AddStoryLines(first); });
}

void TMainForm::AddStoryLines(std::size_t first) {
    const std::size_t count = player.Library().entries.size();
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(count - first));
    for (std::size_t i = first; i < count; ++i)
        lines << QString::fromUtf8(player.StoryName(i));
    ComboBoxStories->addItems(lines);
    if (lines.isEmpty())
        return;
    if (player.ChosenIndex() < 0) {
        ComboBoxStories->setCurrentIndex(0);
        ComboBoxStoriesChange(false);
    } else if (ComboBoxStories->currentIndex() != player.ChosenIndex()) {
        // A Down pressed below the lines there were has moved on to the new ones.
        ComboBoxStories->setCurrentIndex(player.ChosenIndex());
        SetEditFname(player.ChosenPath());
    }
}

// The player says the story's name: a screen reader says nothing of a move in the closed list,
// as it drops the combo box's own selection events as redundant.
void TMainForm::ComboBoxStoriesChange(bool fromListener) {
    const int index = ComboBoxStories->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= player.Library().entries.size())
        return;
    player.Choose(index, fromListener);
    SetEditFname(player.ChosenPath());
}

void TMainForm::PlayWelcomeSound() {
    player.PlayWelcomeSound();
}
