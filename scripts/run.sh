#!/usr/bin/env bash
# Builds the agent when needed and starts it on the current X display. Its log is "tester.log" in the
# application data folder; Quit (or Ctrl-C here, which the agent treats as Quit) ends it cleanly.
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET="${VELLOQ_PRESET:-dev}"
JOBS="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
say() { echo "run.sh: $*" >&2; }

if [ -z "${DISPLAY:-}" ]; then
  say "no X display (DISPLAY is not set): start it from a desktop session, or try scripts/demo.sh"
  exit 1
fi
if [ ! -f "build/$PRESET/build.ninja" ]; then
  say "configuring build/$PRESET (first run)"
  cmake --preset "$PRESET"
fi
# The first build takes a few minutes; its progress and any error show here.
say "building the agent and the cloud stand-in (build/$PRESET, $JOBS jobs)"
cmake --build --preset "$PRESET" -j "$JOBS" --target velloq velloq-cloud-standin
BUNDLE_ID="$(sed -n 's/.*bundleIdentifier = "\(.*\)";/\1/p' "build/$PRESET/generated/BuildConfig.h")"
LOG="${XDG_DATA_HOME:-$HOME/.local/share}/$BUNDLE_ID/tester.log"
AGENT="build/$PRESET/src/velloq"

# --- cloud stand-in ---
# Without an explicit service address the agent talks to the loopback stand-in of the cloud service
# (VELLOQ_CLOUD_STANDIN=0 turns this off). The stand-in ends by itself when the agent does.
STANDIN_URL=""
if [ -z "${VELLOQ_CLOUD_BASE_URL:-}" ] && [ "${VELLOQ_CLOUD_STANDIN:-1}" != "0" ]; then
  STANDIN="build/$PRESET/tools/cloud-standin/velloq-cloud-standin"
  # In a folder of our own: a port file under a guessable name in a shared folder could be planted by
  # another user, and the agent would then send its token to that user's server.
  PORT_DIR="$(mktemp -d "${TMPDIR:-/tmp}/velloq-standin.XXXXXX")"
  PORT_FILE="$PORT_DIR/port"
  "$STANDIN" --port 0 --port-file "$PORT_FILE" --parent-pid $$ >/dev/null &
  for _ in $(seq 100); do [ -s "$PORT_FILE" ] && break; sleep 0.05; done
  if [ -s "$PORT_FILE" ]; then
    STANDIN_URL="http://127.0.0.1:$(cat "$PORT_FILE")"
    export VELLOQ_CLOUD_BASE_URL="$STANDIN_URL"
  else
    say "the cloud stand-in did not start; using the built-in service address"
  fi
  rm -rf "$PORT_DIR"
fi
# --- end cloud stand-in ---

# The sign-in page sends the browser to a velloq: address, which the desktop hands to the agent only
# when a handler is registered for it.
if [ -n "$STANDIN_URL" ] && command -v xdg-mime >/dev/null &&
   [ "$(xdg-mime query default x-scheme-handler/velloq 2>/dev/null)" != "velloq.desktop" ]; then
  say "registering this build for velloq: addresses (sign-in callbacks)"
  bash packaging/register-url-scheme.sh "$AGENT" >&2
fi

LOG_LINES=0
[ -f "$LOG" ] && LOG_LINES="$(wc -l < "$LOG")"
"$AGENT" "$@" &
AGENT_PID=$!
# Ctrl-C and SIGTERM go to the agent, which quits as its Quit item does; this script ends with it.
trap 'kill -TERM "$AGENT_PID" 2>/dev/null || true' INT TERM
started=0
for _ in $(seq 200); do
  kill -0 "$AGENT_PID" 2>/dev/null || break
  if [ -f "$LOG" ] && tail -n +"$((LOG_LINES + 1))" "$LOG" | grep -q 'app: started'; then started=1; break; fi
  sleep 0.05
done
if [ "$started" = 1 ]; then
  say "Velloq is running (pid $AGENT_PID); its log: $LOG"
  [ -n "$STANDIN_URL" ] && say "cloud stand-in: $STANDIN_URL (signs in tester@example.com; it forgets sign-ins when it stops)"
  say "next: tray menu > Settings... > Account > Sign in (your browser opens the stand-in's page; let it open"
  say "      the velloq: link), then type a mistyped word in any text field and press Alt+Space"
  say "Ctrl-C here quits it"
elif kill -0 "$AGENT_PID" 2>/dev/null; then
  say "Velloq is starting (pid $AGENT_PID); its log: $LOG"
else
  say "Velloq did not start (another copy may be running); its log: $LOG"
fi
status=0
wait "$AGENT_PID" || status=$?
# The first wait returns early when a signal arrives; the second waits for the agent's own quit.
if kill -0 "$AGENT_PID" 2>/dev/null; then wait "$AGENT_PID" || status=$?; fi
exit "$status"
