/*
 * Converts between shown and native byte paths and works on folder entries through open folder
 * descriptors. An At names an entry as a name inside the folder descriptor `dir`; when it has a
 * parent At in `folder`, its full path is rebuilt by walking that chain. OpenParent makes the top
 * At for a path, and StatAt, OpenFolderAt, CanRemove and RenameNoReplace act through it. A
 * process-wide hook, set by SetFolderOpenHook, is called with the entry's path before each folder
 * open.
 */
#include "FileEntry.h"

#include "FileOperation.h"

#include "platform/Temporary.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>

namespace fileop {

namespace {

std::function<void(const QByteArray&)>& OpenHook()
{
    // A function-local static, so the hook exists on first use; it stays empty until
    // SetFolderOpenHook sets it.
    static std::function<void(const QByteArray&)> hook;
    return hook;
}

// Whether this process may remove another's entry from a sticky folder.
bool MayRemoveOthers()
{
    // Version 3 fills two data words; CAP_FOWNER lies in the first word's effective set.
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] {};
    return ::syscall(SYS_capget, &header, data) == 0 && (data[0].effective & (1u << CAP_FOWNER)) != 0;
}

bool IsUnsupported(int error)
{
    // These mean renameat2 or its no-replace flag is missing on this kernel or disk.
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

} // namespace

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

QString Shown(const QByteArray& path)
{
    return QFile::decodeName(path);
}

QByteArray Join(const QByteArray& folder, const QByteArray& name)
{
    // Join("/", "a") gives "/a", and Join("/tmp", "a") gives "/tmp/a".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray BaseName(const QByteArray& path)
{
    // Without a slash, lastIndexOf gives -1, so the whole path is the name.
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "a" gives ".", "/a" gives "/", and "/x/a" gives "/x".
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString NameLines(const QStringList& lines)
{
    QString text;
    // Each name is preceded by a newline, so the text starts with one; Report drops it with
    // mid(1).
    for (qsizetype i = 0; i < lines.size() && i < kNamesShown; ++i)
        text += QLatin1Char('\n') + lines[i];
    if (lines.size() > kNamesShown)
        text += QStringLiteral("\n...");
    return text;
}

QByteArray At::Path() const
{
    QList<const At*> chain;
    const At* top = this;
    qsizetype size = 0;
    // Climbs to the At without a parent, whose `path` is whole, summing each name plus a slash so
    // the buffer is reserved once.
    for (; top->folder; top = top->folder) {
        chain.append(top);
        size += top->name.size() + 1;
    }
    QByteArray path = top->path;
    path.reserve(path.size() + size);
    // Outermost name first, so the names join in path order.
    for (auto at = chain.crbegin(); at != chain.crend(); ++at)
        path = Join(path, (*at)->name);
    return path;
}

Fd OpenParent(const QByteArray& path, At* at)
{
    *at = {-1, BaseName(path), path};
    Fd fd(::open(FolderOf(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    at->dir = fd.get();
    return fd;
}

int StatAt(const At& at, struct stat* st, bool follow)
{
    return ::fstatat(at.dir, at.name.constData(), st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

bool SameEntry(const At& a, const At& b, bool follow)
{
    struct stat sa {}, sb {};
    return StatAt(a, &sa, follow) == 0 && StatAt(b, &sb, follow) == 0 && IdentityOf(sa) == IdentityOf(sb);
}

void CallOpenHook(const At& at)
{
    if (OpenHook())
        OpenHook()(at.Path());
}

Fd OpenFolderAt(const At& at)
{
    CallOpenHook(at);
    // O_NOFOLLOW makes an entry swapped for a link fail with ELOOP, which IsNoFolderNow treats as
    // no longer a folder.
    return Fd(::openat(at.dir, at.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
}

bool IsNoFolderNow(int error)
{
    return error == ELOOP || error == ENOTDIR;
}

bool ListFolder(int fd, QList<QByteArray>* names)
{
    // closedir closes the descriptor it was given, so a duplicate keeps the caller's open; the
    // duplicate shares the file offset, hence the rewinddir below.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
        const int error = errno;
        if (copy >= 0)
            ::close(copy);
        errno = error;
        return false;
    }
    ::rewinddir(dir);
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on error; only errno tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names->append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    // Sorting by bytes gives a walk order that does not depend on the disk.
    std::sort(names->begin(), names->end());
    errno = error;
    return error == 0;
}

bool CanRemoveFrom(int dir)
{
    // AT_EACCESS checks with the effective IDs; removing an entry needs write and search on its
    // folder.
    return ::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

bool CanRemove(const At& at)
{
    struct stat folder {}, entry {};
    if (!CanRemoveFrom(at.dir) || ::fstat(at.dir, &folder) != 0 || StatAt(at, &entry) != 0)
        return false;
    const uid_t me = ::geteuid();
    struct statx flags {};
    // In a sticky folder, only the entry's owner, the folder's owner or a holder of CAP_FOWNER may
    // remove it.
    const bool sticky = (folder.st_mode & S_ISVTX) && entry.st_uid != me && folder.st_uid != me && !MayRemoveOthers();
    // An attribute counts only when the mask says the disk reports it.
    const bool fixed = ::statx(at.dir, at.name.constData(), AT_SYMLINK_NOFOLLOW, 0, &flags) == 0
        && (flags.stx_attributes & flags.stx_attributes_mask & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND));
    if (sticky || fixed) {
        errno = EPERM;
        return false;
    }
    return true;
}

int RenameNoReplace(const At& from, const At& to, bool* sourceStays)
{
    if (::renameat2(from.dir, from.name.constData(), to.dir, to.name.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!IsUnsupported(errno))
        return -1;
    struct stat st {};
    // Without the flag, no-replace is built from steps that each refuse an existing target.
    if (StatAt(from, &st) != 0)
        return -1;
    if (S_ISDIR(st.st_mode)) {
        // A folder renames over an empty folder only: over our own claim,
        // never over a file or a folder with anything in it. The claim has
        // a temporary's sign, so a run after a kill here knows it.
        if (::mkdirat(to.dir, to.name.constData(), temporary::kFolderSign) != 0)
            return -1;
        if (::renameat(from.dir, from.name.constData(), to.dir, to.name.constData()) == 0)
            return 0;
        const int error = errno;
        ::unlinkat(to.dir, to.name.constData(), AT_REMOVEDIR);
        errno = error;
        return -1;
    }
    // linkat refuses an existing name, so the target is never replaced; the source name goes
    // after.
    if (::linkat(from.dir, from.name.constData(), to.dir, to.name.constData(), 0) == 0) {
        if (::unlinkat(from.dir, from.name.constData(), 0) == 0)
            return 0;
        // Two names are no rename: the new one goes again while it is still
        // this file's.
        const int error = errno;
        // The new name is removed only while it is still the same inode.
        if (SameEntry(from, to, false))
            ::unlinkat(to.dir, to.name.constData(), 0);
        if (sourceStays)
            *sourceStays = true;
        errno = error;
        return -1;
    }
    if (errno == EPERM || errno == EMLINK || IsUnsupported(errno))
        errno = EOPNOTSUPP;
    return -1;
}

int RenameNoReplace(const QByteArray& from, const QByteArray& to)
{
    // Paths resolve against the working folder through AT_FDCWD.
    return RenameNoReplace(At{AT_FDCWD, from, from}, At{AT_FDCWD, to, to});
}

} // namespace fileop

void SetFolderOpenHook(std::function<void(const QByteArray& path)> hook)
{
    // Replaces any earlier hook; an empty function turns it off.
    fileop::OpenHook() = std::move(hook);
}
