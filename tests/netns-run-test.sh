#!/bin/sh
# Checks tests/netns-run.sh: a process ended by name inside it is never one of
# the machine's, whatever the command leaves running ends with it, and a user
# who is not root can use it.
set -eu
here=$(dirname "$0")
work=$(mktemp -d "${TMPDIR:-/tmp}/netns-run-test.XXXXXX")
outside=
cleanup() {
    [ -z "$outside" ] || kill "$outside" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "netns-run-test: $*" >&2; exit 1; }

# A process of the machine with a name of its own, as a running viewer would be.
name=orvprobe$$
cp "$(command -v sleep)" "$work/$name"
"$work/$name" 300 &
outside=$!
"$here/netns-run.sh" sh -c "pkill -x $name; true"
kill -0 "$outside" 2>/dev/null || fail "a process outside the namespace was ended by name"

# Left running by the command, ended with it.
"$here/netns-run.sh" sh -c "'$work/$name' 301 & true"
tries=0
while pgrep -f "$name 301" >/dev/null; do
    tries=$((tries + 1))
    [ $tries -le 50 ] || fail "a process the command left running outlived it"
    sleep 0.1
done

# Not root: a user namespace. Tried as nobody when the script is theirs to run.
as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups"
if [ "$(id -u)" -ne 0 ]; then
    as_nobody=
elif ! $as_nobody test -x "$here/netns-run.sh"; then
    echo "netns-run-test: not tried as a user who is not root: nobody cannot reach $here"
    as_nobody=skip
fi
if [ "$as_nobody" != skip ]; then
    $as_nobody "$here/netns-run.sh" sh -c '[ "$(id -u)" -eq 0 ] && ip -br addr show orv0' | grep -q 10.77.0.25 ||
        fail "a user who is not root cannot run it"
fi
echo "netns-run-test: passed"
