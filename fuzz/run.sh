#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang) and runs each of them, two at a time.
#   fuzz/run.sh [SECONDS]   each harness for SECONDS (default 600): a hardening pass
#   fuzz/run.sh --runs N    each harness for N inputs: the brief run of test.sh
# The corpus each run grows is kept in build-fuzz/corpus/; the committed seeds stay as they are.
# A crash, leak, sanitizer report or hang fails the run; its input is saved under
# build-fuzz/artifacts/ and the command that reproduces it is printed.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=600)
if [ "${1:-}" = "--runs" ]; then
  limit=(-runs="${2:?--runs needs a number}")
elif [ -n "${1:-}" ]; then
  limit=(-max_total_time="$1")
fi

build=build-fuzz
export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-$(command -v ccache || true)}"
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DQUELBO_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice cmake --build "$build" -- -j2

mkdir -p "$build/artifacts" "$build/logs"
# The harnesses write their inputs as files: in memory where the machine has it, each harness in
# a folder of its own that goes when it ends (libFuzzer leaves without running exit handlers).
tmp_base=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && tmp_base=/dev/shm
tmp_all=$(mktemp -d "$tmp_base/quelbo-fuzz-run.XXXXXX")
trap 'rm -rf "$tmp_all"' EXIT
dict_of() {
  case "$1" in
    DriverFuzz) echo fuzz/dict/driver.dict ;;
    CalendarFuzz | CodeListFuzz) echo fuzz/dict/list.dict ;;
    ResultFileFuzz) echo fuzz/dict/result.dict ;;
    FundAnswerFuzz) echo fuzz/dict/answer.dict ;;
    ImportCsvFuzz | ImportRoundTripFuzz) echo fuzz/dict/csv.dict ;;
    ServiceJsonFuzz) echo fuzz/dict/json.dict ;;
    ProfilesFuzz) echo fuzz/dict/profiles.dict ;;
  esac
}

run_one() {
  local name=$1 work="$build/corpus/$1" log="$build/logs/$1.log"
  mkdir -p "$work"
  local args=("${limit[@]}" -timeout=10 -max_len=8192 -print_final_stats=1
    -artifact_prefix="$build/artifacts/$name-")
  local dict
  dict=$(dict_of "$name")
  [ -n "$dict" ] && args+=(-dict="$dict")
  mkdir -p "$tmp_all/$name"
  if TMPDIR="$tmp_all/$name" nice "$build/fuzz/$name" "${args[@]}" "$work" "fuzz/corpus/$name" >"$log" 2>&1; then
    printf '%-20s %12s executions\n' "$name" \
      "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  else
    echo "$name FAILED:" >&2
    grep -E -A40 '^==[0-9]+==|ERROR: libFuzzer|runtime error' "$log" | head -60 >&2
    echo "reproduce with: $build/fuzz/$name $(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log")" >&2
    return 1
  fi
}

names=(DriverFuzz CalendarFuzz BarsFuzz CodeListFuzz ResultFileFuzz Cp932Fuzz FundAnswerFuzz ImportCsvFuzz
  ImportRoundTripFuzz ServiceJsonFuzz ProfilesFuzz MarginMarksFuzz)
# Only those named, as in `QUELBO_FUZZ_ONLY="ImportCsvFuzz" fuzz/run.sh 600`.
[ -n "${QUELBO_FUZZ_ONLY:-}" ] && read -r -a names <<<"$QUELBO_FUZZ_ONLY"
failed=0
running=0
for name in "${names[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge 2 ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
