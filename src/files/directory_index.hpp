// Case-insensitive lookups in host directories. Each directory's listing is
// read once and kept for as long as the directory's modification time stays
// the same, so that unpacking thousands of drivers into one directory does
// not read the whole directory again for every new file. Files this run
// creates are added to the kept listing; a change by another program shows
// in the directory's time, which the host keeps in ticks of a few
// milliseconds.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "files/host_files.hpp"

namespace drvlib::files {

class DirectoryIndex {
 public:
  // The host entry of `dirFd` named `component` (upper case), compared with
  // ASCII upper-casing only: an exact match wins, otherwise the first match
  // in byte order.
  std::optional<std::string> find(HostFiles& host, int dirFd,
                                  const std::string& component);

  // A file this run created in `dirFd`; the kept listing takes it in.
  void noteCreated(HostFiles& host, int dirFd, const std::string& name);

 private:
  struct Listing {
    bool read = false;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    // Upper-cased name to the first host name in byte order that has it.
    std::unordered_map<std::string, std::string> byUpperName;
  };
  using DirectoryKey = std::pair<dev_t, ino_t>;

  Listing* current(HostFiles& host, int dirFd);

  std::map<DirectoryKey, Listing> listings_;
};

}  // namespace drvlib::files
