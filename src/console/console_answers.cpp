// What every host's console does alike in reading an answer: from
// redirected input, byte by byte as the keys they type, or typed at the
// console, and where the typing shows.
#include <memory>

#include "breaks/break_check.hpp"
#include "console/answer_loop.hpp"
#include "console/console.hpp"
#include "console/console_host.hpp"
#include "failure/failure.hpp"

namespace drvlib::console {

namespace {

// One byte of redirected input acts as the key that types it.
Key keyForInputByte(unsigned char byte) {
  switch (byte) {
    case 3:
      return {KeyKind::kBreak, byte};
    case 8:
      return {KeyKind::kBackspace, byte};
    case 9:
      return {KeyKind::kTab, byte};
    case 13:
      return {KeyKind::kEnter, byte};
    case 27:
      return {KeyKind::kEscape, byte};
    default:
      return {KeyKind::kCharacter, byte};
  }
}

}  // namespace

std::string Console::readAnswerLine(std::string_view question) {
  return stdinRedirected_ ? readRedirectedLine(question.size())
                          : readTerminalLine(question);
}

void Console::finishLine(const std::string& line) {
  // A redirected standard output holds each question followed by its answer
  // and a line end; the screen moves to a new line in any case.
  if (stdoutRedirected_) {
    writeOutput(line);
    writeOutput("\r\n");
  }
  if (!stdoutRedirected_ || (!stdinRedirected_ && hasTerminal())) {
    writeScreen("\r\n");
  }
}

bool Console::showEffect(const LineEditor::Effect& effect, bool echo) {
  if (echo && !effect.screen.empty()) writeScreen(effect.screen);
  if (effect.bell) writeQuestionText("\a");
  if (effect.broken) throw BreakRun{};
  return effect.finished;
}

std::string Console::readRedirectedLine(std::size_t startColumn) {
  // However the answer ends (its line end, a break, the end of the input),
  // the bytes read past it go back to the file.
  struct GiveBack {
    Console& console;
    ~GiveBack() { console.host_->giveBackUnreadInput(); }
  } giveBack{*this};
  LineEditor editor(startColumn, screenWidth());
  // Redirected input shows on the screen as if typed, unless standard output
  // is redirected too.
  const bool echo = !stdoutRedirected_;
  for (;;) {
    checkBreak();
    unsigned char byte = 0;
    if (!host_->readInputByte(byte)) {
      raiseFailure(FailureCode::kInputPastEndOfFile, Step::kReadAnswer);
    }
    const bool afterCarriageReturn = lastWasCarriageReturn_;
    lastWasCarriageReturn_ = byte == 13;
    Key key = keyForInputByte(byte);
    if (byte == 10) {
      // A LF ends the answer too, unless it completes a CR LF line end:
      // answer files written on this host end their lines in LF alone.
      if (afterCarriageReturn) continue;
      key = {KeyKind::kEnter, 13};
    }
    if (showEffect(editor.feed(key), echo)) {
      finishLine(editor.line());
      if (byte == 13 && host_->takeWaitingLineFeed()) {
        lastWasCarriageReturn_ = false;
      }
      return editor.line();
    }
  }
}

std::string Console::readTerminalLine(std::string_view question) {
  LineEditor editor(question.size(), screenWidth());
  // Raw mode for this answer only; given back on every way out of it.
  struct RawForAnswer {
    TerminalMode& mode;
    explicit RawForAnswer(TerminalMode& m) : mode(m) { mode.enterRaw(); }
    ~RawForAnswer() { mode.restore(); }
  } raw(inputMode_);
  struct Screen final : AnswerScreen {
    Console& console;
    explicit Screen(Console& c) : console(c) {}
    bool show(const LineEditor::Effect& effect) override {
      return console.showEffect(effect, true);
    }
    void write(std::string_view bytes) override { console.writeScreen(bytes); }
    bool backFromStop() override {
      return console.host_->takeContinued() &&
             console.host_->inForeground(console.inputFd_);
    }
    void suspend() override { console.host_->suspend(); }
  } screen(*this);
  const std::unique_ptr<KeySource> keys = host_->answerKeys();
  readTypedAnswer(editor, *keys, screen,
                  stdoutRedirected_ ? std::string_view() : question);
  finishLine(editor.line());
  return editor.line();
}

}  // namespace drvlib::console
