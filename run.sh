#!/usr/bin/env bash
# Installs what is missing, builds Release into build/ and starts wireprobe.
#   ./run.sh              the tester on the machine's serial ports
#   ./run.sh demo ARGS    the same window on a simulated box (see --help)
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target wireprobe wireprobe-demo
if [ "${1:-}" = "demo" ]; then
  shift
  exec build/bin/wireprobe-demo "$@"
fi
exec build/bin/wireprobe "$@"
