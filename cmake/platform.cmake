# Host-facing code is chosen by file name, with no list kept by hand:
#   NAME_windows.cpp, NAME_windows_test.cpp  the Windows build only;
#   NAME_web.cpp, NAME_web_test.cpp          the WebAssembly build only;
#   NAME_posix.cpp, NAME_posix_test.cpp      the POSIX hosts: Linux and the
#                                            like, and the WebAssembly build
#                                            where no NAME_web.cpp replaces it.
# Every other file is shared as it is.
if(WIN32)
  set(DRVLIB_HOST windows)
elseif(EMSCRIPTEN)
  set(DRVLIB_HOST web)
else()
  set(DRVLIB_HOST posix)
endif()

# Removes from the list variable `var` the files that serve another host.
function(drvlib_platform_filter var)
  set(kept)
  foreach(file IN LISTS ${var})
    if(file MATCHES "^(.*)_(posix|windows|web)(_test)?\\.cpp$")
      set(stem ${CMAKE_MATCH_1})
      set(host ${CMAKE_MATCH_2})
      set(test_suffix ${CMAKE_MATCH_3})
      if(host STREQUAL "posix" AND DRVLIB_HOST STREQUAL "web")
        if(EXISTS ${stem}_web${test_suffix}.cpp)
          continue()
        endif()
      elseif(NOT host STREQUAL DRVLIB_HOST)
        continue()
      endif()
    endif()
    list(APPEND kept ${file})
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

if(WIN32)
  # Sizes and positions are 64-bit.
  target_compile_definitions(drvlib_settings INTERFACE _FILE_OFFSET_BITS=64
    WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()
