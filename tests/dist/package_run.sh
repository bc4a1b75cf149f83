#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from the install rules (twice: both must be the
# same), checks its metadata and contents, runs lintian on it (any finding but
# the explained ones fails the run), then unpacks it into a scratch root and starts the unpacked
# program once in a virtual X server with trayer as the tray host: its icon
# must be embedded in the tray, and SIGTERM must end it with status 0.
#
#   package_run.sh BUILD_DIR VERSION
# Run it inside a private session bus (tests/isolate.sh does that).
set -euo pipefail

build=$1 version=$2
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../../tools/demo/harness.sh
source "$here/../../tools/demo/harness.sh"
h_require cpack dpkg-deb dpkg-shlibdeps lintian appstreamcli desktop-file-validate Xvfb trayer xdotool
h_require_bus
scratch=$(mktemp -d)
h_begin_run "package, logs and unpacked tree"

# 1. The package, built into a folder of this run only, with no time given:
# its time stamps then come from the last commit.
unset SOURCE_DATE_EPOCH
build_package() {
    if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$1" >"$1.log" 2>&1; then
        cat "$1.log" >&2
        echo "FAIL: cpack could not build the package" >&2
        exit 1
    fi
}
build_package "$scratch/pkg"
deb=$(ls "$scratch"/pkg/orlntf_*.deb)
pass "built $(basename "$deb") ($(stat -c %s "$deb") bytes)"

# Reproducible: a second build, a second later (the packing tree and the
# archive members are made anew), gives the same bytes.
sleep 1
build_package "$scratch/again"
if cmp -s "$deb" "$scratch"/again/orlntf_*.deb; then
    pass "a second build gives the same package"
else
    fail "a second build gives another package"
fi
if commit_time=$(git -C "$here/../.." log -1 --format=%ct 2>/dev/null); then
    want=$(TZ=UTC date -d "@$commit_time" '+%Y-%m-%d %H:%M:%S')
    [ "$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | awk '{ print $4 " " $5 }' | sort -u)" = "$want" ] \
        && pass "every file is dated at the last commit ($want UTC)" || fail "file times are not the last commit's ($want)"
fi

# 2. Its metadata.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orlntf ] && pass "Package: orlntf" || fail "Package is \"$(field Package)\""
[ "$(field Version)" = "$version" ] && pass "Version: $version" || fail "Version is \"$(field Version)\", not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is \"$(field Architecture)\""
[ "$(field Section)" = mail ] || fail "Section is \"$(field Section)\""
depends=$(field Depends)
echo "Depends: $depends"
# Worked out from the linked libraries, and the ones loaded by name at run time.
for dep in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6dbus6 libqt6network6 libqt6multimedia6 \
    libqt6svg6 libssl3 fonts-liberation; do
    sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends" | grep -qxF "$dep" || fail "Depends lacks $dep"
done
recommends=$(field Recommends)
[ "$recommends" = qt6-wayland ] || fail "Recommends is \"$recommends\", not qt6-wayland"
sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends" | grep -qxF qt6-wayland && fail "qt6-wayland is a dependency, not a recommendation"
[ "$(field Description | head -n 1)" = "tray notifier for web-mail accounts" ] || fail "synopsis is \"$(field Description | head -n 1)\""

# 3. Its contents: everything under /usr, owned by root, with the modes Debian expects.
dpkg-deb -c "$deb" >"$scratch/contents"
expect_file() {
    local mode=$1 path=$2
    if awk -v m="$mode" -v p="./$path" '$1 == m && $2 == "root/root" && $6 == p { found = 1 } END { exit !found }' "$scratch/contents"; then
        :
    else
        fail "no $path with mode $mode owned by root"
    fi
}
expect_file -rwxr-xr-x usr/bin/orlntf
expect_file -rw-r--r-- usr/share/applications/orlntf.desktop
expect_file -rw-r--r-- usr/share/metainfo/example.orlavin.orlntf.metainfo.xml
expect_file -rw-r--r-- usr/share/icons/hicolor/scalable/apps/orlntf.svg
for size in 16 22 24 32 48 64 128 256; do
    expect_file -rw-r--r-- "usr/share/icons/hicolor/${size}x${size}/apps/orlntf.png"
done
expect_file -rw-r--r-- usr/share/man/man1/orlntf.1.gz
expect_file -rw-r--r-- usr/share/doc/orlntf/copyright
outside=$(awk '$6 != "./" && $6 !~ /^\.\/usr\// { print $6 }' "$scratch/contents")
[ -z "$outside" ] || fail "files outside /usr: $outside"
# shellcheck disable=SC2154 # failures is counted by the harness's fail
[ "$failures" = 0 ] && pass "contents: $(grep -c '^-' "$scratch/contents") files under /usr"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for size in 16 48 256; do
    got=$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x${size}/apps/orlntf.png" 2>/dev/null || true)
    [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
# The menu hides the entry once the program is gone.
grep -qx 'TryExec=orlntf' "$root/usr/share/applications/orlntf.desktop" || fail "the menu entry has no TryExec=orlntf"
if desktop-file-validate "$root/usr/share/applications/orlntf.desktop"; then
    pass "menu entry valid: $(grep -E '^(Name|Categories)=' "$root/usr/share/applications/orlntf.desktop" | tr '\n' ' ')"
else
    fail "desktop-file-validate refused the menu entry"
fi
# The AppStream screenshots are the pictures in docs/screenshots, at the sizes given.
metainfo=$root/usr/share/metainfo/example.orlavin.orlntf.metainfo.xml
shots=$(grep -o '<image type="source" width="[0-9]*" height="[0-9]*">[^<]*' "$metainfo" |
    sed 's/.*width="\([0-9]*\)" height="\([0-9]*\)">.*\/\([^/]*\)$/\3 \1x\2/')
[ -n "$shots" ] || fail "the AppStream data has no screenshots"
while read -r name size; do
    [ -n "$name" ] || continue
    got=$(identify -format '%wx%h' "$here/../../docs/screenshots/$name" 2>/dev/null || echo missing)
    [ "$got" = "$size" ] || fail "AppStream screenshot $name is $got in docs/screenshots, not $size"
done <<<"$shots"
# The whole tree: the AppStream data and the menu entry and icon it points at.
if appstreamcli validate-tree --no-net "$root"; then
    pass "AppStream data valid"
else
    fail "appstreamcli refused the AppStream data"
fi
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/orlntf.1.gz" 2>&1 >/dev/null || true)
[ -z "$man_warnings" ] && pass "manual page formats without warnings" || fail "manual page: $man_warnings"

# 4. lintian, pedantic: its findings are printed, and any but these fail the run.
# - hardening-no-fortify-functions: the program is built with _FORTIFY_SOURCE=2,
#   but none of its calls of the C library has a buffer whose size the compiler
#   knows (Qt's containers size them at run time), so no checked variant is linked.
expected_tags='hardening-no-fortify-functions'
lintian --display-info --pedantic "$deb" >"$scratch/lintian.log" 2>&1 || true
echo "--- lintian says:"
grep -E '^[EWIPX]: ' "$scratch/lintian.log" || echo "(nothing)"
echo "---"
unexpected=$(grep -E '^[EWIPX]: ' "$scratch/lintian.log" | awk '{ print $3 }' | grep -vxF "$expected_tags" || true)
[ -z "$unexpected" ] || fail "lintian reports $(echo $unexpected)"

# 5. The unpacked program comes up in the tray and ends normally on SIGTERM.
h_start_xvfb "$scratch"
h_start_trayer "$scratch"
h_start_keyring "$scratch"
log=$scratch/orlntf.log
h_run_logged "$log" env QT_LOGGING_RULES=orlntf.tray.debug=true "$root/usr/bin/orlntf"
pid=$H_PID
icon_in_tray() { h_alive "$pid" || return "$H_GIVE_UP"; h_icon_window orlntf >/dev/null; }
if h_wait 30 "the unpacked program's icon in the tray" icon_in_tray; then
    pass "unpacked program's icon embedded in the tray ($(h_geometry "$(h_icon_window orlntf)"))"
    h_end_on_term "$pid" || true
else
    fail "the unpacked program's icon never appeared in the tray"
fi

h_end_run "package run passed" "$log"
