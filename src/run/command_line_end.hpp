// The one end of a command-line call, the libraries' run's and --create's
// alike: what the call came to, gathered as it runs, and the end that
// turns it into the exit status.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace drvlib::run {

// What a call came to. Its run fills it in; the one catch of the run adds
// the break.
struct CallOutcome {
  // The call's files were refused before anything was written (its line
  // said, or nothing where standard error is itself one of them).
  bool refused = false;
  bool failed = false;      // a problem said on standard error
  bool brokenPipe = false;  // the reader of standard output went away
  bool broken = false;      // a break ended the run
  // The line being said when a break gave up what standard output held
  // before it: it still goes out, first thing at the end.
  std::optional<std::string> cutOff;
};

// How a call that came to an outcome ends.
struct CallEnd {
  int status = 0;
  // Quietly, by SIGPIPE, as cat ends (where the host ends so).
  bool byBrokenPipe = false;
};

// 2 refused, 130 broken off (a break, or a write given up at the end:
// `givenUp`, which leaves a file short), 1 a problem said, else 0; a
// broken pipe ends the call by SIGPIPE unless it was refused or broken.
CallEnd callEnd(const CallOutcome& outcome, bool givenUp);

// The call's one end, whatever ended its run: the line a break cut off,
// the ending begun (cut short after a break), `closeFiles` (the call's
// open files closed, what that reports added to `outcome`; may be empty),
// then the status, or the end by SIGPIPE.
int endCall(CallOutcome& outcome, const std::function<void()>& closeFiles);

}  // namespace drvlib::run
