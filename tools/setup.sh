#!/usr/bin/env bash
# Installs every Debian package that building, running and testing ORLNTF needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config git dbus dbus-x11
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools qt6-multimedia-dev qt6-svg-dev qt6-l10n-tools
  libqt6svg6 libqt6opengl6-dev qtkeychain-qt6-dev libsecret-1-0 libgl-dev
  libxkbcommon-dev fonts-liberation
  libbenchmark-dev
  xvfb xdotool imagemagick trayer x11-utils
  gnome-keyring libsecret-tools
  python3 python3-dbusmock python3-dbfread python3-dbus python3-gi
  weston qt6-wayland
  pulseaudio pulseaudio-utils sox
  clang-format
  dpkg-dev lintian appstream desktop-file-utils man-db
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
