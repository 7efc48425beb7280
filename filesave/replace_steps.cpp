// Replacing files through temporary files and renames, or in place where a
// rename cannot replace the target: deciding, writing, locking, committing
// and undoing.
#include "filesave/replace_steps.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filesave/file_attributes.h"
#include "filesave/in_place_write.h"
#include "filesave/save_calls.h"
#include "filesave/save_targets.h"

namespace file_saving {
namespace {

// Makes the renames in the target's folder last. A folder opened as a path
// only (the caller may write it but not read it) cannot be synced itself:
// after a rename its whole file system is, through the renamed file.
void sync_folder(const Pending& p)
{
    int flags = fcntl(p.folder, F_GETFL);
    if (flags >= 0 && (flags & O_PATH) == 0) {
        fsync(p.folder);
        return;
    }
    if (p.renamed && p.temporaryFd >= 0)
        syncfs(p.temporaryFd);
}

// In a folder with the sticky bit (such as /tmp) only the file's owner, the
// folder's owner or the superuser may rename over a file; for anyone else who
// may write the file, the rename would fail where an in-place open succeeds.
bool rename_forbidden_by_sticky_folder(int folder, const struct stat& info)
{
    struct stat about;
    uid_t caller = geteuid();
    return fstat(folder, &about) == 0 && (about.st_mode & S_ISVTX) != 0 && caller != 0 &&
           caller != info.st_uid && caller != about.st_uid;
}

// A file mounted over another (a bind mount) cannot be renamed over: the
// kernel says so where it can, and a file of another file system than its
// folder's is one.
bool is_mount_point(const Pending& p)
{
    struct statx about;
    if (statx(p.folder, p.name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &about) == 0 &&
        (about.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (about.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    struct stat folder;
    return fstat(p.folder, &folder) == 0 && folder.st_dev != p.info.st_dev;
}

// Two outputs that are one file: the same name in the same folder, or two
// names of one existing file.
bool named_before(const std::vector<Pending>& pending, size_t slot)
{
    const Pending& p = pending[slot];
    struct stat mine, other;
    if (fstat(p.folder, &mine) != 0)
        return false;
    for (size_t i = 0; i < slot; ++i) {
        const Pending& q = pending[i];
        if (p.exists && q.exists && p.info.st_dev == q.info.st_dev && p.info.st_ino == q.info.st_ino)
            return true;
        if (p.name == q.name && fstat(q.folder, &other) == 0 && mine.st_dev == other.st_dev &&
            mine.st_ino == other.st_ino)
            return true;
    }
    return false;
}

// The target of path, checked, with its folder open, and whether a rename
// may replace it: a new file, or one that is neither another user's in a
// folder with the sticky bit nor a mount point, in a folder whose names may
// be removed and replaced (not append-only or immutable). False with why
// set when the target is refused.
bool plan(const std::string& path, size_t slot, std::vector<Pending>& pending, bool* byRename,
          std::string* why)
{
    Pending* out = &pending[slot];
    if (path.empty()) {
        *why = "the file name is empty";
        return false;
    }
    if (!resolve_links(path, out->target, why))
        return false;
    size_t slash = out->target.rfind('/');
    out->name = slash == std::string::npos ? out->target : out->target.substr(slash + 1);
    out->folder = open_folder(folder_of(out->target));
    if (out->folder < 0) {
        *why = strerror(errno);
        return false;
    }
    if (out->name.empty()) {
        *why = strerror(EISDIR);
        return false;
    }
    if (!check_target(out->folder, out->name, &out->exists, &out->info, why))
        return false;
    if (named_before(pending, slot)) {
        *why = "the same file is named twice";
        return false;
    }
    bool kept = folder_keeps_its_names(out->folder);
    if (kept && !out->exists) {
        *why = strerror(EPERM);  // a new file there could never be removed
        return false;
    }
    *byRename = !kept && (!out->exists ||
                          (!rename_forbidden_by_sticky_folder(out->folder, out->info) &&
                           !is_mount_point(*out)));
    return true;
}

// Makes the temporary file beside the target, with the target's owner,
// group, mode and extended attributes (a new file: what the folder gives any
// new file): true with out->temporary set, or true with it empty when the
// target must be written in place instead (no file can be made in the
// folder, or the new file could not carry all of the target's attributes).
bool make_temporary(size_t slot, Temporaries& temporaries, Pending* out, std::string* why)
{
    std::string made;
    int fd = temporaries.make(slot, out->folder, out->name, out->exists ? 0600 : 0666, &made);
    if (fd < 0) {
        if (out->exists && (errno == EACCES || errno == EPERM))
            return true;
        *why = strerror(errno);
        return false;
    }
    out->temporary = made;
    out->temporaryFd = fd;
    if (!out->exists || carry_attributes(fd, out->target, out->info))
        return true;
    close(fd);
    out->temporaryFd = -1;
    out->temporary.clear();
    if (temporaries.remove(slot))
        return true;
    *why = strerror(errno);
    return false;
}

// How one target is saved: false with why set when it is refused.
bool decide_one(const std::string& path, size_t slot, Temporaries& temporaries,
                std::vector<Pending>& pending, std::string* why)
{
    Pending* out = &pending[slot];
    bool byRename = false;
    if (!plan(path, slot, pending, &byRename, why))
        return false;
    if (byRename && !make_temporary(slot, temporaries, out, why))
        return false;
    if (!out->temporary.empty())
        return true;
    out->inPlace = open_for_writing(out->folder, out->name, why);
    return out->inPlace >= 0;
}

// When more than one target is renamed over, each old target that is there
// gets a second name first, so that a later rename that fails can put it
// back: index of the file at fault, or pending.size().
size_t keep_old_files(std::vector<Pending>& pending, std::string* why)
{
    size_t renames = 0;
    for (const Pending& p : pending)
        renames += p.temporary.empty() ? 0 : 1;
    for (size_t i = 0; i < pending.size() && renames > 1; ++i) {
        if (pending[i].temporary.empty() || !pending[i].exists)
            continue;
        if (!link_beside(pending[i].folder, pending[i].name, &pending[i].backup)) {
            *why = strerror(errno);
            return i;
        }
    }
    return pending.size();
}

// Opens the file that p's name leads to now, to lock it: for an in-place
// write to read and write it, else any way the caller may (no lock is
// needed on a file that is gone). -2 for none needed; -1 with why set.
int open_current(const Pending& p, bool inPlace, std::string* why)
{
    if (inPlace)
        return open_for_writing(p.folder, p.name, why);
    for (int flags : {O_RDONLY | O_NONBLOCK, O_WRONLY | O_NONBLOCK}) {
        int fd = open_regular_at(p.folder, p.name.c_str(), flags, false, why);
        if (fd >= 0)
            return fd;
    }
    why->clear();
    return -2;
}

// Locks the file *fd, then makes sure that p's name still leads to it: a
// save by rename may have replaced it while the lock was waited for, and the
// file that now holds the name is locked instead, a few times at most (each
// wait is bounded too), after which the file counts as kept by others.
bool lock_current(const Pending& p, int* fd, bool inPlace, std::string* why)
{
    for (int round = 0; round < 10; ++round) {
        if (!lock_for_writing(*fd, why))
            return false;
        struct stat locked, named;
        if (fstat(*fd, &locked) == 0 &&
            fstatat(p.folder, p.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
            return true;
        close(*fd);
        *fd = open_current(p, inPlace, why);
        if (*fd < 0)
            return *fd == -2;
    }
    *why = kLockedByOther;
    return false;
}

// Puts back what stood at a target that a rename replaced.
void restore_renamed(const Pending& p)
{
    if (!p.backup.empty())
        renameat(p.folder, p.backup.c_str(), p.folder, p.name.c_str());
    else if (!p.exists)
        unlinkat(p.folder, p.name.c_str(), 0);
    sync_folder(p);
}

}  // namespace

size_t decide(const std::vector<std::string>& paths, Temporaries& temporaries,
              std::vector<Pending>& pending, std::string* why)
{
    for (size_t at = 0; at < paths.size(); ++at)
        if (!decide_one(paths[at], at, temporaries, pending, why))
            return at;
    return keep_old_files(pending, why);
}

bool remove_trials(std::vector<Pending>& pending, Temporaries& temporaries, size_t* failed,
                   std::string* why)
{
    bool removed = true;
    for (size_t i = 0; i < pending.size(); ++i) {
        bool gone = temporaries.remove(i);
        if (gone && !pending[i].backup.empty())
            gone = unlinkat(pending[i].folder, pending[i].backup.c_str(), 0) == 0;
        pending[i].backup.clear();
        pending[i].temporary.clear();
        if (!gone && removed) {
            *why = strerror(errno);
            *failed = i;
            removed = false;
        }
    }
    return removed;
}

size_t write_temporaries(const std::vector<FileText>& files, std::vector<Pending>& pending,
                         std::string* why)
{
    for (size_t i = 0; i < files.size(); ++i) {
        int fd = pending[i].temporaryFd;
        if (fd >= 0 && (!write_all_at(fd, files[i].text.data(), files[i].text.size(), 0) ||
                        fsync(fd) != 0)) {
            *why = strerror(errno);
            return i;
        }
    }
    return files.size();
}

size_t lock_targets(std::vector<Pending>& pending, std::string* why)
{
    for (size_t i = 0; i < pending.size(); ++i) {
        Pending& p = pending[i];
        bool inPlace = p.inPlace >= 0;
        if (!inPlace && !p.exists)
            continue;
        int* fd = inPlace ? &p.inPlace : &p.oldLock;
        if (!inPlace)
            *fd = open_current(p, false, why);
        if (*fd >= 0 && !lock_current(p, fd, inPlace, why))
            return i;
    }
    return pending.size();
}

size_t commit(const std::vector<FileText>& files, std::vector<Pending>& pending,
              Temporaries& temporaries, std::string* why)
{
    for (size_t i = 0; i < files.size(); ++i) {
        if (pending[i].inPlace < 0)
            continue;
        if (!write_in_place(pending[i].inPlace, files[i].text, &pending[i].old, why))
            return i;
        pending[i].written = true;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (pending[i].temporary.empty())
            continue;
        if (save_calls.rename_at(pending[i].folder, pending[i].temporary.c_str(),
                                 pending[i].folder, pending[i].name.c_str()) != 0) {
            *why = strerror(errno);
            return i;
        }
        temporaries.forget(i);
        pending[i].temporary.clear();
        pending[i].renamed = true;
    }
    for (Pending& p : pending) {
        if (!p.backup.empty())
            unlinkat(p.folder, p.backup.c_str(), 0);
        p.backup.clear();
        sync_folder(p);
    }
    return files.size();
}

void undo(std::vector<Pending>& pending, Temporaries& temporaries)
{
    for (size_t i = 0; i < pending.size(); ++i) {
        Pending& p = pending[i];
        if (p.written)
            put_back(p.inPlace, p.old);
        if (p.renamed)
            restore_renamed(p);
        else if (!p.backup.empty())
            unlinkat(p.folder, p.backup.c_str(), 0);
        p.backup.clear();
        temporaries.remove(i);
    }
}

void close_all(const std::vector<Pending>& pending)
{
    for (const Pending& p : pending)
        for (int fd : {p.inPlace, p.oldLock, p.temporaryFd, p.folder})
            if (fd >= 0)
                close(fd);
}

}  // namespace file_saving
