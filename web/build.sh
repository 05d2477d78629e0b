#!/usr/bin/env bash
# Builds the WebAssembly host, its npm package and its page:
#   web/build.sh [BUILD]       default build-wasm
# gives BUILD/drvlib-X.Y.Z.tgz and BUILD/site/ (index.html, app.js,
# drvlib-worker.js). Needs Emscripten (emcmake), Node and npm.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=${1:-$top/build-wasm}
# Debian's Emscripten runs its optimizer under Node with Debian's acorn.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
[ -d "$here/node_modules/fflate" ] && [ -d "$here/node_modules/@zip.js/zip.js" ] || (cd "$here" && npm ci --no-audit --no-fund)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
emcmake cmake -S "$top" -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-4}" --target drvlib drvlib_page
node "$here/assemble.mjs" "$build"
