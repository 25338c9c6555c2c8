#!/usr/bin/env bash
# A browser for the sign-in test: loads the page it is given and, as a browser does with a redirect to an
# address of another scheme, hands that address to the desktop. Writes what it did to $VELLOQ_BROWSER_LOG.
set -euo pipefail
page="${1:?address}"
echo "opened ${page%%\?*}" >> "${VELLOQ_BROWSER_LOG:?}"
location="$(curl -s -o /dev/null -D - "$page" | tr -d '\r' | sed -n 's/^[Ll]ocation: //p' | head -n 1)"
if [ -z "$location" ]; then
  echo "no redirect" >> "$VELLOQ_BROWSER_LOG"
  exit 1
fi
echo "redirected to ${location%%\?*}" >> "$VELLOQ_BROWSER_LOG"
status=0
xdg-open "$location" >> "$VELLOQ_BROWSER_LOG" 2>&1 || status=$?
echo "handed over: $status" >> "$VELLOQ_BROWSER_LOG"
exit "$status"
