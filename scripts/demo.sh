#!/usr/bin/env bash
# Shows the agent's main job on a private headless desktop: a text field (zenity) gets a mistyped
# sentence, the trigger (Alt+Space) is pressed, and the field is printed before and after. The underline
# and the capsule are captured while the request is under way (the stand-in answers late on purpose):
# build/<preset>/screenshots/demo-*.png.
#
#   bash scripts/demo.sh ["some mistyped text"]
set -euo pipefail
cd "$(dirname "$0")/.."
PRESET="${VELLOQ_PRESET:-ci}"
BUILD="build/$PRESET"

if [ "${1:-}" != "--inside" ]; then
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake --preset "$PRESET" >/dev/null
  fi
  cmake --build "$BUILD" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target velloq velloq-cloud-standin >/dev/null
  exec tests/e2e/with-desktop.sh bash scripts/demo.sh --inside "$@"
fi
shift
SENTENCE="${1:-I realy like thsi place}"
SHOTS="$BUILD/screenshots"
mkdir -p "$SHOTS"
say() { echo "demo: $*"; }
die() { echo "demo: $*" >&2; exit 1; }
for tool in xdotool curl secret-tool gnome-keyring-daemon import zenity; do
  command -v "$tool" >/dev/null 2>&1 || die "missing $tool (run scripts/setup.sh)"
done
PIDS=()
cleanup() { for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

# The text of the focused application's entry, read over the accessibility bus.
read_field() {
  /usr/bin/python3 -W ignore - "$1" <<'PY'
import sys
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi

def entries(node, depth=0):
    if node is None or depth > 30:
        return
    if node.get_role() in (Atspi.Role.TEXT, Atspi.Role.ENTRY) and "Text" in node.get_interfaces():
        yield node
    for i in range(node.get_child_count()):
        yield from entries(node.get_child_at_index(i), depth + 1)

desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None and app.get_process_id() == int(sys.argv[1]):
        for entry in entries(app):
            print(Atspi.Text.get_text(entry, 0, -1))
            sys.exit(0)
sys.exit(1)
PY
}

# A keyring for the sign-in token, unlocked with a throwaway password.
head -c 24 /dev/urandom | base64 | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break
  sleep 0.05
done

# The cloud stand-in, and a signed-in account in the keyring.
PORT_FILE="$(mktemp -d)/port"
"$BUILD/tools/cloud-standin/velloq-cloud-standin" --port 0 --port-file "$PORT_FILE" >/dev/null &
PIDS+=($!)
for _ in $(seq 100); do [ -s "$PORT_FILE" ] && break; sleep 0.05; done
[ -s "$PORT_FILE" ] || die "the cloud stand-in did not start"
SERVICE="http://127.0.0.1:$(cat "$PORT_FILE")"
TOKEN="$(curl -sf -X POST -H 'Content-Type: application/json' -d '{"email":"demo@example.com"}' \
  "$SERVICE/_standin/token" | sed -n 's/.*"token":"\([^"]*\)".*/\1/p')"
[ -n "$TOKEN" ] || die "the stand-in issued no token"
KEYCHAIN_SERVICE="$(sed -n 's/.*keychainService = "\(.*\)";/\1/p' "$BUILD/generated/BuildConfig.h")"
printf '%s' "$TOKEN" | secret-tool store --label="Velloq cloudToken" service "${KEYCHAIN_SERVICE:-app.velloq.agent.cloud}" account cloudToken
printf '%s' "demo@example.com" | secret-tool store --label="Velloq cloudEmail" service "${KEYCHAIN_SERVICE:-app.velloq.agent.cloud}" account cloudEmail

# The agent.
VELLOQ_CLOUD_BASE_URL="$SERVICE" "$BUILD/src/velloq" >"$BUILD/demo-agent.log" 2>&1 &
AGENT=$!
PIDS+=($AGENT)
LOG="$XDG_DATA_HOME/app.velloq.agent/tester.log"
for _ in $(seq 200); do grep -q "app: started" "$LOG" 2>/dev/null && break; sleep 0.05; done
grep -q "app: started" "$LOG" 2>/dev/null || die "the agent did not start (see $BUILD/demo-agent.log)"

# A real text field, focused, with the mistyped sentence typed key by key.
zenity --entry --title="Demo" --text="Type here:" --width=520 >"$BUILD/demo-zenity.out" 2>/dev/null &
ZENITY=$!
PIDS+=($ZENITY)
WINDOW="$(xdotool search --sync --pid "$ZENITY" --name Demo | head -1)"
xdotool windowactivate --sync "$WINDOW" 2>/dev/null
for _ in $(seq 100); do read_field "$ZENITY" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 0.5
xdotool type --delay 40 "$SENTENCE"
sleep 0.3
BEFORE="$(read_field "$ZENITY")"
say "before: $BEFORE"

# The stand-in answers the next conversion 2.5 s late, so the underline and the capsule can be seen.
curl -sf -X POST -H 'Content-Type: application/json' -d '{"path":"/api/convert","delayMs":2500}' \
  "$SERVICE/_standin/fault" >/dev/null
xdotool key alt+space
# Once the run is underlined (or the request is out), the underline and the capsule are on screen.
for _ in $(seq 60); do grep -qE "highlight: |cloud: POST" "$LOG" 2>/dev/null && break; sleep 0.05; done
sleep 0.4
import -window root "$SHOTS/demo-converting.png"
AFTER="$BEFORE"
for _ in $(seq 60); do
  AFTER="$(read_field "$ZENITY")"
  [ "$AFTER" != "$BEFORE" ] && break
  sleep 0.1
done
sleep 0.5
import -window root "$SHOTS/demo-after.png"
say "after:  $AFTER"
say "screenshots: $SHOTS/demo-converting.png, $SHOTS/demo-after.png"
[ "$AFTER" != "$BEFORE" ] || { tail -20 "$LOG" >&2; die "the field did not change"; }
