// The system calls of one run of the built program, counted with strace
// (`strace -f -c`) where the host has it.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace drvlib::testkit {

// Calls of each kind in a `strace -f -c` summary.
std::map<std::string, long> callsByName(const std::string& summary);

// Skips the test (GTEST_SKIP) where the calls cannot be counted: under a
// sanitizer, or without a strace that may trace here.
void skipUnlessCountable();

// Runs the program in `dir`, in a session of its own, under strace, with
// `arguments` (shell words, quoted as needed) and the file `answers` on
// standard input, standard output into `transcript`; the calls it made.
std::map<std::string, long> countCalls(const std::filesystem::path& dir,
                                       const std::string& arguments = "");

// Writes a library of `entries` small drivers named D0, D1, ..., whose
// bodies are 30 bytes each of one letter ('a' + i % 26), and their code
// tails the same 30 bytes.
void writeSmallDriversLibrary(const std::filesystem::path& file, long entries);

// All calls, and the calls of one kind.
long totalOf(const std::map<std::string, long>& calls);
long countOf(const std::map<std::string, long>& calls, const char* name);

}  // namespace drvlib::testkit
