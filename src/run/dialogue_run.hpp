// The dialogue's whole run on an open console and drive, the same on every
// host: the seven answers, the run over the library, and its one end.
#pragma once

namespace drvlib::console {
class Console;
}
namespace drvlib::files {
class FileSystem;
}

namespace drvlib::run {

// Gives the exit status: 0 after a normal end, 1 after a failure report,
// 130 after a break.
int runDialogueToItsEnd(console::Console& console,
                        files::FileSystem& fileSystem);

}  // namespace drvlib::run
