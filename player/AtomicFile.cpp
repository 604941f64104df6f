/*
 * Writes a file whole or not at all through a temporary file beside it. WriteFileAtomically makes
 * the folder, writes the bytes through WriteAll, flushes and closes them, renames the temporary
 * over the target and then flushes the folder. Why turns the current errno into the text returned
 * in `error`, so it is called right after the call that failed.
 */
#include "AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Why(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string& content) {
    const char* at = content.data();
    std::size_t left = content.size();
    // A write may take only part of what it is given: the loop moves on by what was written until
    // nothing is left, and a write cut off by a signal (EINTR) is tried again.
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error) {
    const fs::path target(path);
    std::error_code made;
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), made);
    if (made) {
        error = "cannot make " + target.parent_path().string() + ": " + made.message();
        return false;
    }
    // mkstemp replaces the six X's with a unique name and creates the file there, so the temporary
    // sits in the target's own folder, on the same file system, as rename needs to replace the
    // target in one step.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = Why("cannot write " + path);
        return false;
    }
    const bool written = WriteAll(fd, content) && ::fsync(fd) == 0;
    // Taken before close and rename can change errno; a write failure is reported ahead of a close
    // or rename failure.
    const std::string writeError = written ? "" : Why("cannot write " + temporary);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = !writeError.empty() ? writeError : Why("cannot replace " + path);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself is on disk only once its folder is.
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
