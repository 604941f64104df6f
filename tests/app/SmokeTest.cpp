// The real program, started as a listener would start it, on SDL's silent driver.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(Program, RunsTwoSecondsAndClosesCleanlyOnRequest) {
    QProcess program;
    // A runtime folder of its own: a player open there already would take this start.
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    program.setProcessEnvironment(environment);
    program.setProgram(MORVANE_PROGRAM);
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
    EXPECT_FALSE(program.waitForFinished(2000))
        << "it ended by itself: " << program.readAllStandardError().toStdString();
    program.terminate(); // SIGTERM closes the window as its close button would
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

} // namespace
