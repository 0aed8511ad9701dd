#!/usr/bin/env bash
# Builds Brelo Money, installs it into build/stage and starts it on its data folder through
# the installed launcher, creating the four empty tables there the first time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DBRELO_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$here/build" -j"$(nproc)"
cmake --install "$here/build" --prefix "$here/build/stage" >/dev/null
exec "$here/build/stage/bin/brelo-money-launcher"
