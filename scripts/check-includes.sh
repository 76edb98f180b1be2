#!/bin/bash
# Includes run downhill: data → indicators → screening → results → capabilities → windows.
# A capability (import, backtest, demo, firststart, ...) may use the floors below and another
# capability's core; windows (mainwindow, app, every ui/ folder) may use anything; the platform
# layer over Qt uses only the data floor, and nothing in src/ includes from outside it. Prints
# every include that breaks the rule; exit 1 if any.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

{
  find src -name '*.h' | sed 's/^/header:/'
  grep -rno --include='*.h' --include='*.cpp' '^#include "[^"]*/[^"]*"' src
} | awk -F: '
  function floor(path,   top) {
    if (path ~ /(^|\/)ui\//) return 5
    split(path, part, "/"); top = part[1]
    if (top == "data") return 0
    if (top == "indicators") return 1
    if (top == "screening") return 2
    if (top == "results") return 3
    if (top == "platform") return 4.5
    if (top == "mainwindow" || top == "app") return 5
    return 4  # a capability
  }
  $1 == "header" { sub(/^src\//, "", $2); known[$2] = 1; next }
  {
    file = $1; sub(/^src\//, "", file)
    inc = $3; sub(/^#include "/, "", inc); sub(/"$/, "", inc)
    split(inc, part, "/")
    if (!(inc in known)) { print "src/" file ":" $2 ": " inc " (not under src/)"; bad = 1; next }
    if (part[1] == "platform" && file !~ /^platform\//) {
      # Qt is for the windows only.
      if (floor(file) < 5) { print "src/" file ":" $2 ": " inc " (Qt below the windows)"; bad = 1 }
      next
    }
    if (file ~ /^platform\//) {
      if (part[1] != "data" && part[1] != "platform") { print "src/" file ":" $2 ": " inc " (the platform uses only data)"; bad = 1 }
      next
    }
    if (floor(inc) > floor(file)) { print "src/" file ":" $2 ": " inc " (uphill)"; bad = 1 }
  }
  END { exit bad }'
