// The inputs of --create: a file read whole up to a bound (one that cannot
// be positioned, a pipe or a FIFO, copied first), the driver file that -x
// wrote for an entry, and the lines of a JSON Lines file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/host_files.hpp"

namespace drvlib::run {

struct WholeInput {
  std::vector<std::uint8_t> bytes;  // at most the bound
  std::int64_t size = 0;            // the file's, also past the bound
  files::FileFacts facts;
  int error = 0;  // the host's refusal (EISDIR for a directory), or 0
};

// For readWholeInput: the whole file, as long as it is when opened.
inline constexpr std::size_t kWholeFile = 0;

// The file `name` of `directoryFd`, up to `most` bytes (kWholeFile: all of
// them).
WholeInput readWholeInput(files::HostFiles& host, int directoryFd,
                          const std::string& name, std::size_t most);

// The names of a directory, listed once when a name is first looked for
// in any case.
class DirectoryNames {
 public:
  DirectoryNames(files::HostFiles& host, int directoryFd)
      : host_(host), directoryFd_(directoryFd) {}

  // The file -x names for an entry of `cleanName` (upper case, trailing
  // blanks dropped, ".DVR"): the exact name when it exists, else the first
  // name in byte order that differs from it in case alone, else the name.
  std::string driverFileOf(std::string_view cleanName);

 private:
  files::HostFiles& host_;
  int directoryFd_;
  bool listed_ = false;
  std::vector<std::string> names_;
};

// The lines of `text` that hold more than blanks, without their line ends.
std::vector<std::string_view> nonBlankLines(std::string_view text);

}  // namespace drvlib::run
