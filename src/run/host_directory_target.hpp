// Driver and code-tail files of the command line in a host directory.
#pragma once

#include <optional>
#include <utility>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "files/host_files.hpp"
#include "files/host_streams.hpp"
#include "files/name_resolution.hpp"
#include "files/opener.hpp"
#include "output/extraction.hpp"
#include "run/command_line_reports.hpp"

namespace drvlib::run {

// The directory as given, with the separator that joins a name to it.
std::string directoryPrefix(const std::optional<std::string>& directory);

// The driver and code-tail files in a host directory, named as the dialogue
// names them (the name rules on drive C:, the case-insensitive match of an
// existing file), with -n and -v.
class HostDirectoryTarget final : public output::ExtractionTarget {
 public:
  HostDirectoryTarget(files::FileSystem& fileSystem, int directoryFd,
                      std::string shownPrefix, bool noClobber, bool verbose)
      : fileSystem_(fileSystem),
        directoryFd_(directoryFd),
        shownPrefix_(std::move(shownPrefix)),
        noClobber_(noClobber),
        verbose_(verbose) {}

  files::OpenFile open(std::string_view cleanName, std::string_view extension,
                       Step step) override {
    std::string name(cleanName);
    name.append(extension);
    const files::Resolution resolution =
        files::resolveName(name, files::Access::kBinary);
    shown_.clear();
    if (resolution.failure) raiseFailure(*resolution.failure, step);
    if (resolution.device) {
      return files::openDevice(fileSystem_, *resolution.device,
                               files::Access::kBinary);
    }
    const files::HostLocation location =
        files::findHostEntry(fileSystem_, directoryFd_, resolution.fileName,
                             files::Access::kBinary, step);
    shown_ = shownPrefix_ + location.name;
    if (noClobber_ && location.exists) {
      if (verbose_) writeError(shown_ + ": skipping existing file");
      return {};
    }
    return files::openHostFile(fileSystem_, location, files::Access::kBinary,
                               step);
  }

  void written() override {
    if (verbose_ && !shown_.empty()) {
      console::writeWhole(STDERR_FILENO,
                          shown_ + std::string(files::hostLineEnd()));
    }
  }

  const std::string& shown() const { return shown_; }

 private:
  files::FileSystem& fileSystem_;
  int directoryFd_;
  std::string shownPrefix_;
  bool noClobber_;
  bool verbose_;
  std::string shown_;  // the file opened last, as the user sees its path
};

}  // namespace drvlib::run
