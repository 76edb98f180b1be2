#!/usr/bin/env bash
# Builds Quelbo and starts it on the demo database in ./demo (made on first use).
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
quelbo_install_missing

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the programs: the tests and benchmarks are test.sh's business.
cmake --build build --target quelbo quelbo-cli Pelnix.exe

if [ ! -f demo/driver ]; then
  ./build/tools/quelbo-cli mkdemo demo
fi
# The main window's "日経平均" button starts Pelnix.exe from the working folder.
if [ -x build/Pelnix.exe ]; then
  ln -sfn ../build/Pelnix.exe demo/Pelnix.exe
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display is available; try the command line tool instead: ./build/tools/quelbo-cli --workdir demo --help"
  exit 1
fi
# Qt wants a private runtime folder; a desktop session has one, a bare shell may not.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="/tmp/quelbo-runtime-$(id -u)"
  mkdir -p "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
fi
cd demo
exec ../build/quelbo
