// The fuzz target's temporary tree: one directory per process, emptied
// before each run, with a memory file standing for the screen and standard
// output; and the whole-file reads and writes the checks need.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drvlib::fuzz {

using Bytes = std::vector<std::uint8_t>;

// The host refused what the harness itself needs: the run is abandoned.
[[noreturn]] void hostTrouble(const char* what);

struct Workspace {
  std::string path;
  int rootFd = -1;
  int sinkFd = -1;  // stands for the screen and standard output
};

// Removes everything below `dirFd`, which stays.
void removeBelow(int dirFd);

// The process's workspace, made at the first call and removed at exit.
Workspace& workspace();

void writeWhole(int dirFd, std::string_view name,
                std::span<const std::uint8_t> bytes);

Bytes readWhole(int dirFd, const std::string& name);

// Names and kinds of what a directory holds ('d' directory, 'f' regular
// file, '?' anything else).
std::map<std::string, char> listing(int dirFd);

}  // namespace drvlib::fuzz
