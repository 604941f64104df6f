#include "CloseOnSignals.h"
#include "CommandLine.h"
#include "MainFormUnit.h"
#include "MediaControls.h"
#include "MorvaneApplication.h"
#include "OnePlayer.h"
#include "QtPoster.h"
#include "SdlAudio.h"
#include "WindowGone.h"

#include <QFile>

#include <exception>
#include <iostream>
#include <memory>
#include <optional>

namespace {

// The folder of the program file itself, not the working folder: the stories and the welcome
// sound lie beside the program wherever it is started from.
std::string ProgramFolder() {
    return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + "/";
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = AnswerInfoOptions(argc, argv, std::cout, std::cerr))
        return *status;
    // One player per listener: a later start hands its story to the open one and ends.
    const std::string story = StoryArgument(argc, argv);
    OnePlayer one;
    const OnePlayer::Start start = one.TakeOrHandOver(story);
    if (start == OnePlayer::Start::HandedOver)
        return 0;
    if (start == OnePlayer::Start::NoAnswer)
        return 1;
    MorvaneApplication application(argc, argv);
    application.setApplicationName("Morvane");
    if (start == OnePlayer::Start::First)
        one.Listen();

    // The device outlives the window, whose channels it made. Reports posted for channels
    // already gone find them gone and do nothing.
    std::optional<SdlAudio> audio;
    std::unique_ptr<TMainForm> window;
    try {
        audio.emplace(QtPoster(&application));
        MainFormSetup setup;
        setup.makeChannels = [&audio] { return audio->NewChannelSet(); };
        setup.makeCueChannel = [&audio] { return audio->NewCueChannel(); };
        setup.device = &*audio;
        setup.appFolder = ProgramFolder();
        setup.listenerStories = StoryPlayer::DefaultListenerStories();
        setup.settingsPath = VolumeSetting::DefaultPath();
        setup.stateFolder = DefaultStateFolder();
        window = std::make_unique<TMainForm>(std::move(setup));
    } catch (const std::exception& error) {
        application.ShowException(QString::fromLocal8Bit(error.what()));
        return 0;
    } catch (...) {
        application.ShowException(QString());
        return 0;
    }
    CloseOnTerminationSignals(*window);
    CloseWhenDestroyedFromOutside(*window);
    // Media keys and the desktop's media panel; the window works the same without them. No
    // session bus is usual away from a desktop and goes unsaid.
    MediaControls media(*window, QDBusConnection::sessionBus());
    QString why;
    if (!media.Register(&why) && media.HasBus())
        std::cerr << "morvane: no media keys: " << why.toStdString() << "\n";
    one.SetHandler([&window](const std::string& path) { window->StartRequested(path, true); });
    window->show();
    if (!story.empty())
        window->StartRequested(story, false);
    application.exec();
    return 0;
}
