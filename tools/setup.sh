#!/usr/bin/env bash
# Installs every Debian package that building, running and testing ORLNTF needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config git dbus dbus-x11
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools qt6-multimedia-dev qt6-svg-dev qt6-l10n-tools
  libqt6svg6 libqt6opengl6-dev libgl-dev
  libxkbcommon-dev fonts-liberation
  libbenchmark-dev
  libssl-dev openssl nginx-light squid apache2-utils iproute2
  xvfb xdotool imagemagick trayer x11-utils xfce4-panel lxqt-panel openbox
  gnome-keyring
  python3 python3-dbusmock python3-dbfread python3-dbus python3-gi
  weston qt6-wayland
  pulseaudio pulseaudio-utils sox
  clang-format clang-tidy-14
  clang-14 libclang-rt-14-dev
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
# Another apt (an unattended upgrade, a software centre) may hold the package locks for a while:
# wait for it, up to ten minutes, instead of failing at once.
lock_wait=${ORLNTF_APT_LOCK_TIMEOUT:-600}
# "install" waits for the dpkg lock itself; "update" does not wait for the lock of the package
# lists, so it is tried again while that lock is what stops it.
deadline=$((SECONDS + lock_wait))
while :; do
  if err=$($SUDO env LC_ALL=C apt-get -o DPkg::Lock::Timeout="$lock_wait" update -qq 2>&1 >/dev/null); then
    [ -z "$err" ] || printf '%s\n' "$err" >&2
    break
  fi
  if ! grep -q 'Could not get lock' <<<"$err" || [ "$SECONDS" -ge "$deadline" ]; then
    printf '%s\n' "$err" >&2
    exit 100
  fi
  sleep 2
done
$SUDO apt-get -o DPkg::Lock::Timeout="$lock_wait" install -y -qq --no-install-recommends "${missing[@]}"
