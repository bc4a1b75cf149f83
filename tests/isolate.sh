#!/usr/bin/env bash
# Runs one test in a world of its own: a fresh HOME and XDG_RUNTIME_DIR, a
# private session bus, and the Qt platform given as the first argument.
set -euo pipefail
platform=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run
export XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share
unset ORLNTF_WEBMAIL_HOST ORLNTF_MAKER_URL
if [ "$platform" = offscreen ]; then
  export QT_QPA_PLATFORM=offscreen
  unset DISPLAY WAYLAND_DISPLAY
fi
exec dbus-run-session -- "$@"
