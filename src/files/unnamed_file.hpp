// A file made in a directory with no name at all, written, then linked
// under its name in one step that refuses a name already taken: nothing
// of it is ever seen under any name before it is whole, a process killed
// at any moment leaves nothing behind, and no other program can put
// anything under a name of its own. The host decides whether it can.
#pragma once

namespace drvlib::files {

// A new unnamed file in the directory `dirFd`, read and written, with the
// mode bits a new file gets: its descriptor, or -1 with errno set
// (EOPNOTSUPP, EISDIR or EINVAL where the host or the file system makes
// none).
int openUnnamed(int dirFd);
// Gives the unnamed file `fd` the name `name` in `dirFd`: EEXIST, and
// nothing changed, when the name is taken. 0, or -1 with errno set.
int linkUnnamed(int fd, int dirFd, const char* name);

}  // namespace drvlib::files
