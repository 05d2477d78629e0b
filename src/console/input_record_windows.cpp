/*
 * Waits for console input, reads a batch of events and turns the key presses into KeyRecords,
 * which keyForRecord can then translate without Windows types. An empty result with `ended`
 * untouched means only that no key came this time, so callers may simply ask again.
 */
#include "console/input_record_windows.hpp"

#include <array>

namespace drvlib::console {

namespace {

// The character of a key record in the console's input code page: typed
// characters outside ASCII enter an answer as that code page gives them.
KeyRecord toKeyRecord(const KEY_EVENT_RECORD& event) {
  KeyRecord record;
  record.virtualKey = event.wVirtualKeyCode;
  record.controlState = event.dwControlKeyState;
  const wchar_t typed = event.uChar.UnicodeChar;
  if (typed == 0) return record;
  if (typed < 0x80) {
    record.character = static_cast<std::uint8_t>(typed);
    return record;
  }
  char converted[8] = {};
  BOOL lost = FALSE;
  const UINT codePage = GetConsoleCP();
  // For UTF-8 and UTF-7 the pointer must be null, or the call fails with an invalid parameter.
  const int n = WideCharToMultiByte(
      codePage, 0, &typed, 1, converted, sizeof converted, nullptr,
      codePage == CP_UTF8 || codePage == CP_UTF7 ? nullptr : &lost);
  // A record holds one byte: e acute is 0x82 in code page 850 and fits, but takes two bytes in
  // UTF-8 and becomes unmappable.
  if (n == 1 && !lost) {
    record.character = static_cast<std::uint8_t>(converted[0]);
  } else {
    record.unmappable = true;
  }
  return record;
}

}  // namespace

std::vector<KeyRecord> readKeyRecords(HANDLE keyboard, DWORD timeoutMs,
                                      bool& ended, DWORD limit) {
  std::vector<KeyRecord> keys;
  const DWORD waited = WaitForSingleObject(keyboard, timeoutMs);
  if (waited == WAIT_TIMEOUT) return keys;
  if (waited != WAIT_OBJECT_0) {
    ended = true;
    return keys;
  }
  DWORD available = 0;
  if (GetNumberOfConsoleInputEvents(keyboard, &available) == 0) {
    ended = true;
    return keys;
  }
  // ReadConsoleInputW blocks while the queue is empty, which would overrun the timeout.
  if (available == 0) return keys;
  std::array<INPUT_RECORD, 64> records{};
  DWORD got = 0;
  const DWORD wanted =
      limit < records.size() ? limit : static_cast<DWORD>(records.size());
  if (ReadConsoleInputW(keyboard, records.data(), wanted, &got) == 0) {
    ended = true;
    return keys;
  }
  for (DWORD i = 0; i < got; ++i) {
    if (records[i].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
    if (event.bKeyDown == 0) continue;
    const KeyRecord record = toKeyRecord(event);
    // A repeat count of 0 still counts as one press.
    for (WORD n = 0; n < (event.wRepeatCount == 0 ? 1 : event.wRepeatCount);
         ++n) {
      keys.push_back(record);
    }
  }
  return keys;
}

}  // namespace drvlib::console
