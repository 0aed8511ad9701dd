#!/usr/bin/env bash
# Builds Brelo Money and starts it on its data folder, creating the four empty tables there
# the first time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DBRELO_BENCH=OFF >/dev/null
cmake --build "$here/build" -j"$(nproc)" --target brelo-money brelo-money-init
exec "$here/scripts/brelo-money-launcher" "$here/build/shell/brelo-money" "$here/build/tools/brelo-money-init"
