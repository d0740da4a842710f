/*
 * Removes what an installation left behind, confined to its folder. RemoveListedName walks one
 * listed relative path level by level through directory descriptors, never following a link and
 * never leaving the folder's device. It turns "already gone" and "not ours" outcomes into 0, so
 * callers see only real failures. RemoveListedNames orders the list so that files go before
 * folders and deeper folders before their parents, because a folder can only go once it is empty.
 * The form runs shortcuts and registry keys after a complete removal, and calls RemoveUninstaller
 * last, after it has left the folder.
 */
#include "installer/uninstall.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installer/extract.h"
#include "installer/payload_header.h"
#include "installer/setup_ui.h"
#include "installer/shortcuts.h"
#include "installer/special_folders.h"
#include "platform/registry.h"

namespace installer {

std::string FolderOf(const std::string& file)
{
    size_t slash = file.rfind('/');
    // With no slash, the name is a bare file in the current directory, so "c.txt" gives ".".
    // "/c.txt" gives "/" rather than an empty string, and "a/b/c.txt" gives "a/b".
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}

namespace {

// A name that is not there, or too long to be there, is as good as removed.
bool Gone(int err) { return err == ENOENT || err == ENAMETOOLONG; }

}  // namespace

int RemoveListedName(const std::string& folder, const std::string& line)
{
    // The kind is read from the line as listed, so a trailing separator still decides whether a
    // folder or a file is expected.
    const bool isFolder = !line.empty() && (line.back() == '/' || line.back() == '\\');
    auto relative = SafeEntryPath(line);
    // Refused names, and lines that reduce to nothing (only "." levels), have nothing to remove
    // and count as done.
    if (!relative || relative->empty())
        return 0;
    std::vector<std::string> levels;
    // Running pos up to the size itself pushes the piece after the last slash: "a/b/c.txt" gives
    // "a", "b" and "c.txt".
    for (size_t pos = 0; pos <= relative->size();) {
        size_t slash = relative->find('/', pos);
        if (slash == std::string::npos)
            slash = relative->size();
        levels.push_back(relative->substr(pos, slash - pos));
        pos = slash + 1;
    }
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (dir < 0 || fstat(dir, &st) != 0) {
        int err = errno;
        if (dir >= 0)
            close(dir);
        return err;
    }
    // The base folder's device bounds the walk; every later level is compared against it.
    const dev_t device = st.st_dev;
    int err = 0;
    // Each level opens relative to the one before with O_NOFOLLOW, so a link swapped in for a
    // folder stops the walk instead of redirecting it. The previous descriptor is closed at each
    // step; after a failed open, dir is -1, which the check further down allows for.
    for (size_t i = 0; i + 1 < levels.size() && err == 0; ++i) {
        int next = openat(dir, levels[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Gone, or replaced by a link or a file: nothing of ours is there.
            err = Gone(errno) || errno == ELOOP || errno == ENOTDIR ? -1 : errno;
        } else if (fstat(next, &st) != 0 || st.st_dev != device) {
            err = EXDEV;
        }
        close(dir);
        dir = next;
    }
    if (err == 0) {
        const char* name = levels.back().c_str();
        // AT_SYMLINK_NOFOLLOW examines a link at the last level itself. A link in a file's place
        // is therefore unlinked, never its target, and a link in a folder's place fails the kind
        // check.
        if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            err = Gone(errno) ? -1 : errno;
        else if (isFolder != bool(S_ISDIR(st.st_mode)))
            err = -1;  // no longer what the install made there
        else if (st.st_dev != device)
            err = isFolder ? -1 : EXDEV;  // a file system mounted there
        else if (unlinkat(dir, name, isFolder ? AT_REMOVEDIR : 0) != 0)
            // Gone meanwhile: another uninstall took it, which is all we wanted.
            err = Gone(errno) ? -1 : errno == EEXIST ? ENOTEMPTY : errno;
    }
    if (dir >= 0)
        close(dir);
    return err < 0 ? 0 : err;
}

std::vector<std::pair<std::string, int>> RemoveListedNames(const std::string& folder,
                                                           const std::vector<std::string>& lines)
{
    auto isFolder = [](const std::string& line) {
        return !line.empty() && (line.back() == '/' || line.back() == '\\');
    };
    // Depth counts separators of the raw line, so "a/b/" (2) sorts before "a/" (1). The stable
    // sort keeps the list order among folders of equal depth.
    auto depth = [](const std::string& line) {
        return std::count_if(line.begin(), line.end(), [](char c) { return c == '/' || c == '\\'; });
    };
    std::vector<std::string> order;
    for (const std::string& line : lines)
        if (!isFolder(line))
            order.push_back(line);
    std::vector<std::string> folders;
    for (const std::string& line : lines)
        if (isFolder(line))
            folders.push_back(line);
    std::stable_sort(folders.begin(), folders.end(),
                     [&](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    order.insert(order.end(), folders.begin(), folders.end());

    std::vector<std::pair<std::string, int>> left;
    for (const std::string& line : order) {
        if (!isFolder(line))
            ShowStatus("L\xC3\xB6sche %s", line.c_str());
        // Every non-zero result, ENOTEMPTY included, is kept so the caller can tell a kept folder
        // from a failure.
        if (int err = RemoveListedName(folder, line))
            left.emplace_back(line, err);
    }
    return left;
}

void RemoveShortcuts(const std::string& product)
{
    if (product.empty())
        return;
    // A folder whose path comes back empty is skipped. The unlink result is ignored, so a missing
    // shortcut is no failure.
    for (int csidl : {int(CSIDL_DESKTOPDIRECTORY), int(CSIDL_PROGRAMS)}) {
        const std::string folder = GetSpecialFolderPath(csidl);
        if (!folder.empty())
            unlink(ShortcutPath(folder, product).c_str());
    }
}

void RemoveProductKeys(const std::string& product)
{
    // product is appended to key paths below, so it is checked first; an unaccepted name deletes
    // nothing.
    if (!IsPlainProductName(product))
        return;
    try {
        // The settings key is deleted under the current user; then the root switches to the local
        // machine for the uninstall entry. DeleteKey results are ignored, so a missing key does
        // not stop the second deletion.
        platform::TRegistry registry(platform::KEY_READ | platform::KEY_WRITE, platform::Hive::CurrentUser);
        (void)registry.DeleteKey("\\Software\\Orvanta\\" + product);
        registry.SetRootKey(platform::Hive::LocalMachine);
        (void)registry.DeleteKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product);
        registry.CloseKey();
    } catch (...) {
        // A store that cannot be written keeps its keys; the uninstall goes on.
    }
}

void RemoveUninstaller(const std::string& ownFile, bool folderMade)
{
    size_t slash = ownFile.rfind('/');
    const std::string name = slash == std::string::npos ? ownFile : ownFile.substr(slash + 1);
    // Started from anywhere else (a downloaded installer), the file is not ours to delete.
    if (name != "setup.exe")
        return;
    const std::string folder = FolderOf(ownFile);
    // The file goes before the folder, since rmdir succeeds only on an empty folder; neither
    // result is checked.
    unlink(ownFile.c_str());
    // rmdir fails while the folder still holds anything, so nothing else goes.
    if (folderMade)
        rmdir(folder.c_str());
}

}  // namespace installer
