// Where the command line puts driver and code-tail files: a host directory,
// made when the first file is written into it, or standard output (-p).
// Each target names the files of the entry being unpacked, for the reports.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/case_twins.hpp"
#include "files/host_files.hpp"
#include "files/opener.hpp"
#include "output/extraction.hpp"

namespace drvlib::run {

// The directory as given, with the separator that joins a name to it.
std::string directoryPrefix(const std::optional<std::string>& directory);

// A file of the entry being unpacked, as the user sees its path.
struct EntryFile {
  std::string shown;
  bool written = false;  // false: left as it stood (-n)
};

// The directory could not be made or opened: the one line that says so.
// Every library after it would meet the same.
struct DirectoryRefused {
  std::string line;
};

class CommandLineTarget : public output::ExtractionTarget {
 public:
  // The file opened last.
  const std::string& shown() const { return shown_; }
  // The files of the entry since beginEntry, in order.
  const std::vector<EntryFile>& entryFiles() const { return entryFiles_; }
  void beginEntry() { entryFiles_.clear(); }
  // The call has written its last file.
  virtual void finish() {}

 protected:
  std::string shown_;
  std::vector<EntryFile> entryFiles_;
};

// What the target does with a file of the entry's name that exists, and
// what it tells of the files it writes.
struct WritePolicy {
  enum class Existing {
    kReplaced,  // written aside and renamed over it when whole
    kKept,      // -n: left as it stood
  };
  enum class Telling {
    kNothing,
    kEachFile,  // -v: each file written, and each left as it stood, named
                // on standard error
  };
  Existing existing = Existing::kReplaced;
  Telling telling = Telling::kNothing;
};

// The driver and code-tail files in a host directory, named as the dialogue
// names them (the name rules on drive C:, the case-insensitive match of an
// existing file), as `policy` says. `beforeError` runs before each line on
// standard error (standard output is written out first); `fail` reports a
// file that is not as the run meant it (a line after "drvlib: "), and the
// run's status says so. A file that would replace one the call guards (a
// listing, standard output's file, a library) is left out that way, and the
// walk goes on with the entry's other file and the entries after it.
class HostDirectoryTarget final : public CommandLineTarget {
 public:
  HostDirectoryTarget(files::FileSystem& fileSystem, files::HostFiles& host,
                      std::string directory, std::string shownPrefix,
                      WritePolicy policy, std::function<void()> beforeError,
                      std::function<void(std::string_view)> fail);

  files::OpenFile open(std::string_view cleanName, std::string_view extension,
                       Step step) override;
  void written(const files::OpenFile& file) override;
  void finish() override;

 private:
  // Each twin in another case, one report line.
  void reportTwins(const std::vector<files::CaseTwin>& twins);
  // The directory, made with its parents when it is first needed.
  int directoryFd();
  // -n left the file as it stood: -v says so.
  void skipped();

  files::FileSystem& fileSystem_;
  files::HostFiles& host_;
  std::string directory_;
  files::KeptDirectory directoryFd_;
  std::string shownPrefix_;
  WritePolicy policy_;
  std::function<void()> beforeError_;
  std::function<void(std::string_view)> fail_;
  files::CaseTwins twins_;
};

// -p: every file's bytes to standard output, one after the other.
class StandardOutputTarget final : public CommandLineTarget {
 public:
  StandardOutputTarget(files::FileSystem& fileSystem, int standardOutputFd)
      : fileSystem_(fileSystem), standardOutputFd_(standardOutputFd) {}

  files::OpenFile open(std::string_view cleanName, std::string_view extension,
                       Step step) override;

 private:
  files::FileSystem& fileSystem_;
  int standardOutputFd_;
};

}  // namespace drvlib::run
