# SPDX-License-Identifier: MIT
# Sourced by the demo and measuring scripts before anything else is started.

# private_session PREFIX COMMAND...: runs the command in a world of its own: a
# private HOME, runtime folder and session bus in a fresh folder under /tmp
# (passed on as ORLNTF_SESSION_DIR), removed when the script ends. Returns the
# command's status.
private_session() {
    local prefix=$1
    shift
    private_session_dir=$(mktemp -d "/tmp/$prefix.XXXXXX")
    trap 'rm -rf "$private_session_dir"' EXIT
    mkdir -p "$private_session_dir/home" "$private_session_dir/run"
    chmod 700 "$private_session_dir/run"
    local dir=$private_session_dir rc=0
    HOME=$dir/home XDG_RUNTIME_DIR=$dir/run XDG_CONFIG_HOME=$dir/home/.config \
        XDG_DATA_HOME=$dir/home/.local/share ORLNTF_SESSION_DIR=$dir \
        dbus-run-session -- "$@" || rc=$?
    return "$rc"
}
