// A host file named on the command line that appears only complete: its
// bytes go to a new temporary file in the file's own directory, which is
// renamed to the file's name once all of them are written. Until then the
// name keeps what it held; a run cut short, a full disk or a refused write
// leaves nothing of its own behind. The temporary name is the one the
// driver and code-tail files use (Replacement), noted for the signal
// handlers that remove it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "files/descriptor.hpp"
#include "files/host_files.hpp"
#include "files/replacement.hpp"

namespace drvlib::files {

class WholeFile {
 public:
  // `path` as the user gave it; with `keepExisting` an existing file of
  // that name is never replaced.
  WholeFile(HostFiles& host, std::string path, bool keepExisting);
  ~WholeFile() { discard(); }
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Each gives 0 or the host's error, as errno names it.
  // Opens the directory and creates the temporary file in it.
  int begin();
  // Appends `bytes`; a write the host takes only in part is ENOSPC when the
  // host gives no cause.
  int write(std::span<const std::uint8_t> bytes);
  // Renames the complete file to its name: EEXIST with keepExisting when
  // the name is taken (the temporary file is then removed), kTemporaryTaken
  // when another program has put something else under the temporary name
  // (which is then left to it).
  int place();
  static constexpr int kTemporaryTaken = -1;
  // The temporary file's name, for a report.
  const char* temporaryText() const { return temporary_.text; }
  // Removes the temporary file, unless it was put in place.
  void discard() noexcept;

 private:
  HostFiles& host_;
  std::string path_;
  std::string directory_;
  std::string name_;
  bool keepExisting_;
  Fd directoryFd_;
  Fd fd_;
  TemporaryName temporary_;
  bool pending_ = false;
  std::int64_t written_ = 0;
};

}  // namespace drvlib::files
