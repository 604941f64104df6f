/*
 * Decides at start whether this process is the listener's one player. TakeOrHandOver opens a lock
 * file and tries a non-blocking exclusive lock; while another process holds it, it sends the
 * story's path over the Unix socket beside it and waits for a one-byte answer, retrying every 50
 * ms until ten seconds have passed. The first start then calls Listen, whose server reads each
 * framed request, answers it and gives the path to Arrived. Arrived calls the handler, or keeps
 * the path until SetHandler replays it.
 */
#include "OnePlayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

namespace {

// A request: its length in 4 bytes, most significant first, then the story's path as bytes
// (file names need not be UTF-8). The player answers with one byte once it has taken it.
constexpr std::uint32_t kLongestRequest = 64 * 1024;
// HandOver counts a request as taken only when this exact byte comes back.
constexpr char kTaken = 'k';
// How long a later start waits for a player that holds the lock to take its request: the
// player may itself be starting on a busy machine.
constexpr auto kAnswerWait = std::chrono::seconds(10);

// Returns XDG_RUNTIME_DIR when it is set and not empty; otherwise it makes /tmp/morvane-<uid> with
// mode 0700. On failure it returns "" and sets why.
std::string ListenerRuntimeFolder(std::string& why) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0')
        return runtime;
    const std::string own = "/tmp/morvane-" + std::to_string(getuid());
    // EEXIST is no error: a folder left by an earlier run is reused, but only if it passes the
    // check below.
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        why = own + ": " + std::strerror(errno);
        return "";
    }
    // lstat does not follow a symbolic link, so a link at this path fails the folder test. An
    // existing folder with any group or other permission bits is also refused.
    struct stat status {};
    if (lstat(own.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid() ||
        (status.st_mode & 077) != 0) {
        why = own + " is not a folder of this user's alone";
        return "";
    }
    return own;
}

// True when the player listening at `socketPath` took `request`.
bool HandOver(const std::string& socketPath, const std::string& request) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its ending zero, so a path that long is refused rather than
    // cut short.
    if (socketPath.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int socketFile = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFile < 0)
        return false;
    // Closes the socket on every return below.
    struct Closer {
        int file;
        ~Closer() { close(file); }
    } closer{socketFile};
    if (connect(socketFile, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    // Both timeouts are the whole wait, so a player that accepts the connection but never reads or
    // answers makes send or recv fail instead of blocking.
    const timeval limit{static_cast<time_t>(kAnswerWait.count()), 0};
    setsockopt(socketFile, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socketFile, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // The length goes first, most significant byte first: a 300-byte path gives the bytes 0, 0, 1,
    // 44.
    const auto length = static_cast<std::uint32_t>(request.size());
    std::string message{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                        static_cast<char>(length >> 8), static_cast<char>(length)};
    message += request;
    // send may write only part of the message, so the loop goes on until all of it is out; zero or
    // an error means the hand-over failed.
    for (std::size_t sent = 0; sent < message.size();) {
        // A player that ends meanwhile must not end this process by SIGPIPE.
        const ssize_t wrote =
            send(socketFile, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
            return false;
        sent += static_cast<std::size_t>(wrote);
    }
    char answer = 0;
    // A timeout, a closed connection or any other byte all count as not taken.
    return recv(socketFile, &answer, 1, 0) == 1 && answer == kTaken;
}

} // namespace

OnePlayer::OnePlayer(std::string lockFolder) : folder(std::move(lockFolder)) {}

OnePlayer::~OnePlayer() {
    delete server; // removes the socket while the lock is still held
    if (lockFile >= 0)
        close(lockFile);
}

OnePlayer::Start OnePlayer::TakeOrHandOver(const std::string& storyPath) {
    std::string why;
    // The folder is resolved once and kept, so the socket path set below lies in the same folder.
    if (folder.empty())
        folder = ListenerRuntimeFolder(why);
    const std::string lockPath = folder + "/morvane.lock";
    if (!folder.empty()) {
        // O_NOFOLLOW refuses a symbolic link at the lock path.
        lockFile = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFile < 0)
            why = lockPath + ": " + std::strerror(errno);
    }
    // Reached both when no folder could be had and when the lock file would not open; why holds
    // the reason.
    if (lockFile < 0) {
        std::cerr << "morvane: cannot tell whether a player runs already (" << why
                  << "); starting anyway.\n";
        return Start::Alone;
    }
    socketPath = folder + "/morvane.socket";
    const auto until = std::chrono::steady_clock::now() + kAnswerWait;
    for (;;) {
        // The system holds the lock until lockFile is closed or the process ends, so a First start
        // keeps it until its destructor runs.
        if (flock(lockFile, LOCK_EX | LOCK_NB) == 0)
            return Start::First;
        // EINTR is retried just like a lock that is taken; any other error means locking does not
        // work here.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            std::cerr << "morvane: cannot tell whether a player runs already (" << lockPath << ": "
                      << std::strerror(errno) << "); starting anyway.\n";
            return Start::Alone;
        }
        // The player holding the lock may not listen yet, or may have just ended.
        if (HandOver(socketPath, storyPath)) {
            // Having handed over, this process holds no lock, and the destructor finds nothing to
            // close.
            close(lockFile);
            lockFile = -1;
            return Start::HandedOver;
        }
        // Each HandOver can itself wait up to its own timeouts, so the whole wait may run past
        // this deadline.
        if (std::chrono::steady_clock::now() >= until) {
            std::cerr << "morvane: a player is open already (it holds " << lockPath
                      << ") but does not answer.\n";
            return Start::NoAnswer;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool OnePlayer::Listen() {
    // Parented to the application object, so it goes with it; the QPointer member is then null,
    // and the destructor's delete does nothing.
    server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // decodeName turns the file name's local bytes into the name Qt listens on, matching the path
    // HandOver connects to.
    const QString name = QFile::decodeName(QByteArray::fromStdString(socketPath));
    // Holding the lock, a socket found there was left by a player that ended without removing
    // it.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        std::cerr << "morvane: a later start cannot reach this player ("
                  << server->errorString().toStdString() << ").\n";
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            const auto read = [this, socket] {
                // The header is only peeked, so it stays buffered until the whole request is in;
                // read runs again on the next readyRead.
                if (socket->bytesAvailable() < 4)
                    return;
                const QByteArray head = socket->peek(4);
                const std::uint32_t length = (std::uint32_t(std::uint8_t(head[0])) << 24) |
                                             (std::uint32_t(std::uint8_t(head[1])) << 16) |
                                             (std::uint32_t(std::uint8_t(head[2])) << 8) |
                                             std::uint32_t(std::uint8_t(head[3]));
                // An oversized length aborts the connection without an answer, so the sender sees
                // the request as not taken.
                if (length > kLongestRequest) {
                    socket->abort();
                    return;
                }
                if (socket->bytesAvailable() < 4 + static_cast<qint64>(length))
                    return;
                socket->read(4);
                const QByteArray path = socket->read(length);
                // The answer goes out before the handler runs, so the waiting start can end
                // without waiting on what the handler does.
                socket->write(&kTaken, 1);
                socket->flush();
                socket->disconnectFromServer();
                Arrived(path.toStdString());
            };
            connect(socket, &QLocalSocket::readyRead, this, read);
            // Called once at once as well, since data may have arrived before readyRead was
            // connected.
            read();
        }
    });
    return true;
}

void OnePlayer::SetHandler(std::function<void(const std::string&)> handle) {
    handler = std::move(handle);
    // The queue is moved out before the replay, because Arrived appends to waiting again if handle
    // is empty.
    std::vector<std::string> held;
    held.swap(waiting);
    for (const std::string& storyPath : held)
        Arrived(storyPath);
}

void OnePlayer::Arrived(const std::string& storyPath) {
    if (handler)
        handler(storyPath);
    else
        waiting.push_back(storyPath);
}
