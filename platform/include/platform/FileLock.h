// A lock the kernel holds for its holder: an exclusive flock on a lock file
// that stays in place and is never removed. The kernel lets go of it when
// its holder closes it or dies, so a lock is live exactly while its flock is
// held, whatever the file's age or content; a lock file another program left
// behind, with text of its own, is simply taken.
#pragma once

class CFileLock {
public:
    enum class Result { Held, Busy, Failed };

    CFileLock() = default;
    ~CFileLock(); // lets go
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    // Tries once, without waiting, to hold the lock file at `path`, which is
    // made (mode 0600) when missing. Busy while another holds it; Failed
    // (errno set) when the path is not a regular file or cannot be opened or
    // locked.
    Result TryLock(const char* path);

private:
    int m_fd = -1;
};
