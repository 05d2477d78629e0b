#!/usr/bin/env bash
# The WebAssembly build's tests: builds the npm package and the page
# (web/build.sh), then runs, against the Linux build LINUX_DRVLIB,
#   test/node.test.mjs  the tarball installed into a temporary prefix
#   test/page.test.mjs, test/page-tools.test.mjs
#                       the page in headless Chromium (playwright-core)
#
#   web/test.sh [LINUX_DRVLIB]      default build/drvlib
# CHROMIUM names the browser (default: chromium on PATH); DRVLIB_SCREENSHOTS
# names a directory for two screenshots of the page, page.png (the sample
# open, one entry's view) and page-compare.png (two libraries compared):
#   DRVLIB_SCREENSHOTS=docs web/test.sh    the README's pictures
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
linux=${1:-$top/build/drvlib}
[ -x "$linux" ] || { echo "web/test.sh: no Linux build at $linux" >&2; exit 2; }
export DRVLIB_LINUX
DRVLIB_LINUX=$(cd "$(dirname "$linux")" && pwd)/$(basename "$linux")
export DRVLIB_WEB_BUILD=${DRVLIB_WEB_BUILD:-$top/build-wasm}
[ -d "$here/node_modules/playwright-core" ] || (cd "$here" && npm ci --no-audit --no-fund)
"$here/build.sh" "$DRVLIB_WEB_BUILD"
if [ -n "${DRVLIB_SCREENSHOTS:-}" ]; then
  DRVLIB_SCREENSHOTS=$(cd "$DRVLIB_SCREENSHOTS" && pwd)
  export DRVLIB_SCREENSHOTS
fi
cd "$here"
node --test test/node.test.mjs test/page.test.mjs test/page-tools.test.mjs
