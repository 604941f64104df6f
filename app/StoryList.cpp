#include "MainFormUnit.h"

#include "Announcer.h"

#include <QComboBox>

// Line i of the list stands for entry i of the library: both are filled here, together, and
// nothing else changes either.
void TMainForm::FillStoryList() {
    player.ScanStories();
    ComboBoxStories->clear();
    for (const std::string& name : player.StoryNames())
        ComboBoxStories->addItem(QString::fromUtf8(name));
    if (!player.Library().entries.empty()) {
        ComboBoxStories->setCurrentIndex(0);
        ComboBoxStoriesChange(false);
    }
}

void TMainForm::ComboBoxStoriesChange(bool fromListener) {
    const int index = ComboBoxStories->currentIndex();
    const auto& entries = player.Library().entries;
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
        return;
    SetEditFname(entries[index]->path);
    if (fromListener) {
        PlayStoryPreview(index);
        // A screen reader says nothing of a move in the closed list: it drops the combo box's
        // own selection events as redundant.
        Announcements->Say(ComboBoxStories->itemText(index));
    }
}

void TMainForm::PlayStoryPreview(int index) {
    player.PlayStoryPreview(index);
}

void TMainForm::PlayWelcomeSound() {
    player.PlayWelcomeSound();
}
