#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) in build-fuzz/ and runs each for a given time.
#   tools/fuzz.sh [SECONDS] [TARGET...]   default 60 s each, every target
# Each target grows its own corpus in build-fuzz/corpus/<target>/, starting from
# fuzz/seeds/<target>/ (and tests/data/check for the inbox scanner). A finding
# is written to build-fuzz/findings/ and fails the run; run the target on that
# file to see it again: build-fuzz/fuzz/<target> build-fuzz/findings/<file>.
# ORLNTF_JOBS sets the build's parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")

bash tools/setup.sh
dir=build-fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DORLNTF_FUZZ=ON -DORLNTF_WERROR=ON >/dev/null
cmake --build "$dir" -j "${ORLNTF_JOBS:-$(nproc)}"
# Every target is every fuzz program the build made (fuzz/CMakeLists.txt lists them).
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(find "$dir/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -executable -printf '%f\n' | sort)
fi

mkdir -p "$dir/findings"
# The files the targets write live in memory where there is a tmpfs.
shm=/dev/shm
[ -w "$shm" ] || shm=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$shm/orlntf-fuzz-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=()
printf '%-20s %12s %10s %8s %8s  %s\n' target executions exec/s cov ft result
for t in "${targets[@]}"; do
  flags=()
  case $t in
    fuzz_header_reader) maxlen=70000 ;; # past the header's bounds
    fuzz_page_scanner) maxlen=65536 ;;
    # An input with a silent answer waits out the client's idle bound: run the
    # quick inputs more often, or those few take most of the time.
    fuzz_httpexchange) maxlen=8192 flags=(-entropic_scale_per_exec_time=1) ;;
    *) maxlen=8192 ;;
  esac
  corpus="$dir/corpus/$t"
  mkdir -p "$corpus"
  extra=()
  [ "$t" = fuzz_page_scanner ] && extra=(tests/data/check)
  log="$dir/corpus/$t.log"
  rc=0
  # The wall-clock bound covers a target that hangs past libFuzzer's own limits.
  mkdir -p "$scratch/$t"
  ORLNTF_FUZZ_SCRATCH="$scratch/$t" timeout --kill-after=10 $((seconds + 60)) "$dir/fuzz/$t" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -max_len="$maxlen" "${flags[@]}" -print_final_stats=1 -artifact_prefix="$dir/findings/$t-" \
    "$corpus" "fuzz/seeds/$t" "${extra[@]}" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  result=ok
  if [ "$rc" -ne 0 ]; then
    result="FAILED (exit $rc, see $log)"
    failed+=("$t")
  fi
  printf '%-20s %12s %10s %8s %8s  %s\n' "$t" "${execs:--}" "${speed:--}" "${cov:--}" "${ft:--}" "$result"
done
if [ ${#failed[@]} -ne 0 ]; then
  for t in "${failed[@]}"; do
    echo "--- $t"
    grep -E '^fuzz:|ERROR:|SUMMARY|\.(cpp|h):[0-9]' "$dir/corpus/$t.log" | head -20
  done
  exit 1
fi
