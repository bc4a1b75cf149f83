#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/setup.sh against a stand-in apt-get that first answers as apt does while another apt
# holds the lock of the package lists: the set-up must wait and try again, ask for the dpkg
# lock to be waited for as well, and still give up at once on any other failure.
#   setup_lock.sh SOURCE_DIR
set -euo pipefail
src=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# No package counts as installed, so the set-up always goes on to apt-get.
cat >"$scratch/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
# sudo runs its command (for a run as an ordinary user).
cat >"$scratch/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
# apt-get records its arguments; "update" fails with the lock message as long as
# $APT_STUB/held-updates counts more, or with MODE's failure.
cat >"$scratch/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$APT_STUB/calls"
case " $* " in
*" update "*)
    n=$(cat "$APT_STUB/held-updates")
    if [ "$n" -gt 0 ]; then
        echo $((n - 1)) >"$APT_STUB/held-updates"
        echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
        echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
        exit 100
    fi
    if [ "$MODE" = offline ]; then
        echo "E: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease" >&2
        exit 100
    fi
    ;;
esac
exit 0
STUB
chmod +x "$scratch"/bin/*

# run NAME HELD MODE TIMEOUT: the set-up's status, with the stub's calls in $scratch/NAME/calls.
run() {
    local dir=$scratch/$1
    mkdir "$dir"
    echo "$2" >"$dir/held-updates"
    : >"$dir/calls"
    set +e
    PATH=$scratch/bin:$PATH APT_STUB=$dir MODE=$3 ORLNTF_APT_LOCK_TIMEOUT=$4 \
        bash "$src/tools/setup.sh" >"$dir/out" 2>&1
    status=$?
    set -e
}

# The lock is held for two tries of "update": the third one goes through, then "install".
run held 2 online 60
[ "$status" = 0 ] || { cat "$scratch/held/out" >&2; fail "set-up ended with $status while the lock came free"; }
[ "$(grep -c ' update ' "$scratch/held/calls")" = 3 ] || fail "update was not tried until the lock came free: $(cat "$scratch/held/calls")"
install=$(grep ' install ' "$scratch/held/calls" || true)
[ -n "$install" ] || fail "nothing was installed after the lock came free"
grep -q -- '-o DPkg::Lock::Timeout=60 install' <<<"$install" || fail "install does not wait for the dpkg lock: $install"
grep -q -- '-o DPkg::Lock::Timeout=60 update' "$scratch/held/calls" || fail "update does not wait for the dpkg lock"

# A failure other than the lock is not waited out.
run offline 0 offline 60
[ "$status" != 0 ] || fail "set-up went on after update failed for another reason"
[ "$(grep -c ' update ' "$scratch/offline/calls")" = 1 ] || fail "update was tried again after a failure other than the lock"
grep -q 'Failed to fetch' "$scratch/offline/out" || fail "apt's own message was not shown: $(cat "$scratch/offline/out")"
! grep -q ' install ' "$scratch/offline/calls" || fail "install ran after update failed"

# A lock that stays held past the time allowed ends the set-up with apt's message.
run stuck 1000 online 0
[ "$status" != 0 ] || fail "set-up succeeded while the lock stayed held"
grep -q 'Could not get lock' "$scratch/stuck/out" || fail "the lock message was not shown after giving up"

[ "$failures" = 0 ] && echo "PASS: setup waits for the package locks"
exit $((failures > 0))
