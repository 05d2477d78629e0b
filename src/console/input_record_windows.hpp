// Reading key records from a Windows console input handle (Windows only).
#pragma once

#include <windows.h>

#include <vector>

#include "console/input_record.hpp"

namespace drvlib::console {

// Waits up to `timeoutMs` for input on `keyboard` and gives the key-down
// records among the next `limit` input events, a record repeated by its
// count, each character in the console's input code page. Other events
// (key releases, mouse, focus, size) are dropped. `ended` is set when the
// handle is gone.
std::vector<KeyRecord> readKeyRecords(HANDLE keyboard, DWORD timeoutMs,
                                      bool& ended, DWORD limit = 64);

}  // namespace drvlib::console
