// Regular files only: locking one within a bounded wait, opening one for
// reading, why one cannot be read or replaced, and replacing files whole,
// all or none (steps in replace_steps).
#include "filesave/filesave.h"

#include <cerrno>
#include <exception>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "filesave/replace_steps.h"
#include "filesave/save_targets.h"

using file_saving::Pending;
using file_saving::Temporaries;
using file_saving::close_all;
using file_saving::commit;
using file_saving::decide;
using file_saving::lock_targets;
using file_saving::open_regular_at;
using file_saving::remove_trials;
using file_saving::undo;
using file_saving::write_temporaries;

const char* const kLockedByOther = "another process holds a lock on it";

namespace {

// The wait for a lock: this many tries, kLockPause apart. A count, not a
// clock, ends it, so a steady stream of other holders cannot prolong it.
constexpr int kLockTries = 300;
constexpr struct timespec kLockPause = {0, 10 * 1000 * 1000};

}  // namespace

// The save's own decision, and what it made for it removed again: a
// temporary file or a second name that could not be removed is a refusal.
std::string replace_refusal(const std::vector<std::string>& paths, size_t* failed)
{
    std::vector<Pending> pending(paths.size());
    Temporaries temporaries(paths.size());
    std::string why;
    try {
        *failed = decide(paths, temporaries, pending, &why);
    } catch (const std::exception&) {
        why = strerror(ENOMEM);
        *failed = 0;
    }
    std::string removal;
    size_t unremoved = 0;
    if (!remove_trials(pending, temporaries, &unremoved, &removal) && *failed == paths.size()) {
        *failed = unremoved;
        why = removal;
    }
    close_all(pending);
    return *failed == paths.size() ? "" : why;
}

std::string replace_refusal(const char* path)
{
    size_t failed = 0;
    return replace_refusal(std::vector<std::string>{path != nullptr ? path : ""}, &failed);
}

bool lock_within_wait(int fd, int kind)
{
    for (int tried = 0; tried < kLockTries; ++tried) {
        if (flock(fd, kind | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true;  // no locks on this file system
        nanosleep(&kLockPause, nullptr);
    }
    return false;
}

int open_regular_file(const char* path, std::string* refusal)
{
    int fd = open_regular_at(AT_FDCWD, path, O_RDONLY | O_NONBLOCK, true, refusal);
    if (fd < 0 || lock_within_wait(fd, LOCK_SH))
        return fd;
    *refusal = kLockedByOther;
    close(fd);
    return -1;
}

// The save decides first, as the check before training does, so that every
// file is ready before any target changes. The in-place writes, which can
// fail part-way, go before the renames, which do not; interrupting signals
// wait until both are done, so that a file is never left half written and
// several files change together. Running out of memory anywhere is a
// failure like any other: the undo runs and nothing escapes.
bool replace_files(const std::vector<FileText>& files, size_t* failed, std::string* why)
{
    std::vector<Pending> pending(files.size());
    Temporaries temporaries(files.size());
    size_t at = 0;
    try {
        std::vector<std::string> paths;
        for (const FileText& file : files)
            paths.push_back(file.path);
        at = decide(paths, temporaries, pending, why);
        if (at == files.size())
            at = write_temporaries(files, pending, why);
        if (at == files.size())
            at = lock_targets(pending, why);
        if (at == files.size()) {
            temporaries.hold();
            at = commit(files, pending, temporaries, why);
        }
    } catch (const std::exception&) {
        *why = strerror(ENOMEM);
        at = 0;
    }
    bool ok = at == files.size();
    if (!ok) {
        *failed = at;
        undo(pending, temporaries);
    }
    close_all(pending);
    temporaries.resume();
    return ok;
}
