#include "run/call_files.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "files/host_errors.hpp"
#include "files/host_streams.hpp"
#include "files/library_spool.hpp"
#include "files/opener.hpp"
#include "run/held_libraries_host.hpp"
#include "text/shown_name.hpp"

namespace drvlib::run {

namespace {

constexpr std::string_view kStandardOutputShown = "standard output";

// Where an output lands: an existing file by its identity; a file still to
// be made (also through a link whose target is missing) by its directory's
// identity and its name there, so that two spellings of one new file
// compare equal too.
struct Landing {
  FileIdentity identity;
  std::string name;  // empty for an existing file
  bool operator==(const Landing&) const = default;
};

struct Output {
  std::string_view shown;  // the spelling, as given
  std::string_view role;   // "the listing", ...
  std::optional<Landing> landing;
  bool named = false;  // a file named on the command line
};

// The entry `name` as a landing, or the host's cause; with `directory`,
// only when it is one (ENOTDIR otherwise).
struct Found {
  std::optional<Landing> landing;
  int error = 0;
};

Found identityOf(files::HostFiles& host, const char* name, bool directory) {
  const files::Described entry = files::describedEntry(
      host, files::kProcessDirectory, name, files::Links::kFollow);
  if (!entry.known()) return {std::nullopt, entry.error};
  if (directory && entry.facts.kind != files::EntryKind::kDirectory) {
    return {std::nullopt, ENOTDIR};
  }
  return {Landing{entry.facts.identity, {}}};
}

std::optional<Landing> landingOf(files::HostFiles& host,
                                 const std::string& path) {
  Found existing = identityOf(host, path.c_str(), false);
  if (existing.landing) return existing.landing;
  if (existing.error != ENOENT) return std::nullopt;
  // A link whose target is missing is one more spelling of that target.
  files::NewFilePlace place = files::newFilePlace(files::danglingLinkEnd(path));
  std::optional<Landing> parent =
      identityOf(host, place.directory.c_str(), true).landing;
  if (!parent) return std::nullopt;
  parent->name = std::move(place.name);
  return parent;
}

// The lines that refuse a call are built only for a call refused: never
// inlined into settleCallFiles, which every call runs (and Node compiles
// at its first call).
[[gnu::noinline]] std::string refusalLine(std::string_view one,
                                          std::string_view what,
                                          std::string_view other) {
  std::string line = text::shownName(one);
  line.append(": is also ").append(what).append(" (");
  line.append(text::shownName(other)).append(")");
  return line;
}

// "NAME: WHY", the name in a form a terminal shows.
[[gnu::noinline]] std::string namedRefusal(std::string_view name,
                                           std::string_view why) {
  return text::shownName(name) + ": " + std::string(why);
}

bool isFileOrDirectory(const files::FileFacts& info) {
  return info.kind == files::EntryKind::kRegular ||
         info.kind == files::EntryKind::kDirectory;
}

// How a library is settled at the start.
enum class Settling {
  kHold,    // opened, and the descriptor kept for its turn
  kReopen,  // opened and closed again: opened again at its turn
  // The call creates no file, so none can take its name: a regular file or
  // a directory is known by its identity alone and opened at its turn.
  kIdentity,
  // Nothing is compared with it (the call creates no file and neither
  // standard stream is a regular file): left untouched until its turn.
  kAtTurn,
};

// The copy of `identity` made already, if any.
std::shared_ptr<files::Fd> copyOf(const Spools& spools, FileIdentity identity) {
  for (const auto& [seen, spool] : spools) {
    if (seen == identity) return spool;
  }
  return nullptr;
}

// Settles `library` as `settling` says: a regular file by its identity;
// anything else opened once and copied in full. `atTurn`: it is its turn
// now, and what the host tells of a descriptor held is kept for the open.
void settleLibrary(files::HostFiles& host, LibraryArgument& library,
                   Spools& spools, Settling settling, bool atTurn = false) {
  using Settled = LibraryArgument;
  if (settling == Settling::kAtTurn) {
    library.settled = Settled::AtTurn{};
    return;
  }
  const bool standardInput = library.path == kStandardInputName;
  // A FIFO named twice is opened once: the second opening would wait for a
  // writer that has gone. Asking for the name alone opens nothing. Until a
  // library has been copied, there is no such FIFO to find.
  if (!standardInput && (settling == Settling::kIdentity || !spools.empty())) {
    const files::Described entry =
        files::describedEntry(host, files::kProcessDirectory,
                              library.path.c_str(), files::Links::kFollow);
    if (entry.known()) {
      const FileIdentity identity = entry.facts.identity;
      library.asNamed = identity;
      if (auto spool = copyOf(spools, identity)) {
        library.settled = Settled::Copied{std::move(spool)};
        return;
      }
      if (settling == Settling::kIdentity && isFileOrDirectory(entry.facts)) {
        library.settled = Settled::ByName{identity};
        return;
      }
    }
  }
  files::ReadingOpen opened =
      standardInput ? files::ReadingOpen{files::Fd::borrow(STDIN_FILENO)}
                    : files::openHostPathForReading(
                          host, files::kProcessDirectory, library.path);
  files::Fd& fd = opened.fd;
  if (!fd.valid()) {
    library.settled =
        Settled::Refused{opened.error != 0 ? opened.error : EBADF};
    return;
  }
  const files::Described open = files::describedFile(host, fd.get());
  if (!open.known()) {
    library.settled = Settled::Refused{open.error};
    return;
  }
  const files::FileFacts& info = open.facts;
  const FileIdentity identity = info.identity;
  library.asNamed = identity;
  if (isFileOrDirectory(info)) {
    // A directory is refused when it is read, as it always was. Standard
    // input that is a file is read where it is, by position.
    if (standardInput) {
      library.settled =
          Settled::Copied{std::make_shared<files::Fd>(std::move(fd))};
    } else if (settling == Settling::kHold) {
      library.settled = Settled::Held{
          std::move(fd), atTurn ? std::optional(info) : std::nullopt};
    } else {
      library.settled = Settled::ByName{identity};
    }
    return;
  }
  if (auto spool = copyOf(spools, identity)) {
    library.settled = Settled::Copied{std::move(spool)};
    return;
  }
  files::Spooled copy = files::spoolToTemporaryFile(host, fd.get());
  if (!copy.fd.valid()) {
    library.settled = Settled::Refused{copy.error};
    return;
  }
  auto spool = std::make_shared<files::Fd>(std::move(copy.fd));
  spools.emplace_back(identity, spool);
  library.settled = Settled::Copied{std::move(spool)};
}

}  // namespace

void settleAtTurn(files::HostFiles& host, LibraryArgument& library,
                  Spools& spools) {
  if (!std::holds_alternative<LibraryArgument::AtTurn>(library.settled)) {
    return;
  }
  settleLibrary(host, library, spools, Settling::kHold, true);
}

std::optional<FileIdentity> regularFileIdentity(files::HostFiles& host,
                                                int fd) {
  if (fd < 0) return std::nullopt;
  const files::Described open = files::describedFile(host, fd);
  if (!open.known() || open.facts.kind != files::EntryKind::kRegular) {
    return std::nullopt;
  }
  return open.facts.identity;
}

CallFiles settleCallFiles(files::HostFiles& host, const CommandLine& settings,
                          int standardOutputFd) {
  CallFiles call;
  // A path too long for the host is refused before anything is made.
  for (const auto& [file, option] : {std::pair{&settings.listingFile, "-o"},
                                     std::pair{&settings.commaFile, "--comma"},
                                     std::pair{&settings.debugFile, "--debug"},
                                     std::pair{&settings.directory, "-d"}}) {
    if (*file && files::isHostPathTooLong(**file)) {
      call.refusal = namedRefusal(**file, files::hostErrorText(ENAMETOOLONG));
      return call;
    }
  }

  auto namesFile = [](const std::optional<std::string>& file) {
    return file && *file != kStandardOutputName;
  };
  const bool createsFiles =
      settings.extracts() || namesFile(settings.listingFile) ||
      namesFile(settings.commaFile) || namesFile(settings.debugFile);
  const std::optional<FileIdentity> standardError =
      regularFileIdentity(host, STDERR_FILENO);
  const std::optional<FileIdentity> standardOutput =
      regularFileIdentity(host, standardOutputFd);
  const bool comparedWithNothing =
      !createsFiles && !standardError && !standardOutput;
  Spools& spools = call.spools;
  const std::size_t held = librariesHeldOpen();
  if (!createsFiles) call.closedTogether = librariesClosedTogether(held);
  call.libraries.reserve(settings.libraries.size());
  for (const std::string& path : settings.libraries) {
    LibraryArgument& library = call.libraries.emplace_back();
    library.path = path;
    const Settling settling =
        call.libraries.size() <= held ? Settling::kHold
        : createsFiles                ? Settling::kReopen
        : comparedWithNothing && path != kStandardInputName
            ? Settling::kAtTurn
            : Settling::kIdentity;
    settleLibrary(host, library, spools, settling);
  }
  auto isLibrary =
      [&](const std::optional<Landing>& landing) -> const LibraryArgument* {
    if (!landing || !landing->name.empty()) return nullptr;
    for (const LibraryArgument& library : call.libraries) {
      if (library.asNamed && *library.asNamed == landing->identity) {
        return &library;
      }
    }
    return nullptr;
  };
  auto asLanding = [](const std::optional<FileIdentity>& identity) {
    return identity ? std::optional<Landing>(Landing{*identity, {}})
                    : std::nullopt;
  };
  if (isLibrary(asLanding(standardError)) != nullptr) {
    call.refusal = "";
    return call;
  }

  // The outputs in the dialogue's order; standard output where it carries
  // one of them, or the lines of -j and -t.
  std::vector<Output> outputs;
  const std::array<
      std::pair<const std::optional<std::string>*, std::string_view>, 3>
      named{{{&settings.listingFile, "the listing"},
             {&settings.commaFile, "the comma-delimited listing"},
             {&settings.debugFile, "the debug listing"}}};
  bool standardOutputTaken = false;
  for (const auto& [file, role] : named) {
    if (!*file) continue;
    if (**file == kStandardOutputName) {
      standardOutputTaken = true;
      outputs.push_back(
          {kStandardOutputShown, role, asLanding(standardOutput)});
    } else {
      outputs.push_back({**file, role, landingOf(host, **file), true});
    }
  }
  if (!standardOutputTaken && (settings.mode != CommandMode::kList ||
                               settings.listingOnStandardOutput())) {
    outputs.insert(outputs.begin(), Output{kStandardOutputShown,
                                           settings.mode == CommandMode::kList
                                               ? "the listing"
                                               : "standard output",
                                           asLanding(standardOutput)});
    standardOutputTaken = true;
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (outputs[i].landing && outputs[i].landing == outputs[j].landing) {
        call.refusal =
            refusalLine(outputs[i].shown, outputs[j].role, outputs[j].shown);
        return call;
      }
    }
  }
  // Standard error that is a regular file is an output too, though not of
  // one of them: standard output may share its file, as `> log 2>&1` has
  // it.
  if (const std::optional<Landing> error = asLanding(standardError)) {
    for (const Output& output : outputs) {
      if (output.named && output.landing == error) {
        call.refusal = namedRefusal(output.shown, "is also standard error");
        return call;
      }
    }
  }
  // Standard output is compared with the libraries also when it carries
  // nothing: a shell that opened it for writing may cut it at the end.
  if (!standardOutputTaken) {
    outputs.push_back(
        {kStandardOutputShown, "standard output", asLanding(standardOutput)});
  }
  for (const Output& output : outputs) {
    if (const LibraryArgument* library = isLibrary(output.landing)) {
      call.refusal = refusalLine(output.shown, "the library", library->path);
      return call;
    }
  }
  return call;
}

}  // namespace drvlib::run
