#include "MediaControls.h"

#include "MainFormUnit.h"

#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

#include <algorithm>

namespace {

constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";

// The application: its name, its desktop file, raising and quitting.
class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    explicit RootAdaptor(MediaControls& owner) : QDBusAbstractAdaptor(&owner), controls(owner) {}

    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return "Morvane"; }
    QString DesktopEntry() const { return MediaControls::kDesktopEntry; }
    // Stories are chosen in the window's list, never opened from elsewhere.
    QStringList SupportedUriSchemes() const { return {}; }
    QStringList SupportedMimeTypes() const { return {}; }

public slots:
    void Raise() { controls.Raise(); }
    void Quit() { controls.Quit(); }

private:
    MediaControls& controls;
};

// The story: pause, resume, stop, and what is playing.
class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(double Rate READ Rate)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ No)
    Q_PROPERTY(bool CanGoPrevious READ No)
    Q_PROPERTY(bool CanPlay READ CanPlay)
    Q_PROPERTY(bool CanPause READ CanPause)
    Q_PROPERTY(bool CanSeek READ No)
    Q_PROPERTY(bool CanControl READ Yes)

public:
    explicit PlayerAdaptor(MediaControls& owner) : QDBusAbstractAdaptor(&owner), controls(owner) {}

    QString PlaybackStatus() const { return controls.PlaybackStatus(); }
    double Rate() const { return 1.0; }
    QVariantMap Metadata() const { return controls.Metadata(); }
    double Volume() const { return controls.Volume(); }
    qlonglong Position() const { return controls.Position(); }
    bool CanPlay() const { return controls.CanPlay(); }
    bool CanPause() const { return controls.CanPause(); }
    bool No() const { return false; }
    bool Yes() const { return true; }

public slots:
    void PlayPause() { controls.PlayPause(); }
    void Play() { controls.Play(); }
    void Pause() { controls.Pause(); }
    void Stop() { controls.Stop(); }
    // A story has no next or previous one, and is not sought from outside.
    void Next() {}
    void Previous() {}
    void Seek(qlonglong Offset) { Q_UNUSED(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
        Q_UNUSED(TrackId);
        Q_UNUSED(Position);
    }
    void OpenUri(const QString& Uri) { Q_UNUSED(Uri); }

signals:
    void Seeked(qlonglong Position);

private:
    MediaControls& controls;
};

} // namespace

MediaControls::MediaControls(TMainForm& window, QDBusConnection connection)
    : form(window), bus(std::move(connection)) {
    new RootAdaptor(*this);
    new PlayerAdaptor(*this);
}

MediaControls::~MediaControls() {
    if (registered) {
        bus.unregisterService(kServiceName);
        bus.unregisterObject(kObjectPath);
    }
}

bool MediaControls::Register(QString* why) {
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (registered)
        return true;
    if (!bus.isConnected())
        return fail("no session bus");
    // The object first, so that it is there as soon as the desktop sees the name.
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors))
        return fail(QString("%1 is taken").arg(kObjectPath));
    if (!bus.registerService(kServiceName)) {
        bus.unregisterObject(kObjectPath);
        return fail(QString("%1 is taken").arg(kServiceName));
    }
    PublishChanges(); // what the desktop reads first; nothing has changed yet
    registered = true;
    // Queued: the player reports from inside its own calls, whose state is whole only after.
    connect(&form, &TMainForm::PlayerChanged, this, &MediaControls::PublishChanges,
            Qt::QueuedConnection);
    return true;
}

// While a message box is open the window takes no keys, and neither do the controls: a play
// pressed again would open another box behind it.
bool MediaControls::Blocked() const {
    return QApplication::activeModalWidget() != nullptr;
}

void MediaControls::PlayPause() {
    if (!Blocked())
        form.Player().Control(PlayerControl::PlayPause);
}

void MediaControls::Play() {
    if (!Blocked())
        form.Player().Control(PlayerControl::Play);
}

void MediaControls::Pause() {
    if (!Blocked())
        form.Player().Control(PlayerControl::Pause);
}

// As Escape: while idle it silences the welcome or the preview.
void MediaControls::Stop() {
    if (!Blocked())
        form.Player().Abort();
}

void MediaControls::Raise() {
    form.setWindowState((form.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    form.show();
    form.raise();
    form.activateWindow();
}

void MediaControls::Quit() {
    form.close();
}

QString MediaControls::PlaybackStatus() const {
    if (!form.Player().Playing())
        return "Stopped";
    return form.Player().Paused() ? "Paused" : "Playing";
}

QVariantMap MediaControls::Metadata() const {
    if (!form.Player().Playing())
        return {{"mpris:trackid", QVariant::fromValue(QDBusObjectPath(kNoTrack))}};
    // One track id per line of the list, so that a panel sees a new story as a new track.
    const int line = form.StoryLinePlayed();
    const QString id = line >= 0 ? QString("/org/morvane/Morvane/Story/%1").arg(line)
                                 : QString("/org/morvane/Morvane/Story/Unlisted");
    QVariantMap metadata{{"mpris:trackid", QVariant::fromValue(QDBusObjectPath(id))}};
    if (line >= 0)
        metadata.insert("xesam:title", QString::fromUtf8(form.Player().StoryName(line)));
    return metadata;
}

bool MediaControls::CanPlay() const {
    return form.Player().CanPlay();
}

bool MediaControls::CanPause() const {
    return form.Player().Playing();
}

double MediaControls::Volume() const {
    return form.Player().Volume() / 100.0;
}

qlonglong MediaControls::Position() const {
    if (!form.Player().Playing())
        return 0;
    return std::max(0, form.Channels().MediaPlayer().Position()) * qlonglong{1000};
}

void MediaControls::PublishChanges() {
    const QVariantMap now{
        {"PlaybackStatus", PlaybackStatus()},
        {"Metadata", Metadata()},
        {"CanPlay", CanPlay()},
        {"CanPause", CanPause()},
        {"Volume", Volume()},
    };
    QVariantMap changed;
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (published.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    published = now;
    if (changed.isEmpty() || !registered)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, "org.freedesktop.DBus.Properties",
                                                     "PropertiesChanged");
    signal << QString(kPlayerInterface) << changed << QStringList();
    bus.send(signal);
}

#include "MediaControls.moc"
