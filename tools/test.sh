#!/usr/bin/env bash
# Sets up the machine, builds ORLNTF and runs every test.
#   tools/test.sh            normal build in build/
#   ORLNTF_SANITIZE=ON tools/test.sh   the same with address and UB sanitizers, in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
sanitize=${ORLNTF_SANITIZE:-OFF}
dir=build
[ "$sanitize" = ON ] && dir=build-asan
bench=ON
[ "$sanitize" = ON ] && bench=OFF
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLNTF_WERROR=ON -DORLNTF_SANITIZE="$sanitize" -DORLNTF_BENCHMARKS="$bench"
cmake --build "$dir" -j "$(nproc)"
cd "$dir"
ctest --output-on-failure -j "$(nproc)" --timeout 300
