#!/usr/bin/env bash
# Lists the program's own functions that run from its start until it idles (onboarding finished), as the
# linker's symbol ordering file cmake/startup-order.txt: laid out together, they take a few pages, and the
# rest of the program's code is not mapped at idle. A function missing from the list still runs, only from
# farther away; run this again after start-up changed much, and check with bench/idle-footprint.sh.
#
#   bench/startup-order.sh [build folder, default build/ci] [seconds, default 30]
#
# Needs valgrind (callgrind counts every function that ran, by its linkage name).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/ci}" && pwd)"
SECONDS_IDLE="${2:-30}"

if [ -z "${VELLOQ_DESKTOP:-}" ]; then
  exec "$ROOT/tests/e2e/with-desktop.sh" "$0" "$BUILD" "$SECONDS_IDLE"
fi

SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/velloq-order-XXXXXX")"
trap 'rm -rf "$SCRATCH"' EXIT
home="$SCRATCH/home"
mkdir -p "$home/runtime" "$home/data/app.velloq.agent" && chmod 700 "$home/runtime"
printf '{"onboardingCompleted": true}\n' >"$home/data/app.velloq.agent/defaults.json"

env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb VELLOQ_CLOUD_BASE_URL=http://127.0.0.1:9 \
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$SCRATCH/calls" "$BUILD/src/velloq" \
  >"$SCRATCH/log" 2>&1 &
pid=$!
sleep "$SECONDS_IDLE"
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true

# The functions callgrind saw in the program itself ("fn=" under an "ob=" that is the program), names only:
# its recursion marks ('2) and unnamed addresses dropped.
python3 - "$SCRATCH/calls" >"$ROOT/cmake/startup-order.txt" <<'EOF'
import re, sys
objects, functions, seen = {}, {}, set()
current = None
def name(text, table):
    m = re.match(r'\((\d+)\)(?:\s+(.*))?$', text)
    if not m:
        return text
    if m.group(2):
        table[m.group(1)] = m.group(2)
    return table.get(m.group(1))
for line in open(sys.argv[1]):
    line = line.rstrip('\n')
    if line.startswith('ob='):
        current = name(line[3:], objects)
    elif line.startswith('cob='):
        name(line[4:], objects)
    elif line.startswith('cfn='):
        name(line[4:], functions)
    elif line.startswith('fn='):
        fn = name(line[3:], functions)
        if current and current.endswith('/src/velloq') and fn and not fn.startswith(('(', '0x')):
            seen.add(re.sub(r"'\d+$", '', fn))
print('\n'.join(sorted(seen)))
EOF
echo "$(wc -l <"$ROOT/cmake/startup-order.txt") functions written to cmake/startup-order.txt"
