// A file that appears only complete: written unnamed and linked under a
// name still free, or written under a temporary name in its own directory
// and renamed over its final name when it is closed, so that the name
// always holds the old file or the whole new one, a symbolic link of that
// name is replaced rather than followed, and a run cut short leaves nothing
// of its own behind. The temporary name, ".drvlib-XXXXXX.tmp", is one no
// entry name can give (a driver name holds no dot).
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "failure/failure.hpp"
#include "files/directory_index.hpp"
#include "files/guard.hpp"
#include "files/host_files.hpp"

namespace drvlib::files {

// A temporary name: the prefix, six letters or digits, the suffix.
struct TemporaryName {
  char text[19] = {};
};

// A temporary name, every letter drawn from the host's entropy: a name
// seen tells nothing of the next, and two runs in one directory take
// different names.
TemporaryName temporaryName();

// The temporary file being written, for the handler of a signal that ends
// the process at once (QUIT, a crash) to remove before the process goes:
// its directory's descriptor (-1 while there is none) and its name. Only
// one is written at a time.
struct PendingTemporary {
  std::atomic<int> directoryFd{-1};
  char name[32] = {};
};
inline PendingTemporary pendingTemporary;
// Noted before the file is created: a signal that arrives while the
// creating call runs is taken when that call returns, the file made.
void notePendingTemporary(int directoryFd, const char* name);
inline void clearPendingTemporary() { pendingTemporary.directoryFd.store(-1); }

// Refuses the entry `name` of the directory as a target, before it is
// replaced: a directory cannot be replaced by a file; a guarded file (a
// library being read, a listing of the run) must not be. Raises at `step`.
// The entry itself is looked at, never what a link points at: a rename
// replaces the link.
void refuseAsTarget(HostFiles& host, Guard& guard, int directoryFd,
                    const std::string& name, Step step);

class Replacement {
 public:
  // The file is written through `host`, whose directories `index` lists;
  // `guard` refuses a guarded file as the target. `temporaryName` has just
  // been created in `directoryFd` (none: the file
  // is unnamed, see HostFiles::openUnnamed); `finalName` is the upper-case
  // name it is to take, found again case-insensitively when it is put in
  // place; `checkedName` the entry already checked, if any.
  Replacement(HostFiles& host, DirectoryIndex& index, Guard& guard,
              int directoryFd,
              const std::optional<TemporaryName>& temporaryName,
              std::string finalName, std::string checkedName,
              bool keepExisting);
  // Moved, the temporary file goes with it; one assigned over is removed
  // first, unless it was put in place.
  Replacement(Replacement&& other) noexcept;
  Replacement& operator=(Replacement&& other) noexcept;
  // A temporary file never put in place is removed, quietly.
  ~Replacement() { discard(); }

  // Puts the file written through the open descriptor `fd` in place:
  // closes it with `close` and renames it over the entry its name has now
  // (an existing one in another case keeps its case), or the new upper-case
  // name. An unnamed file is linked under a name still free, and given a
  // temporary name first where it replaces a file. A replaced file's permission
  // bits are given to the new one through `fd`. With keepExisting an entry that
  // exists by then is left alone and the temporary file removed: false. A
  // temporary name that no longer names the file written (another program put
  // something else under it) is left as it is, nothing is renamed: false, and
  // lost(). A refusal removes the temporary file and raises at `step`.
  bool place(Step step, int fd, const std::function<void()>& close);
  // Removes the temporary file, unless it was put in place.
  void discard() noexcept;

  // Once placed or kept: the entry's host name.
  const std::string& placedName() const { return placedName_; }
  bool kept() const { return kept_; }
  // The temporary name no longer held the file written: it is not in place.
  bool lost() const { return lost_; }
  const TemporaryName& temporaryName() const { return temporaryName_; }

 private:
  // Links the unnamed file `fd` under a new temporary name.
  void nameTemporary(int fd, Step step);

  HostFiles* host_;
  DirectoryIndex* index_;
  Guard* guard_;
  int directoryFd_;
  TemporaryName temporaryName_;
  std::string finalName_;
  std::string checkedName_;
  bool keepExisting_;
  bool unnamed_ = false;  // the file has no name yet
  bool pending_ = true;   // the temporary entry is still there
  bool kept_ = false;
  bool lost_ = false;
  std::string placedName_;
};

}  // namespace drvlib::files
