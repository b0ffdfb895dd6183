#!/bin/sh
# The service unit passes systemd's own check (no running systemd needed),
# and its sandbox keeps the exposure figure low.
set -u
unit="$1"
systemd-analyze verify --man=no "$unit" || exit 1
figure="$(systemd-analyze security --offline=true --no-pager "$unit" 2>/dev/null |
          sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')"
echo "exposure: ${figure:-?}"
[ -n "$figure" ] || exit 1
# "OK" on systemd's scale reaches up to 3.9; stay well inside it.
awk -v f="$figure" 'BEGIN { exit !(f <= 2.0) }' || { echo "exposure $figure above 2.0"; exit 1; }
