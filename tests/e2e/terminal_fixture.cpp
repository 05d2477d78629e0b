/*
 * Turns a key notation such as "ab{Left}{Del}" into the bytes one terminal family sends, cut into
 * chunks after each Esc key so that the sender can wait there.
 */
#include "e2e/terminal_fixture.hpp"

#include <stdexcept>

namespace drvlib::testkit {

ParsedKeys parseKeys(std::string_view notation, const Dialect& dialect) {
  ParsedKeys parsed;
  parsed.chunks.emplace_back();
  // An empty form adds no bytes but marks the whole notation as unavailable, so a caller has to
  // check that flag before trusting the chunks.
  auto dialectKey = [&](std::string_view bytes) {
    parsed.usesDialect = true;
    if (bytes.empty()) parsed.available = false;
    parsed.chunks.back().bytes += bytes;
  };
  for (std::size_t i = 0; i < notation.size(); ++i) {
    if (notation[i] != '{') {
      parsed.chunks.back().bytes += notation[i];
      continue;
    }
    const std::size_t close = notation.find('}', i);
    const std::string_view name = notation.substr(i + 1, close - i - 1);
    // Leaves i on the closing brace, so the loop's own step lands behind it: in "{Del}x" i goes
    // from 0 to 4, then to 5, the x.
    i = close;
    if (name == "Home")
      dialectKey(dialect.home);
    else if (name == "End")
      dialectKey(dialect.end);
    else if (name == "Left")
      dialectKey(dialect.left);
    else if (name == "Right")
      dialectKey(dialect.right);
    else if (name == "Ins")
      dialectKey(dialect.insert);
    else if (name == "Del")
      dialectKey(dialect.del);
    else if (name == "CtrlEnd")
      dialectKey(dialect.ctrlEnd);
    else if (name == "F1")
      dialectKey(dialect.f1);
    else if (name == "Up")
      dialectKey(dialect.up);
    else if (name == "Tab")
      parsed.chunks.back().bytes += '\t';
    else if (name == "BS")
      parsed.chunks.back().bytes += '\x7f';
    else if (name == "CtrlH")
      parsed.chunks.back().bytes += '\b';
    else if (name == "CtrlC")
      parsed.chunks.back().bytes += '\x03';
    else if (name == "Esc") {
      parsed.chunks.back().bytes += '\033';
      parsed.chunks.back().loneEscape = true;
      // "ab{Esc}xy" gives two chunks, "ab" with ESC and "xy"; a notation ending in {Esc} leaves an
      // empty last one.
      parsed.chunks.emplace_back();
    } else {
      throw std::invalid_argument("unknown key " + std::string(name));
    }
  }
  return parsed;
}

}  // namespace drvlib::testkit
