// Reading one answer typed at the keyboard, the same on every host: keys
// from a key source go through the pause rules and the line editing until
// Enter, a break, or the end of the keyboard. A host gives only its key
// source: the bytes of a terminal through KeyDecoder, the key records of a
// Windows console through keyForRecord.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/key.hpp"
#include "console/line_editor.hpp"

namespace drvlib::console {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The keys that arrive within `timeoutMs`, perhaps none; `ended` is set
  // once the keyboard is gone.
  virtual std::vector<Key> nextKeys(int timeoutMs, bool& ended) = 0;
};

// Where the answer shows.
class AnswerScreen {
 public:
  // Shows what a key did; true once the line is finished. Throws BreakRun
  // after Ctrl+C.
  virtual bool show(const LineEditor::Effect& effect) = 0;
  virtual void write(std::string_view bytes) = 0;
  // True once after the process was stopped and continued in the
  // foreground: the screen was written over.
  virtual bool backFromStop() = 0;
  // Ctrl+Z: the process stops, as the host's suspend key says.
  virtual void suspend() = 0;

 protected:
  ~AnswerScreen() = default;
};

// Reads the answer into `editor`, which started right after
// `shownQuestion` (empty when the question went elsewhere), and gives its
// line. Throws BreakRun for a break, typed or from outside, with the cursor
// at the end of the typed text; "Input past end of file" when the keyboard
// ends first.
std::string readTypedAnswer(LineEditor& editor, KeySource& keys,
                            AnswerScreen& screen,
                            std::string_view shownQuestion);

}  // namespace drvlib::console
