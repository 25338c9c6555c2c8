#!/usr/bin/env bash
# Builds the agent when needed and starts it on the current X display. Its log is "tester.log" in the
# application data folder; Quit (or Ctrl-C here, which the agent treats as Quit) ends it cleanly.
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET="${VELLOQ_PRESET:-dev}"
if [ ! -f "build/$PRESET/build.ninja" ]; then
  cmake --preset "$PRESET" >/dev/null
fi
cmake --build --preset "$PRESET" -j "$(nproc)" --target velloq >/dev/null
BUNDLE_ID="$(sed -n 's/.*bundleIdentifier = "\(.*\)";/\1/p' "build/$PRESET/generated/BuildConfig.h")"
echo "Velloq log: ${XDG_DATA_HOME:-$HOME/.local/share}/$BUNDLE_ID/tester.log" >&2
# --- cloud stand-in ---
# Without an explicit service address the agent talks to the loopback stand-in of the cloud service
# (VELLOQ_CLOUD_STANDIN=0 turns this off). The stand-in ends by itself when the agent does.
if [ -z "${VELLOQ_CLOUD_BASE_URL:-}" ] && [ "${VELLOQ_CLOUD_STANDIN:-1}" != "0" ]; then
  STANDIN="build/$PRESET/tools/cloud-standin/velloq-cloud-standin"
  if [ ! -x "$STANDIN" ]; then
    cmake --build --preset "$PRESET" -j "$(nproc)" --target velloq-cloud-standin
  fi
  # In a folder of our own: a port file under a guessable name in a shared folder could be planted by
  # another user, and the agent would then send its token to that user's server.
  PORT_DIR="$(mktemp -d "${TMPDIR:-/tmp}/velloq-standin.XXXXXX")"
  PORT_FILE="$PORT_DIR/port"
  "$STANDIN" --port 0 --port-file "$PORT_FILE" --parent-pid $$ >/dev/null &
  for _ in $(seq 100); do [ -s "$PORT_FILE" ] && break; sleep 0.05; done
  if [ -s "$PORT_FILE" ]; then
    export VELLOQ_CLOUD_BASE_URL="http://127.0.0.1:$(cat "$PORT_FILE")"
  else
    echo "run.sh: the cloud stand-in did not start; using the built-in service address" >&2
  fi
  rm -rf "$PORT_DIR"
fi
# --- end cloud stand-in ---
exec "build/$PRESET/src/velloq" "$@"
