#include "platform/Temporary.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace temporary {

namespace {

constexpr size_t kLetterCount = 6;
// The sign of folders made by earlier versions of this program.
constexpr mode_t kStickyFolderSign = 01700;

bool IsTemporaryName(const char* name, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return std::strncmp(name, prefix, length) == 0 && std::strlen(name) == length + kLetterCount;
}

bool HasMark(int fd, const std::string& name)
{
    char value[NAME_MAX + 1];
    const ssize_t n = ::fgetxattr(fd, kTemporaryMark, value, sizeof value);
    return n == ssize_t(name.size()) && std::memcmp(value, name.data(), name.size()) == 0;
}

// Whether `name` in the folder `dir` is still the entry open as `fd`.
bool IsAt(int dir, const std::string& name, int fd)
{
    struct stat there {}, open {};
    return ::fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0
        && there.st_dev == open.st_dev && there.st_ino == open.st_ino;
}

// Up to `most` names in the folder `dir` (any descriptor), but "." and "..";
// false when it cannot be read. A folder that may be read but not entered
// is opened anew through its descriptor.
bool List(int dir, std::vector<std::string>* names, size_t most)
{
    int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        char proc[32];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", dir);
        fd = ::open(proc, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    DIR* list = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!list) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    try {
        while (names->size() < most)
            if (const dirent* entry = ::readdir(list)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names->emplace_back(entry->d_name);
            } else {
                break;
            }
    } catch (...) { // out of memory: the list is closed all the same
        ::closedir(list);
        throw;
    }
    ::closedir(list);
    return true;
}

// Removes the temporary `name` of the folder `dir` when a killed run left
// it: marked, or signed and empty, and its lock free.
void RemoveIfStale(int dir, const std::string& name)
{
    // A file with the sign opens for writing only.
    int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(dir, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    const bool kind = ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
    const bool marked = kind && HasMark(fd, name);
    // Short of memory, the entry waits for a later sweep.
    try {
        if ((marked || (kind && IsSigned(fd))) && Lock(fd) && IsAt(dir, name, fd)) {
            std::vector<std::string> inside;
            if (S_ISDIR(st.st_mode) && marked && List(fd, &inside, SIZE_MAX))
                for (const std::string& entry : inside) {
                    struct stat link {};
                    if (::fstatat(fd, entry.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode))
                        ::unlinkat(fd, entry.c_str(), 0);
                }
            // A folder goes only when empty.
            ::unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0);
        }
    } catch (const std::bad_alloc&) {
    }
    ::close(fd);
}

// Makes `name` in the folder `dir` with the sign of its kind, then locks and
// marks it and gives it the mode its maker uses. The open descriptor, or -1
// with errno set: EEXIST when the name is taken or a sweep took the new
// entry before it was locked here (another name then).
int MakeSigned(int dir, const std::string& name, bool folder)
{
    const mode_t sign = folder ? kFolderSign : kFileSign;
    const char* at = name.c_str();
    int fd = -1;
    if (!folder) {
        fd = ::openat(dir, at, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, sign);
        if (fd < 0)
            return -1;
    } else if (::mkdirat(dir, at, sign) != 0) {
        return -1;
    } else if ((fd = ::openat(dir, at, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0) {
        const int error = errno;
        if (error != ENOENT)
            ::unlinkat(dir, at, AT_REMOVEDIR);
        errno = error == ENOENT ? EEXIST : error;
        return -1;
    }
    // The creation mask may have taken bits of the sign.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != sign)
        ::fchmod(fd, sign);
    const bool locked = Lock(fd);
    if ((!locked && errno == EWOULDBLOCK) || !IsAt(dir, name, fd)) {
        // The sweep that holds it, or has removed it, takes it.
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    if (locked)
        ::fsetxattr(fd, kTemporaryMark, name.data(), name.size(), 0);
    if (::fchmod(fd, folder ? 0700 : 0600) != 0) {
        const int error = errno;
        ::unlinkat(dir, at, folder ? AT_REMOVEDIR : 0);
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int MakeNamedSigned(int dir, const char* prefix, std::string* name, bool folder)
{
    int fd = -1;
    *name = MakeNamed(prefix, [&](const std::string& candidate) {
        fd = MakeSigned(dir, candidate, folder);
        return fd >= 0;
    });
    return name->empty() ? -1 : fd;
}

} // namespace

std::string RandomName(const char* prefix)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[kLetterCount];
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
        return {};
    std::string name = prefix;
    for (const unsigned char byte : random)
        name += kLetters[byte % (sizeof kLetters - 1)];
    return name;
}

bool Lock(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool LockAndMark(int fd, const std::string& name)
{
    return Lock(fd) && ::fsetxattr(fd, kTemporaryMark, name.data(), name.size(), 0) == 0;
}

void RemoveMark(int fd)
{
    ::fremovexattr(fd, kTemporaryMark);
}

bool IsSigned(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    const mode_t mode = st.st_mode & 07777;
    std::vector<std::string> names;
    if (S_ISREG(st.st_mode))
        return mode == kFileSign && st.st_size == 0;
    return S_ISDIR(st.st_mode) && (mode == kFolderSign || mode == kStickyFolderSign) && List(fd, &names, 1)
        && names.empty();
}

int MakeFile(int dir, const char* prefix, std::string* name)
{
    return MakeNamedSigned(dir, prefix, name, false);
}

int MakeFolder(int dir, const char* prefix, std::string* name)
{
    return MakeNamedSigned(dir, prefix, name, true);
}

void RemoveStale(int dir, const char* prefix)
{
    std::vector<std::string> names;
    // Short of memory, the folder waits for a later sweep.
    try {
        List(dir, &names, SIZE_MAX);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (const std::string& name : names)
        if (IsTemporaryName(name.c_str(), prefix))
            RemoveIfStale(dir, name);
}

} // namespace temporary
