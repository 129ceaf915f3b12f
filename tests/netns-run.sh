#!/bin/sh
# Runs a command in namespaces made for it:
#   network  lo                   127.0.0.1 and the panel addresses 10.77.0.30-49
#            orv0 (veth to orv1)  10.77.0.25/24, the host's own address; every
#                                 other address of 10.77.0.0/24 stays silent, as
#                                 an absent host on a LAN does.
#   mount    tests mount small file systems of their own
#   PID      with its own /proc, so a program that ends processes by name
#            (the running Telvane) sees only the command's own; all of them
#            end with the command.
#   user     when not run by root: root inside, the caller outside.
# Nothing the command sends can leave the namespace.
set -e
as_user=
[ "$(id -u)" -eq 0 ] || as_user="--user --map-root-user"
# shellcheck disable=SC2086
exec unshare $as_user --net --mount --pid --fork --kill-child --mount-proc -- sh -c '
set -e
ip link set lo up
ip link add orv0 type veth peer name orv1
ip addr add 10.77.0.25/24 dev orv0
ip link set orv0 up
ip link set orv1 up
for host in $(seq 30 49); do ip addr add 10.77.0.$host/32 dev lo; done
"$@"' netns-run "$@"
