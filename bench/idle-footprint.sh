#!/usr/bin/env bash
# Idle footprint: starts a bare Qt Widgets program and then the agent on the same private desktop (Xvfb,
# D-Bus session, accessibility bus), lets each sit idle, and prints resident memory and threads of both and
# the agent's ratio to the bare program.
#
#   bench/idle-footprint.sh [build folder, default build/ci] [idle seconds, default 40]
#
# 40 seconds: past the thread pool's 30-second expiry, so threads that ended their work are gone.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/ci}" && pwd)"
IDLE="${2:-40}"

if [ -z "${VELLOQ_DESKTOP:-}" ]; then
  exec "$ROOT/tests/e2e/with-desktop.sh" "$0" "$BUILD" "$IDLE"
fi

HOME_DIR="$(mktemp -d "${TMPDIR:-/tmp}/velloq-idle-XXXXXX")"
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/runtime" && chmod 700 "$HOME_DIR/runtime"

# Prints "<rss KiB> <threads>" of a process.
measure() {
  awk '/^VmRSS:/ {rss = $2} /^Threads:/ {threads = $2} END {print rss, threads}' "/proc/$1/status"
}

run_idle() {
  env HOME="$HOME_DIR" XDG_DATA_HOME="$HOME_DIR/data" XDG_CONFIG_HOME="$HOME_DIR/config" \
    XDG_CACHE_HOME="$HOME_DIR/cache" XDG_RUNTIME_DIR="$HOME_DIR/runtime" QT_QPA_PLATFORM=xcb \
    VELLOQ_CLOUD_BASE_URL=http://127.0.0.1:9 "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep "$IDLE"
  local figures
  figures="$(measure "$pid")"
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$figures"
}

read -r bare_rss bare_threads <<<"$(run_idle "$BUILD/bench/bench_bare_widgets_idle")"
read -r agent_rss agent_threads <<<"$(run_idle "$BUILD/src/velloq")"
awk -v br="$bare_rss" -v bt="$bare_threads" -v ar="$agent_rss" -v at="$agent_threads" 'BEGIN {
  printf "bare Qt Widgets program: %.1f MiB RSS, %d threads\n", br / 1024, bt
  printf "idle agent:              %.1f MiB RSS, %d threads\n", ar / 1024, at
  printf "ratio: %.2fx memory, %d more threads\n", ar / br, at - bt
}'
