// The floor a drvlib run is measured against: the same bytes into the same
// files, as plainly as the host allows. It reads the library in one piece,
// copies the reference listings (the files a drvlib run wrote, kept
// elsewhere) into the run directory in blocks of BLOCK bytes, and with
// --extract writes every entry's driver file (entry bytes 16..79, then the
// body) and code-tail file into R2XX, each with one write. --ftruncate
// opens those files without O_TRUNC and cuts them with ftruncate(fd, 0)
// instead, to show what that costs on its own (on ext4 a file cut to length
// 0 is written out when it is closed). --overwrite opens them without
// O_TRUNC and writes over what is there: the floor of a second run over
// files of the same lengths.
//
//   bench_floor [--extract [--ftruncate | --overwrite]] BLOCK LIBRARY
//               REFERENCE_DIR RUN_DIR FILE...
//
// FILE... are the listing names to copy from REFERENCE_DIR to RUN_DIR.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "library/library.hpp"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_floor: %s: %s\n", what.c_str(),
               std::strerror(errno));
  std::exit(1);
}

std::vector<std::uint8_t> readWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

enum class Opening { kTruncate, kCutAfterOpen, kOverwrite };

void writeWhole(int dirFd, const std::string& name, const std::uint8_t* data,
                std::size_t size, std::size_t block,
                Opening opening = Opening::kTruncate) {
  const bool cutAfterOpen = opening == Opening::kCutAfterOpen;
  const int fd =
      ::openat(dirFd, name.c_str(),
               O_WRONLY | O_CREAT |
                   (opening == Opening::kTruncate ? O_TRUNC : 0) | O_CLOEXEC,
               0666);
  if (fd < 0) fail(name);
  if (cutAfterOpen && ::ftruncate(fd, 0) != 0) fail(name);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t chunk = std::min(block, size - done);
    const ssize_t n = ::write(fd, data + done, chunk);
    if (n <= 0) fail(name);
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) fail(name);
}

// The host name of an entry's file: the name upper-cased, trailing blanks
// dropped (the benchmark libraries hold plain names only).
std::string hostBase(const std::uint8_t* entry) {
  std::string name;
  for (std::size_t k = 0; k < 8; ++k) {
    char c = entry[k] >= 0x20 && entry[k] <= 0x7E ? static_cast<char>(entry[k])
                                                  : ' ';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    name += c;
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  bool extract = false;
  if (arg < argc && std::string_view(argv[arg]) == "--extract") {
    extract = true;
    ++arg;
  }
  Opening opening = Opening::kTruncate;
  if (extract && arg < argc && std::string_view(argv[arg]) == "--ftruncate") {
    opening = Opening::kCutAfterOpen;
    ++arg;
  } else if (extract && arg < argc &&
             std::string_view(argv[arg]) == "--overwrite") {
    opening = Opening::kOverwrite;
    ++arg;
  }
  if (argc - arg < 4) {
    std::fputs(
        "usage: bench_floor [--extract [--ftruncate | --overwrite]] BLOCK "
        "LIBRARY REFERENCE_DIR RUN_DIR FILE...\n",
        stderr);
    return 2;
  }
  const auto block =
      static_cast<std::size_t>(std::strtoul(argv[arg], nullptr, 10));
  const std::vector<std::uint8_t> library = readWhole(argv[arg + 1]);
  const std::string reference = argv[arg + 2];
  const int runFd = ::open(argv[arg + 3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (runFd < 0) fail(argv[arg + 3]);

  if (extract) {
    const int targetFd =
        ::openat(runFd, "R2XX", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (targetFd < 0) fail("R2XX");
    const std::int16_t count = drvlib::library::readLe16(library.data() + 2);
    std::vector<std::uint8_t> driver;
    for (std::int32_t n = 0; n < count; ++n) {
      const std::uint8_t* entry =
          library.data() + 4 + 80 * static_cast<std::size_t>(n);
      const auto offset =
          static_cast<std::size_t>(drvlib::library::readLe32(entry + 8));
      const auto length =
          static_cast<std::size_t>(drvlib::library::readLe16(entry + 16)) - 64;
      const std::uint8_t* body = library.data() + offset;
      driver.assign(entry + 16, entry + 80);
      driver.insert(driver.end(), body, body + length);
      const std::string base = hostBase(entry);
      writeWhole(targetFd, base + ".DVR", driver.data(), driver.size(),
                 driver.size(), opening);
      writeWhole(targetFd, base + ".COD", body, length, length, opening);
    }
    ::close(targetFd);
  }
  for (int i = arg + 4; i < argc; ++i) {
    const std::vector<std::uint8_t> bytes =
        readWhole(reference + "/" + argv[i]);
    writeWhole(runFd, argv[i], bytes.data(), bytes.size(), block);
  }
  ::close(runFd);
  return 0;
}
