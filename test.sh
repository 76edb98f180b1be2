#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
quelbo_install_missing

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR="$(mktemp -d)"
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
export XDG_RUNTIME_DIR
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
(cd build && ctest --output-on-failure -j2)

# The Debian package, unpacked into a scratch root and run from there.
scripts/package-check.sh build

# The benchmarks once, briefly, so that they keep building and running; their figures are read,
# not judged here.
./build/bench/quelbo_bench --benchmark_min_time=0.05
./build/bench/quelbo_ui_bench --benchmark_min_time=0.05

# Once more under the address and undefined-behaviour sanitizers, the offscreen windows and the
# command line's print included.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELBO_BENCH=OFF -DQUELBO_SANITIZE=ON
cmake --build build-asan
(cd build-asan && ctest --output-on-failure -j2)

# Every reader of outside input under libFuzzer for a fixed number of inputs; a crash fails the
# run and prints its reproducer. `fuzz/run.sh SECONDS` runs them longer.
if command -v clang++-14 >/dev/null; then
  fuzz/run.sh --runs 20000
else
  echo "clang++-14 not found: fuzz harnesses not run"
fi
