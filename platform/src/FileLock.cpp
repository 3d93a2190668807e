#include "platform/FileLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A program that removes its lock file when it lets go may do so between
// the open and the flock here: the flock would then hold a file that no one
// else opens. Such a lock is given up and the file named now tried instead.
constexpr int kAttempts = 3;

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

CFileLock::~CFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

CFileLock::Result CFileLock::TryLock(const char* path)
{
    if (m_fd >= 0)
        return Result::Held;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // Read and write: a network disk emulates flock with a lock that
        // needs a file open for writing.
        const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0)
            return Result::Failed;
        struct stat opened {};
        struct stat named {};
        int error = ::fstat(fd, &opened) != 0 ? errno : S_ISREG(opened.st_mode) ? 0 : EINVAL;
        if (error == 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            error = errno;
        if (error == 0 && ::lstat(path, &named) == 0 && SameFile(named, opened)) {
            m_fd = fd;
            return Result::Held;
        }
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Result::Busy;
        if (error != 0) {
            errno = error;
            return Result::Failed;
        }
    }
    return Result::Busy;
}
