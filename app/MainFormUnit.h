#pragma once

#include "AnchorLayout.h"
#include "StoryClock.h"
#include "StoryPlayer.h"

#include <QWidget>

#include <functional>
#include <string>

class Announcer;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// What the window is built from. The player passes the real channels and the executable's
// folder; tests pass simulated channels, a temporary folder, and a message box that records
// instead of blocking.
struct MainFormSetup {
    // Makes the five channels, once, while the window is built. Their end reports must come
    // through the main thread's event queue, after the running handler has returned.
    std::function<StoryChannels::Set()> makeChannels;
    // Makes the channel of the player's own cues and spoken help. Empty: none (the desktop
    // bell stands in for the beep).
    std::function<std::unique_ptr<MediaChannel>()> makeCueChannel;
    // Where the listener's volume is kept; "" keeps it for this run only.
    std::string settingsPath;
    // Where each story's place is kept between runs; "" keeps none.
    std::string stateFolder;
    // The program folder, with a trailing "/": "Stories" and "Welcome.mp3" are found here.
    std::string appFolder;
    // The listener's own stories, listed after the program folder's; "": none.
    std::string listenerStories;
    // The message box (title, text, detail). Empty: a modal QMessageBox.
    std::function<void(const QString& title, const QString& text, const QString& detail)>
        showMessage;
    // The desktop bell, for when the player's own beep cannot sound. Empty: QApplication::beep().
    std::function<void()> beep;
    // The player's clock; must outlive the window. Null: the window's own, on Qt's timers.
    PlayerClock* clock = nullptr;
    // Tells whether sound is heard; must outlive the window. Null: taken for heard.
    SoundDevice* device = nullptr;
};

// The player's one window: the story list, Play and Abort, the key display and the story
// clock. It is a view of the player (StoryPlayer), which owns the channels, the story object
// bound to them and the story library, and decides what every key and click does: the window
// turns Qt's events into the player's calls and shows what the player reports.
//
// Every key typed anywhere in the window reaches the player before the focused control
// (KeyPreview); the focused control gets it only when the player leaves it.
//
// Everything runs on the Qt main thread, one event at a time.
class TMainForm : public QWidget, private PlayerView {
    Q_OBJECT

public:
    explicit TMainForm(MainFormSetup setup, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The buttons, and what the media keys of the desktop ask for.
    void ButtonPlayClick();
    void ButtonStopClick();
    // Ctrl+Enter in the list: the chosen story from its kept place.
    void ContinueStory();
    // A start of the program asked for `storyPath` ("": none). `alreadyOpen`: a later start
    // handed its request to this window, which comes to the front.
    void StartRequested(const std::string& storyPath, bool alreadyOpen);
    std::string ResolveStoryPath(const std::string& chosenPath) const;
    // EditFname's text, as the exact bytes of the path (file names need not be UTF-8): the
    // story Play takes.
    void SetEditFname(const std::string& path);
    std::string EditFnameText() const;

    // Story list and previews. The list fills a moment after FillStoryList returns.
    void FillStoryList();
    // `fromListener` is false when the program itself selected the line (no preview then).
    void ComboBoxStoriesChange(bool fromListener);
    void PlayWelcomeSound();

    // The controls. The window owns them; they live as long as it does.
    QLabel* Label1 = nullptr;
    QComboBox* ComboBoxStories = nullptr;
    QLabel* LabelKey = nullptr;
    QLabel* LabelTime = nullptr;
    QPushButton* ButtonPlay = nullptr;
    QPushButton* ButtonStop = nullptr;
    QLineEdit* EditFname = nullptr; // hidden; the chosen story's path, for Play
    QLabel* LabelPaused = nullptr;  // shown while the listener has paused the story
    // The window's own clock; null when the setup gave one.
    StoryClock* Clock = nullptr;
    // Never seen: what a screen reader is told as it happens (the story picked, started,
    // stopped, ended, paused, resumed, the volume), in short words. What the listener typed
    // is not repeated: the screen reader echoes keys itself.
    Announcer* Announcements = nullptr;

    const std::string& AppFolder() const { return player.AppFolder(); }
    StoryPlayer& Player() { return player; }
    // The list's line of the story playing, or of the last one played; -1 before any, or when
    // its path was no line's.
    int StoryLinePlayed() const { return player.StoryIndexPlayed(); }
    StoryChannels& Channels() { return player.Channels(); }
    AudioClassStoryBcbT& StoryEngine() { return player.Story(); }
    const VyConfigManager& StoryLibrary() const { return player.Library(); }

signals:
    // A story started or went idle, was paused or went on, or the volume changed: for the
    // desktop's media controls.
    void PlayerChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class KeyPreview;

    // PlayerView: what the player shows.
    void ShowPlaying(bool playing) override;
    void ShowKey(const std::string& keyText) override;
    void ShowTime(float seconds) override;
    void ShowPaused(bool paused) override;
    void ShowMessage(const std::string& text, const std::string& detail) override;
    void Bell() override;
    void CuePlayed(PlayerCue cue, int volumePercent) override;
    void Say(const std::string& words) override;

    void BuildControls();
    // Lines for the library's entries from `first` on, which the player has just added.
    void AddStoryLines(std::size_t first);
    void FormClose();
    // Enables one button and disables the other. A focused button that becomes disabled hands
    // the focus to the window itself, not to the story list, so that the plain mnemonic letters
    // keep working as the listener expects after a mouse click.
    void SetPlayingButtons(bool playing);
    void SetKeyCaption(const QString& text);
    void SetTimeCaption(const QString& text);
    // The whole keyboard path of one key press; true when the key is consumed.
    bool PreviewKey(QWidget* receiver, const QKeyEvent& event);

    std::function<void(const QString&, const QString&, const QString&)> showMessage;
    std::function<void()> beep;
    AnchorLayout anchors;
    QObject* keyPreview = nullptr;
    StoryPlayer player; // reports only after the constructor has built the controls
};

// The one window of the running program, or null before it is built and after it is gone.
extern TMainForm* MainForm;
