# Host-facing code is chosen by file. A file named *_windows.cpp serves the
# Windows build only; the POSIX files listed here have a *_windows.cpp
# counterpart behind the same header and serve every other build. The pure
# rules, the run core and the dialogue are shared as they are.
set(DRVLIB_POSIX_ONLY_SOURCES
  src/failure/break_check.cpp
  src/console/console.cpp
  src/console/keyboard_watcher.cpp
  src/console/terminal.cpp
  src/files/directory_index.cpp
  src/files/host_files.cpp
  src/files/host_streams.cpp
  src/run/program.cpp
)
# Unit tests that drive POSIX facilities (fork, rlimits, permissions); the
# Windows build covers the same ground with its own tests under Wine.
set(DRVLIB_POSIX_ONLY_TESTS
  src/files/descriptor_test.cpp
  src/files/opener_test.cpp
  src/output/extraction_test.cpp
  src/run/run_flow_test.cpp
  # Its causes are glibc's strerror words; MinGW's C library words some
  # differently ("Disk quota exceeded" is a Windows full disk).
  src/run/command_line_test.cpp
)

# Removes from the list variable `var` the files that serve the other host.
function(drvlib_platform_filter var)
  set(kept)
  foreach(file IN LISTS ${var})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
    if(WIN32)
      if(relative IN_LIST DRVLIB_POSIX_ONLY_SOURCES OR
         relative IN_LIST DRVLIB_POSIX_ONLY_TESTS)
        continue()
      endif()
    elseif(relative MATCHES "_windows(_test)?\\.cpp$")
      continue()
    endif()
    list(APPEND kept ${file})
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

if(WIN32)
  # The shared files code speaks POSIX names; these give MinGW the few it
  # lacks. Sizes and positions are 64-bit.
  target_compile_options(drvlib_settings INTERFACE
    -include ${PROJECT_SOURCE_DIR}/src/files/posix_names_windows.hpp)
  target_compile_definitions(drvlib_settings INTERFACE _FILE_OFFSET_BITS=64
    WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()
