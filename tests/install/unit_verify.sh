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

# The start command, run as the service's shell would run it (systemd joins
# the continued lines and turns $$ into $), with plovrecv replaced by a
# printer of its arguments: each setting becomes the option it names, and an
# empty one none.
script="$(sed -n '/^ExecStart=/,/[^\\]$/p' "$unit" | sed 's/\\$/ /' | tr -d '\n' |
          sed "s|^ExecStart=/bin/sh -c '||; s|'\$||; s|\\\$\\\$|\$|g; s|exec /usr/bin/plovrecv|printf '<%s>'|")"
check() {  # expected arguments, then the settings
  local want="$1"
  shift
  local got
  got="$(env -i "$@" sh -c "$script")"
  [ "$got" = "$want" ] || { echo "with $*: got $got, want $want"; exit 1; }
}
check '<--listen><127.0.0.1:6400><--db></var/lib/plovrecv/registrations.db>'
check '<--listen><[::]:6400><--db><postgresql://plov@db/plov>' \
  PLOVRECV_LISTEN='[::]:6400' PLOVRECV_DB=postgresql://plov@db/plov PLOVRECV_HTTP= \
  PLOVRECV_HTTP_TOKEN_FILE= PLOVRECV_OPTIONS=
check '<--listen><0.0.0.0:6400><--db><a b.db><--http><0.0.0.0:8080><--http-token-file></etc/plovrecv/http-token><--max-per-address><2><--idle-timeout><30>' \
  PLOVRECV_LISTEN=0.0.0.0:6400 PLOVRECV_DB='a b.db' PLOVRECV_HTTP=0.0.0.0:8080 \
  PLOVRECV_HTTP_TOKEN_FILE=/etc/plovrecv/http-token PLOVRECV_OPTIONS='--max-per-address 2 --idle-timeout 30'
check '<--listen><127.0.0.1:6400><--db></var/lib/plovrecv/registrations.db><--retain-days><730>' \
  PLOVRECV_RETAIN_DAYS=730
exit 0
