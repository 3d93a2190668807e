// Hidden temporaries beside a user's files, and sweeping what killed runs
// left of them. Plain POSIX: the library's save and the program's copies
// share it.
//
// A temporary is this program's by identity: it holds the extended attribute
// kTemporaryMark with its own name, set only once its maker holds it locked
// (flock), and the maker keeps it open, so locked, until it is renamed or
// removed. Until it is marked it carries a sign, given at creation: a mode
// its owner cannot use it with (kFileSign: a file it may not read;
// kFolderSign: a folder it may not enter), which a user's entry hardly has
// and which disks keep where they drop a new folder's sticky bit (FUSE). A
// sweep removes only entries of a temporary's name (its prefix and six
// letters) that carry the mark, or the sign while empty, and whose lock it
// can take, so a live run's temporaries stay and a user's entry of such a
// name is never touched.
// Where the lock cannot be had (ENOLCK on a network disk) or the disk has no
// extended attributes, a temporary goes unmarked and is never swept.
//
// A link cannot carry the mark at all: it is made inside a marked folder and
// renamed out of it, and a sweep removes the links in a marked folder with
// the folder.
#pragma once

#include <cerrno>
#include <string>

#include <sys/types.h>

namespace temporary {

constexpr char kTemporaryMark[] = "user.pixmend.temporary";
constexpr mode_t kFileSign = 0200;
constexpr mode_t kFolderSign = 0600;

// `prefix` and six random letters; empty when no randomness can be had.
std::string RandomName(const char* prefix);

// Makes a new entry under a free name RandomName(prefix) with `make(name)`,
// which fails with EEXIST when the name is taken. The name (without the
// folder), or empty with errno set.
template <typename Make>
std::string MakeNamed(const char* prefix, Make make)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = RandomName(prefix);
        if (name.empty())
            return {};
        if (make(name))
            return name;
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

// Takes the lock of the open entry `fd` without waiting (again is harmless).
bool Lock(int fd);
// Locks the open temporary `fd` and, once it holds the lock, marks it with
// `name`. false (errno set) when it goes unmarked.
bool LockAndMark(int fd, const std::string& name);
// Takes the mark off a temporary that has been given its real name.
void RemoveMark(int fd);
// Whether the open entry `fd` carries the sign of its kind and is empty.
bool IsSigned(int fd);

// Makes a new, locked and marked temporary in the folder `dir` (any
// descriptor): a file open for writing with mode 0600, or a folder open for
// reading with mode 0700 until the caller sets another. The descriptor with
// the name in `name`, or -1 with errno set.
int MakeFile(int dir, const char* prefix, std::string* name);
int MakeFolder(int dir, const char* prefix, std::string* name);

// Removes the temporaries named `prefix` and six letters that killed runs
// left in the folder `dir` (any descriptor).
void RemoveStale(int dir, const char* prefix);

} // namespace temporary
