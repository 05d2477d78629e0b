#include "run/dialogue_run.hpp"

#include "breaks/break_check.hpp"
#include "console/console.hpp"
#include "files/opener.hpp"
#include "run/dialogue.hpp"
#include "run/run_end.hpp"
#include "run/run_flow.hpp"

namespace drvlib::run {

int runDialogueToItsEnd(console::Console& console,
                        files::FileSystem& fileSystem) {
  // Declared outside the try block so that it outlives a throw and endRun gets it as the run left
  // it.
  RunFiles runFiles;
  RunEnd end = RunEnd::kNormal;
  try {
    console.watchKeyboardIfAnswersRedirected();
    const RunSettings settings = runDialogue(console);
    console.watchKeyboardAfterTypedAnswers();
    processLibrary(settings, fileSystem, runFiles);
  } catch (const RunFailure& failure) {
    endingBegins(false);
    reportFailure(console, failure);
    end = RunEnd::kFailure;
  } catch (const BreakRun&) {
    endingBegins(true);
    console.discardTypeAhead();
    console.writeOutput("*Break*");
    end = RunEnd::kBreak;
  }
  endingBegins(false);
  return endRun(console, runFiles, end);
}

}  // namespace drvlib::run
