#!/bin/bash
# The agent gets SIGTERM while it types a long correction by keys into a terminal: it quits cleanly (exit 0,
# "app: quit" as its last log line, no crash record) and the keys stop. Run under tests/e2e/with-desktop.sh.
#
# Usage: agent_quit_during_typing.sh <velloq> <velloq-cloud-standin> <BuildConfig.h>
set -u
AGENT_EXE="$1" STANDIN_EXE="$2" BUILD_CONFIG="$3"
[ -n "${VELLOQ_DESKTOP:-}" ] || { echo "run this through tests/e2e/with-desktop.sh"; exit 1; }

WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
BUNDLE="$(sed -n 's/.*bundleIdentifier = "\(.*\)";/\1/p' "$BUILD_CONFIG")"
KEYCHAIN_SERVICE="$(sed -n 's/.*keychainService = "\(.*\)";/\1/p' "$BUILD_CONFIG")"
DATA="$XDG_DATA_HOME/$BUNDLE"
LOG="$DATA/tester.log"
fail() {
  echo "FAIL: $*"
  [ -f "$LOG" ] && tail -25 "$LOG"
  exit 1
}
wait_for() { # seconds, command...
  local tries=$(($1 * 20)); shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.05; done
  return 1
}

# A keyring holding a signed-in account of the stand-in service.
head -c 24 /dev/urandom | base64 | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
PIDS+=($!)
secrets_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true
}
wait_for 10 secrets_up || fail "no keyring"
"$STANDIN_EXE" --port 0 --port-file "$WORK/port" >/dev/null 2>&1 &
PIDS+=($!)
wait_for 10 test -s "$WORK/port" || fail "the cloud stand-in did not start"
SERVICE="http://127.0.0.1:$(cat "$WORK/port")"
TOKEN="$(curl -sf -X POST -H 'Content-Type: application/json' -d '{"email":"q@example.com"}' \
  "$SERVICE/_standin/token" | sed -n 's/.*"token":"\([^"]*\)".*/\1/p')"
[ -n "$TOKEN" ] || fail "the stand-in issued no token"
printf '%s' "$TOKEN" | secret-tool store --label="Velloq cloudToken" service "$KEYCHAIN_SERVICE" account cloudToken
printf '%s' "q@example.com" | secret-tool store --label="Velloq cloudEmail" service "$KEYCHAIN_SERVICE" account cloudEmail
# Onboarding is done, so no window of the agent takes the focus from the terminal.
mkdir -p "$DATA"
printf '{"onboardingCompleted": true}' > "$DATA/defaults.json"

VELLOQ_CLOUD_BASE_URL="$SERVICE" "$AGENT_EXE" >"$WORK/agent.out" 2>&1 &
AGENT=$!
PIDS+=($AGENT)
wait_for 20 grep -q "app: started" "$LOG" || fail "the agent did not start"

# A terminal, focused; nothing of it can be read, so the correction goes in by keys.
xterm -class VelloqQuit -e sh -c 'cat >/dev/null' &
TERMINAL=$!
PIDS+=($TERMINAL)
WINDOW="$(xdotool search --sync --pid "$TERMINAL" | head -1)"
xdotool windowactivate --sync "$WINDOW" 2>/dev/null
sleep 0.5
RUN="$(printf 'a%.0s' $(seq 150))"
xdotool type --delay 2 "$RUN"
sleep 1
# The service answers with a correction four times as long as the run: seconds of keys.
CANDIDATE="$(printf 'b%.0s' $(seq 600))"
curl -sf -X POST -H 'Content-Type: application/json' \
  -d "{\"path\":\"/api/convert\",\"status\":200,\"body\":\"{\\\"candidates\\\":[\\\"$CANDIDATE\\\"]}\"}" \
  "$SERVICE/_standin/fault" >/dev/null || fail "the fault was not taken"
xdotool key alt+space
wait_for 20 grep -q "insert: sending" "$LOG" || fail "the correction was never typed"
kill -TERM "$AGENT"
for _ in $(seq 200); do kill -0 "$AGENT" 2>/dev/null || break; sleep 0.05; done
kill -0 "$AGENT" 2>/dev/null && fail "the agent did not end within 10 s"
wait "$AGENT"
STATUS=$?
[ "$STATUS" -eq 0 ] || { cat "$WORK/agent.out"; fail "the agent ended with status $STATUS"; }
# After the quit line only the stopped typing may speak.
grep -q " app: quit$" "$LOG" || fail "the log has no quit line"
sed -n '/ app: quit$/,$p' "$LOG" | tail -n +2 | grep -v " insert: " | grep -q . && fail "more than the typing went on after the quit"
ls "$DATA/crashes" 2>/dev/null | grep -q . && fail "a crash record was written: $(ls "$DATA/crashes")"
echo "PASS: the agent quit cleanly while typing"
