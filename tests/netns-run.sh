#!/bin/sh
# Runs a command in a private network namespace made for it, with a private
# mount namespace too (tests mount small file systems of their own):
#   lo                   127.0.0.1 and the panel addresses 10.77.0.30-49
#   orv0 (veth to orv1)  10.77.0.25/24, the host's own address; every other
#                        address of 10.77.0.0/24 stays silent, as an absent
#                        host on a LAN does.
# Nothing the command sends can leave the namespace.
set -e
exec unshare --net --mount -- sh -c '
set -e
ip link set lo up
ip link add orv0 type veth peer name orv1
ip addr add 10.77.0.25/24 dev orv0
ip link set orv0 up
ip link set orv1 up
for host in $(seq 30 49); do ip addr add 10.77.0.$host/32 dev lo; done
exec "$@"' netns-run "$@"
