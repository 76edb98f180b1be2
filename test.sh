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
# A compiler cache, where the machine has one, makes the three builds below cheaper to repeat.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
  export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
fi

# ctest in build folder $1. On CI (CI=true) a skipped test fails the run: there every test must
# find what it needs (scripts/deps.sh installs it), so a skip means a check that never ran.
run_tests() {
  local log
  log="$(mktemp)"
  (cd "$1" && ctest --output-on-failure -j2) | tee "$log"
  if grep -q -e '(Skipped)' -e '\*\*\*Skipped' "$log"; then
    rm -f "$log"
    if [ "${CI:-}" = "true" ]; then
      echo "Tests were skipped in $1 (listed above): on CI every test must run." >&2
      return 1
    fi
    echo "Warning: tests were skipped in $1 (listed above)." >&2
    return 0
  fi
  rm -f "$log"
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
run_tests build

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
run_tests build-asan

# The tests whose work runs on several threads (the screening run side by side, the back-test and
# its window, the lab's sweep and its window, the fetch's window) under the thread sanitizer: only
# those are built in this folder.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELBO_BENCH=OFF -DQUELBO_TSAN=ON
cmake --build build-tsan --target quelbo_tsan_tests quelbo_tsan_ui_tests
run_tests build-tsan

# Every reader of outside input under libFuzzer for a fixed number of inputs; a crash fails the
# run and prints its reproducer. `fuzz/run.sh SECONDS` runs them longer.
if command -v clang++-14 >/dev/null; then
  fuzz/run.sh --runs 20000
else
  echo "clang++-14 not found: fuzz harnesses not run"
fi
