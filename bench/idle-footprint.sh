#!/usr/bin/env bash
# Idle footprint: on one private desktop (Xvfb, D-Bus session, accessibility bus) it starts, one after the
# other, a bare Qt Widgets program, the agent on a first start (the onboarding window open) and the agent with
# onboarding finished (no window), and prints for each: resident memory and threads after the idle time, CPU
# and wake-ups per second over the second half of it, and CPU per 1,000 keys typed into an xterm beside it
# (the bare program and the agent watch the same keys; only the agent reads them). Then where the finished
# agent's memory exceeds the bare program's, mapping by mapping, and the threads of each by name.
#
#   bench/idle-footprint.sh [build folder, default build/ci] [idle seconds, default 40] [keys, default 2000]
#
# 40 seconds: past the thread pool's 30-second expiry, so threads that ended their work are gone. Wake-ups are
# the voluntary context switches of all the process's threads: each is a thread that slept and was woken.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/ci}" && pwd)"
IDLE="${2:-40}"
KEYS="${3:-2000}"

if [ -z "${VELLOQ_DESKTOP:-}" ]; then
  exec "$ROOT/tests/e2e/with-desktop.sh" "$0" "$BUILD" "$IDLE" "$KEYS"
fi

SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/velloq-idle-XXXXXX")"
XTERM_PID=""
cleanup() {
  [ -n "$XTERM_PID" ] && kill "$XTERM_PID" 2>/dev/null
  rm -rf "$SCRATCH"
}
trap cleanup EXIT

# A home of its own per run; "finished" marks onboarding completed in the agent's defaults.
make_home() {
  local home="$SCRATCH/$1"
  mkdir -p "$home/runtime" "$home/data/app.velloq.agent" && chmod 700 "$home/runtime"
  if [ "$1" = finished ]; then
    printf '{"onboardingCompleted": true}\n' >"$home/data/app.velloq.agent/defaults.json"
  fi
  echo "$home"
}

# CPU nanoseconds of all the process's threads, and their voluntary context switches.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f\n", s}'; }
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches:/ {s += $2} END {print s}'; }
rss_threads() { awk '/^VmRSS:/ {rss = $2} /^Threads:/ {threads = $2} END {print rss, threads}' "/proc/$1/status"; }

# Letters and spaces, typed into the xterm with the keyboard as a user would, $KEYS keys in all.
type_keys() {
  local words="the quick brown fox jumps over a lazy dog " text=""
  while [ ${#text} -lt "$KEYS" ]; do text+="$words"; done
  xdotool type --delay 4 --window "$XTERM_WINDOW" "${text:0:$KEYS}"
}

# Prints "<rss KiB> <threads> <idle CPU %> <wake-ups/s> <CPU µs per 1,000 keys>" of the program.
measure() {
  local home case="$1"
  home="$(make_home "$case")"
  shift
  env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb VELLOQ_CLOUD_BASE_URL=http://127.0.0.1:9 "$@" \
    >/dev/null 2>&1 &
  local pid=$! half=$((IDLE / 2))
  sleep "$((IDLE - half))"
  local cpu0 wake0 t0 cpu1 wake1 t1
  cpu0="$(cpu_ns "$pid")"; wake0="$(wakeups "$pid")"; t0="$(date +%s%N)"
  sleep "$half"
  cpu1="$(cpu_ns "$pid")"; wake1="$(wakeups "$pid")"; t1="$(date +%s%N)"
  local figures
  figures="$(rss_threads "$pid")"
  # Where the memory is: resident KiB per mapping (a library, the heap, anonymous memory), and the threads.
  awk '/^[0-9a-f]+-[0-9a-f]+ / {n = split($0, f, " "); name = (n >= 6 ? f[6] : "[anon]"); sub(".*/", "", name)}
       /^Rss:/ {rss[name] += $2} END {for (m in rss) print m, rss[m]}' "/proc/$pid/smaps" >"$SCRATCH/$case.mappings"
  cat /proc/"$pid"/task/*/comm 2>/dev/null | sort | uniq -c | awk '{printf "%s%s×%d", (NR > 1 ? ", " : ""), $2, $1}' \
    >"$SCRATCH/$case.threads"
  # The xterm has the focus again for the keys (the onboarding window may have taken it).
  xdotool windowactivate --sync "$XTERM_WINDOW" >/dev/null 2>&1 || true
  local cpu2 cpu3
  cpu2="$(cpu_ns "$pid")"
  type_keys
  sleep 1
  cpu3="$(cpu_ns "$pid")"
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v f="$figures" -v c0="$cpu0" -v c1="$cpu1" -v w0="$wake0" -v w1="$wake1" -v t0="$t0" -v t1="$t1" \
    -v c2="$cpu2" -v c3="$cpu3" -v keys="$KEYS" 'BEGIN {
    secs = (t1 - t0) / 1e9
    printf "%s %.2f %.1f %.2f\n", f, (c1 - c0) / 1e9 / secs * 100, (w1 - w0) / secs, (c3 - c2) / 1e6 / keys * 1000
  }'
}

xterm -geometry 80x24+0+0 >/dev/null 2>&1 &
XTERM_PID=$!
XTERM_WINDOW=""
for _ in $(seq 100); do
  XTERM_WINDOW="$(xdotool search --sync --onlyvisible --pid "$XTERM_PID" 2>/dev/null | head -1)" && [ -n "$XTERM_WINDOW" ] && break
  sleep 0.1
done
[ -n "$XTERM_WINDOW" ] || { echo "the xterm never showed up" >&2; exit 1; }

bare="$(measure bare "$BUILD/bench/bench_bare_widgets_idle")"
onboarding="$(measure onboarding "$BUILD/src/velloq")"
finished="$(measure finished "$BUILD/src/velloq")"
awk -v bare="$bare" -v onb="$onboarding" -v fin="$finished" 'BEGIN {
  split(bare, b, " "); split(onb, o, " "); split(fin, f, " ")
  printf "%-34s %9s %8s %9s %12s %18s\n", "", "RSS MiB", "threads", "idle CPU", "wake-ups/s", "CPU per 1000 keys"
  row("bare Qt Widgets program", b)
  row("agent, onboarding open", o)
  row("agent, onboarding finished", f)
  printf "ratio (finished agent / bare): %.2fx memory, %d more threads\n", f[1] / b[1], f[2] - b[2]
}
function row(name, v) {
  printf "%-34s %9.1f %8d %8.2f%% %12.1f %15.1f ms\n", name, v[1] / 1024, v[2], v[3], v[4], v[5]
}'

# The largest differences of the finished agent over the bare program, mapping by mapping.
echo "where the finished agent's memory exceeds the bare program's (resident KiB):"
awk 'FNR == 1 {file++} file == 1 {bare[$1] = $2} file == 2 {agent[$1] = $2}
     END {for (m in agent) printf "%d %s %d %d\n", agent[m] - bare[m], m, agent[m], bare[m]}' \
  "$SCRATCH/bare.mappings" "$SCRATCH/finished.mappings" | sort -rn | head -15 |
  awk '{printf "  %-34s %+7d  (%d against %d)\n", $2, $1, $3, $4}'
echo "threads, bare: $(cat "$SCRATCH/bare.threads")"
echo "threads, finished agent: $(cat "$SCRATCH/finished.threads")"
echo "threads, agent with onboarding open: $(cat "$SCRATCH/onboarding.threads")"
