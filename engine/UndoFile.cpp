// The undo manager's temporary file.
//
// A live undo file is always held under an exclusive flock by the manager
// that made it. Stale files (left by a program that ended without cleaning
// up) are recognised by name, owner and type, and deleted only while this
// process holds their lock itself, so a file in use by a running program is
// never touched. The creator locks its file right after mkstemp and then
// checks that the name still leads to it; if a cleaner removed it in the
// moment between, it simply makes another.
#include "UndoFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPrefix[] = "pxm";
// IsUndoFileName requires exactly this many characters after the prefix and then the end of the
// name, so "pxmAb12Cd" passes while "pxmAb12C" and "pxmAb12Cd.x" both fail.
constexpr int kUniqueChars = 6; // mkstemp's XXXXXX

// Device and inode together identify a file, so comparing them, not names, is what tells whether a
// name still leads to the file an open descriptor refers to.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Only ASCII letters and digits count; a dot, dash or any byte outside those ranges rejects the
// name.
bool IsUniqueChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsUndoFileName(const char* name)
{
    // sizeof kPrefix counts the terminating null, so subtracting one compares just the three
    // prefix characters.
    if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0)
        return false;
    const char* rest = name + sizeof kPrefix - 1;
    // The loop stops at the first character that fails, so a name too short fails on its
    // terminating null before anything past it is read.
    for (int i = 0; i < kUniqueChars; ++i)
        if (!IsUniqueChar(rest[i]))
            return false;
    // Requiring the end right after the six characters rejects longer names that merely begin with
    // the pattern.
    return rest[kUniqueChars] == '\0';
}

// Deletes folder/name when it is a stale undo file of ours.
bool DeleteIfStale(int dirFd, const char* name)
{
    // AT_SYMLINK_NOFOLLOW stats the entry itself, so a symlink, a directory or a file owned by
    // another user is left alone.
    struct stat byName {};
    if (fstatat(dirFd, name, &byName, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(byName.st_mode) ||
        byName.st_uid != geteuid())
        return false;
    // O_NOFOLLOW refuses a symlink put in place after the fstatat, and O_NONBLOCK keeps open from
    // waiting if the name now leads to a FIFO; read access is enough to take a flock.
    const int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool deleted = false;
    struct stat opened {};
    // LOCK_NB makes the lock fail at once on a file a running manager holds, and that failure is
    // what leaves live files in place.
    if (fstat(fd, &opened) == 0 && SameFile(opened, byName) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Still the same file under the name, now that we hold its lock?
        struct stat again {};
        if (fstatat(dirFd, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(again, opened))
            deleted = unlinkat(dirFd, name, 0) == 0;
    }
    // Closing releases this process's lock whether or not the file was deleted.
    close(fd);
    return deleted;
}

} // namespace

CUndoFile::~CUndoFile()
{
    CloseAndRemove();
}

bool CUndoFile::IsUndoFileName(const QString& name)
{
    // encodeName gives the local 8-bit form of the name, the same bytes readdir reports, so both
    // overloads judge the same thing.
    return ::IsUndoFileName(QFile::encodeName(name).constData());
}

int CUndoFile::DeleteStaleFiles(const QString& folder)
{
    // Working through a folder descriptor and the *at calls keeps every step of the sweep in this
    // one folder, even if its path is changed while the sweep runs.
    const int dirFd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    // On success the DIR takes over dirFd and closedir closes it; only when fdopendir fails must
    // it be closed here.
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return 0;
    }
    int count = 0;
    // Names such as "." and ".." fail the name test, so no stat is made for them; e.g. three
    // matching stale files, one of them locked by a running program, give a count of 2.
    while (const dirent* entry = readdir(dir))
        if (::IsUndoFileName(entry->d_name) && DeleteIfStale(dirfd(dir), entry->d_name))
            ++count;
    closedir(dir);
    return count;
}

bool CUndoFile::Create(const QString& folder)
{
    // Whatever was open is removed first, so a failed Create leaves the object closed.
    CloseAndRemove();
    if (folder.isEmpty())
        return false;
    DeleteStaleFiles(folder);
    // For folder "/tmp" the pattern is "/tmp/pxmXXXXXX"; each attempt copies it, because mkostemp
    // overwrites the X's in the string it is given.
    const std::string pattern = QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(kPrefix) + QStringLiteral("XXXXXX"))).toStdString();
    // Eight attempts bound the retries when freshly made files keep being removed; after that
    // Create returns false.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = pattern;
        const int fd = mkostemp(name.data(), O_CLOEXEC);
        // A failure of mkostemp itself, such as a missing or unwritable folder, is not retried.
        if (fd < 0)
            return false;
        struct stat opened {};
        struct stat byName {};
        // The lock is taken before the name is checked: once it is held, a sweep's LOCK_NB fails
        // on this file, so a name that still leads here afterwards stays. A lock held for a moment
        // by a sweep abandons this file instead.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 &&
            lstat(name.c_str(), &byName) == 0 && SameFile(opened, byName)) {
            m_fd = fd;
            m_pos = 0;
            DropBuffers();
            m_path = QFile::decodeName(name.c_str());
            return true;
        }
        // A cleaner got to it first and will remove it (or already has).
        close(fd);
    }
    return false;
}

void CUndoFile::CreateInMemory()
{
    CloseAndRemove();
    m_inMemory = true;
}

void CUndoFile::CloseAndRemove()
{
    if (m_inMemory) {
        m_inMemory = false;
        // Swapping with an empty vector gives the capacity back, which clear would keep.
        std::vector<char>().swap(m_memory);
        m_pos = 0;
        DropBuffers();
        return;
    }
    if (m_fd < 0)
        return;
    // Unlink while the lock is still held, so no cleaner can race us.
    unlink(QFile::encodeName(m_path).constData());
    // Closing the last descriptor releases the lock, but by now the name is gone, so no sweep can
    // find the file.
    close(m_fd);
    m_fd = -1;
    m_pos = 0;
    DropBuffers();
    m_path.clear();
}

namespace {

// The disk calls tests make fail (FailDiskCalls): the countdowns to the call
// that fails, and what it fails with.
struct DiskFaults {
    // A countdown of 0 is disarmed. FailDiskCalls(2, EIO, 0, 0) lets the next read through, makes
    // the second one return -1 with EIO and lets later reads through again.
    int readsLeft = 0;
    int readError = 0;
    int writesLeft = 0;
    int writeError = 0;
    bool failed = false;
} g_faults;

ssize_t ReadAt(int fd, char* data, size_t bytes, int64_t at)
{
    if (g_faults.readsLeft > 0 && --g_faults.readsLeft == 0) {
        g_faults.failed = true;
        errno = g_faults.readError;
        // A readError of 0 makes the read return 0 bytes, which ReadDirect takes as the end of the
        // file.
        return errno ? -1 : 0;
    }
    return pread(fd, data, bytes, at);
}

ssize_t WriteAt(int fd, const char* data, size_t bytes, int64_t at)
{
    if (g_faults.writesLeft > 0 && --g_faults.writesLeft == 0) {
        g_faults.failed = true;
        errno = g_faults.writeError;
        return -1;
    }
    return pwrite(fd, data, bytes, at);
}

// pwrite of all `bytes` at `at`; the count written before an error, whose
// errno goes to *error.
int64_t WriteAll(int fd, const char* data, int64_t bytes, int64_t at, int* error)
{
    // E.g. 10 bytes where the first pwrite writes 6 and the second fails with ENOSPC: the result
    // is 6 and *error is ENOSPC.
    int64_t done = 0;
    while (done < bytes) {
        const ssize_t n = WriteAt(fd, data + done, static_cast<size_t>(bytes - done), at + done);
        if (n < 0 && errno == EINTR)
            continue;
        // A pwrite that writes nothing is reported as EIO, so the loop cannot spin on it.
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    return done;
}

} // namespace

void CUndoFile::FailDiskCalls(int nthRead, int readError, int nthWrite, int writeError)
{
    // Arming also clears the failed flag, so DiskCallFailed reports only failures after this call.
    g_faults = {nthRead, readError, nthWrite, writeError, false};
}

bool CUndoFile::DiskCallFailed()
{
    return g_faults.failed;
}

void CUndoFile::DropBuffers()
{
    // Pending writes are dropped without being written, along with any loss state; Create and
    // CloseAndRemove call this only after the file has been replaced or closed.
    m_writeLen = 0;
    m_readBuf.clear();
    m_lostFrom = -1;
    m_lostError = 0;
    m_readError = 0;
    std::vector<char>().swap(m_held);
    m_heldBroken = false;
}

bool CUndoFile::Hold(const char* data, int64_t bytes, int64_t at) const
{
    // end is an offset within m_held: with m_lostFrom 1000, at 1200 and 50 bytes the bytes go to
    // 200..249 and end is 250; a gap left by resizing is zero-filled.
    const int64_t end = at - m_lostFrom + bytes;
    // Bytes before m_lostFrom cannot be placed in m_held.
    if (m_heldBroken || at < m_lostFrom)
        return false;
    try {
        if (end > static_cast<int64_t>(m_held.size()))
            m_held.resize(static_cast<size_t>(end));
    } catch (const std::exception&) {
        // Once broken, every later Hold refuses, so m_held keeps only the bytes held before memory
        // ran out.
        m_heldBroken = true;
        return false;
    }
    std::memcpy(m_held.data() + (at - m_lostFrom), data, static_cast<size_t>(bytes));
    return true;
}

bool CUndoFile::LoseFrom(const char* data, int64_t bytes, int64_t at, int error) const
{
    m_lostFrom = at;
    m_lostError = error;
    // The read-ahead is dropped and m_held restarted because the disk now ends short of what was
    // written from `at` on.
    m_readBuf.clear();
    m_held.clear();
    m_heldBroken = false;
    return Hold(data, bytes, at);
}

bool CUndoFile::Flush() const
{
    // A memory store has no pending bytes: it is whole unless a memory write lost its tail.
    if (m_inMemory)
        return m_lostFrom < 0;
    if (m_fd < 0)
        return false;
    if (m_writeLen > 0) {
        // Pending bytes exist only while the file is whole.
        int error = 0;
        // E.g. 300 pending bytes at 4096 of which 100 reach the disk: the file is lost from 4196
        // and the other 200 bytes are held there.
        const int64_t done = WriteAll(m_fd, m_writeBuf.data(), m_writeLen, m_writeStart, &error);
        if (done < m_writeLen)
            LoseFrom(m_writeBuf.data() + done, m_writeLen - done, m_writeStart + done, error);
        // The buffer is emptied even after a failure, since any bytes it did not write are now in
        // m_held.
        m_writeLen = 0;
    }
    return m_lostFrom < 0;
}

bool CUndoFile::Reserve(int64_t bytes)
{
    // A file needs no room made in advance.
    if (!m_inMemory)
        return m_fd >= 0 && bytes >= 0;
    if (bytes < 0 || m_lostFrom >= 0)
        return false;
    try {
        // With the position at 500, Reserve(200) gives a capacity of 700, so WriteMemory's resize
        // up to 700 cannot allocate and so cannot fail.
        m_memory.reserve(static_cast<size_t>(m_pos + bytes));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool CUndoFile::WriteMemory(const char* data, int64_t bytes)
{
    const int64_t end = m_pos + bytes;
    // A write that ends inside the present size overwrites in place and needs no allocation.
    if (end > static_cast<int64_t>(m_memory.size())) {
        try {
            m_memory.resize(static_cast<size_t>(end));
        } catch (const std::exception&) {
            // Nothing of these bytes is held: the store ends where they began.
            m_lostFrom = m_pos;
            m_lostError = ENOMEM;
            return false;
        }
    }
    std::memcpy(m_memory.data() + m_pos, data, static_cast<size_t>(bytes));
    m_pos = end;
    return true;
}

bool CUndoFile::Write(const void* data, int64_t bytes)
{
    if (!IsOpen() || bytes < 0 || (bytes > 0 && !data))
        return false;
    const auto* p = static_cast<const char*>(data);
    // Once the tail is lost, a memory store takes no more writes and a file takes none before
    // m_lostFrom.
    if (m_lostFrom >= 0 && (m_inMemory || m_pos < m_lostFrom))
        return false;
    if (bytes == 0)
        return true;
    if (m_inMemory)
        return WriteMemory(p, bytes);
    if (m_lostFrom >= 0) {
        // Past the loss, bytes never go to the disk; they are only held, until SetLength cuts the
        // file back.
        const bool held = Hold(p, bytes, m_pos);
        m_pos += bytes;
        return held;
    }
    // The read-ahead may hold what these bytes replace.
    if (!m_readBuf.empty() && m_pos < m_readStart + static_cast<int64_t>(m_readBuf.size()) &&
        m_readStart < m_pos + bytes)
        m_readBuf.clear();
    // The common case: the next small record of a run of writes.
    if (m_writeLen > 0 && m_writeStart + m_writeLen == m_pos && m_writeLen + bytes <= kBufferBytes) {
        // E.g. 100 pending bytes from 0 with the position at 100: a 40-byte write makes 140
        // pending bytes, and no system call is made.
        std::memcpy(m_writeBuf.data() + m_writeLen, p, static_cast<size_t>(bytes));
        m_writeLen += bytes;
        m_pos += bytes;
        return true;
    }
    // A new run needs the old one written first; if that lost bytes, these are held after them
    // instead of going to the disk beyond the gap.
    if (!Flush()) {
        const bool held = Hold(p, bytes, m_pos);
        m_pos += bytes;
        return held;
    }
    const auto writeDirect = [&] {
        int error = 0;
        const int64_t done = WriteAll(m_fd, p, bytes, m_pos, &error);
        // Whatever the disk refused, from m_pos + done on, is held, and the file is lost from
        // there.
        const bool held = done == bytes || LoseFrom(p + done, bytes - done, m_pos + done, error);
        m_pos += bytes;
        return held;
    };
    // A record as large as the buffer goes straight to the disk, since buffering it would still
    // cost a write of its own.
    if (bytes >= kBufferBytes)
        return writeDirect();
    // The buffer is allocated on first use; without memory for it, each write goes straight to the
    // disk.
    if (m_writeBuf.empty()) {
        try {
            m_writeBuf.resize(static_cast<size_t>(kBufferBytes));
        } catch (const std::bad_alloc&) {
            return writeDirect();
        }
    }
    std::memcpy(m_writeBuf.data(), p, static_cast<size_t>(bytes));
    m_writeStart = m_pos;
    m_writeLen = bytes;
    m_pos += bytes;
    return true;
}

int64_t CUndoFile::ReadDirect(char* data, int64_t bytes, int64_t at) const
{
    // Disk reads stop at m_lostFrom, and Read takes the bytes past it from m_held: at 900 asking
    // 500 with the loss at 1000 reads 100.
    if (m_lostFrom >= 0)
        bytes = std::max<int64_t>(0, std::min(bytes, m_lostFrom - at));
    int64_t done = 0;
    while (done < bytes) {
        const ssize_t n = ReadAt(m_fd, data + done, static_cast<size_t>(bytes - done), at + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_readError = errno;
            // Bytes read before an error are returned as a count, with the errno kept; the next
            // read at the failed offset then returns -1.
            return done > 0 ? done : -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int64_t CUndoFile::Read(void* data, int64_t bytes)
{
    if (!IsOpen() || bytes < 0 || (bytes > 0 && !data))
        return -1;
    auto* p = static_cast<char*>(data);
    if (m_inMemory) {
        // A memory store is readable only up to m_lostFrom when its tail was lost.
        const int64_t end = m_lostFrom >= 0 ? m_lostFrom : static_cast<int64_t>(m_memory.size());
        const int64_t n = std::max<int64_t>(0, std::min(bytes, end - m_pos));
        if (n > 0)
            std::memcpy(p, m_memory.data() + m_pos, static_cast<size_t>(n));
        m_pos += n;
        return n;
    }
    // Pending bytes must reach the disk, or m_held, before anything is read back.
    Flush();
    int64_t done = 0;
    while (done < bytes) {
        const int64_t at = m_pos + done;
        const int64_t bufEnd = m_readStart + static_cast<int64_t>(m_readBuf.size());
        if (at >= m_readStart && at < bufEnd) {
            const int64_t n = std::min(bytes - done, bufEnd - at);
            std::memcpy(p + done, m_readBuf.data() + (at - m_readStart), static_cast<size_t>(n));
            done += n;
            continue;
        }
        // A large remainder is read straight into the caller's buffer; a short result means the
        // file or the part of it on disk has ended, so the loop stops.
        if (bytes - done >= kBufferBytes) {
            const int64_t n = ReadDirect(p + done, bytes - done, at);
            if (n < 0) {
                m_pos += done;
                return -1;
            }
            done += n;
            break;
        }
        try {
            m_readBuf.resize(static_cast<size_t>(kBufferBytes));
        } catch (const std::bad_alloc&) {
            m_readError = ENOMEM;
            m_pos += done;
            return -1;
        }
        const int64_t n = ReadDirect(m_readBuf.data(), kBufferBytes, at);
        // Shrinking to the count read keeps bufEnd on valid bytes; after a read of 0 the buffer is
        // empty and the loop ends.
        m_readBuf.resize(static_cast<size_t>(std::max<int64_t>(n, 0)));
        m_readStart = at;
        if (n < 0) {
            m_pos += done;
            return -1;
        }
        if (n == 0)
            break;
    }
    // With the loss at 1000, 300 bytes held and the position at 900, reading 500 gives 100 bytes
    // from the disk and 300 from m_held: 400 in all.
    if (m_lostFrom >= 0 && done < bytes && m_pos + done >= m_lostFrom) {
        const int64_t from = m_pos + done - m_lostFrom;
        const int64_t n = std::max<int64_t>(0, std::min(bytes - done, static_cast<int64_t>(m_held.size()) - from));
        if (n > 0)
            std::memcpy(p + done, m_held.data() + from, static_cast<size_t>(n));
        done += n;
    }
    m_pos += done;
    return done;
}

int CUndoFile::CheckReadable(int64_t from, int64_t to)
{
    const int64_t position = m_pos;
    std::vector<char> chunk;
    try {
        // The chunk is at most one buffer: checking 0 to 1,000,000 reads in four pieces of at most
        // 262,144 bytes.
        chunk.resize(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(to - from, 0), kBufferBytes)));
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    int result = 0;
    // Seek fails only when closed or at a negative offset; the loop is then skipped but the
    // position is still restored.
    if (!Seek(from))
        result = EINVAL;
    for (int64_t at = from; result == 0 && at < to;) {
        const int64_t want = std::min<int64_t>(to - at, static_cast<int64_t>(chunk.size()));
        const int64_t n = Read(chunk.data(), want);
        if (n < 0)
            result = m_readError ? m_readError : EIO;
        else if (n < want)
            result = -1;
        at += std::max<int64_t>(n, 0);
    }
    // The position is restored on every path, including a failed read.
    Seek(position);
    return result;
}

bool CUndoFile::Seek(int64_t position)
{
    if (!IsOpen() || position < 0)
        return false;
    // Pending bytes are written at their own offsets before the position moves, so a later write
    // never joins a run it does not continue.
    Flush();
    m_pos = position;
    return true;
}

bool CUndoFile::SeekToEnd()
{
    const int64_t length = GetLength();
    return length >= 0 && Seek(length);
}

int64_t CUndoFile::GetLength() const
{
    if (m_inMemory)
        return static_cast<int64_t>(m_memory.size());
    struct stat st {};
    if (m_fd < 0)
        return -1;
    Flush();
    if (fstat(m_fd, &st) != 0)
        return -1;
    // The held tail lengthens the file: 1000 bytes on disk with the loss at 1000 and 300 bytes
    // held give 1300.
    const int64_t held = m_lostFrom >= 0 ? m_lostFrom + static_cast<int64_t>(m_held.size()) : 0;
    return std::max(static_cast<int64_t>(st.st_size), held);
}

bool CUndoFile::SetLength(int64_t length)
{
    if (m_inMemory) {
        if (length < 0)
            return false;
        try {
            m_memory.resize(static_cast<size_t>(length));
        } catch (const std::exception&) {
            return false;
        }
        if (m_lostFrom >= length)
            m_lostFrom = -1;
        return true;
    }
    if (m_fd < 0 || length < 0)
        return false;
    Flush();
    // Truncation changes the bytes the read-ahead copied, so it is dropped.
    m_readBuf.clear();
    if (m_lostFrom >= 0 && length > m_lostFrom) {
        // Still past where the disk failed: only the held bytes change.
        try {
            m_held.resize(static_cast<size_t>(length - m_lostFrom));
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    int rc;
    // ftruncate is retried while a signal interrupts it.
    do
        rc = ftruncate(m_fd, static_cast<off_t>(length));
    while (rc != 0 && errno == EINTR);
    // Cutting back to or before the loss makes the file whole again: with the loss at 1000,
    // SetLength(1000) clears it and Flush reports true again.
    if (rc == 0 && m_lostFrom >= length) {
        m_lostFrom = -1;
        std::vector<char>().swap(m_held);
        m_heldBroken = false;
    }
    return rc == 0;
}
