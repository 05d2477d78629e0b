/*
 * Turns one line of JSON text back into a header word and a list of 80-byte directory entries. The
 * text is first parsed whole into a tree of Value nodes by a recursive-descent parser, whose
 * single cursor only moves forward. The tree is then searched by key, so key order and additional
 * keys do not matter, and the hexadecimal strings are decoded into their places in each entry. A
 * syntax error travels as a BadJson exception that stops at readJsonDirectory; errors of content
 * are returned directly, both as text in `problem`.
 */
#include "output/json_line_reading.hpp"

#include <cstddef>
#include <cstdlib>
#include <span>
#include <utility>

namespace drvlib::output {

namespace {

// Deeper nesting than -j writes is refused rather than followed: a
// crafted line must not exhaust the stack.
constexpr int kDeepest = 16;

// One node of the parsed tree. In an object keys[i] belongs to items[i], so the two vectors must
// grow together; in an array `keys` stays empty. A kBool does not record which of the two words it
// was, as nothing here asks.
struct Value {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  std::string text;  // a string's bytes (UTF-8), a number's spelling
  std::vector<std::string> keys;
  std::vector<Value> items;  // an array's items, an object's values

  // The first of duplicate keys wins. A node that is not an object has no keys and so gives
  // nullptr, which lets callers ask without testing the kind first. The pointer aims into `items`
  // and lives no longer than the tree.
  const Value* member(std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return &items[i];
    }
    return nullptr;
  }
};

struct BadJson {
  std::string what;
};

// Holds a view, not a copy, so the text must outlive the parser. Throughout, at_ <= text_.size()
// holds; the substr calls and the subtraction in hexDigits4 depend on it.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Value document() {
    Value value = parseValue(0);
    skipBlanks();
    // Blanks may follow the value, such as the line end, but a second value may not.
    if (at_ != text_.size()) fail("more after the object");
    return value;
  }

 private:
  // Positions are 1-based. A caller that has already stepped over the character it refuses reports
  // the byte after it: a control character at index 6 is reported at byte 8.
  [[noreturn]] void fail(std::string_view what) const {
    throw BadJson{std::string(what) + " at byte " + std::to_string(at_ + 1)};
  }

  void skipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                  text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  // Blanks are skipped even when the answer is false, so a caller may test for one character after
  // another without skipping again.
  bool take(char c) {
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void expect(char c) {
    if (!take(c)) fail(std::string("'") + c + "' expected");
  }

  // Leaves the cursor just behind the value. The outermost value has depth 0, so 17 levels pass
  // and the 18th is refused.
  Value parseValue(int depth) {
    if (depth > kDeepest) fail("nested too deeply");
    skipBlanks();
    if (at_ >= text_.size()) fail("a value expected");
    Value value;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.kind = Value::Kind::kObject;
      // The empty object is settled here because the loop below demands a key on each turn; this
      // is also why a comma before the closing brace is refused.
      if (take('}')) return value;
      do {
        skipBlanks();
        // parseString steps over its first character without looking at it, so the quote has to be
        // checked here.
        if (at_ >= text_.size() || text_[at_] != '"') fail("a key expected");
        value.keys.push_back(parseString());
        expect(':');
        value.items.push_back(parseValue(depth + 1));
      } while (take(','));
      expect('}');
    } else if (c == '[') {
      ++at_;
      value.kind = Value::Kind::kArray;
      if (take(']')) return value;
      do {
        value.items.push_back(parseValue(depth + 1));
      } while (take(','));
      expect(']');
    } else if (c == '"') {
      value.kind = Value::Kind::kString;
      value.text = parseString();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      value.kind = Value::Kind::kNumber;
      const std::size_t start = at_;
      while (at_ < text_.size() &&
             std::string_view("+-.eE0123456789").find(text_[at_]) !=
                 std::string_view::npos) {
        ++at_;
      }
      // Only the spelling is kept; conversion is left to the reader of the one number that is
      // used.
      value.text = text_.substr(start, at_ - start);
    } else {
      for (const auto& [word, kind] :
           {std::pair{std::string_view("true"), Value::Kind::kBool},
            std::pair{std::string_view("false"), Value::Kind::kBool},
            std::pair{std::string_view("null"), Value::Kind::kNull}}) {
        // substr shortens itself at the end of the text, so a cut word such as "tru" compares
        // unequal instead of reading past the end.
        if (text_.substr(at_, word.size()) == word) {
          at_ += word.size();
          value.kind = kind;
          return value;
        }
      }
      fail("a value expected");
    }
    return value;
  }

  // Expects the cursor just behind the "u" and moves it over four digits, of either case, each
  // shifting the earlier ones up by 4 bits: "00e9" gives 0xE9.
  unsigned hexDigits4() {
    if (text_.size() - at_ < 4) fail("a \\u escape cut short");
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char d = text_[at_++];
      code <<= 4;
      if (d >= '0' && d <= '9') {
        code |= static_cast<unsigned>(d - '0');
      } else if (d >= 'a' && d <= 'f') {
        code |= static_cast<unsigned>(d - 'a' + 10);
      } else if (d >= 'A' && d <= 'F') {
        code |= static_cast<unsigned>(d - 'A' + 10);
      } else {
        fail("a bad \\u escape");
      }
    }
    return code;
  }

  // The lead byte carries the length and the top bits, each later byte six more. For 0xE9 the two
  // bytes are 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
  static void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  // At the opening quote.
  std::string parseString() {
    ++at_;
    std::string out;
    while (true) {
      if (at_ >= text_.size()) fail("a string without its end");
      const char c = text_[at_++];
      if (c == '"') return out;
      // The cast matters where char is signed: bytes from 0x80 up would be negative and be refused
      // as control characters. They are copied as they stand.
      if (static_cast<unsigned char>(c) < 0x20) fail("a control character");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_ >= text_.size()) fail("a string without its end");
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out.push_back(e);
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          unsigned code = hexDigits4();
          if (code >= 0xD800 && code < 0xDC00 &&
              text_.substr(at_, 2) == "\\u") {
            at_ += 2;
            const unsigned low = hexDigits4();
            if (low < 0xDC00 || low > 0xDFFF) fail("a bad surrogate pair");
            // Each half gives ten bits: D83D and DE00 make 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xD800 && code <= 0xDFFF) {
            // A half standing alone has no UTF-8 form and becomes the replacement character; the
            // line is still read.
            code = 0xFFFD;
          }
          appendUtf8(out, code);
          break;
        }
        default:
          fail("a bad escape");
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a hexadecimal field of exactly `out.size()` bytes.
bool readHex(const Value* value, std::span<std::uint8_t> out) {
  // A missing member arrives as nullptr and is refused like one of the wrong kind or width. The
  // size test also keeps the indexing below in range.
  if (value == nullptr || value->kind != Value::Kind::kString ||
      value->text.size() != 2 * out.size()) {
    return false;
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = hexValue(value->text[2 * i]);
    const int low = hexValue(value->text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

// Where the bytes of one "raw" member go within an entry.
struct RawField {
  std::string_view key;
  std::size_t offset;
  std::size_t size;
};

// The fields join without gap or overlap, from 0 to 40 + 40 = 80, so an entry that passes has each
// byte set. Keys, offsets and sizes must match the table in appendJsonEntry. The order decides
// which bad field is reported first.
constexpr RawField kRawFields[] = {
    {"driverName", 0, 8},    {"bodyOffset", 8, 4},   {"entryReserved", 12, 4},
    {"driverLength", 16, 2}, {"carriedLong", 18, 4}, {"carriedWord", 22, 2},
    {"shortText", 24, 16},   {"longText", 40, 40},
};

}  // namespace

// Stops at the first problem. The directory may by then hold the header word and earlier entries,
// so `problem` must be looked at before the directory is used.
JsonDirectoryRead readJsonDirectory(std::string_view line) {
  JsonDirectoryRead read;
  Value document;
  try {
    document = Parser(line).document();
  } catch (const BadJson& bad) {
    read.problem = "not JSON: " + bad.what;
    return read;
  }
  if (document.kind != Value::Kind::kObject) {
    read.problem = "not a library's JSON object";
    return read;
  }
  // Absence is accepted and leaves the optional empty; a member that is present but malformed is
  // refused.
  if (const Value* word = document.member("headerWord0")) {
    std::array<std::uint8_t, 2> bytes{};
    if (!readHex(word, bytes)) {
      read.problem = "headerWord0 is not 2 bytes in hexadecimal";
      return read;
    }
    read.directory.headerWord0 = bytes;
  }
  const Value* entries = document.member("entries");
  if (entries == nullptr || entries->kind != Value::Kind::kArray) {
    read.problem = "no \"entries\" array";
    return read;
  }
  for (std::size_t i = 0; i < entries->items.size(); ++i) {
    const Value& item = entries->items[i];
    // The index counts from 0 by place in the array and is independent of the entry's "number".
    const std::string which = "entries[" + std::to_string(i) + "]";
    const Value* raw = item.member("raw");
    if (raw == nullptr || raw->kind != Value::Kind::kObject) {
      read.problem = which + " has no \"raw\" object";
      return read;
    }
    library::DirectoryEntry entry;
    for (const RawField& field : kRawFields) {
      if (!readHex(raw->member(field.key),
                   std::span(entry.raw).subspan(field.offset, field.size))) {
        read.problem = which + ": raw." + std::string(field.key) + " is not " +
                       std::to_string(field.size) + " bytes in hexadecimal";
        return read;
      }
    }
    std::int64_t number = 0;
    if (const Value* given = item.member("number");
        given != nullptr && given->kind == Value::Kind::kNumber) {
      // Reads the leading integer of the spelling, so "2.5e3" would give 2. A "number" of another
      // kind, such as a string, counts as absent and leaves 0.
      number = std::strtoll(given->text.c_str(), nullptr, 10);
    }
    // Both vectors grow together, so numbers[i] belongs to entries[i].
    read.directory.entries.push_back(entry);
    read.directory.numbers.push_back(number);
  }
  return read;
}

}  // namespace drvlib::output
