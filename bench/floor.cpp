// The floor a drvlib dialogue run is measured against: the same work, the
// same bytes into the same files, by the fastest correct technique for each
// piece. The library's directory is read in one read and its bodies in
// blocks of 1 MiB through one reused buffer (cheaper than reading a large
// library whole into fresh memory, which faults in every page); the target
// directory is read once, and tells which files exist; each driver file is
// written with one writev (its 64 header bytes, then the body) and each
// code-tail file with one write, a new file created with O_EXCL and no stat, an
// existing one written over and cut only when it was longer (one fstat: the
// cheapest way to learn that, cheaper than an ftruncate to the same length, and
// O_TRUNC writes each replaced file out at its close on ext4). The texts are
// cleaned and the listing lines formatted straight into the listing's block
// buffer, which is written out every BLOCK bytes: 512 is the forced floor
// (the blocks the listing files demand, which decide which line meets a
// full disk), 1048576 the free one.
//
//   bench_floor [--extract [--whole | --unnamed]] BLOCK LIBRARY TARGET
//               LIBRARY_NAME LISTING [COMMA [DEBUG]]
//   bench_floor --read LIBRARY...
//
// Without either, each file is written in place under its name. --whole
// makes each file whole before it takes its name, so that no reader ever
// meets a file half written: created under a temporary name of its own in
// the target directory (O_EXCL), written with its one call, closed, and
// renamed into place. --unnamed makes it whole as a file without a name
// (O_TMPFILE), written with its one call and then linked under its name
// (linkat), which needs no rename where the name is new.
// --read is the floor of a run that only looks at libraries (a structure
// check, the JSON directory): each one opened, its size asked for, read
// whole in one read, closed; nothing written.
// TARGET is the target directory as typed (its lines show it so; its host
// directory is its upper-case name, as the benchmark has it); LIBRARY_NAME
// the name the count line shows; a listing named "-" is not written. The
// benchmark libraries hold plain names (no refused character, no device).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "floor_format.hpp"
#include "library/library.hpp"

namespace {

using floor_format::clean;
using floor_format::put;
using floor_format::putDecimal;
using floor_format::putHex;
using floor_format::putNumberField;
using floor_format::trimmed;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_floor: %s: %s\n", what.c_str(),
               std::strerror(errno));
  std::exit(1);
}

std::vector<std::uint8_t> readWhole(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail(path);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) fail(path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

// The library: its directory whole, its bodies through one block.
class LibraryReader {
 public:
  explicit LibraryReader(const char* path) {
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) fail(path);
    std::uint8_t head[4];
    if (::pread(fd_, head, 4, 0) != 4) fail(path);
    const std::int16_t count = drvlib::library::readLe16(head + 2);
    directory_.resize(4 + 80 * static_cast<std::size_t>(count));
    if (::pread(fd_, directory_.data(), directory_.size(), 0) !=
        static_cast<ssize_t>(directory_.size())) {
      fail(path);
    }
    block_.resize(kBlock);
  }
  ~LibraryReader() { ::close(fd_); }
  const std::uint8_t* directory() const { return directory_.data(); }
  const std::uint8_t* body(std::size_t offset, std::size_t size) {
    if (offset < start_ || offset + size > start_ + held_) {
      const ssize_t n =
          ::pread(fd_, block_.data(), kBlock, static_cast<off_t>(offset));
      if (n < static_cast<ssize_t>(size)) fail("library body");
      start_ = offset;
      held_ = static_cast<std::size_t>(n);
    }
    return block_.data() + (offset - start_);
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1024} * 1024;
  int fd_ = -1;
  std::vector<std::uint8_t> directory_;
  std::vector<std::uint8_t> block_;
  std::size_t start_ = 0;
  std::size_t held_ = 0;
};

// One listing file: lines go straight into its block, which is written out
// whole each time it fills.
class Listing {
 public:
  Listing(const char* name, std::size_t block) : block_(block) {
    if (std::string_view(name) == "-") return;
    fd_ = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) fail(name);
    buffer_.resize(block + kLongestLine);
  }
  bool on() const { return fd_ >= 0; }
  // Room for one line at the end of the buffer.
  char* line() { return buffer_.data() + used_; }
  void took(char* end) {
    used_ = static_cast<std::size_t>(end - buffer_.data());
    std::size_t done = 0;
    while (used_ - done >= block_) {
      put(buffer_.data() + done, block_);
      done += block_;
    }
    if (done != 0) {
      std::memmove(buffer_.data(), buffer_.data() + done, used_ - done);
      used_ -= done;
    }
  }
  void close() {
    if (fd_ < 0) return;
    if (used_ != 0) put(buffer_.data(), used_);
    if (::close(fd_) != 0) fail("close");
  }

 private:
  static constexpr std::size_t kLongestLine = 512;
  void put(const char* data, std::size_t size) {
    if (::write(fd_, data, size) != static_cast<ssize_t>(size)) fail("write");
  }
  int fd_ = -1;
  std::size_t block_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

std::unordered_set<std::string> namesIn(int dirFd) {
  std::unordered_set<std::string> names;
  const int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
  if (dir == nullptr) fail("target directory");
  while (const dirent* entry = ::readdir(dir)) names.emplace(entry->d_name);
  ::closedir(dir);
  return names;
}

// Writes `pieces` at the start of `fd` in one call; gives their size.
std::size_t putPieces(int fd, const std::string& name, const iovec* pieces,
                      int count) {
  std::size_t size = 0;
  for (int i = 0; i < count; ++i) size += pieces[i].iov_len;
  const ssize_t n = count == 1 ? ::pwrite(fd, pieces[0].iov_base, size, 0)
                               : ::pwritev(fd, pieces, count, 0);
  if (n != static_cast<ssize_t>(size)) fail(name);
  return size;
}

// The file `name` holds exactly `pieces`: a new one is created, an existing
// one written over and cut when it was longer.
void writeFile(int dirFd, const std::unordered_set<std::string>& existing,
               const std::string& name, const iovec* pieces, int count) {
  const bool exists = existing.count(name) != 0;
  const int fd =
      ::openat(dirFd, name.c_str(),
               O_WRONLY | O_CLOEXEC | (exists ? 0 : O_CREAT | O_EXCL), 0666);
  if (fd < 0) fail(name);
  const std::size_t size = putPieces(fd, name, pieces, count);
  if (exists) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) fail(name);
    if (static_cast<std::size_t>(info.st_size) > size &&
        ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      fail(name);
    }
  }
  if (::close(fd) != 0) fail(name);
}

// The same, made whole under a temporary name and renamed into place.
void writeWhole(int dirFd, const std::string& name, const iovec* pieces,
                int count) {
  static unsigned long serial = 0;
  const std::string temporary = ".floor-" + std::to_string(serial++) + ".tmp";
  const int fd = ::openat(dirFd, temporary.c_str(),
                          O_WRONLY | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
  if (fd < 0) fail(temporary);
  putPieces(fd, temporary, pieces, count);
  if (::close(fd) != 0) fail(temporary);
  if (::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) != 0) {
    fail(name);
  }
}

// The same, made whole as a file without a name in the target directory
// (O_TMPFILE), written with its one call, then linked under its name: a
// file cut short by a crash is never seen at all, and no rename is made. A
// name that exists already is replaced by a rename as above; where the file
// system has no unnamed files, every file takes that way.
void writeUnnamed(int dirFd, const std::unordered_set<std::string>& existing,
                  const std::string& name, const iovec* pieces, int count) {
  static bool unnamedFiles = true;
  if (!unnamedFiles || existing.count(name) != 0) {
    writeWhole(dirFd, name, pieces, count);
    return;
  }
  const int fd = ::openat(dirFd, ".", O_WRONLY | O_CLOEXEC | O_TMPFILE, 0666);
  if (fd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR) fail(name);
    unnamedFiles = false;
    writeWhole(dirFd, name, pieces, count);
    return;
  }
  putPieces(fd, name, pieces, count);
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, path, dirFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    fail(name);
  }
  if (::close(fd) != 0) fail(name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--read") {
    std::size_t total = 0;
    for (int i = 2; i < argc; ++i) total += readWhole(argv[i]).size();
    return total == 0 ? 1 : 0;
  }
  int arg = 1;
  bool extract = false;
  bool whole = false;
  bool unnamed = false;
  if (arg < argc && std::string_view(argv[arg]) == "--extract") {
    extract = true;
    ++arg;
    if (arg < argc && std::string_view(argv[arg]) == "--whole") {
      whole = true;
      ++arg;
    } else if (arg < argc && std::string_view(argv[arg]) == "--unnamed") {
      unnamed = true;
      ++arg;
    }
  }
  if (argc - arg < 5) {
    std::fputs(
        "usage: bench_floor [--extract [--whole | --unnamed]] BLOCK LIBRARY "
        "TARGET LIBRARY_NAME LISTING [COMMA [DEBUG]]\n",
        stderr);
    return 2;
  }
  const auto block =
      static_cast<std::size_t>(std::strtoul(argv[arg], nullptr, 10));
  LibraryReader library(argv[arg + 1]);
  const std::string_view target = argv[arg + 2];
  const std::string_view libraryName = argv[arg + 3];
  Listing listing(argv[arg + 4], block);
  Listing comma(arg + 5 < argc ? argv[arg + 5] : "-", block);
  Listing debug(arg + 6 < argc ? argv[arg + 6] : "-", block);

  int targetFd = -1;
  std::unordered_set<std::string> existing;
  if (extract) {
    std::string hostTarget(target);
    for (char& c : hostTarget) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    targetFd = ::open(hostTarget.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (targetFd < 0) fail(hostTarget);
    existing = namesIn(targetFd);
  }

  const std::int16_t count = drvlib::library::readLe16(library.directory() + 2);
  if (listing.on()) {
    char* out = putNumberField(listing.line(), count);
    out = put(out, "  drivers in the library ");
    out = put(out, libraryName);
    listing.took(put(out, "\r\n"));
  }
  std::string name;
  for (std::int32_t n = 1; n <= count; ++n) {
    const std::uint8_t* entry =
        library.directory() + 4 + 80 * static_cast<std::size_t>(n - 1);
    char cleanName[8];
    char cleanShort[16];
    char cleanLong[120];
    clean(entry, 8, false, cleanName);
    clean(entry + 24, 16, false, cleanShort);
    const std::size_t longSize = clean(entry + 40, 40, true, cleanLong);
    const std::string_view longText = trimmed(cleanLong, longSize);
    const std::int32_t offset = drvlib::library::readLe32(entry + 8);
    const std::int16_t length = drvlib::library::readLe16(entry + 16);
    const auto bodySize = static_cast<std::size_t>(length - 64);

    if (extract) {
      name.assign(trimmed(cleanName, 8));
      for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      const std::size_t base = name.size();
      void* body = const_cast<std::uint8_t*>(
          library.body(static_cast<std::size_t>(offset), bodySize));
      const iovec driver[2] = {{const_cast<std::uint8_t*>(entry + 16), 64},
                               {body, bodySize}};
      auto put = [&](const iovec* pieces, int pieceCount) {
        if (whole) {
          writeWhole(targetFd, name, pieces, pieceCount);
        } else if (unnamed) {
          writeUnnamed(targetFd, existing, name, pieces, pieceCount);
        } else {
          writeFile(targetFd, existing, name, pieces, pieceCount);
        }
      };
      name.append(".DVR");
      put(driver, 2);
      name.resize(base);
      name.append(".COD");
      put(driver + 1, 1);
    }

    const std::string_view nameText(cleanName, 8);
    const std::string_view shortText(cleanShort, 16);
    if (listing.on()) {
      char* out = putNumberField(listing.line(), n);
      *out++ = ' ';
      out = put(out, target);
      *out++ = ' ';
      out = put(out, nameText);
      *out++ = ' ';
      out = put(out, shortText);
      *out++ = ' ';
      out = put(out, longText);
      listing.took(put(out, "\r\n"));
    }
    if (comma.on()) {
      char* out = comma.line();
      *out++ = '"';
      out = putDecimal(out, n);
      out = put(out, "\",\"");
      out = put(out, trimmed(target.data(), target.size()));
      out = put(out, "\",\"");
      out = put(out, trimmed(cleanName, 8));
      out = put(out, "\",\"");
      out = put(out, trimmed(cleanShort, 16));
      out = put(out, "\",\"");
      out = put(out, longText);
      comma.took(put(out, "\"\r\n"));
    }
    if (debug.on()) {
      char* out = putNumberField(debug.line(), n);
      *out++ = ' ';
      out = put(out, target);
      *out++ = ' ';
      out = put(out, nameText);
      *out++ = ' ';
      out = putHex(out, static_cast<std::uint32_t>(offset));
      *out++ = ' ';
      out = putHex(out, static_cast<std::uint16_t>(length));
      *out++ = ' ';
      out = putHex(out, static_cast<std::uint32_t>(
                            static_cast<std::int64_t>(offset) + length - 64));
      *out++ = ' ';
      out = put(out, shortText);
      *out++ = ' ';
      out = put(out, longText);
      debug.took(put(out, "\r\n"));
    }
  }
  if (listing.on()) listing.took(put(listing.line(), "\r\n"));
  listing.close();
  comma.close();
  debug.close();
  if (targetFd >= 0) ::close(targetFd);
  return 0;
}
