#!/usr/bin/env bash
# Configures, builds and runs every test (unit, component and desktop tests).
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET="${VELLOQ_PRESET:-ci}"
cmake --preset "$PRESET"
cmake --build --preset "$PRESET" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
ctest --preset "$PRESET"
