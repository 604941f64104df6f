#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QLocalServer;

// One player per listener, as desktop players are, so that two never play over each other or
// write the same story's place. The first start holds a lock in the listener's runtime folder
// for as long as it runs and listens on a socket beside it; a later start finds the lock taken,
// hands its request (a story's path, or nothing) to the first over the socket, and ends. The
// system frees a lock when its holder ends, however it ends, so a socket left by a player that
// crashed stops no start: the next first start takes it over.
class OnePlayer : public QObject {
    Q_OBJECT

public:
    // `folder` holds the lock and the socket; "" for the listener's runtime folder
    // ($XDG_RUNTIME_DIR, else a folder of the user's own below /tmp).
    explicit OnePlayer(std::string folder = "");
    ~OnePlayer() override;
    OnePlayer(const OnePlayer&) = delete;
    OnePlayer& operator=(const OnePlayer&) = delete;

    enum class Start {
        First,      // this process is the listener's player: it holds the lock
        HandedOver, // the player running took the request: this process ends
        Alone,      // no lock could be had (said on standard error): play without one
        NoAnswer,   // a player holds the lock but took no request (said on standard error)
    };
    // Needs no Qt application, so that a later start ends before it would need a display.
    // `storyPath` is absolute, or "".
    Start TakeOrHandOver(const std::string& storyPath);

    // For the First, once the application exists: each later start's request is given to
    // `handle` on this thread; requests that come before a handler is set wait for it.
    bool Listen();
    void SetHandler(std::function<void(const std::string& storyPath)> handle);

    const std::string& SocketPath() const { return socketPath; }

private:
    void Arrived(const std::string& storyPath);

    std::string folder;
    std::string socketPath;
    int lockFile = -1;
    QPointer<QLocalServer> server; // the application's: it goes with it
    std::function<void(const std::string&)> handler;
    std::vector<std::string> waiting;
};
