#include "run/host_directory_target.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>
#include <variant>

#include "console/console.hpp"
#include "files/host_errors.hpp"
#include "files/host_streams.hpp"
#include "files/name_resolution.hpp"
#include "files/plain_name.hpp"
#include "files/replacement.hpp"
#include "run/command_line_reports.hpp"
#include "text/shown_name.hpp"

namespace drvlib::run {

// The directory as given, with the separator that joins a name to it.
std::string directoryPrefix(const std::optional<std::string>& directory) {
  if (!directory || directory->empty()) return {};
  std::string prefix = *directory;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  if (prefix.back() != '/') prefix.push_back('/');
  return prefix;
}

namespace {

// What a file name of one part names: a plain name's host entry at once,
// any other as the whole name rules resolve it.
files::Named namedInDirectory(const std::string& name) {
  if (std::optional<files::HostEntry> entry = files::plainHostEntry(name)) {
    return std::move(*entry);
  }
  return files::resolveName(name, files::Access::kBinary).named;
}

}  // namespace

HostDirectoryTarget::HostDirectoryTarget(
    files::FileSystem& fileSystem, files::HostFiles& host,
    std::string directory, std::string shownPrefix, WritePolicy policy,
    std::function<void()> beforeError,
    std::function<void(std::string_view)> fail)
    : fileSystem_(fileSystem),
      host_(host),
      directory_(std::move(directory)),
      directoryFd_(fileSystem),
      shownPrefix_(std::move(shownPrefix)),
      policy_(policy),
      beforeError_(std::move(beforeError)),
      fail_(std::move(fail)),
      twins_(host) {}

int HostDirectoryTarget::directoryFd() {
  if (directoryFd_.valid()) return directoryFd_.get();
  files::OpenedFd opened{files::Fd(), host_.makeDirectories(directory_)};
  if (opened.error == 0) {
    opened = files::openedDirectory(host_, files::kProcessDirectory,
                                    directory_.c_str());
  }
  if (!opened.fd.valid()) {
    throw DirectoryRefused{text::shownName(directory_) + ": " +
                           files::hostErrorText(opened.error)};
  }
  // Kept open for every file of the call: its listing is read once and its
  // time asked for once per tick, not once per file.
  const int fd = opened.fd.get();
  directoryFd_.keep(std::move(opened.fd));
  twins_.watch(fd);
  return fd;
}

files::OpenFile HostDirectoryTarget::open(std::string_view cleanName,
                                          std::string_view extension,
                                          Step step) {
  std::string name(cleanName);
  name.append(extension);
  // A name of one part: no directory to walk. A device or a refused name
  // opens no directory.
  files::Target target{namedInDirectory(name), files::HostDirectory{-1}};
  shown_.clear();
  if (const auto* entry = std::get_if<files::HostEntry>(&target.named)) {
    // Named as prepared until the lookup finds the entry's own name, so
    // that a refused lookup names the file too.
    shown_ = shownPrefix_ + entry->name;
    target.place = files::HostDirectory{directoryFd()};
  }
  const bool keeps = policy_.existing == WritePolicy::Existing::kKept;
  target.found = [this, keeps](const files::HostLocation& location) {
    shown_ = shownPrefix_ + location.name;
    entryFiles_.push_back({shown_, false});
    if (keeps && location.entry == files::HostLocation::Entry::kListed) {
      skipped();
      return false;
    }
    return true;
  };
  // Written aside and renamed over the name when whole.
  fileSystem_.forgetRefusalCause();
  try {
    return files::open(fileSystem_, std::move(target), files::Access::kBinary,
                       step,
                       keeps ? files::Role::kReplacementKeepingExisting
                             : files::Role::kReplacement);
  } catch (const RunFailure& failure) {
    // A guarded file refuses before anything is made or written: only this
    // one file is left out.
    if (failure.failureCode != FailureCode::kPermissionDenied ||
        fileSystem_.refusalCause().empty()) {
      throw;
    }
    fail_(text::shownName(shown_) + ": " + fileSystem_.refusalCause());
    return {};
  }
}

void HostDirectoryTarget::written(const files::OpenFile& file) {
  if (const files::Replacement* replacement = file.replacement()) {
    shown_ = shownPrefix_ + replacement->placedName();
    if (!entryFiles_.empty()) entryFiles_.back().shown = shown_;
    if (replacement->kept()) {
      skipped();
      return;
    }
    if (replacement->lost()) {
      fail_(text::shownName(shown_) +
            ": not written: another program replaced its temporary file " +
            text::shownName(shownPrefix_ + replacement->temporaryName().text));
      return;
    }
  }
  if (!entryFiles_.empty()) entryFiles_.back().written = true;
  if (policy_.telling == WritePolicy::Telling::kEachFile && !shown_.empty()) {
    beforeError_();
    console::writeWhole(STDERR_FILENO, text::shownName(shown_) +
                                           std::string(files::hostLineEnd()));
  }
  if (const files::Replacement* replacement = file.replacement()) {
    reportTwins(twins_.afterPlacing(replacement->placedName()));
  }
}

void HostDirectoryTarget::finish() { reportTwins(twins_.atEnd()); }

void HostDirectoryTarget::reportTwins(
    const std::vector<files::CaseTwin>& twins) {
  for (const files::CaseTwin& twin : twins) {
    fail_(text::shownName(shownPrefix_ + twin.made) +
          ": made by another program during the run; " +
          text::shownName(shownPrefix_ + twin.placed) + " written beside it");
  }
}

void HostDirectoryTarget::skipped() {
  if (policy_.telling != WritePolicy::Telling::kEachFile) return;
  beforeError_();
  writeError(text::shownName(shown_) + ": skipping existing file");
}

files::OpenFile StandardOutputTarget::open(std::string_view, std::string_view,
                                           Step) {
  shown_ = "standard output";
  entryFiles_.push_back({shown_, true});
  return files::openTextStream(fileSystem_, standardOutputFd_);
}

}  // namespace drvlib::run
