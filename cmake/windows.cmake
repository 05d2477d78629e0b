# The Windows build's tests and its release zip. Included by CMakeLists.txt
# when the target is Windows (cmake/mingw-w64-x86_64.cmake cross-builds it).

# The zip: drvlib.exe, README.txt and LICENSE.txt as CR LF text, and the
# manual page formatted as CR LF text, drvlib-VERSION-win64.zip.
set(win_text ${CMAKE_BINARY_DIR}/win-text)
find_program(DRVLIB_GROFF groff)
set(win_text_files ${win_text}/README.txt)
# Each rule makes win-text/ itself: no rule may count on another having run
# first, whatever the generator and the number of jobs.
add_custom_command(OUTPUT ${win_text}/README.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${win_text}
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/README.md
          -DOUT=${win_text}/README.txt -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  list(APPEND win_text_files ${win_text}/LICENSE.txt)
  add_custom_command(OUTPUT ${win_text}/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${win_text}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE
            -DOUT=${win_text}/LICENSE.txt -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake)
endif()
if(DRVLIB_GROFF)
  list(APPEND win_text_files ${win_text}/drvlib.txt)
  # Plain text: no bold or underline by overstriking, no escape sequences.
  add_custom_command(OUTPUT ${win_text}/drvlib.txt
    COMMAND ${CMAKE_COMMAND} -E make_directory ${win_text}
    COMMAND ${DRVLIB_GROFF} -man -Tascii -P-c -P-b -P-u -P-o
            ${PROJECT_SOURCE_DIR}/docs/drvlib.1 > ${win_text}/drvlib.man
    COMMAND ${CMAKE_COMMAND} -DIN=${win_text}/drvlib.man
            -DOUT=${win_text}/drvlib.txt -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/drvlib.1 ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake)
else()
  message(WARNING "groff not found: the zip goes without the manual")
endif()
add_custom_target(drvlib_windows_text ALL DEPENDS ${win_text_files})
install(TARGETS drvlib RUNTIME DESTINATION .)
install(FILES ${win_text_files} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME drvlib-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)

if(BUILD_TESTING)
  # GoogleTest from its sources, built with the cross compiler; Debian's
  # googletest package keeps them in /usr/src/googletest.
  set(DRVLIB_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
      "GoogleTest sources for the Windows build")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${DRVLIB_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL)

  file(GLOB unit_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*/*_test.cpp)
  drvlib_platform_filter(unit_tests)
  file(GLOB windows_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/windows/*.cpp)
  # The whole-program cases of every host, run against drvlib.exe.
  file(GLOB every_host_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/whole/*.cpp)
  add_executable(drvlib_tests ${unit_tests} ${windows_tests} ${every_host_tests}
                 ${PROJECT_SOURCE_DIR}/tests/support/dialogue_text.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/host_departures.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/library_builder.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/round_trip.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/run_drvlib.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/run_drvlib_windows.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/temp_dir_shared.cpp)
  target_include_directories(drvlib_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/windows)
  target_include_directories(drvlib_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(drvlib_tests PRIVATE drvlib_run gtest_main)
  # Whole runs start the built program beside the test program.
  add_dependencies(drvlib_tests drvlib)
  # One Wine server for the whole test run, started first and stopped last.
  # The server ends a moment after its last program ends; a program that
  # starts just then reaches a server on its way out and fails ("wine client
  # error: recvmsg: Connection reset by peer"), which on a busy machine hit
  # a test now and then. The server needs the prefix's folder; the prefix
  # itself is then made by one Wine program: two first starts at once would
  # both set it up.
  find_program(DRVLIB_WINESERVER NAMES wineserver wineserver64
               PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  set(wine_environment "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix;WINEDEBUG=-all")
  if(DRVLIB_WINESERVER)
    # -p60: should the run be cut short, the server ends by itself. The
    # server and the helper programs Wine starts with the first program stay
    # on: none may hold ctest's output pipe, which ctest waits for. What
    # they say goes to wine-start.log.
    add_test(NAME WineStart
      COMMAND sh -c "mkdir -p \"$WINEPREFIX\" && { \"$1\" -p60 && \"$2\" \"$3\" --gtest_list_tests; } </dev/null >wine-start.log 2>&1 || { cat wine-start.log; exit 1; }"
              sh ${DRVLIB_WINESERVER} ${DRVLIB_WINE} $<TARGET_FILE:drvlib_tests>)
    # No server to stop (it ended by itself) is no failure.
    add_test(NAME WineStop
      COMMAND sh -c "\"$1\" -k 2>/dev/null; exit 0" sh ${DRVLIB_WINESERVER})
    set_tests_properties(WineStop PROPERTIES FIXTURES_CLEANUP wine_prefix
      ENVIRONMENT "${wine_environment}")
  else()
    add_test(NAME WineStart COMMAND drvlib_tests --gtest_list_tests)
  endif()
  set_tests_properties(WineStart PROPERTIES FIXTURES_SETUP wine_prefix
    ENVIRONMENT "${wine_environment}")
  # The suite in a few Wine processes, one per GoogleTest shard: starting
  # Wine takes longer than most tests, and a start per test was most of the
  # suite's time. A failure shows the failing tests by name.
  set(DRVLIB_WINDOWS_TEST_SHARDS 2 CACHE STRING
      "Wine processes the Windows unit and whole-run tests are split into")
  math(EXPR last_shard "${DRVLIB_WINDOWS_TEST_SHARDS} - 1")
  foreach(shard RANGE ${last_shard})
    add_test(NAME WindowsTests.Shard${shard}
      COMMAND drvlib_tests --gtest_brief=1)
    set_tests_properties(WindowsTests.Shard${shard} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${DRVLIB_WINDOWS_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}"
      FIXTURES_REQUIRED wine_prefix)
  endforeach()
endif()

if(BUILD_TESTING)
  add_test(NAME WindowsZip
    COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
            -DSOURCE=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/tests/windows/package_test.cmake)
  set_tests_properties(WindowsZip PROPERTIES RUN_SERIAL ON)
endif()

# Keys typed at a Wine console, through a pseudo-terminal (script(1)).
find_program(DRVLIB_SCRIPT script)
if(BUILD_TESTING AND DRVLIB_SCRIPT AND DRVLIB_WINE)
  add_test(NAME WineConsoleKeys
    COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/console_keys_test.sh
            $<TARGET_FILE:drvlib> ${DRVLIB_WINE})
  set_tests_properties(WineConsoleKeys PROPERTIES RUN_SERIAL ON
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix"
    FIXTURES_REQUIRED wine_prefix)
endif()

# The command line at a Wine console: NUL and CON two outputs; Ctrl+C while
# it unpacks leaves every file old or whole and no temporary file.
if(BUILD_TESTING AND DRVLIB_SCRIPT AND DRVLIB_WINE)
  add_test(NAME WineConsoleCommandLine
    COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/console_command_line_test.sh
            $<TARGET_FILE:drvlib> ${DRVLIB_WINE})
  set_tests_properties(WineConsoleCommandLine PROPERTIES RUN_SERIAL ON
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix"
    FIXTURES_REQUIRED wine_prefix)
endif()
