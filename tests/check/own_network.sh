#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command in a network namespace of its own with only its loopback up,
# so that a test can listen on 127.0.0.1's well-known ports 80 and 443 as a
# web-mail service does, unseen by anything else on the machine. Exits 77
# (skipped) where no such namespace can be made.
#
#   own_network.sh COMMAND...
set -euo pipefail
if [ "${ORLNTF_OWN_NETWORK:-}" != 1 ]; then
    if ! command -v ip >/dev/null || ! unshare --net true 2>/dev/null; then
        echo "skipped: no network namespace can be made here (unshare, iproute2)"
        exit 77
    fi
    ORLNTF_OWN_NETWORK=1 exec unshare --net -- bash "$0" "$@"
fi
ip link set lo up
exec "$@"
