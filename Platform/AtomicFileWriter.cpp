/*
 * Writes a sibling file in full, syncs it and renames it onto the target, trying each step only if
 * the ones before it succeeded, so a rename never exposes unsynced bytes. The first step that
 * fails turns errno into the error text and stops the chain. Once the rename is done, the folder
 * is synced separately.
 */
#include "Platform/AtomicFileWriter.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "Runtime/Utilities/FormatString.h"

// Returns false so that it can follow || in a step's expression; call it before anything else can
// change errno.
static bool Failed(std::string& error, const char* step, const std::string& path)
{
    error = FormatString("%s '%s': %s", step, path.c_str(), std::strerror(errno));
    return false;
}

static bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        // One write may take only part of the bytes; the loop goes on from there.
        ssize_t written = write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

// "a" gives ".", "/a" gives "/" and "/d/a" gives "/d".
static std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error)
{
    std::string temporary = path + ".tmp";
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return Failed(error, "cannot create", temporary);

    bool written = WriteAll(fd, static_cast<const char*>(data), size) || Failed(error, "cannot write", temporary);
    written = written && (fsync(fd) == 0 || Failed(error, "cannot flush", temporary));
    // Closed outside the && chain, so the descriptor is released even when writing failed.
    bool closed = close(fd) == 0;
    written = written && (closed || Failed(error, "cannot close", temporary));
    written = written && (rename(temporary.c_str(), path.c_str()) == 0 || Failed(error, "cannot replace", path));
    if (!written)
    {
        // unlink may overwrite errno.
        int savedErrno = errno;
        unlink(temporary.c_str());
        errno = savedErrno;
        return false;
    }

    // Without this the rename may not survive a power loss.
    std::string folder = FolderOf(path);
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return Failed(error, "cannot open folder", folder);
    bool flushed = fsync(folderFd) == 0 || errno == EINVAL || Failed(error, "cannot flush folder", folder);
    close(folderFd);
    return flushed;
}
