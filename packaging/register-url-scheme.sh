#!/usr/bin/env bash
# Makes this user's desktop hand sign-in callback URLs to a built agent: installs the desktop entry with the
# agent's absolute path and makes it the handler of the callback scheme. Usage: register-url-scheme.sh <velloq>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$(realpath "${1:?path of the velloq executable}")"
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
scheme="$(sed -n 's/^MimeType=x-scheme-handler\/\([^;]*\);$/\1/p' "$here/velloq.desktop")"
# Quoted as the agent's own autostart entry is: \ " ` $ escaped inside double quotes, % doubled, and every
# backslash doubled once more by the entry file format.
escaped="$(printf '%s' "$binary" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')"
# Replaced as plain text: a path may hold characters that a sed replacement would interpret.
while IFS= read -r line || [ -n "$line" ]; do
  if [ "$line" = "Exec=velloq %u" ]; then
    # xdg-open's generic fallback (no known desktop) splits the line on spaces and runs the quotes
    # literally, so a path that needs no quoting is written bare.
    if [[ "$binary" =~ ^[A-Za-z0-9_./+,:@=-]+$ ]]; then
      printf 'Exec=%s %%u\n' "$binary"
    else
      printf 'Exec="%s" %%u\n' "$escaped"
    fi
  else
    printf '%s\n' "$line"
  fi
done < "$here/velloq.desktop" > "$apps/velloq.desktop"
if command -v update-desktop-database >/dev/null; then update-desktop-database "$apps" || true; fi
if command -v xdg-mime >/dev/null; then xdg-mime default velloq.desktop "x-scheme-handler/$scheme"; fi
echo "registered $binary for $scheme: URLs"
