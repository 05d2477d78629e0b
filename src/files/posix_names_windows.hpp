// The POSIX names that the shared files code speaks and that MinGW-w64's C
// library does not define, with values that WindowsHostFiles understands.
// The Windows build includes this header before every source, so that the
// shared code reads the same on both hosts.
#pragma once

#include <errno.h>
#include <fcntl.h>

// Open flags beyond MinGW's: its own flags end at 0x40000.
#ifndef O_DIRECTORY
#define O_DIRECTORY 0x01000000  // a directory only, for further opens in it
#endif
#ifndef O_PATH
#define O_PATH 0x02000000  // only whether the name is there
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0x04000000
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0  // a Windows open never waits for a device
#endif
#ifndef AT_FDCWD
#define AT_FDCWD (-100)  // no directory descriptor: the process's directory
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0  // a Windows handle is not inherited unless asked for
#endif

// No entry the Windows host reports is a symbolic link.
#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif

// Windows reports a full quota as a full disk; the number is never given.
#ifndef EDQUOT
#define EDQUOT 200
#endif
