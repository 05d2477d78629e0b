/*
 * Starts the program under test as a child process with redirected standard handles and gathers
 * its exit status, output, errors and input position into one result. Each run goes through the
 * same stages: open inheritable handles, start the child, close the parent's copies, feed or drain
 * pipes, wait, then read and delete the side files. That order matters, because a pipe signals its
 * end only once the last handle on its writing side is closed. Failures to open, create a pipe or
 * start the child are thrown as std::runtime_error.
 */
#include "run_drvlib_windows.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace drvlib::testkit {

namespace {

// The returned length leaves out the terminating null, so the string is built from exactly that
// many characters of the larger buffer.
std::filesystem::path besideTests(const wchar_t* name) {
  std::vector<wchar_t> path(MAX_PATH * 4);
  const DWORD length =
      GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return std::filesystem::path(std::wstring(path.data(), length))
             .parent_path() /
         name;
}

HANDLE inheritable(const std::filesystem::path& path, DWORD access,
                   DWORD disposition) {
  // TRUE makes the handle inheritable; without it the child could not use the handle value passed
  // in its startup information.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE handle =
      CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open " + path.string());
  }
  return handle;
}

// An argument quoted as CommandLineToArgvW takes it apart: backslashes are
// doubled where a quote follows them, the argument's own or the closing one.
std::wstring quoted(const std::wstring& argument) {
  // The opening quote is unconditional, so an empty argument becomes "" and still counts as one.
  std::wstring text = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, n backslashes become 2n + 1, the last one escaping the quote: a\"b is
    // written "a\\\"b". Before any other character they stay as they are, so a\b is unchanged.
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

}  // namespace

WindowsRun runDrvlibExe(const std::filesystem::path& dir,
                        std::string_view input, InputKind kind,
                        const std::vector<std::string>& arguments,
                        OutputKind outputKind,
                        const StandardFiles& standardFiles) {
  // The run's own files stay beside its directory, not in it.
  const std::filesystem::path side = dir.parent_path() / dir.filename();
  const std::filesystem::path inputPath = side.wstring() + L".in";
  const std::filesystem::path outputPath = side.wstring() + L".out";
  const std::filesystem::path errorPath = side.wstring() + L".err";

  HANDLE stdinRead = INVALID_HANDLE_VALUE;
  HANDLE stdinWrite = INVALID_HANDLE_VALUE;
  if (kind == InputKind::kFile) {
    writeFileBytes(inputPath, input);
    stdinRead = inheritable(inputPath, GENERIC_READ, OPEN_EXISTING);
  } else {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (CreatePipe(&stdinRead, &stdinWrite, &inherit, 0) == 0) {
      throw std::runtime_error("no pipe");
    }
    // The child must not inherit the writing end, or its own copy would keep the pipe open and it
    // would never see the end of its input.
    SetHandleInformation(stdinWrite, HANDLE_FLAG_INHERIT, 0);
  }
  auto given = [&](const std::filesystem::path& path) {
    const HANDLE handle = inheritable(path, GENERIC_WRITE, OPEN_ALWAYS);
    if (standardFiles.append) {
      // A zero offset from FILE_END puts the first write after the existing bytes; otherwise
      // writing starts at offset 0.
      SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_END);
    }
    return handle;
  };
  HANDLE out = standardFiles.output.empty()
                   ? inheritable(outputPath, GENERIC_WRITE, CREATE_ALWAYS)
                   : given(standardFiles.output);
  const HANDLE err = standardFiles.error.empty()
                         ? inheritable(errorPath, GENERIC_WRITE, CREATE_ALWAYS)
                         : given(standardFiles.error);
  std::wstring lateName;
  if (outputKind == OutputKind::kPipeWithoutReader) {
    CloseHandle(out);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reader = INVALID_HANDLE_VALUE;
    if (CreatePipe(&reader, &out, &inherit, 0) == 0) {
      throw std::runtime_error("no pipe");
    }
    // With the only reader closed before the start, the child's writes to this pipe fail.
    CloseHandle(reader);
  } else if (outputKind == OutputKind::kPipeConnectedLate) {
    CloseHandle(out);
    static unsigned counter = 0;
    // Process id and counter together keep the name distinct between test processes and between
    // runs in one process.
    lateName = L"\\\\.\\pipe\\drvlib-test-" +
               std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(counter++);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    out = CreateNamedPipeW(lateName.c_str(), PIPE_ACCESS_OUTBOUND,
                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0,
                           &inherit);
    if (out == INVALID_HANDLE_VALUE) throw std::runtime_error("no pipe");
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = stdinRead;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring program = besideTests(L"drvlib.exe").wstring();
  std::wstring commandLine = L"\"" + program + L"\"";
  for (const std::string& argument : arguments) {
    commandLine += L" " + quoted(std::filesystem::path(argument).wstring());
  }
  // CreateProcessW may modify the command line in place, hence the writable buffer.
  const BOOL started =
      CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                     TRUE, 0, nullptr, dir.c_str(), &startup, &process);
  // For the late pipe this leaves the child holding the server end, so the read loop below ends
  // when the child exits.
  CloseHandle(out);
  CloseHandle(err);
  if (started == 0) {
    CloseHandle(stdinRead);
    if (stdinWrite != INVALID_HANDLE_VALUE) CloseHandle(stdinWrite);
    throw std::runtime_error("cannot start drvlib.exe");
  }
  if (stdinWrite != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    // Written only after the start, so the child can drain input larger than the pipe's buffer.
    WriteFile(stdinWrite, input.data(), static_cast<DWORD>(input.size()),
              &written, nullptr);
    CloseHandle(stdinWrite);
  }
  WindowsRun run;
  if (!lateName.empty()) {
    Sleep(500);
    const HANDLE reader =
        CreateFileW(lateName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    char block[4096];
    DWORD got = 0;
    // Draining comes before the wait, since a child blocked on a full pipe would not exit.
    while (reader != INVALID_HANDLE_VALUE &&
           ReadFile(reader, block, sizeof block, &got, nullptr) != 0) {
      run.output.append(block, got);
    }
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  }
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    // TerminateProcess only initiates the end, so this wait makes sure the process is gone before
    // its status is read.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  GetExitCodeProcess(process.hProcess, &run.exitStatus);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (kind == InputKind::kFile) {
    // The inherited handle shares its file position with the run.
    LARGE_INTEGER position{};
    // Moving by zero from the current position changes nothing and reports the offset: 4 if the
    // run read 4 of 10 bytes.
    SetFilePointerEx(stdinRead, LARGE_INTEGER{}, &position, FILE_CURRENT);
    run.inputUsed = position.QuadPart;
  }
  CloseHandle(stdinRead);
  if (lateName.empty()) run.output = fileBytes(outputPath).value_or("");
  run.errors = fileBytes(errorPath).value_or("");
  std::error_code error;
  for (const auto& path : {inputPath, outputPath, errorPath}) {
    std::filesystem::remove(path, error);
  }
  return run;
}

}  // namespace drvlib::testkit
