// Regular files only: opening one for reading without waiting on a FIFO, and
// replacing files whole. The XML library and the network programs share it.
#ifndef FILESAVE_FILESAVE_H
#define FILESAVE_FILESAVE_H

#include <string>
#include <vector>

// The reason given for a file that another process kept locked for the
// whole of the wait.
extern const char* const kLockedByOther;

// Takes a lock of kind (LOCK_SH to read, LOCK_EX to write in place) on fd.
// While another process holds a lock that excludes it, the lock is tried
// again after a short sleep, a fixed number of times (about three seconds
// in all); false when it never came free. A file system without locks
// counts as locked, so that its files are still read and written.
bool lock_within_wait(int fd, int kind);

// Opens path for reading (symbolic links followed) when it names a regular
// file, and takes a shared lock on it, so that a save writing it in place
// is never read half-way; the lock goes with the descriptor. A FIFO, a
// device or a folder is refused without being opened for reading (it is
// looked at through a path-only descriptor, and only a regular file is
// opened through it), so nothing ever waits on one or reads from it, even
// when a link is swapped meanwhile. Returns the descriptor, or -1 with
// refusal empty when the file cannot be opened (errno says why: it is
// missing or may not be read), or with refusal holding the reason when it is
// no regular file or stayed locked by another process (kLockedByOther).
int open_regular_file(const char* path, std::string* refusal);

// Why a save could not replace or create path now: "" when it could. The
// save's own decision (by rename, in place, or refused, and what each
// needs: a temporary file made with the target's attributes and removed
// again, the target opened for writing, the hard links a pair needs), so
// that a long job refuses before it starts every output that its save would
// refuse. A temporary file or link that could not be removed again is a
// refusal; a folder whose names cannot be removed (append-only, immutable)
// gets no temporary file at all.
std::string replace_refusal(const char* path);
// The same for files saved together, two names for one file among them
// refused: "" or the reason, with *failed the index of the file at fault.
std::string replace_refusal(const std::vector<std::string>& paths, size_t* failed);

// True when file is missing, empty, no regular file, unreadable, or an XML
// document: its first byte that is not blank (a space, tab, carriage return
// or line feed), within its first megabyte, is "<". A model or init file
// replaces nothing else.
bool holds_model_or_nothing(const char* file);

// Where the save code's messages go: a function that prints as printf does,
// such as the console's print_message.
typedef int (*SaveReport)(const char* format, ...);

// True when file holds a model or nothing (holds_model_or_nothing).
// Otherwise reports "<prefix>: '<file>' exists and is not a model file;
// nothing is written" and returns false.
bool replaces_only_models(SaveReport report, const char* prefix, const char* file);

// The check of a model or init file before training: true when file holds a
// model or nothing and a save could replace or create it now. Otherwise
// reports the refusal of replaces_only_models, or "<prefix>: the <what>
// '<file>' cannot be written: <why>; nothing is trained", and returns false.
bool output_writable(SaveReport report, const char* prefix, const char* what, const char* file);

// The new content of one file.
struct FileText {
    std::string path;  // the name given; symbolic links are followed
    std::string text;  // the whole content
};

// Writes every text to its file, all or none. Symbolic links on the whole
// path are followed. Each file is saved one of two ways, decided as
// replace_refusal decides:
// - by rename: the text goes first to a temporary file
//   ".<name>.saving.XXXXXX" in its target's folder that carries the target's
//   owner, group, permission bits and extended attributes (ACLs among them;
//   a new file gets what open(..., 0666) gives there: the folder's default
//   ACL, else 0666 less the umask), and only when every file is ready is it
//   renamed over the target, holding an exclusive lock on the old target
//   meanwhile; the folders are then synced (a folder the caller may not read,
//   through its whole file system). While one rename may still fail, each
//   old target keeps a second name (a hard link beside it), so that a
//   failure puts every file back.
// - in place, where a rename cannot replace an existing, writable target (a
//   folder the caller may not write, a folder with the sticky bit when
//   neither it nor the folder is the caller's, an append-only or immutable
//   folder, a mount point, or a new file that could not be given the
//   target's owner, group or attributes): under an exclusive lock on the
//   file the name leads to once the lock is held (refused with
//   kLockedByOther when another process keeps it locked beyond the wait),
//   the old content held in memory (refused when it cannot be), grown
//   first, and given its old content back on a failure; in-place writes go
//   before the renames.
// Refused: an existing target that the caller may not write (its own
// permission bits, as an in-place open would see them), that is append-only
// or immutable, or that is no regular file; a new file in an append-only or
// immutable folder; two outputs that are one file; a pair whose old files
// cannot be given a second name (no hard links there); in a world-writable
// folder with the sticky bit, a symbolic link anywhere on the path, or a
// file, owned neither by the caller nor by the folder's owner. On failure
// returns false with failed set to the index of the file at fault and why
// to the system's reason; the files are as they were, and no exception
// leaves the save. A signal that ends the process and can be caught (every
// one whose default action ends it, but the program's own faults: SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT), where at its default,
// removes the save's temporary files first, and waits while files are being
// written in place or renamed. The texts are read where they stand: build
// files by moving the texts in.
bool replace_files(const std::vector<FileText>& files, size_t* failed, std::string* why);

#endif
