// The file a save names: every link on its path followed and judged, its
// folder opened, its state checked as a writable regular file or a missing
// one; and the opening of regular files that never opens anything else.
#include "filesave/save_targets.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace file_saving {
namespace {

// The rule of world-writable sticky folders for an entry of owner in a
// folder whose state is about.
std::string shared_folder_refusal(const struct stat& about, uid_t owner, bool link)
{
    if (owner == geteuid() || owner == about.st_uid ||
        (about.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return "";
    return link ? "another user's symbolic link in a world-writable sticky folder is not followed"
                : "another user's file in a world-writable sticky folder is not written";
}

// The attribute flags that keep a file from being changed (immutable) or
// cut and replaced (append-only), of name in folder ("" with AT_EMPTY_PATH:
// the folder itself).
bool kept_by_flags(int folder, const char* name, int flags)
{
    struct statx about;
    const unsigned long long kept = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    return statx(folder, name, flags | AT_SYMLINK_NOFOLLOW, 0, &about) == 0 &&
           (about.stx_attributes_mask & about.stx_attributes & kept) != 0;
}

// Appends the parts of path between slashes to parts, last first.
void push_parts(const std::string& path, std::vector<std::string>* parts)
{
    size_t end = path.size();
    while (end > 0) {
        size_t slash = path.rfind('/', end - 1);
        size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (end > start)
            parts->push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        end = slash;
    }
}

}  // namespace

const char* const kNotRegular = "not a regular file";

std::string not_regular_reason(const struct stat& info)
{
    return S_ISDIR(info.st_mode) ? strerror(EISDIR) : kNotRegular;
}

std::string shared_folder_refusal(const std::string& folder, uid_t owner, bool link)
{
    struct stat about;
    return stat(folder.c_str(), &about) == 0 ? shared_folder_refusal(about, owner, link) : "";
}

// Walks the path a part at a time: a part that is a link is judged in the
// folder that holds it and replaced by what it says; anything else (a
// folder, the file, or nothing yet) is taken as it is, and whatever is
// missing or wrong is met by the opens that follow.
bool resolve_links(const std::string& fileName, std::string& target, std::string* why)
{
    std::vector<std::string> parts;
    push_parts(fileName, &parts);
    std::string done = !fileName.empty() && fileName[0] == '/' ? "/" : "";
    for (int hops = 0; !parts.empty();) {
        std::string part = parts.back();
        parts.pop_back();
        if (part == ".")
            continue;
        std::string next = done.empty() ? part : done + (done == "/" ? "" : "/") + part;
        struct stat info;
        if (part == ".." || lstat(next.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            done = next;
            continue;
        }
        *why = ++hops > 40 ? strerror(ELOOP)
                           : shared_folder_refusal(done.empty() ? "." : done, info.st_uid, true);
        if (!why->empty())
            return false;
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        ssize_t length = readlink(next.c_str(), &link[0], link.size());
        if (length <= 0 || static_cast<size_t>(length) >= link.size()) {
            *why = strerror(length < 0 ? errno : length == 0 ? ENOENT : ENAMETOOLONG);
            return false;
        }
        link.resize(static_cast<size_t>(length));
        if (link[0] == '/')
            done = "/";
        push_parts(link, &parts);
    }
    target = done.empty() ? "." : done;
    if (fileName.size() > 1 && fileName.back() == '/' && target != "/")
        target += '/';
    return true;
}

int open_folder(const std::string& path)
{
    for (int flags : {O_RDONLY | O_DIRECTORY | O_CLOEXEC, O_PATH | O_DIRECTORY | O_CLOEXEC}) {
        struct open_how how = {};
        how.flags = static_cast<unsigned long long>(flags);
        how.resolve = RESOLVE_NO_SYMLINKS;
        long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
        if (fd < 0 && (errno == ENOSYS || errno == EPERM))  // no openat2 here
            fd = open(path.c_str(), flags);
        if (fd >= 0 || errno != EACCES)
            return static_cast<int>(fd);
    }
    return -1;
}

bool check_target(int folder, const std::string& name, bool* exists, struct stat* info,
                  std::string* why)
{
    struct stat about;
    *exists = fstatat(folder, name.c_str(), info, AT_SYMLINK_NOFOLLOW) == 0;
    if (!*exists)
        *why = errno == ENOENT ? "" : strerror(errno);
    else if (S_ISLNK(info->st_mode))  // planted since the path was resolved
        *why = strerror(ELOOP);
    else if (!S_ISREG(info->st_mode))
        *why = not_regular_reason(*info);
    else if (fstat(folder, &about) == 0)
        *why = shared_folder_refusal(about, info->st_uid, false);
    if (why->empty() && *exists && kept_by_flags(folder, name.c_str(), 0))
        *why = strerror(EPERM);
    if (why->empty() && *exists && faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0)
        *why = strerror(errno);
    return why->empty();
}

bool folder_keeps_its_names(int folder)
{
    return kept_by_flags(folder, "", AT_EMPTY_PATH);
}

std::string folder_of(const std::string& target)
{
    size_t slash = target.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : target.substr(0, slash);
}

int open_regular_at(int folder, const char* name, int flags, bool follow, std::string* refusal)
{
    refusal->clear();
    int nofollow = follow ? 0 : O_NOFOLLOW;
    int path = openat(folder, name, O_PATH | O_CLOEXEC | nofollow);
    struct stat seen, opened;
    if (path < 0)
        return -1;
    if (fstat(path, &seen) != 0) {
        int error = errno;
        close(path);
        errno = error;
        return -1;
    }
    if (!S_ISREG(seen.st_mode)) {
        *refusal = S_ISLNK(seen.st_mode) ? strerror(ELOOP) : not_regular_reason(seen);
        close(path);
        return -1;
    }
    // Opened again through the path-only descriptor: the very file looked
    // at. Without /proc, by its name again, and checked to be the same.
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", path);
    int fd = open(self, flags | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        fd = openat(folder, name, flags | O_CLOEXEC | O_NONBLOCK | nofollow);
    int error = errno;
    close(path);
    if (fd < 0) {
        errno = error;
        return -1;
    }
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != seen.st_dev ||
        opened.st_ino != seen.st_ino) {
        *refusal = kNotRegular;
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace file_saving
