// Whether the tests were built with a sanitizer, for the tests whose check a
// sanitizer's own work would spoil (its leak checker ending a traced
// process, the system calls it makes itself). GCC names AddressSanitizer
// only; Clang names each.
#pragma once

namespace drvlib::testkit {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
inline constexpr bool kAnySanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
inline constexpr bool kAnySanitizer = true;
#elif __has_feature(undefined_behavior_sanitizer)
inline constexpr bool kAddressSanitizer = false;
inline constexpr bool kAnySanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
inline constexpr bool kAnySanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
inline constexpr bool kAnySanitizer = false;
#endif

}  // namespace drvlib::testkit
