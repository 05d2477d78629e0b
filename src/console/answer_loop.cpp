#include "console/answer_loop.hpp"

#include "breaks/break_check.hpp"
#include "console/keyboard_watcher.hpp"
#include "failure/failure.hpp"

namespace drvlib::console {

std::string readTypedAnswer(LineEditor& editor, KeySource& keys,
                            AnswerScreen& screen,
                            std::string_view shownQuestion) {
  bool paused = false;
  bool brokenByKey = false;
  auto apply = [&](Key key) -> bool {
    if (key.kind == KeyKind::kSuspend) {
      screen.suspend();
      return false;
    }
    if (paused || key.kind == KeyKind::kPause) {
      // The pause halts the typing until the next key, which does nothing
      // else; Ins does not end the halt.
      const WatcherAction action = watcherAction(key, paused);
      if (action == WatcherAction::kPause) paused = true;
      if (action == WatcherAction::kResume) paused = false;
      return false;
    }
    const LineEditor::Effect effect = editor.feed(key);
    brokenByKey = effect.broken;
    return screen.show(effect);
  };
  try {
    bool finished = false;
    while (!finished) {
      checkBreak();
      // Back from a stop, in the foreground: the shell wrote over the
      // screen. The question and the answer are drawn anew, the cursor
      // where it was. Continued in the background, the run draws nothing
      // and stops again at its next read; the next continuation draws.
      if (screen.backFromStop()) {
        std::string again = "\r\x1b[J";
        again += shownQuestion;
        again += editor.redraw();
        screen.write(again);
      }
      bool ended = false;
      for (const Key key : keys.nextKeys(50, ended)) {
        if (apply(key)) {
          // A source reads one key, or one console event, at a time:
          // what is typed after Enter stays for the next answer.
          finished = true;
          break;
        }
      }
      if (!finished && ended) {
        raiseFailure(FailureCode::kInputPastEndOfFile, Step::kReadAnswer);
      }
    }
  } catch (const BreakRun&) {
    // A break from outside the answer (a signal, Ctrl+Break) also leaves
    // the cursor at the end of the typed text before "*Break*"; Ctrl+C
    // typed has done so.
    if (!brokenByKey) {
      const LineEditor::Effect effect = editor.feed({KeyKind::kBreak, 3});
      if (!effect.screen.empty()) screen.write(effect.screen);
    }
    throw;
  }
  return editor.line();
}

}  // namespace drvlib::console
