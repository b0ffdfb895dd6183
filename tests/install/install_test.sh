#!/bin/bash
# `make install` into a throw-away DESTDIR: every file in its place, nothing
# outside the prefix, and each installed program answers from there.
#   install_test.sh BUILD_DIR VERSION
set -u
build="$1" version="$2"
tmp="$(mktemp -d)"
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=/opt/plov
DESTDIR="$tmp/root" cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install"; }
root="$tmp/root$prefix"
for f in bin/plovcard bin/plovmodem bin/plovrecv \
         share/man/man1/plovcard.1.gz share/man/man1/plovmodem.1.gz share/man/man8/plovrecv.8.gz \
         share/doc/plovcard/README.md share/doc/plovcard/examples/PLOVCARD.INI.example \
         share/doc/plovcard/card.md share/doc/plovcard/dashboard.png; do
  [ -e "$root/$f" ] || fail "$f not installed"
done
# Every document the installed README links is installed beside it.
for link in $(grep -o '](\([^)]*\))' "$root/share/doc/plovcard/README.md" | sed 's/^](\(.*\))$/\1/'); do
  [ -e "$root/share/doc/plovcard/$link" ] || fail "README links $link, not installed"
done
outside="$(cd "$tmp/root" && find . -mindepth 1 -not -path "./${prefix#/}" -not -path "./${prefix#/}/*" \
           -not -path ./opt)"
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
cmp -s <(zcat "$root/share/man/man8/plovrecv.8.gz") "$build/man/plovrecv.8" || fail "man page differs"
zgrep -q "^\.Os plovcard $version\$" "$root/share/man/man1/plovcard.1.gz" || fail "no release in plovcard(1)"

# The card's own usage text, exactly, on standard output.
expected='usage:   plovcard
                   -a            search COM1-4 regardless of CMOS
                   -f <dirname>  specify dir to write card
                   -i <logon id> specify logon id for RECEIVER
                   -d            delete file after registration'
out="$("$root/bin/plovcard" -? </dev/null)" || fail "plovcard -? exit status $?"
[ "$out" = "$expected" ] || fail "plovcard -? printed: $out"

for tool in plovmodem plovrecv; do
  "$root/bin/$tool" --help >"$tmp/help" 2>&1 || fail "$tool --help exit status"
  grep -q "usage: $tool" "$tmp/help" || fail "$tool --help: $(cat "$tmp/help")"
done
for tool in plovmodem plovrecv; do
  [ "$("$root/bin/$tool" --version)" = "$tool $version" ] || fail "$tool --version"
done

# Under the journal (JOURNAL_STREAM names standard error) the log lines carry
# no time or name of their own; elsewhere they do.
# Both tools write one format: "NAME: 2026-12-12T13:45:00.123Z TEXT" (UTC).
check_log() {  # tool, first words of its start-up line, args...
  local tool="$1" ready="$2"
  local stamp="$tool: [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z"
  shift 2
  for journal in yes no; do
    local log="$tmp/$tool-$journal.log"
    : >"$log"
    local stream=""
    [ $journal = yes ] && stream="$(stat -c %d:%i "$log")"
    JOURNAL_STREAM="$stream" "$root/bin/$tool" "$@" 2>>"$log" &
    pid=$!
    for _ in $(seq 500); do grep -q "$ready" "$log" && break; sleep 0.02; done
    kill $pid
    wait $pid
    pid=
    grep -q "$ready" "$log" || fail "$tool did not start: $(cat "$log")"
    if [ $journal = yes ]; then
      grep -q "^$ready" "$log" || fail "$tool journal lines carry more: $(cat "$log")"
    else
      grep -Eq "^$stamp $ready" "$log" || fail "$tool lines carry no time: $(cat "$log")"
    fi
  done
}
check_log plovmodem "ready on" --link "$tmp/modem"
check_log plovrecv "listening on" --listen 127.0.0.1:0 --db "$tmp/registrations.db"
exit 0
