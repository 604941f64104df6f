// One player per listener: a later start of the real program hands its request to the open
// player, which comes to the front and says so, and ends; a socket left by a player that crashed
// stops no start.
#include "OnePlayer.h"
#include "Announcer.h"
#include "WindowFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each announcement, in order: the notice is shown anew with the words as its name.
class SaidRecorder : public QObject {
public:
    explicit SaidRecorder(QWidget* notice) : watched(notice) { notice->installEventFilter(this); }
    std::vector<std::string> said;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            said.push_back(watched->accessibleName().toStdString());
        return false;
    }

private:
    QWidget* watched;
};

// The real program, with `runtime` as its runtime folder and nothing of the listener's own.
void Prepare(QProcess& program, const QString& runtime, const QStringList& arguments) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.insert("XDG_RUNTIME_DIR", runtime);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        environment.insert(name, runtime + "/home");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    program.setProcessEnvironment(environment);
    program.setProgram(MORVANE_PROGRAM);
    program.setArguments(arguments);
}

// Waits for `program` to end while this thread's events run: the open player may be this one.
bool Ends(QProcess& program) {
    QElapsedTimer timer;
    timer.start();
    while (program.state() != QProcess::NotRunning && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        program.waitForFinished(10);
    }
    return program.state() == QProcess::NotRunning;
}

class OnePlayerTest : public WindowFixture {
protected:
    QTemporaryDir runtime;
};

TEST_F(OnePlayerTest, ALaterStartHandsItsStoryToTheOpenPlayerWhichSaysSoAndEnds) {
    AddTale();
    Open();
    SaidRecorder recorder(form->Announcements->Notice());
    OnePlayer one(runtime.path().toStdString());
    ASSERT_EQ(one.TakeOrHandOver(""), OnePlayer::Start::First);
    ASSERT_TRUE(one.Listen());
    one.SetHandler([this](const std::string& path) { form->StartRequested(path, true); });
    QWidget other;
    struct Row {
        const char* name;
        QStringList arguments;
        std::vector<std::string> said;
        bool plays;
    };
    const std::vector<Row> rows = {
        {"no story", {}, {"Morvane is already open"}, false},
        // Relative to the later start's working folder, not the open player's.
        {"a story", {"Stories/Tale/story.xml"}, {"Morvane is already open", "Playing Tale"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        other.show();
        other.activateWindow();
        QCoreApplication::processEvents();
        recorder.said.clear();
        QProcess later;
        Prepare(later, runtime.path(), row.arguments);
        later.setWorkingDirectory(QString::fromStdString(appFolder));
        later.start();
        ASSERT_TRUE(Ends(later));
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
        Deliver();
        EXPECT_EQ(recorder.said, row.said);
        EXPECT_EQ(Playing(), row.plays);
        if (row.plays) {
            EXPECT_EQ(form->Player().ChosenPath(), appFolder + "Stories/Tale/story.xml");
        }
        EXPECT_TRUE(form->isActiveWindow()) << "the open player comes to the front";
    }
}

TEST_F(OnePlayerTest, ASocketLeftByAPlayerThatCrashedStopsNoStart) {
    // What a player that crashed leaves: its lock file and a socket nobody listens on.
    const std::string socketPath = runtime.path().toStdString() + "/morvane.socket";
    std::ofstream(runtime.path().toStdString() + "/morvane.lock");
    {
        const int left = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath.c_str());
        ASSERT_EQ(bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(left);
    }
    QProcess first;
    Prepare(first, runtime.path(), {});
    first.start();
    ASSERT_TRUE(first.waitForStarted(10000));
    EXPECT_FALSE(first.waitForFinished(2000))
        << "it ended: " << first.readAllStandardError().toStdString();

    QProcess later;
    Prepare(later, runtime.path(), {});
    later.start();
    ASSERT_TRUE(Ends(later));
    EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running) << "the later start handed over to the first";

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(socketPath))) << "removed as it ends";
}

} // namespace
