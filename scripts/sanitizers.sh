#!/usr/bin/env bash
# Builds the tree with a sanitizer (CMake preset asan or tsan, in build/<preset>) and runs tests under it:
# by default the desktop suite and the bridge's (its unit tests and the one with a real browser). Each
# process writes its reports to build/<preset>/sanitizer/ (one file per process, the agent's as well); the
# script prints what they hold at the end. Not part of CI's run: a sanitized desktop suite takes far longer.
#
#   scripts/sanitizers.sh asan|tsan [ctest name regex]
#
# JOBS sets the build's job count (default 4). The exit status is ctest's.
set -uo pipefail

preset="${1:-}"
case "$preset" in
  asan | tsan) ;;
  *)
    echo "usage: $0 asan|tsan [ctest name regex]" >&2
    exit 2
    ;;
esac
tests="${2:-^(e2e_desktop|e2e_bridge_browser|Bridge[A-Za-z]*\..*)$}"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root" || exit 1

cmake --preset "$preset" >/dev/null || exit 1
cmake --build --preset "$preset" -j"${JOBS:-4}" || exit 1

reports="build/$preset/sanitizer"
rm -rf "$reports"
mkdir -p "$reports"
ctest --preset "$preset" -R "$tests"
status=$?

shopt -s nullglob
files=("$reports"/*)
echo "sanitizer reports: ${#files[@]} file(s) in $reports"
if [ ${#files[@]} -gt 0 ]; then
  case "$preset" in
    asan)
      echo "  AddressSanitizer errors: $(cat "${files[@]}" | grep -c '^==[0-9]*==ERROR: AddressSanitizer')"
      echo "  leak reports: $(cat "${files[@]}" | grep -c '^==[0-9]*==ERROR: LeakSanitizer')"
      cat "${files[@]}" | grep '^SUMMARY: AddressSanitizer' | sort | uniq -c
      ;;
    tsan)
      echo "  ThreadSanitizer warnings: $(cat "${files[@]}" | grep -c '^WARNING: ThreadSanitizer')"
      cat "${files[@]}" | grep '^SUMMARY: ThreadSanitizer' | sort | uniq -c | sort -rn | head -20
      ;;
  esac
fi
exit $status
