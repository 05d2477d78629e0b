#!/usr/bin/env bash
# The WebAssembly build's tests: builds the npm package and the page
# (web/build.sh), installs the tarball into a temporary prefix, then runs
#   drvlib_tests        the whole-program cases every host shares
#                       (tests/whole/), from the test program beside
#                       LINUX_DRVLIB, against the installed package
#   test/node.test.mjs  the installed package beside the Linux build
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
tests=$(dirname "$DRVLIB_LINUX")/drvlib_tests
[ -x "$tests" ] || { echo "web/test.sh: no test program at $tests (build the tests)" >&2; exit 2; }
"$here/build.sh" "$DRVLIB_WEB_BUILD"
prefix=$(mktemp -d "${TMPDIR:-/tmp}/drvlib-web-prefix-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
tarballs=("$DRVLIB_WEB_BUILD"/drvlib-*.tgz)
[ ${#tarballs[@]} -eq 1 ] || { echo "web/test.sh: not one drvlib-X.Y.Z.tgz in $DRVLIB_WEB_BUILD" >&2; exit 1; }
npm install -g --no-audit --no-fund --prefix "$prefix" "$(cd "$(dirname "${tarballs[0]}")" && pwd)/$(basename "${tarballs[0]}")" >/dev/null
export DRVLIB_NODE_PREFIX=$prefix
# The cases the npm build departs from are skipped, each with its reason
# (tests/support/host_departures.cpp).
DRVLIB_NODE_PACKAGE=$prefix/lib/node_modules/drvlib "$tests" --gtest_filter='EveryHost*:*/EveryHost*' --gtest_brief=1
if [ -n "${DRVLIB_SCREENSHOTS:-}" ]; then
  DRVLIB_SCREENSHOTS=$(cd "$DRVLIB_SCREENSHOTS" && pwd)
  export DRVLIB_SCREENSHOTS
fi
cd "$here"
node --test test/node.test.mjs test/page.test.mjs test/page-tools.test.mjs
