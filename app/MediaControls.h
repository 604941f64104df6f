#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

class TMainForm;

// The desktop's media-player interface (MPRIS 2) on the session bus, so that media keys and the
// desktop's media panel can pause, resume and stop the story, and show its name. The window
// works the same without it: with no session bus, or with another player holding the name,
// nothing is offered.
//
// Play and PlayPause while idle play the story chosen in the list, as the Play button does: the
// panel's play button must start something, and the chosen story is what Enter would start.
// There is no next or previous story and no seeking.
//
// Everything runs on the Qt main thread, with the window.
class MediaControls : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.morvane";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    // The packaging's desktop file, without ".desktop".
    static constexpr const char* kDesktopEntry = "org.morvane.Morvane";
    // The track id of no story.
    static constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

    // `window` must outlive the controls.
    MediaControls(TMainForm& window, QDBusConnection connection);
    ~MediaControls() override;
    MediaControls(const MediaControls&) = delete;
    MediaControls& operator=(const MediaControls&) = delete;

    // Offers the interface on the bus. False, with why, when there is no bus or the name is
    // taken; then nothing is left on the bus.
    bool Register(QString* why = nullptr);
    bool HasBus() const { return bus.isConnected(); }

    // What the desktop asks for, on the listener's behalf.
    void PlayPause();
    void Play();
    void Pause();
    void Stop();
    void Raise();
    void Quit();

    // "Playing", "Paused" or "Stopped".
    QString PlaybackStatus() const;
    // The story playing: its track id and its name as listed. Only "no track" while idle.
    QVariantMap Metadata() const;
    bool CanPlay() const;
    bool CanPause() const;
    double Volume() const;
    // Where the chapter's track stands, in microseconds; 0 while idle.
    qlonglong Position() const;

private:
    bool Blocked() const;
    // Tells the bus which of the properties have changed since last told.
    void PublishChanges();

    TMainForm& form;
    QDBusConnection bus;
    bool registered = false;
    QVariantMap published;
};
