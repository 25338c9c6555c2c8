#!/usr/bin/env bash
# Runs a program inside a private D-Bus session with a throwaway GNOME Keyring, unlocked with a throwaway
# password, in a throwaway home. Usage: run-in-keyring.sh <program> [arguments...]
set -euo pipefail
scratch="$(mktemp -d "${TMPDIR:-/tmp}/velloq-keyring-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

status=0
dbus-run-session -- bash -c '
  set -euo pipefail
  # In the foreground, so that this script knows the daemon and ends it; the password comes from stdin.
  head -c 24 /dev/urandom | base64 |
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  trap "kill $keyring 2>/dev/null; wait $keyring 2>/dev/null || true" EXIT
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; then
      break
    fi
    sleep 0.05
  done
  export VELLOQ_KEYRING_HOME="$HOME"
  "$@"' bash "$@" </dev/null || status=$?
exit "$status"
