// The desktop's media controls, called over a private session bus as a desktop would call
// them: from a connection of their own, through the bus daemon. Run under dbus-run-session.
#include "MediaControls.h"
#include "Announcer.h"
#include "WindowFixture.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

namespace {

constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr int kWaitMs = 20000; // a bound only: every wait ends as soon as its answer is in

// A dictionary read off the bus arrives still marshalled.
QVariant Unmarshalled(const QVariant& value) {
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value;
}

} // namespace

// Every PropertiesChanged of the player's object, as the desktop would get them.
class ChangeRecorder : public QObject {
    Q_OBJECT

public:
    std::vector<QVariantMap> changes;

public slots:
    void Changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
        if (interface != kPlayer)
            return;
        QVariantMap plain;
        for (auto it = changed.begin(); it != changed.end(); ++it)
            plain.insert(it.key(), Unmarshalled(it.value()));
        changes.push_back(plain);
    }
};

namespace {

QString TrackId(const QVariantMap& metadata) {
    const QVariant id = metadata.value("mpris:trackid");
    // An object path, not a string that looks like one.
    EXPECT_EQ(id.userType(), qMetaTypeId<QDBusObjectPath>());
    return id.value<QDBusObjectPath>().path();
}

class MediaControlsTest : public WindowFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "no session bus: run under dbus-run-session";
        client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop");
        ASSERT_TRUE(client.isConnected());
        ASSERT_TRUE(client.connect(QString(), MediaControls::kObjectPath, kProperties,
                                   "PropertiesChanged", &recorder,
                                   SLOT(Changed(QString, QVariantMap, QStringList))));
    }

    void OpenWithControls() {
        Open();
        controls = std::make_unique<MediaControls>(*form, QDBusConnection::sessionBus());
        QString why;
        ASSERT_TRUE(controls->Register(&why)) << why.toStdString();
    }

    QDBusMessage Call(const char* interface, const char* method, const QVariantList& args = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            MediaControls::kServiceName, MediaControls::kObjectPath, interface, method);
        message.setArguments(args);
        QDBusPendingCall pending = client.asyncCall(message, kWaitMs);
        // The window answers on this thread, so the wait must let it run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, kWaitMs)) << method;
        Deliver();
        const QDBusMessage reply = pending.reply();
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method << ": " << reply.errorMessage().toStdString();
        return reply;
    }
    void Player(const char* method) { Call(kPlayer, method); }

    QVariant Property(const char* interface, const char* name) {
        const QDBusMessage reply = Call(kProperties, "Get", {interface, name});
        if (reply.arguments().isEmpty())
            return {};
        return Unmarshalled(reply.arguments().at(0).value<QDBusVariant>().variant());
    }
    QVariant Property(const char* name) { return Property(kPlayer, name); }
    QString Status() { return Property("PlaybackStatus").toString(); }
    QVariantMap Metadata() { return Property("Metadata").toMap(); }

    // The latest change the desktop was told of `name` since this was last asked, once one is
    // in.
    QVariant Published(const char* name) {
        auto latest = [&]() -> QVariant {
            for (auto it = recorder.changes.rbegin(); it != recorder.changes.rend(); ++it) {
                if (it->contains(name))
                    return it->value(name);
            }
            return {};
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return latest().isValid(); }, kWaitMs))
            << "never told of " << name;
        const QVariant value = latest();
        for (QVariantMap& change : recorder.changes)
            change.remove(name);
        return value;
    }

    QDBusConnection client{QString()};
    ChangeRecorder recorder;
    std::unique_ptr<MediaControls> controls;
};

TEST_F(MediaControlsTest, PlayPauseStartsTheChosenStoryPausesResumesAndStopAborts) {
    AddTale("Tale");
    OpenWithControls();

    EXPECT_EQ(Status(), "Stopped");
    const QVariantMap idle = Metadata();
    EXPECT_EQ(TrackId(idle), MediaControls::kNoTrack);
    EXPECT_FALSE(idle.contains("xesam:title"));
    EXPECT_TRUE(Property("CanPlay").toBool());
    EXPECT_FALSE(Property("CanPause").toBool());

    // Idle, PlayPause is the Play button.
    Player("PlayPause");
    ASSERT_TRUE(Playing());
    EXPECT_EQ(form->Announcements->Notice()->accessibleName(), "Playing Tale");
    EXPECT_EQ(Status(), "Playing");
    const QVariantMap playing = Metadata();
    EXPECT_EQ(playing.value("xesam:title").toString(), "Tale");
    const QString storyId = TrackId(playing);
    EXPECT_NE(storyId, MediaControls::kNoTrack);
    EXPECT_TRUE(Property("CanPause").toBool());
    EXPECT_EQ(Published("PlaybackStatus"), "Playing");
    EXPECT_EQ(Published("Metadata").toMap().value("xesam:title").toString(), "Tale");

    // Playing, it is F5: everything holds, and goes on again.
    Player("PlayPause");
    EXPECT_EQ(Status(), "Paused");
    EXPECT_TRUE(form->LabelPaused->isVisible());
    EXPECT_EQ(mainTrack->Mode(), ChannelMode::Paused);
    EXPECT_EQ(Published("PlaybackStatus"), "Paused");
    Player("PlayPause");
    EXPECT_EQ(Status(), "Playing");
    EXPECT_EQ(mainTrack->Mode(), ChannelMode::Playing);
    EXPECT_EQ(Published("PlaybackStatus"), "Playing");
    EXPECT_EQ(TrackId(Metadata()), storyId);

    // Stop is the Abort button.
    Player("Stop");
    EXPECT_FALSE(Playing());
    EXPECT_EQ(mainTrack->Mode(), ChannelMode::Stopped);
    EXPECT_EQ(form->Announcements->Notice()->accessibleName(), "Stopped");
    EXPECT_EQ(Status(), "Stopped");
    EXPECT_EQ(TrackId(Published("Metadata").toMap()), MediaControls::kNoTrack);
    EXPECT_EQ(TrackId(Metadata()), MediaControls::kNoTrack);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MediaControlsTest, PlayAndPauseEachGoOneWayOnly) {
    AddTale("Tale");
    OpenWithControls();

    Player("Pause"); // idle: nothing to pause, nothing started
    EXPECT_FALSE(Playing());
    Player("Play");
    ASSERT_TRUE(Playing());
    Player("Play");
    EXPECT_EQ(Status(), "Playing");
    Player("Pause");
    EXPECT_EQ(Status(), "Paused");
    Player("Pause");
    EXPECT_EQ(Status(), "Paused");
    Player("Play");
    EXPECT_EQ(Status(), "Playing");
    EXPECT_EQ(mainTrack->Mode(), ChannelMode::Playing);
}

// The desktop hears of what the listener and the story do in the window, not only of its own
// calls.
TEST_F(MediaControlsTest, ChangesMadeInTheWindowArePublished) {
    AddTale("Tale");
    OpenWithControls();
    ClickButton(form->ButtonPlay);
    EXPECT_EQ(Published("PlaybackStatus"), "Playing");
    EXPECT_EQ(Published("Metadata").toMap().value("xesam:title").toString(), "Tale");

    Type(Qt::Key_F5);
    EXPECT_EQ(Published("PlaybackStatus"), "Paused");
    Type(Qt::Key_F5);
    EXPECT_EQ(Published("PlaybackStatus"), "Playing");
    Type(Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(Published("Volume").toDouble(), 0.9);

    // N at the waiting branch dies as the branch closes: the story ends by itself.
    Play(1000);
    Type(Qt::Key_N);
    Play(100);
    ASSERT_FALSE(Playing());
    EXPECT_EQ(Published("PlaybackStatus"), "Stopped");
}

TEST_F(MediaControlsTest, WithNoStoryToPlayPlayDoesNothing) {
    OpenWithControls();
    EXPECT_FALSE(Property("CanPlay").toBool());
    Player("PlayPause");
    Player("Play");
    EXPECT_FALSE(Playing());
    EXPECT_TRUE(messages.empty()); // no box saying that nothing could be loaded
}

TEST_F(MediaControlsTest, TheApplicationIsNamedByItsDesktopFile) {
    OpenWithControls();
    const char* root = "org.mpris.MediaPlayer2";
    EXPECT_EQ(Property(root, "Identity").toString(), "Morvane");
    EXPECT_EQ(Property(root, "DesktopEntry").toString(), "org.morvane.Morvane");
    for (const char* never : {"CanGoNext", "CanGoPrevious", "CanSeek"})
        EXPECT_FALSE(Property(never).toBool()) << never;
    EXPECT_TRUE(Property("CanControl").toBool());
}

// Without a bus, or with the name held by another player, the controls are not offered and the
// first holder goes on answering.
TEST_F(MediaControlsTest, RegisteringFailsQuietlyWithoutABusOrWhenTheNameIsTaken) {
    AddTale("Tale");
    OpenWithControls();
    struct Case {
        const char* name;
        QDBusConnection bus;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"no bus", QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "none"),
         "no session bus"},
        {"name taken", QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second"),
         "org.mpris.MediaPlayer2.morvane is taken"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            MediaControls other(*form, c.bus);
            QString why;
            EXPECT_FALSE(other.Register(&why));
            EXPECT_EQ(why, c.why);
        }
        Player("PlayPause");
        EXPECT_EQ(Status(), "Playing");
        Player("Stop");
        EXPECT_EQ(Status(), "Stopped");
    }
}

} // namespace

#include "MediaControlsTest.moc"
