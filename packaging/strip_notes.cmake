# Run by cpack on the staged files before it makes the package: takes the
# compiler's .comment and .note sections out of the installed binary, as
# Debian's own packaging does after stripping the symbols.
file(GLOB_RECURSE binaries "${CPACK_TEMPORARY_DIRECTORY}/*/bin/drvlib")
foreach(binary IN LISTS binaries)
  execute_process(
    COMMAND "${CPACK_STRIP_PROGRAM}" --remove-section=.comment
            --remove-section=.note "${binary}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not strip the notes of ${binary}")
  endif()
endforeach()
