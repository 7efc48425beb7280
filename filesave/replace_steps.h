// The steps of replacing files whole: how each target is saved decided (a
// temporary file beside it, or itself written in place, or refused), the
// new contents written, then all committed together, or undone.
#ifndef FILESAVE_REPLACE_STEPS_H
#define FILESAVE_REPLACE_STEPS_H

#include <string>
#include <sys/stat.h>
#include <vector>

#include "filesave/filesave.h"
#include "filesave/save_temporaries.h"

namespace file_saving {

// One file on its way to its target.
struct Pending {
    std::string target;     // the file replaced, every link on its path followed
    int folder = -1;        // the target's folder: temporary, rename and sync
    std::string name;       // the target's name in that folder
    bool exists = false;    // the target is there already
    struct stat info = {};  // its state, when it is there
    std::string temporary;  // holds the whole new content; empty: written in place
    int temporaryFd = -1;   // the temporary file, open until the end of the save
    std::string backup;     // a second name of the old target in its folder
                            // while other renames may still fail; empty: none
    int oldLock = -1;       // the old target, locked while the rename replaces it
    bool renamed = false;   // the temporary has replaced the target
    int inPlace = -1;       // the target, open, when written in place
    std::string old;        // its content before the in-place write
    bool written = false;   // the in-place write is done
};

// The one decision for files saved together, made alike by the check
// before training and by the save: each target is checked and given its
// route (a temporary file beside it, made and carrying the target's
// attributes; or the target itself opened for an in-place write) and, when
// more than one is replaced by a rename, each old target there a second name
// (a hard link). Fills pending; the index of the file refused (why set), or
// paths.size().
size_t decide(const std::vector<std::string>& paths, Temporaries& temporaries,
              std::vector<Pending>& pending, std::string* why);

// Removes what decide made for a check (the temporary files and second
// names): true, or false with why and *failed set when one cannot be
// removed.
bool remove_trials(std::vector<Pending>& pending, Temporaries& temporaries, size_t* failed,
                   std::string* why);

// Writes each new content to its temporary file: index of the file at
// fault, or files.size().
size_t write_temporaries(const std::vector<FileText>& files, std::vector<Pending>& pending,
                         std::string* why);

// Takes the exclusive lock on every target written in place and on every
// old target replaced by a rename, each on the file its name leads to once
// the lock is held: index of the file at fault, or pending.size().
size_t lock_targets(std::vector<Pending>& pending, std::string* why);

// Writes every in-place file, then renames every temporary over its target
// and syncs the folders: index of the file at fault, or files.size().
size_t commit(const std::vector<FileText>& files, std::vector<Pending>& pending,
              Temporaries& temporaries, std::string* why);

// After a failure: the in-place files written get their old content back,
// the targets already renamed over get their old file back (a target that
// was new goes), and every temporary file and second name left goes.
void undo(std::vector<Pending>& pending, Temporaries& temporaries);

// Closes every descriptor the steps opened.
void close_all(const std::vector<Pending>& pending);

}  // namespace file_saving

#endif
