#!/usr/bin/env bash
# Builds with warnings as errors and runs every test headless, then once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs the fuzz targets for 30 seconds each.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps.sh"
jobs=$(nproc)

cmake -S "$here" -B "$here/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRELO_WERROR=ON -DBRELO_BENCH=ON >/dev/null
cmake --build "$here/build-test" -j"$jobs"
(cd "$here/build-test" && ctest --output-on-failure -j"$jobs")

cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DBRELO_WERROR=ON -DBRELO_SANITIZE=ON -DBRELO_BENCH=OFF >/dev/null
cmake --build "$here/build-asan" -j"$jobs"
(cd "$here/build-asan" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")
# The libFuzzer targets (parsers and number texts), 30 seconds each.
"$here/fuzz/run.sh" 30
echo "All tests passed."
