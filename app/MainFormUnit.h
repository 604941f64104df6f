#pragma once

#include "AnchorLayout.h"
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
};

// The player's one window: the story list, Play and Abort, the key display and the story
// clock. It is a view of the player (StoryPlayer), which owns the channels, the story object
// bound to them and the story library: the handlers forward to it, and it reports back what to
// show.
//
// Every key typed anywhere in the window reaches FormKeyDown and FormKeyPress before the
// focused control (KeyPreview); a handler that sets the key to 0 (or the character to "")
// stops it there. The listening controls (F5, Pause, the media play key, Left, Right, Page Up,
// Page Down, F1) act whatever has the focus and never reach the story or the list.
//
// Everything runs on the Qt main thread, one event at a time.
class TMainForm : public QWidget, private PlayerView {
    Q_OBJECT

public:
    explicit TMainForm(MainFormSetup setup, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Playback controls and keyboard.
    void ButtonPlayClick();
    void ButtonStopClick();
    // Ctrl+Enter in the list: the chosen story from its kept place.
    void ContinueStory();
    std::string ResolveStoryPath(const std::string& chosenPath) const;
    // `key` is a Qt key code; 0 stops it. True when it closed the window.
    bool FormKeyDown(int& key, Qt::KeyboardModifiers shift);
    // The listening controls; true when `key` was one of them.
    bool ListeningKeyDown(int key, Qt::KeyboardModifiers shift);
    // `key` is one typed character; "" stops it.
    void FormKeyPress(QString& key);
    void ComboBoxStoriesKeyDown(int& key);
    void ComboBoxStoriesKeyPress(QString& key);
    // EditFname's text, as the exact bytes of the path (file names need not be UTF-8).
    void SetEditFname(const std::string& path);
    std::string EditFnameText() const;

    // Story clock.
    void TimerClockTimer();

    // Story list and previews. The list fills a moment after FillStoryList returns.
    void FillStoryList();
    // `fromListener` is false when the program itself selected the line (no preview then).
    void ComboBoxStoriesChange(bool fromListener);
    void PlayStoryPreview(int index);
    void PlayWelcomeSound();

    // The controls. The window owns them; they live as long as it does.
    QLabel* Label1 = nullptr;
    QComboBox* ComboBoxStories = nullptr;
    QLabel* LabelKey = nullptr;
    QLabel* LabelTime = nullptr;
    QPushButton* ButtonPlay = nullptr;
    QPushButton* ButtonStop = nullptr;
    QLineEdit* EditFname = nullptr; // hidden; the chosen story's path, for Play
    QTimer* TimerClock = nullptr;   // 100 ms, runs for the window's whole life
    QLabel* LabelPaused = nullptr;  // shown while the listener has paused the story
    // Single shot, armed as the player asks: the tick at the moment an event acts. Only while
    // TimerClock runs.
    QTimer* TimerEventTick = nullptr;
    // Never seen: what a screen reader is told as it happens (the story picked, started,
    // stopped, ended, paused, resumed, the volume), in short words. What the listener typed
    // is not repeated: the screen reader echoes keys itself.
    Announcer* Announcements = nullptr;

    const std::string& AppFolder() const { return player.AppFolder(); }
    StoryPlayer& Player() { return player; }
    // The list's line of the story playing, or of the last one played; -1 before any, or when
    // its path was no line's.
    int StoryLinePlayed() const { return storyLinePlayed; }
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
    void NextTickChanged() override;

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
    // The list's name of the story whose path Play takes; "" when the path is no line's.
    QString ChosenStoryName() const;
    int ChosenStoryLine() const; // -1 when the path is no line's
    void SayPlaying();
    // Calls the player on the listener's behalf: a story it stops is no story that ended.
    void ByListener(const std::function<void()>& call);
    // The whole keyboard path of one key press; true when the key is consumed.
    bool PreviewKey(QWidget* receiver, const QKeyEvent& event);
    // "&Play!" and "&Abort.": Alt+P and Alt+A anywhere; plain P and A where the focus takes no
    // characters (the window itself or a button). True when a button was clicked.
    bool ClickMnemonic(QWidget* receiver, int key, Qt::KeyboardModifiers shift);

    std::function<void(const QString&, const QString&, const QString&)> showMessage;
    std::function<void()> beep;
    AnchorLayout anchors;
    QObject* keyPreview = nullptr;
    bool listenerActing = false; // inside ByListener
    int storyLinePlayed = -1;
    StoryPlayer player; // reports only after the constructor has built the controls
};

// The one window of the running program, or null before it is built and after it is gone.
extern TMainForm* MainForm;
