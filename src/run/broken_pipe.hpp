// A reader of standard output that goes away (`drvlib -l BIG.LBR | head -1`)
// ends drvlib as it ends cat: quietly, by SIGPIPE, unless the shell started
// drvlib with SIGPIPE ignored (then the write error is reported).
#pragma once

namespace drvlib::run {

// Notes how SIGPIPE was disposed when drvlib started; before the signal
// handlers are installed.
void noteBrokenPipeDisposition();

// Whether a write refused with EPIPE ends the run quietly by SIGPIPE.
bool brokenPipeEndsQuietly(int hostError);

// Ends the process by SIGPIPE.
void endByBrokenPipe();

}  // namespace drvlib::run
