// The file a save names, made plain: the symbolic links on its whole path
// followed (and judged), its folder opened, its state checked (a writable
// regular file, or none yet); and regular files opened without ever opening
// anything else.
#ifndef FILESAVE_SAVE_TARGETS_H
#define FILESAVE_SAVE_TARGETS_H

#include <string>
#include <sys/stat.h>

namespace file_saving {

// The reason given for a file that is no regular file and no directory.
extern const char* const kNotRegular;

// A directory gets the system's own reason; any other file that is not
// regular, the plain one.
std::string not_regular_reason(const struct stat& info);

// The path that fileName names once every symbolic link on it is followed
// (at most 40 of them), with no link left on it; a final "/" is kept. False
// with why set for a loop, a link that cannot be read, or a link that the
// caller must not follow (see below), wherever on the path it stands.
bool resolve_links(const std::string& fileName, std::string& target, std::string* why);

// Opens the folder of a resolved target to make, rename and sync files in,
// refusing to follow a link that has appeared on its path since it was
// resolved; one the caller may not read is opened as a path only. -1 with
// errno when it cannot be opened.
int open_folder(const std::string& path);

// The state of name in folder: false (why set) when it is refused. A missing
// target is no refusal; exists says which it is. A file of another user in
// a shared folder (see below), an append-only or immutable file, and one
// the caller may not write are refused.
bool check_target(int folder, const std::string& name, bool* exists, struct stat* info,
                  std::string* why);

// Whether the folder's own attribute flags (append-only, immutable) keep
// its names from being removed or replaced.
bool folder_keeps_its_names(int folder);

// As the kernel rules for world-writable folders with the sticky bit (such
// as /tmp), where anyone may plant a file: a link or a file there is the
// caller's to follow or write only when the caller or the folder's owner
// owns it. The reason when owner's entry in folder is not, else "".
std::string shared_folder_refusal(const std::string& folder, uid_t owner, bool link);

// The folder that holds target.
std::string folder_of(const std::string& target);

// Opens name in folder (AT_FDCWD: a path) with flags when it is a regular
// file, without opening anything else: it is looked at through a path-only
// descriptor first and opened again through that descriptor, so that a name
// swapped to a device or a FIFO in between is never opened for reading or
// writing. With follow, symbolic links are followed; otherwise a link is
// refused. -1 with *refusal empty (errno says why) or holding the reason for
// what is not a regular file.
int open_regular_at(int folder, const char* name, int flags, bool follow, std::string* refusal);

}  // namespace file_saving

#endif
