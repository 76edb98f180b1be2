#!/usr/bin/env bash
# Rewrites tests/core/data/composite-reference.txt from the engine as it now computes. Only after a
# deliberate change of the arithmetic: the table is what keeps every value the same bit for bit.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cmake --build "$build" --target quelbo_core_tests
QUELBO_REGENERATE_REFERENCE=1 "$build/tests/quelbo_core_tests" \
  --gtest_filter=CalcCompositeOsc.MatchesTheReferenceTableBitForBit
git diff --stat -- tests/core/data/composite-reference.txt
