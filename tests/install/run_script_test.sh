#!/bin/bash
# scripts/run.sh starts the card only when the receiver, its page and the
# modem emulator are all up: otherwise one line naming what failed and its
# log, exit status 1, no card started and nothing left running. After the
# card, and with `page`, the page stays up until Enter.
#   run_script_test.sh SOURCE_DIR BUILD_DIR
set -u
src="$1" build="$2"
tmp="$(mktemp -d)"
holder=
trap '[ -n "$holder" ] && kill $holder 2>/dev/null; wait; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A port that is taken: a receiver on a throw-away database.
"$build/bin/plovrecv" --listen 127.0.0.1:0 --db "$tmp/holder.db" 2>"$tmp/holder.log" &
holder=$!
for _ in $(seq 100); do
  busy="$(sed -n 's|.* listening on 127\.0\.0\.1:\([0-9]*\).*|\1|p' "$tmp/holder.log")"
  [ -n "$busy" ] && break
  sleep 0.1
done
[ -n "$busy" ] || fail "no port holder: $(cat "$tmp/holder.log")"

# run_case NAME EXPECTED-STATUS EXPECTED-TEXT [ENV...] -- [ARGS...]
run_case() {
  local name="$1" want_status="$2" want_text="$3"
  shift 3
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  local dir="$tmp/$name"
  mkdir -p "$dir"
  [ "$name" = modem_link_taken ] && : >"$dir/modem"
  env PLOV_BUILD_DIR="$build" PLOVCARD_RUN_DIR="$dir" "${env[@]}" \
    "$src/scripts/run.sh" "$@" </dev/null >"$tmp/out" 2>"$tmp/err"
  local status=$?
  [ "$status" = "$want_status" ] || fail "$name: exit status $status: $(cat "$tmp/err")"
  grep -qF -- "$want_text" "$tmp/err" || fail "$name: no '$want_text' in: $(cat "$tmp/err")"
  [ -e "$dir/PLOVCARD.INI" ] && fail "$name: the card was started"
  if [ "$want_status" = 1 ]; then
    [ "$(wc -l <"$tmp/err")" = 1 ] || fail "$name: more than one line: $(cat "$tmp/err")"
  fi
  local left
  left="$(pgrep -f -- "$dir")" && fail "$name: left running: $(ps -o args= -p "$left")"
  return 0
}

run_case page_port_busy 1 "page did not start (cannot serve the page on 127.0.0.1:$busy: Address already in use); see $tmp/page_port_busy/plovrecv.log" \
  PLOVRECV_HTTP_PORT="$busy" --
run_case receiver_port_busy 1 "see $tmp/receiver_port_busy/plovrecv.log" PLOVRECV_PORT="$busy" --
run_case modem_link_taken 1 "The modem emulator did not start (" -- -d
run_case page_without_database 1 "$tmp/page_without_database/registrations.db does not exist" -- page
# A card that ends normally (here after printing its usage) leaves the page
# up until Enter, or the end of the input; then everything is stopped.
run_case card_ends 0 "The publisher's page: http://127.0.0.1:" -- -?
grep -q "press Enter to stop" "$tmp/err" || fail "card_ends: $(cat "$tmp/err")"
grep -q "usage:" "$tmp/out" || fail "card_ends: the card did not run: $(cat "$tmp/out")"
# The page alone on the database a receiver left: up, then stopped at the end
# of the input as at Enter.
mkdir -p "$tmp/page_alone" && cp "$tmp/modem_link_taken/registrations.db" "$tmp/page_alone/"
run_case page_alone 0 "The publisher's page: http://127.0.0.1:" -- page
grep -q "press Enter to stop" "$tmp/err" || fail "page_alone: $(cat "$tmp/err")"
echo "PASS"
