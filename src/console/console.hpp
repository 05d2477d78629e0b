// The console of the run: the screen (the controlling terminal, or standard
// output standing in for it when there is none), the two flags that tell
// whether standard input and standard output are the console, reading one
// answer line with the line editing, and where the dialogue's text goes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/keyboard_watcher.hpp"
#include "console/line_editor.hpp"
#include "console/terminal.hpp"

namespace drvlib::console {

class ConsoleHost;

// Writes all of `bytes` to `fd`, going on after partial writes; gives up
// when the descriptor refuses them, and gives the cause as an errno value
// (0 when every byte went).
int writeWhole(int fd, std::string_view bytes);

class Console {
 public:
  // Fixes the two flags once and opens the screen: the host's console, or
  // the one given.
  Console(int inputFd, int outputFd);
  Console(std::unique_ptr<ConsoleHost> host, int inputFd, int outputFd);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  bool stdinRedirected() const { return stdinRedirected_; }
  bool stdoutRedirected() const { return stdoutRedirected_; }
  bool hasTerminal() const { return terminalFd_ >= 0; }
  int screenFd() const { return terminalFd_ >= 0 ? terminalFd_ : outputFd_; }
  int outputFd() const { return outputFd_; }
  unsigned screenWidth() const;

  // Writes whole, retrying partial writes; failures are not the dialogue's
  // concern (a vanished screen shows in the listings' own writes).
  void writeScreen(std::string_view bytes);
  void writeOutput(std::string_view bytes);

  // Writes a question (or "Redo from start") where the dialogue's text goes:
  // standard output when it is redirected, the screen otherwise.
  void writeQuestionText(std::string_view text);

  // Reads the answer to `question`, just written, as one line with the line
  // editing, echoing and ending it where the text goes; after a stop of the
  // process the question and the answer so far are drawn again. Throws
  // BreakRun for Ctrl+C; "Input past end of file" when redirected input ends
  // before the line does.
  std::string readAnswerLine(std::string_view question);

  // The keyboard watcher. With the answers redirected the keyboard is free
  // for the whole run, and it is watched from the start, dialogue included;
  // with the answers typed at the terminal it is watched once they are in.
  // Each call starts the watcher only in its own case.
  void watchKeyboardIfAnswersRedirected();
  void watchKeyboardAfterTypedAnswers();

  // Forgets the keys typed ahead.
  void discardTypeAhead();

  // CR LF, "Hit any key to return to system", a short pause, the keys typed
  // ahead discarded, one key awaited without echo, CR LF.
  void keyPrompt();

  // Stops the watcher and gives the terminal back as it was found.
  void restore();

 private:
  std::string readRedirectedLine(std::size_t startColumn);
  std::string readTerminalLine(std::string_view question);
  // The wait for the key prompt's key: true once it came (false after a
  // termination or when the keyboard is gone), the prompt shown again
  // after a stop.
  bool waitForPromptKey(std::string_view prompt);
  // Shows what a key did: the screen bytes when the typing is shown, the
  // bell where the questions go. Throws BreakRun after Ctrl+C; true once the
  // line is finished.
  bool showEffect(const LineEditor::Effect& effect, bool echo);
  void finishLine(const std::string& line);
  void startWatcher();

  std::unique_ptr<ConsoleHost> host_;
  int inputFd_;
  int outputFd_;
  int terminalFd_;  // the controlling terminal, -1 when there is none
  bool stdinRedirected_;
  bool stdoutRedirected_;
  // A CR ends an answer and a LF right after it is part of the same line
  // end, also when it only comes with the next answer.
  bool lastWasCarriageReturn_ = false;
  TerminalMode inputMode_;     // standard input, when it is the console
  TerminalMode terminalMode_;  // the keyboard
  std::unique_ptr<KeyboardWatcher> watcher_;
};

}  // namespace drvlib::console
