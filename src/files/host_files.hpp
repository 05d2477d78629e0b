// The host's file services, behind one small interface so that tests can
// fail a chosen call with a chosen errno. Each host implements it in its own
// calls (PosixHostFiles, WindowsHostFiles, each in its host's header); the
// interface speaks drvlib's words: what a file is opened for, and what a file
// is. Every path is opened relative to a directory descriptor, never by
// changing the process's directory.
#pragma once

#include <sys/types.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/descriptor.hpp"
#include "host/descriptor.hpp"

namespace drvlib::files {

// No directory descriptor: a name is taken relative to the process's own
// directory, or as the whole path it is.
inline constexpr int kProcessDirectory = -100;

// What an open of a file is for.
enum class Opening {
  kRead,       // an existing file, read only
  kWrite,      // an existing file, written only
  kReadWrite,  // an existing file, read and written
  // A new file, read and written, with the mode bits a new file gets: the
  // open is refused with EEXIST when the name is taken, whatever it names
  // (never through a link planted under it).
  kCreateNew,
  // Read and written; a missing file, or the missing file a link names, is
  // created.
  kReadWriteCreating,
  // Written only; a missing file is created, an existing one kept as it is.
  kOutput,
  // Written only; a missing file is created, an existing one emptied.
  kOutputEmptied,
};

// Whether a look at an entry follows a symbolic link to what it names.
enum class Links { kFollow, kEntryItself };

// What kind of file an entry or a descriptor is.
enum class EntryKind {
  kRegular,
  kDirectory,
  kCharacterDevice,  // a terminal, the null device, a printer port
  kLink,             // only for a look at the entry itself
  kOther,            // a pipe, a socket, a block device
};

// The file behind a name: two names, or two descriptors, of one file have
// the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// What drvlib asks the host about a file.
struct FileFacts {
  EntryKind kind = EntryKind::kOther;
  FileIdentity identity;
  std::int64_t size = 0;
  // The time of the last change of its content (of a directory: of its
  // names), as the host keeps it; 0 where the host keeps none.
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
};

// One piece of a gathered write.
struct WritePiece {
  const void* data;
  std::size_t size;
};

// Each call gives its result, or -1 with errno set, as the POSIX calls do.
// The real one makes a call that a signal interrupted again, unless a break
// has waited too long for it: then it throws BreakRun. Closing (from
// host::DescriptorCloser) gives the descriptor up whatever it says.
class HostFiles : public host::DescriptorCloser {
 public:
  virtual ~HostFiles() = default;
  // The file `name` of `dirFd` (a path of directories and a last name, or
  // a whole path with kProcessDirectory), opened as `how` says. A link is
  // followed, except by kCreateNew.
  virtual int openFile(int dirFd, const char* name, Opening how) = 0;
  // The directory `name` of `dirFd`, opened to find names in it only (one
  // that may be searched but not listed opens too); "." is `dirFd` itself.
  // ENOTDIR when `name` is no directory.
  virtual int openDirectory(int dirFd, const char* name) = 0;
  virtual ssize_t readAt(int fd, void* data, std::size_t size,
                         std::int64_t offset) = 0;
  virtual ssize_t writeAt(int fd, const void* data, std::size_t size,
                          std::int64_t offset) = 0;
  // The pieces one after the other from `offset`, as one positioned write
  // (pwritev): the bytes moved, which may end anywhere, as a short write
  // does. This one moves the first piece that is not empty alone, a short
  // count that a caller goes on from; a host that can do better does.
  virtual ssize_t writeGatheredAt(int fd, std::span<const WritePiece> pieces,
                                  std::int64_t offset);
  // Appends at the descriptor's own offset (listings and devices).
  virtual ssize_t write(int fd, const void* data, std::size_t size) = 0;
  virtual int truncate(int fd, std::int64_t length) = 0;
  // What the open file `fd` is.
  virtual int describe(int fd, FileFacts& facts) = 0;
  // What the entry `name` of `dirFd` is, without opening it for reading or
  // writing: with Links::kEntryItself a symbolic link is described as the
  // link it is.
  virtual int describeEntry(int dirFd, const char* name, Links links,
                            FileFacts& facts) = 0;
  // The names in a directory, "." and ".." left out.
  virtual int listDirectory(int dirFd, std::vector<std::string>& names) = 0;
  // Puts the closed, complete file `from` in place of `to`, both entries of
  // `dirFd`, in one step: `to` names the old file or the new one, never a
  // part. An entry `to` of any kind (a symbolic link too) is replaced, never
  // followed. With
  // `keepExisting` an existing `to` refuses with EEXIST and stays.
  virtual int replaceByRename(int dirFd, const char* from, const char* to,
                              bool keepExisting) = 0;
  // Gives the open file `fd` the permission bits (never set-user or
  // set-group bits) of the regular file that the entry `name` of `dirFd`
  // itself is, a link not followed; nothing for any other entry. A host
  // that keeps no such bits does nothing.
  virtual int keepPermissionsOf(int fd, int dirFd, const char* name);
  // A new file in the directory `dirFd` with no name yet, read and
  // written, with the mode bits a new file gets: nothing of it is seen
  // under any name until linkUnnamed. -1, errno set, where the host or the
  // file system makes none (EOPNOTSUPP here).
  virtual int openUnnamed(int dirFd);
  // Gives the unnamed file `fd` the name `name` in `dirFd`, in one step
  // that refuses with EEXIST a name already taken.
  virtual int linkUnnamed(int fd, int dirFd, const char* name);
  // Closes every descriptor from `first` to `last`, each one the caller's,
  // in one call: 0, or -1 with errno set. A refusal closes nothing, and
  // the caller closes them one by one: a host without such a call (this
  // one) says ENOSYS.
  virtual int closeRange(int first, int last);
  // The directory `dirFd` takes no more unnamed files, before it is
  // closed: a host that makes them ahead gives up those not taken.
  virtual void endUnnamed(int dirFd);
  // Removes the entry `name` of `dirFd` (a file, never a directory).
  virtual int removeAt(int dirFd, const char* name) = 0;
  // Creates the directory `path` (a host path as the user gave it) and its
  // missing parents, as `mkdir -p` does: 0, or the errno of the refusal
  // (ENOTDIR when the path names something that is no directory).
  virtual int makeDirectories(const std::string& path) = 0;
  // Gives a closed standard stream the null device, so that no file the run
  // opens takes its number: the listing meant for a closed standard output
  // must never land in a driver file. True when standard output was open.
  virtual bool keepStandardStreamsOpen() = 0;
};

// What the host says of an open file or an entry, as a value: its facts,
// or the host's cause of the refusal (never 0 then).
struct Described {
  FileFacts facts;
  int error = 0;
  bool known() const { return error == 0; }
};
Described describedFile(HostFiles& host, int fd);
Described describedEntry(HostFiles& host, int dirFd, const char* name,
                         Links links);

// An opening as a value: the descriptor, owned and closed through the
// host, or none and the host's cause.
struct OpenedFd {
  Fd fd;
  int error = 0;
};
OpenedFd openedFile(HostFiles& host, int dirFd, const char* name, Opening how);
OpenedFd openedDirectory(HostFiles& host, int dirFd, const char* name);

// A positioned read as a value: the bytes moved (0 at the end), or the
// host's cause.
struct Moved {
  std::size_t bytes = 0;
  int error = 0;
};
Moved movedAt(HostFiles& host, int fd, void* data, std::size_t size,
              std::int64_t offset);

}  // namespace drvlib::files
