#include "run/creation_inputs.hpp"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "breaks/break_check.hpp"
#include "files/descriptor.hpp"
#include "files/library_spool.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::run {

WholeInput readWholeInput(files::HostFiles& host, int directoryFd,
                          const std::string& name, std::size_t most) {
  checkBreak();
  WholeInput input;
  files::OpenedFd opened =
      files::openedFile(host, directoryFd, name.c_str(), files::Opening::kRead);
  if (!opened.fd.valid()) {
    input.error = opened.error;
    return input;
  }
  files::Fd fd = std::move(opened.fd);
  const files::Described open = files::describedFile(host, fd.get());
  if (!open.known()) {
    input.error = open.error;
    return input;
  }
  input.facts = open.facts;
  if (input.facts.kind == files::EntryKind::kDirectory) {
    input.error = EISDIR;
    return input;
  }
  if (input.facts.kind != files::EntryKind::kRegular) {
    // Read once, in full, then by position.
    files::Spooled copy = files::spoolToTemporaryFile(host, fd.get());
    if (!copy.fd.valid()) {
      input.error = copy.error;
      return input;
    }
    fd = std::move(copy.fd);
    const files::Described copied = files::describedFile(host, fd.get());
    if (!copied.known()) {
      input.error = copied.error;
      return input;
    }
    input.facts.size = copied.facts.size;
  }
  if (most == kWholeFile) {
    most =
        static_cast<std::size_t>(std::max<std::int64_t>(input.facts.size, 0));
  }
  input.bytes.resize(most);
  std::size_t got = 0;
  while (got < most) {
    const files::Moved moved =
        files::movedAt(host, fd.get(), input.bytes.data() + got, most - got,
                       static_cast<std::int64_t>(got));
    if (moved.error != 0) {
      input.error = moved.error;
      return input;
    }
    if (moved.bytes == 0) break;
    got += moved.bytes;
  }
  input.bytes.resize(got);
  input.size = static_cast<std::int64_t>(got);
  if (got == most) input.size = std::max(input.size, input.facts.size);
  return input;
}

std::string DirectoryNames::driverFileOf(std::string_view cleanName) {
  std::string name = text::upperAscii(text::trimTrailingBlanks(cleanName));
  name.append(".DVR");
  files::FileFacts facts;
  if (host_.describeEntry(directoryFd_, name.c_str(), files::Links::kFollow,
                          facts) == 0) {
    return name;
  }
  if (!listed_) {
    listed_ = true;
    host_.listDirectory(directoryFd_, names_);
    std::sort(names_.begin(), names_.end());
  }
  for (const std::string& entry : names_) {
    if (text::upperAscii(entry) == name) return entry;
  }
  return name;
}

std::vector<std::string_view> nonBlankLines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
      lines.push_back(line);
    }
    at = end + 1;
  }
  return lines;
}

}  // namespace drvlib::run
