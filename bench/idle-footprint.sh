#!/usr/bin/env bash
# Idle footprint: on one private desktop (Xvfb, D-Bus session, accessibility bus) it starts, one after the
# other, a bare Qt Widgets program, the agent on a first start (the onboarding window open) and the agent with
# onboarding finished (no window), and prints for each: resident memory and threads after the idle time, CPU
# and wake-ups per second over the second half of it, and CPU per 1,000 keys typed into an xterm beside it
# (the bare program and the agent watch the same keys; only the agent reads them). Then where the finished
# agent's memory exceeds the bare program's, mapping by mapping, its typing cost thread by thread, and the
# threads of each by name.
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

# "<thread id> <CPU nanoseconds> <voluntary context switches> <thread name>", a line for each of the process's
# threads.
thread_counters() {
  local task
  for task in /proc/"$1"/task/*; do
    printf '%s %s %s %s\n' "${task##*/}" "$(cut -d' ' -f1 "$task/schedstat" 2>/dev/null)" \
      "$(awk '/^voluntary_ctxt_switches:/ {print $2}' "$task/status" 2>/dev/null)" "$(cat "$task/comm" 2>/dev/null)"
  done
}
# "<CPU ms per 1,000 keys> <wake-ups per key> <thread name>" of each thread that took part in the typing.
thread_typing() {
  awk -v keys="$3" 'FNR == 1 {file++} file == 1 {c[$1] = $2; w[$1] = $3}
       file == 2 && ($1 in c) && $2 > c[$1] {name = $4; for (i = 5; i <= NF; i++) name = name " " $i
         printf "%.1f %.2f %s\n", ($2 - c[$1]) / 1e6 / keys * 1000, ($3 - w[$1]) / keys, name}' "$1" "$2" | sort -rn
}
# "<CPU nanoseconds> <wake-ups>" between two of those, over the threads in both: a thread that ended in
# between (the thread pool's expire at 30 s) would otherwise take its whole count out of the sum.
counter_delta() {
  awk 'FNR == 1 {file++} file == 1 {c[$1] = $2; w[$1] = $3}
       file == 2 && ($1 in c) {dc += $2 - c[$1]; dw += $3 - w[$1]} END {printf "%.0f %d\n", dc, dw}' "$1" "$2"
}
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
  local t0 t1 idle
  thread_counters "$pid" >"$SCRATCH/$case.idle0"; t0="$(date +%s%N)"
  sleep "$half"
  thread_counters "$pid" >"$SCRATCH/$case.idle1"; t1="$(date +%s%N)"
  idle="$(counter_delta "$SCRATCH/$case.idle0" "$SCRATCH/$case.idle1")"
  local figures
  figures="$(rss_threads "$pid")"
  # Where the memory is: resident KiB per mapping (a library, the heap, anonymous memory), and the threads.
  awk '/^[0-9a-f]+-[0-9a-f]+ / {n = split($0, f, " "); name = (n >= 6 ? f[6] : "[anon]"); sub(".*/", "", name)}
       /^Rss:/ {rss[name] += $2} END {for (m in rss) print m, rss[m]}' "/proc/$pid/smaps" >"$SCRATCH/$case.mappings"
  cat /proc/"$pid"/task/*/comm 2>/dev/null | sort | uniq -c | awk '{printf "%s%s×%d", (NR > 1 ? ", " : ""), $2, $1}' \
    >"$SCRATCH/$case.threads"
  # The xterm has the focus again for the keys (the onboarding window may have taken it).
  xdotool windowactivate --sync "$XTERM_WINDOW" >/dev/null 2>&1 || true
  local typing
  thread_counters "$pid" >"$SCRATCH/$case.keys0"
  type_keys
  sleep 1
  thread_counters "$pid" >"$SCRATCH/$case.keys1"
  typing="$(counter_delta "$SCRATCH/$case.keys0" "$SCRATCH/$case.keys1")"
  thread_typing "$SCRATCH/$case.keys0" "$SCRATCH/$case.keys1" "$KEYS" >"$SCRATCH/$case.keythreads"
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v f="$figures" -v idle="$idle" -v t0="$t0" -v t1="$t1" -v typing="$typing" -v keys="$KEYS" 'BEGIN {
    secs = (t1 - t0) / 1e9
    split(idle, i, " "); split(typing, k, " ")
    printf "%s %.2f %.1f %.2f\n", f, i[1] / 1e9 / secs * 100, i[2] / secs, k[1] / 1e6 / keys * 1000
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
echo "the finished agent's CPU per 1000 keys and wake-ups per key, thread by thread:"
awk '{name = $3; for (i = 4; i <= NF; i++) name = name " " $i; printf "  %-18s %9.1f ms %6.2f\n", name, $1, $2}' \
  "$SCRATCH/finished.keythreads"
echo "threads, bare: $(cat "$SCRATCH/bare.threads")"
echo "threads, finished agent: $(cat "$SCRATCH/finished.threads")"
echo "threads, agent with onboarding open: $(cat "$SCRATCH/onboarding.threads")"
