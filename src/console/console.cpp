// What every host's console does alike besides reading answers: where the
// text goes, the key prompt, when the keyboard is watched, and giving the
// terminal back.
#include "console/console.hpp"

#include <memory>
#include <utility>

#include "breaks/break_check.hpp"
#include "console/console_host.hpp"
#include "console/keyboard_watcher_host.hpp"

namespace drvlib::console {

Console::Console(int inputFd, int outputFd)
    : Console(makeConsoleHost(inputFd, outputFd), inputFd, outputFd) {}

Console::Console(std::unique_ptr<ConsoleHost> host, int inputFd, int outputFd)
    : host_(std::move(host)),
      inputFd_(inputFd),
      outputFd_(outputFd),
      terminalFd_(host_->terminalFd()),
      stdinRedirected_(!host_->inputIsConsole()),
      stdoutRedirected_(!host_->outputIsConsole()) {
  // A program started without a console has standard output for its
  // screen and no keyboard.
  const int keyboardFd = host_->keyboardFd();
  if (terminalFd_ >= 0 && keyboardFd >= 0) {
    terminalMode_.capture(keyboardFd);
    watcher_ = std::make_unique<KeyboardWatcher>(host_->watcherHost());
  }
  if (!stdinRedirected_) inputMode_.capture(inputFd_);
}

Console::~Console() { restore(); }

unsigned Console::screenWidth() const { return host_->screenWidth(screenFd()); }

void Console::writeScreen(std::string_view bytes) {
  host_->write(screenFd(), bytes);
}

void Console::writeOutput(std::string_view bytes) {
  host_->write(outputFd_, bytes);
}

void Console::writeQuestionText(std::string_view text) {
  host_->write(stdoutRedirected_ ? outputFd_ : screenFd(), text);
}

void Console::startWatcher() {
  // A job in the background must not take the terminal's keys or change its
  // settings: the shell would stop it (SIGTTIN, SIGTTOU) and a script would
  // hang. Only a run in the foreground watches the keyboard.
  if (!watcher_ || !host_->inForeground(host_->keyboardFd())) return;
  terminalMode_.enterRaw();
  watcher_->start();
}

void Console::discardTypeAhead() {
  if (watcher_) watcher_->discardTypeAhead();
}

void Console::watchKeyboardIfAnswersRedirected() {
  // With the answers coming from elsewhere, the terminal is watched for the
  // whole run; otherwise the answers themselves are read from it first.
  if (stdinRedirected_) startWatcher();
}

void Console::watchKeyboardAfterTypedAnswers() {
  if (!stdinRedirected_) startWatcher();
}

void Console::keyPrompt() {
  if (terminalFd_ < 0 || host_->keyboardFd() < 0) return;
  if (watcher_) watcher_->stop();
  constexpr std::string_view kPrompt = "Hit any key to return to system";
  writeScreen(std::string("\r\n").append(kPrompt));
  endingWaitsForKey();
  (void)host_->takeContinued();  // a stop during the run drew nothing over this
  host_->pauseAndDiscardTypeAhead();
  terminalMode_.enterRaw();
  if (waitForPromptKey(kPrompt)) writeScreen("\r\n");
  terminalMode_.restore();
}

bool Console::waitForPromptKey(std::string_view prompt) {
  // One key. A termination signal ends the wait at once.
  const int keyboardFd = host_->keyboardFd();
  bool ended = false;
  while (!terminatePending.load() && !ended) {
    if (host_->takeContinued() && host_->inForeground(keyboardFd)) {
      // Back from a stop: the prompt is shown again where the shell left
      // the cursor.
      std::string again = "\r\x1b[J";
      again += prompt;
      writeScreen(again);
    }
    if (host_->promptKey(100, ended)) return true;
  }
  return false;
}

void Console::restore() {
  if (watcher_) watcher_->stop();
  terminalMode_.restore();
  inputMode_.restore();
  host_->restore();
}

}  // namespace drvlib::console
