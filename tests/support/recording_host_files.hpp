// The real host files, every call passed on and noted: what was done, to
// which host name (the name the descriptor was opened with), where and how
// much, so that a test can check the order of a run's file operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "files/host_files_posix.hpp"

namespace drvlib::testkit {

// Each noted call adds its event before the real call is made, so a call that fails is in the list
// too, and the result is not recorded. Names come from names_, which holds a descriptor from its
// successful open until its close. Queries, directory listings and permission copies pass through
// without an event.
class RecordingHostFiles final : public files::HostFiles {
 public:
  struct Event {
    std::string what;
    std::string name;
    // The position of a read or write, the new length for a truncate, -1 for an append, and 0
    // where neither applies.
    std::int64_t offset = 0;
    std::size_t size = 0;
    std::vector<std::string> openNames;  // open: what was open just before
  };
  std::vector<Event> events;

  int openFile(int dirFd, const char* name, files::Opening how) override {
    // Noted before the descriptor is registered, so openNames does not contain this opening
    // itself.
    noteOpen(name);
    return named(real_.openFile(dirFd, name, how), name);
  }
  int openDirectory(int dirFd, const char* name) override {
    noteOpen(name);
    return named(real_.openDirectory(dirFd, name), name);
  }
  ssize_t readAt(int fd, void* data, std::size_t size,
                 std::int64_t offset) override {
    // The size is the one asked for; a short read or one at the end of the file looks the same
    // here.
    events.push_back({"read", nameOf(fd), offset, size, {}});
    return real_.readAt(fd, data, size, offset);
  }
  ssize_t writeAt(int fd, const void* data, std::size_t size,
                  std::int64_t offset) override {
    events.push_back({"write", nameOf(fd), offset, size, {}});
    return real_.writeAt(fd, data, size, offset);
  }
  // One positioned write of several pieces is noted as the one write it is.
  ssize_t writeGatheredAt(int fd, std::span<const files::WritePiece> pieces,
                          std::int64_t offset) override {
    std::size_t size = 0;
    for (const files::WritePiece& piece : pieces) size += piece.size;
    events.push_back({"write", nameOf(fd), offset, size, {}});
    return real_.writeGatheredAt(fd, pieces, offset);
  }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    // An unpositioned write has no offset to note; -1 keeps it apart from a write at 0.
    events.push_back({"append", nameOf(fd), -1, size, {}});
    return real_.write(fd, data, size);
  }
  int truncate(int fd, std::int64_t length) override {
    events.push_back({"truncate", nameOf(fd), length, 0, {}});
    return real_.truncate(fd, length);
  }
  int close(int fd) override {
    // The name is looked up before it is erased, and erased before the real close, since the
    // system may give the same number to the next file opened.
    events.push_back({"close", nameOf(fd), 0, 0, {}});
    names_.erase(fd);
    return real_.close(fd);
  }
  int describe(int fd, files::FileFacts& facts) override {
    return real_.describe(fd, facts);
  }
  int describeEntry(int dirFd, const char* name, files::Links links,
                    files::FileFacts& facts) override {
    return real_.describeEntry(dirFd, name, links, facts);
  }
  int listDirectory(int dirFd, std::vector<std::string>& names) override {
    return real_.listDirectory(dirFd, names);
  }
  int replaceByRename(int dirFd, const char* from, const char* to,
                      bool keepExisting) override {
    // Only the target name is noted, neither the source nor keepExisting.
    events.push_back({"rename", to, 0, 0, {}});
    return real_.replaceByRename(dirFd, from, to, keepExisting);
  }
  int keepPermissionsOf(int fd, int dirFd, const char* name) override {
    return real_.keepPermissionsOf(fd, dirFd, name);
  }
  int removeAt(int dirFd, const char* name) override {
    events.push_back({"remove", name, 0, 0, {}});
    return real_.removeAt(dirFd, name);
  }
  int makeDirectories(const std::string& path) override {
    events.push_back({"mkdir", path, 0, 0, {}});
    return real_.makeDirectories(path);
  }
  bool keepStandardStreamsOpen() override {
    return real_.keepStandardStreamsOpen();
  }

 private:
  void noteOpen(const char* name) {
    std::vector<std::string> open;
    // The map is ordered by descriptor number, so the names come in that order and not in the
    // order of opening. A name open twice is listed twice.
    for (const auto& [fd, openName] : names_) open.push_back(openName);
    events.push_back({"open", name, 0, 0, std::move(open)});
  }
  int named(int fd, const char* name) {
    // A failed open returns a negative number, which is passed back without an entry. Assignment
    // replaces a name left under a reused number.
    if (fd >= 0) names_[fd] = name;
    return fd;
  }
  std::string nameOf(int fd) const {
    const auto it = names_.find(fd);
    // A descriptor that was not opened through this object has no name and shows as "?".
    return it == names_.end() ? "?" : it->second;
  }
  std::map<int, std::string> names_;
  files::PosixHostFiles real_;
};

}  // namespace drvlib::testkit
