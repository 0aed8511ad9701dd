#!/usr/bin/env bash
# Builds the benchmarks (Release) in build-bench, runs them all and prints one table: what
# is compared, the size, our time, the baseline's, their ratio and the target.
#
#   bench/run.sh                 every size (R = 10,000, 100,000 and 1,000,000), 5 repetitions
#   bench/run.sh --quick         without the 1,000,000-record sizes
#   bench/run.sh --smoke         the smallest size, once each (what CI runs)
#   bench/run.sh --repetitions=N  the median of N runs of each benchmark
#   bench/run.sh bench_copy ...  only these programs
#
# The workload is generated once per size into build-bench/bench-data (BRELO_BENCH_DATA
# chooses another folder) and reused by later runs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BRELO_BENCH_BUILD:-$here/build-bench}
programs=()
options=()
repetitions=5
for arg in "$@"; do
  case "$arg" in
    --smoke) options+=(--smoke); repetitions=1 ;;
    --quick) options+=(--sizes=10000,100000) ;;
    --repetitions=*) repetitions=${arg#--repetitions=} ;;
    bench_*) programs+=("$arg") ;;
    *) echo "unknown argument: $arg" >&2; exit 2 ;;
  esac
done

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRELO_WERROR=ON -DBRELO_BENCH=ON >/dev/null
# The list and its order are bench/CMakeLists.txt's.
[ ${#programs[@]} -gt 0 ] || mapfile -t programs < "$build/bench/programs.txt"
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8 # the build machine is shared
cmake --build "$build" -j"$jobs" --target "${programs[@]}" bench-table

results="$build/bench-results"
rm -rf "$results"
mkdir -p "$results"
repeat=()
if [ "$repetitions" -gt 1 ]; then
  # Interleaved, so that a burst of load on a shared machine falls on both sides of a pair.
  repeat=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
          --benchmark_enable_random_interleaving=true)
fi
files=()
for program in "${programs[@]}"; do
  echo "== $program"
  files+=("$results/$program.json")
  "$build/bench/$program" "${options[@]}" "${repeat[@]}" \
    --benchmark_out="$results/$program.json" --benchmark_out_format=json
done
echo
"$build/bench/bench-table" "${files[@]}"
