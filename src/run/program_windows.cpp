// The whole program's hooks on Windows: the console's control handler in
// place of the POSIX signals, the arguments from the wide command line with
// their wildcards expanded, and the host's drives through WindowsHostFiles.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "breaks/break_check.hpp"
#include "console/console.hpp"
#include "files/descriptor.hpp"
#include "files/host_files_windows.hpp"
#include "files/name_rules.hpp"
#include "files/opener.hpp"
#include "run/dialogue_run.hpp"
#include "run/program_host.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::run {

namespace {

// Where the dialogue takes its names, for --help.
constexpr std::string_view kWhereNamesAre =
    "\nNames are taken on the current drive, in its current directory.\n";

// Set once the run has closed its files: a closing console waits for it.
HANDLE runEnded = nullptr;

// Ctrl+C and Ctrl+Break are the break. Closing the window, logging off and
// shutting down end the run as a break with no key prompt; Windows ends
// the process when the handler returns, so it waits (within the few
// seconds Windows allows) until the run's files are closed.
BOOL WINAPI onConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      requestBreak();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      terminatePending.store(true);
      requestBreak();
      if (runEnded != nullptr) WaitForSingleObject(runEnded, 4500);
      return TRUE;
    default:
      return FALSE;
  }
}

// The arguments as the user gave them, in UTF-8: Windows hands a program
// its command line as one wide string.
std::vector<std::string> commandLineWords() {
  std::vector<std::string> words;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return words;
  for (int i = 0; i < count; ++i) words.push_back(files::utf8Name(wide[i]));
  LocalFree(wide);
  return words;
}

// Windows shells hand "*" and "?" on as typed, so the program expands them
// in each LIBRARY itself, in the last part of the path: the matching files
// in name order, behind the directory as given. A pattern that matches
// nothing stays as it is, and is then reported as a missing file.
std::vector<std::string> expandWildcards(
    const std::vector<std::string>& paths) {
  std::vector<std::string> expanded;
  for (const std::string& path : paths) {
    const std::size_t last = path.find_last_of("\\/:");
    const std::string directory =
        last == std::string::npos ? std::string() : path.substr(0, last + 1);
    if (path.find_first_of("*?", directory.size()) == std::string::npos) {
      expanded.push_back(path);
      continue;
    }
    std::vector<std::string> matches;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(files::hostPath(path).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
          matches.push_back(directory + files::utf8Name(found.cFileName));
        }
      } while (FindNextFileW(search, &found) != 0);
      FindClose(search);
    }
    if (matches.empty()) {
      expanded.push_back(path);
      continue;
    }
    std::sort(matches.begin(), matches.end());
    expanded.insert(expanded.end(), matches.begin(), matches.end());
  }
  return expanded;
}

std::wstring currentDirectory() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::wstring path(size, L'\0');
  path.resize(GetCurrentDirectoryW(size, path.data()));
  return path;
}

// A drive's current directory in the drive-letter form the name rules take
// ("\" or "\LOTUS\R2XX"), from the host's full path of it ("D:\Lotus\r2xx"):
// in its 8 + 3 form where the host keeps one, and nothing when it has no
// such form (a long name on a volume without short names) or no drive letter.
std::optional<std::string> driveDirectory(const std::wstring& fullPath) {
  if (fullPath.size() < 3 || fullPath[1] != L':' || fullPath[2] != L'\\') {
    return std::nullopt;
  }
  std::wstring shortPath(fullPath.size() + 1, L'\0');
  const DWORD length = GetShortPathNameW(fullPath.c_str(), shortPath.data(),
                                         static_cast<DWORD>(shortPath.size()));
  if (length > 0 && length < shortPath.size()) {
    shortPath.resize(length);
  } else {
    shortPath = fullPath;
  }
  std::string directory = files::utf8Name(shortPath.substr(2));
  while (directory.size() > 1 && directory.back() == '\\') directory.pop_back();
  // Usable only if the name rules give it back as it stands.
  const files::NameResult prepared = files::prepareName(directory, 'C', "\\");
  if (prepared.failure ||
      prepared.prepared.text != "C:" + text::upperAscii(directory)) {
    return std::nullopt;
  }
  return directory;
}

std::wstring driveRoot(char drive) {
  return std::wstring{static_cast<wchar_t>(drive), L':', L'\\'};
}

// Another drive's current directory, its root when that has no 8 + 3 form;
// nothing for a letter that names no drive.
std::optional<std::string> otherDriveDirectory(char drive) {
  if (GetDriveTypeW(driveRoot(drive).c_str()) == DRIVE_NO_ROOT_DIR) {
    return std::nullopt;
  }
  const std::wstring relative{static_cast<wchar_t>(drive), L':'};
  std::wstring full(MAX_PATH * 2, L'\0');
  const DWORD length = GetFullPathNameW(
      relative.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return std::string("\\");
  full.resize(length);
  return driveDirectory(full).value_or("\\");
}

}  // namespace

std::vector<std::string> programWords(int, char**) {
  return commandLineWords();
}

std::string_view whereNamesAre() { return kWhereNamesAre; }

void prepareLibraries(std::vector<std::string>& libraries) {
  libraries = expandWildcards(libraries);
}

void installBreakHandlers() {
  runEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

// A temporary file that a crash leaves keeps its telling name.
void installTemporaryFileRemoval() {}

void runHasEnded() {
  if (runEnded != nullptr) SetEvent(runEnded);
}

int runDialogueOnHostDrives(console::Console& console) {
  files::WindowsHostFiles host;
  // The drives are the host's: names are taken on the current drive, in its
  // current directory. A current directory with no drive letter (a network
  // path) or no 8 + 3 form serves as drive C:'s root, as on POSIX.
  const std::wstring start = currentDirectory();
  const std::optional<std::string> directory = driveDirectory(start);
  const char drive =
      directory ? text::upperAscii(static_cast<char>(start[0])) : 'C';
  const files::Fd root(
      host, host.openDirectoryPath(directory ? driveRoot(drive) : start));
  files::FileSystem fileSystem(
      host, root.get(), files::DeviceSinks{console.screenFd(), 1, [&console] {
                                             return console.screenWidth();
                                           }});
  if (directory) {
    fileSystem.useHostDrives(drive, *directory, otherDriveDirectory,
                             [&host](char other) {
                               return host.openDirectoryPath(driveRoot(other));
                             });
  }
  return runDialogueToItsEnd(console, fileSystem);
}

}  // namespace drvlib::run
