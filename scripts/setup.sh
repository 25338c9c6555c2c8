#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the run command need.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
PACKAGES=(
  build-essential cmake ninja-build pkg-config lld valgrind
  qt6-base-dev qt6-base-private-dev qt6-websockets-dev qt6-httpserver-dev qt6-translations-l10n
  qcoro-qt6-dev libicu-dev libgcrypt20-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcanberra-dev libatspi2.0-dev at-spi2-core libx11-dev libx11-xcb-dev libx11-data libxi-dev libxtst-dev libxkbcommon-dev libxkbcommon-x11-dev
  xvfb xauth openbox zenity dbus dbus-x11 x11-utils gnome-keyring libsecret-tools trayer
  fonts-noto-cjk fonts-noto-core fonts-dejavu-core
  libhunspell-dev hunspell-en-us hunspell-de-de hunspell-fr hunspell-es hunspell-ru hunspell-it hunspell-nl
  hunspell-tr hunspell-pt-br
  imagemagick x11-apps xdotool xterm xclip curl python3-gi gir1.2-atspi-2.0 xcompmgr
  libglib2.0-bin xdg-utils
  chromium mousepad featherpad firefox-esr
)
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${PACKAGES[@]}"
