#!/usr/bin/env bash
# Runs a command inside a private, throw-away desktop: an Xvfb display, a window manager without key
# bindings of its own, a private D-Bus session and the accessibility bus with its registry. Everything
# started here is stopped again when the command ends, also when it fails or the script is interrupted.
#
#   tests/e2e/with-desktop.sh <command> [arguments...]
#
# The command's exit status is the script's. The command sees DISPLAY, DBUS_SESSION_BUS_ADDRESS and
# VELLOQ_DESKTOP=1.
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 <command> [arguments...]" >&2
  exit 2
fi

log() { echo "with-desktop: $*" >&2; }
fail() { log "$*"; exit 1; }

for tool in Xvfb openbox dbus-daemon /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null 2>&1 || fail "missing $tool (run scripts/setup.sh)"
done

WORK="$(mktemp -d "${TMPDIR:-/tmp}/velloq-desktop-XXXXXX")" || fail "cannot make a temporary folder"
# Every process started from here inherits this token; teardown finds stragglers (services the buses
# started on demand) by it.
export VELLOQ_DESKTOP_TOKEN="velloq-desktop-$$-$RANDOM$RANDOM"
PIDS=()

teardown() {
  local status=$?
  trap - EXIT INT TERM HUP
  local pid
  # Newest first: the window manager before the display, the buses last.
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill -TERM "${PIDS[i]}" 2>/dev/null
  done
  local deadline=$((SECONDS + 5)) left
  while :; do
    left=()
    for pid in "${PIDS[@]}" $(token_pids); do
      kill -0 "$pid" 2>/dev/null && left+=("$pid")
    done
    [ ${#left[@]} -eq 0 ] && break
    if [ $SECONDS -ge $deadline ]; then
      log "forcing ${#left[@]} process(es) down: ${left[*]}"
      kill -KILL "${left[@]}" 2>/dev/null
      break
    fi
    kill -TERM $(token_pids) 2>/dev/null
    sleep 0.05
  done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$WORK"
  exit "$status"
}

# Processes carrying this run's token (services the buses started on demand), other than this script.
token_pids() {
  local env_file pid
  for env_file in /proc/[0-9]*/environ; do
    pid="${env_file#/proc/}"; pid="${pid%/environ}"
    [ "$pid" = "$$" ] && continue
    [ "$(awk '{print $4}' "/proc/$pid/stat" 2>/dev/null)" = "$$" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = bash ] && continue
    grep -qzx "VELLOQ_DESKTOP_TOKEN=$VELLOQ_DESKTOP_TOKEN" "$env_file" 2>/dev/null && echo "$pid"
  done
}

trap teardown EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Waits until "$@" succeeds, polling every 20 ms, for at most $1 seconds.
wait_for() {
  local limit=$1; shift
  local deadline=$(($(date +%s%N) + limit * 1000000000))
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -ge "$deadline" ] && return 1
    sleep 0.02
  done
}

# Own folders: nothing of the developer's profile is read or changed.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share"
export XDG_CACHE_HOME="$WORK/home/.cache" XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE= GTK_A11Y= LC_ALL="${LC_ALL:-C.UTF-8}"
unset NO_AT_BRIDGE GTK_A11Y SESSION_MANAGER WAYLAND_DISPLAY

# The display: Xvfb picks a free number itself and reports it.
exec {DISPLAYFD}<> <(:)
Xvfb -displayfd "$DISPLAYFD" -screen 0 1280x800x24 -nolisten tcp -noreset +extension XTEST \
  >"$WORK/xvfb.log" 2>&1 &
PIDS+=($!)
display_number=""
deadline=$((SECONDS + 10))
while [ -z "$display_number" ]; do
  read -r -t 0.1 -u "$DISPLAYFD" display_number
  kill -0 "${PIDS[0]}" 2>/dev/null || { cat "$WORK/xvfb.log" >&2; fail "Xvfb did not start"; }
  [ $SECONDS -ge $deadline ] && fail "Xvfb reported no display within 10 s"
done
exec {DISPLAYFD}<&-
export DISPLAY=":$display_number"

# A private session bus. It starts no services on demand: the accessibility bus launcher below is the only
# one, with accessibility switched on.
cat >"$WORK/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$WORK/session-bus</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$WORK/session.conf" --nofork --nopidfile >"$WORK/dbus.log" 2>&1 &
PIDS+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/session-bus"
wait_for 10 test -S "$WORK/session-bus" || fail "the session bus did not start"

# The accessibility bus, switched on; its registry starts on demand.
/usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 >"$WORK/at-spi.log" 2>&1 &
PIDS+=($!)
a11y_address() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q true \
    && dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
}
wait_for 10 a11y_address || { cat "$WORK/at-spi.log" >&2; fail "the accessibility bus did not start"; }
dbus-send --session --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1 \
  || fail "cannot switch accessibility on"
# The bus launcher takes the switch asynchronously: wait until it reports it.
a11y_enabled() {
  dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.freedesktop.DBus.Properties.Get string:org.a11y.Status string:IsEnabled | grep -q 'boolean true'
}
wait_for 10 a11y_enabled || { cat "$WORK/at-spi.log" >&2; fail "accessibility did not switch on"; }

# A window manager with no key or mouse bindings, so that every key reaches the applications.
cat >"$WORK/openbox.xml" <<'CONF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
CONF
openbox --config-file "$WORK/openbox.xml" >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 10 wm_running || { cat "$WORK/openbox.log" >&2; fail "the window manager did not start"; }

export VELLOQ_DESKTOP=1
export QT_QPA_PLATFORM=xcb
"$@"
