#include "platform/replace_file.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The answer of a replacement by rename that would lose something: the
// file is written in place instead.
constexpr int kWriteInPlace = -1;

// Writes everything from the file position on; 0 or the first errno. Not
// by offset: pipes and terminals have none.
int WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : ENOSPC;
        done += size_t(n);
    }
    return 0;
}

// Writes everything and closes fd; 0 or the first errno. The content is
// synced, so that a rename that follows never shows an empty file after a
// crash.
int WriteAllAndClose(int fd, const std::string& bytes)
{
    int err = WriteAll(fd, bytes);
    if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a path names, links followed; a dangling link gives the name
// that it points to, so that saving through it creates its target.
int FinalTarget(const std::string& path, std::string& target)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0)
            return errno;
        if (size_t(n) >= link.size())
            return ENAMETOOLONG;  // changed meanwhile; no guessing
        std::string next(link.data(), size_t(n));
        target = !next.empty() && next.front() == '/' ? next : FolderOf(target) + next;
    }
    return ELOOP;
}

int CreateNew(const std::string& path, const std::string& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int err = WriteAllAndClose(fd, bytes);
    if (err != 0)
        ::unlink(path.c_str());
    return err;
}

// Devices and pipes have no content to keep; they are written where they are.
int WriteDevice(const std::string& path, const std::string& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return errno;
    return WriteAllAndClose(fd, bytes);
}

// The names of the extended attributes of a file (of an open one when fd is
// not -1); false when they cannot be read.
bool AttributeNames(const std::string& path, int fd, std::vector<std::string>& names)
{
    names.clear();
    for (;;) {
        ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(path.c_str(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;  // a file system without them has none
        std::vector<char> list(size_t(size) + 1);
        ssize_t got = fd >= 0 ? ::flistxattr(fd, list.data(), list.size())
                              : ::listxattr(path.c_str(), list.data(), list.size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0)
            return false;
        for (size_t at = 0; at < size_t(got);) {
            std::string name(list.data() + at);
            at += name.size() + 1;
            if (!name.empty())
                names.push_back(name);
        }
        return true;
    }
}

// Gives the new file exactly the extended attributes (ACLs among them) of
// the old one; false when one cannot be carried over.
bool CopyAttributes(const std::string& from, int to)
{
    std::vector<std::string> names, present;
    if (!AttributeNames(from, -1, names) || !AttributeNames({}, to, present))
        return false;
    // A default ACL of the folder gives a new file one that the old lacked.
    for (const std::string& name : present) {
        bool wanted = false;
        for (const std::string& n : names)
            wanted = wanted || n == name;
        if (!wanted && ::fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    for (const std::string& name : names) {
        ssize_t size = ::getxattr(from.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        std::vector<char> value(size_t(size) + 1);
        size = ::getxattr(from.c_str(), name.c_str(), value.data(), value.size());
        if (size < 0 || ::fsetxattr(to, name.c_str(), value.data(), size_t(size), 0) != 0)
            return false;
    }
    return true;
}

// A temporary name beside the file, short enough for any file name the
// folder takes.
std::string TemporaryName(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const std::string base = target.substr(folder.size());
    return folder + "." + base.substr(0, 64) + ".XXXXXX";
}

// Replaces the file by a new one renamed over it, when that loses nothing:
// the file has no second name, belongs to the user, the folder takes a new
// file, and its group and attributes can be carried over. 0, the errno of
// writing the new content (the old file is then untouched), or
// kWriteInPlace.
int ReplaceByRename(const std::string& target, const struct stat& st, const std::string& bytes)
{
    if (st.st_nlink != 1 || st.st_uid != ::geteuid())
        return kWriteInPlace;
    std::string temp = TemporaryName(target);
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return kWriteInPlace;
    // The group first: changing it clears the set-group-ID bit.
    bool same = (st.st_gid == ::getegid() || ::fchown(fd, uid_t(-1), st.st_gid) == 0) &&
                ::fchmod(fd, st.st_mode & 07777) == 0 && CopyAttributes(target, fd);
    int err = kWriteInPlace;
    if (same) {
        err = WriteAllAndClose(fd, bytes);
        if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0)
            err = kWriteInPlace;
    } else {
        ::close(fd);
    }
    if (err != 0)
        ::unlink(temp.c_str());
    return err;
}

// Writes the file where it is, so that it stays the same file with its
// names, owner and attributes. The old content is kept in memory and put
// back when the new one cannot be written whole.
int WriteInPlace(const std::string& target, const std::string& bytes)
{
    bool readable = true;
    int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        // A file the user may write but not read: there is nothing to keep.
        readable = false;
        fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (fd < 0)
        return errno;
    std::string old;
    if (readable) {
        char block[65536];
        for (;;) {
            ssize_t n = ::pread(fd, block, sizeof block, off_t(old.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                int err = errno;
                ::close(fd);
                return err;
            }
            if (n == 0)
                break;
            old.append(block, size_t(n));
        }
    }
    // Room for the new content first: a full disk then stops the save
    // before anything of the old content is overwritten.
    if (bytes.size() > old.size() &&
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 &&
        (errno == ENOSPC || errno == EDQUOT)) {
        int err = errno;
        ::close(fd);
        return err;
    }
    // The old content was read by offset: the position is still at the start.
    int err = WriteAll(fd, bytes);
    if (err == 0 && ::ftruncate(fd, off_t(bytes.size())) != 0)
        err = errno;
    if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        err = errno;
    if (err != 0 && readable) {
        // The old content goes back into the blocks it had.
        if (::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, old) == 0 && ::ftruncate(fd, off_t(old.size())) == 0)
            (void)::fsync(fd);
    }
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

}  // namespace

int ReplaceFileContent(const std::string& path, const std::string& bytes)
{
    std::string target;
    if (int err = FinalTarget(path, target))
        return err;
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return errno;
        int err = CreateNew(target, bytes);
        // Someone created it meanwhile: replace it as any existing file.
        if (err != EEXIST)
            return err;
        if (::stat(target.c_str(), &st) != 0)
            return errno;
    }
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return WriteDevice(target, bytes);
    // A file the user may not write is not replaced behind its back.
    if (::access(target.c_str(), W_OK) != 0)
        return errno;
    int err = ReplaceByRename(target, st, bytes);
    return err == kWriteInPlace ? WriteInPlace(target, bytes) : err;
}

}  // namespace platform
