#!/usr/bin/env bash
# Builds the agent when needed and starts it on the current X display.
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET="${VELLOQ_PRESET:-dev}"
if [ ! -x "build/$PRESET/src/velloq" ]; then
  cmake --preset "$PRESET" >/dev/null
  cmake --build --preset "$PRESET" -j "$(nproc)" --target velloq
fi
exec "build/$PRESET/src/velloq" "$@"
