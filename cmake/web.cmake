# The WebAssembly build (emcmake cmake): two links of the same program.
#   drvlib.js + drvlib.wasm  Node's command: the host's own paths through
#                            Node's file system, the module compiled at start
#                            (Node cannot fetch the sibling file), the exit
#                            status given to Node.
#   drvlib-page.js + .wasm   the page's worker: a factory that the worker
#                            calls once per run, over an in-memory file
#                            system; web/assemble.mjs embeds the module in
#                            the worker's source, so that the page opens
#                            from a local file too.
# web/build.sh puts them into the npm package and the page.
# The core reports failures and breaks by exception: catching needs
# WebAssembly's own exception handling (Node 18 and every current browser).
target_compile_options(drvlib_settings INTERFACE -fwasm-exceptions)
target_link_options(drvlib_settings INTERFACE -fwasm-exceptions)
# Speed, the same bytes: the standard library's string members compiled
# with the program, where they inline (the prebuilt library's copies are
# calls, several per byte a listing appends), link-time optimization across
# the folders' libraries, and memory.copy in place of a call out of the
# module for each large copy.
target_compile_options(drvlib_settings INTERFACE -flto -mbulk-memory
  -D_LIBCPP_DISABLE_EXTERN_TEMPLATE)
target_link_options(drvlib_settings INTERFACE -flto -mbulk-memory)
set(drvlib_web_common -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
# Node's command starts with no more than a run needs: the glue reads only
# the two settings that web/node/ gives (the arguments and the hook that
# runs before main), and the smaller allocator is less code for V8 to
# compile at the first calls (as fast, within the noise, for -j and -x
# over 32767 entries). Binaryen inlines every function that has one caller
# whatever its size, and would put back into the functions every run meets
# the rare paths that the C++ keeps apart ([[gnu::noinline]]): only those
# up to 100 of its size units are inlined so.
set(drvlib_node_start "-sINCOMING_MODULE_JS_API=[arguments,preRun]"
  -sMALLOC=emmalloc
  -sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=100)
# Node's command also reaches the host's names as their exact bytes,
# describes an open file by its descriptor and loads no Node layer before
# the run needs it (web/node/).
set(drvlib_node_host ${CMAKE_CURRENT_SOURCE_DIR}/web/node/host_bytes.js
  ${CMAKE_CURRENT_SOURCE_DIR}/web/node/host_start.js
  ${CMAKE_CURRENT_SOURCE_DIR}/web/node/host_streams.js
  ${CMAKE_CURRENT_SOURCE_DIR}/web/node/host_files.js)
target_link_options(drvlib PRIVATE ${drvlib_web_common}
  -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0
  "SHELL:--pre-js ${CMAKE_CURRENT_SOURCE_DIR}/web/node/host_bytes.js"
  "SHELL:--pre-js ${CMAKE_CURRENT_SOURCE_DIR}/web/node/host_start.js"
  "SHELL:--js-library ${CMAKE_CURRENT_SOURCE_DIR}/web/node/host_streams.js"
  "SHELL:--js-library ${CMAKE_CURRENT_SOURCE_DIR}/web/node/host_files.js"
  ${drvlib_node_start})
set_target_properties(drvlib PROPERTIES LINK_DEPENDS "${drvlib_node_host}")

add_executable(drvlib_page src/run/main.cpp)
target_link_libraries(drvlib_page PRIVATE drvlib_run)
set_target_properties(drvlib_page PROPERTIES
  OUTPUT_NAME drvlib-page RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(drvlib_page PRIVATE ${drvlib_web_common}
  -sENVIRONMENT=worker -sMODULARIZE=1
  -sEXPORT_NAME=createDrvlib -sINVOKE_RUN=0 -sFORCE_FILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=[callMain,FS]")
# The command line's set-up runs once a call and the check of a library
# once a library: V8 compiles each function the first time it runs, and
# these, small for size, are compiled in a fraction of the time; the
# per-entry work keeps -O3.
set_source_files_properties(
  src/run/command_line.cpp src/run/command_line_options.cpp
  src/run/command_line_entries.cpp src/run/command_line_reports.cpp
  src/run/program.cpp src/output/verdict.cpp
  PROPERTIES COMPILE_OPTIONS -Os)
