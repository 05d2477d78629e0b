// The host's rules for the command-line face's paths beside HostFiles, and
// the host's own line end for text on standard output and standard error.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "files/host_files.hpp"

namespace drvlib::files {

// LF alone on POSIX, CR LF on Windows.
std::string_view hostLineEnd();

// Whether a path is longer than the host opens it (a whole path, or one of
// its components): such a path is refused before anything is created,
// rather than met half-way through making a directory.
bool isHostPathTooLong(std::string_view path);

// Where a path that names no file yet would be made: the directory to find
// it in ("." when it names none) and its last name, in the form that two
// spellings of one new file share on this host. On POSIX as given; on
// Windows resolved as the host resolves it ("/", ".", "..", trailing dots)
// and the name in upper case, as its file systems compare names.
struct NewFilePlace {
  std::string directory;
  std::string name;
};
NewFilePlace newFilePlace(const std::string& path);

// Where a path that names no file would be made when it is a symbolic link
// whose target does not exist: the path its chain of links ends at (each
// link's target taken from the link's own directory, up to the host's
// limit of links), which opening it for writing creates. Any other path as
// given; on Windows always as given.
std::string danglingLinkEnd(const std::string& path);

// The host's own files, for a run on the host's paths.
std::unique_ptr<HostFiles> makeNativeHostFiles();

}  // namespace drvlib::files
