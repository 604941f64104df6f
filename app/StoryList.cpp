#include "MainFormUnit.h"

#include "SplitLast.h"

#include <QComboBox>

// Line i of the list stands for entry i of the library: both are filled here, together, and
// nothing else changes either.
void TMainForm::FillStoryList() {
    storyLibrary.Clear();
    storyLibrary.SetFilter("*.xml");
    storyLibrary.SetRootFolder(appFolder + "Stories/");
    storyLibrary.Rescan();

    ComboBoxStories->clear();
    for (const auto& entry : storyLibrary.entries) {
        // A story is named by the folder that holds its script.
        std::string rest = entry->path;
        std::string folderName;
        SplitLast(rest, folderName, '/', true); // drops the file name
        SplitLast(rest, folderName, '/', true);
        ComboBoxStories->addItem(QString::fromUtf8(folderName));
    }
    if (!storyLibrary.entries.empty()) {
        ComboBoxStories->setCurrentIndex(0);
        ComboBoxStoriesChange(false);
    }
}

void TMainForm::ComboBoxStoriesChange(bool fromListener) {
    const int index = ComboBoxStories->currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= storyLibrary.entries.size())
        return;
    SetEditFname(storyLibrary.entries[index]->path);
    if (fromListener)
        PlayStoryPreview(index);
}

void TMainForm::PlayStoryPreview(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= storyLibrary.entries.size())
        return;
    const std::string& path = storyLibrary.entries[index]->path;
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    channels.PlayAuxSound(folder + "ShortInfo.mp3", false);
}

void TMainForm::PlayWelcomeSound() {
    channels.PlayAuxSound(appFolder + "Welcome.mp3", false);
}
