#!/usr/bin/env bash
# Runs the card on this machine: a private directory for the card files, the
# receiving system with its page and the modem emulator in the background,
# COM1 on the emulated modem and LPT1 on a file. The card starts only once
# all of them are up; when it ends normally the page stays up until Enter.
#   scripts/run.sh [CARD OPTIONS...]   the card, as `make run` starts it
#   scripts/run.sh page                only the publisher's page on the stored cards
# PLOV_BUILD_DIR names the build directory (default build), PLOVCARD_RUN_DIR
# the private directory (default .run), PLOVRECV_PORT and PLOVRECV_HTTP_PORT
# the receiver's ports (default: free ones the system picks).
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${PLOV_BUILD_DIR:-$top/build}"
bin="$build/bin"
run_dir="${PLOVCARD_RUN_DIR:-$top/.run}"
mkdir -p "$run_dir" || exit 1

pids=()
stop_all() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  pids=()
}
trap stop_all EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# One line naming what failed and where to read more; whatever was started
# is stopped on the way out.
fail() {
  echo "$1" >&2
  exit 1
}

for p in plovcard plovrecv plovmodem; do
  [ -x "$bin/$p" ] || fail "$bin/$p is not built; build it with: make programs"
done

# Starts a program in the background with its standard error appended to
# LOG, and waits until a line matching READY appears in what it writes now.
# Fails with the program's last line when it ends first or takes too long.
#   start WHAT LOG READY COMMAND...
start() {
  local what="$1" log="$2" ready="$3"
  shift 3
  : >>"$log" || fail "$what cannot start: cannot write $log"
  local from
  from=$(($(stat -c %s "$log") + 1))
  "$@" 2>>"$log" &
  local pid=$!
  pids+=("$pid")
  local i
  for ((i = 0; i < 100; i++)); do
    started="$(tail -c +"$from" "$log")"
    grep -q -e "$ready" <<<"$started" && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  local reason
  reason="$(tail -c +"$from" "$log" | tail -n 1 | sed -E 's/^[a-z]+: ([0-9]{4}-[0-9T:.-]+Z )?//')"
  kill -0 "$pid" 2>/dev/null && reason="not ready after 10 s"
  fail "$what did not start (${reason:-no message}); see $log"
}

# Starts the page alone (plovrecv dashboard) or the receiver with its page,
# and sets `page` to the page's address.
start_page_and_receiver() {
  local log="$run_dir/plovrecv.log" http="127.0.0.1:${PLOVRECV_HTTP_PORT:-0}"
  local db="$run_dir/registrations.db"
  if [ "$1" = page ]; then
    start "The publisher's page" "$log" ' page on http' \
      "$bin/plovrecv" dashboard --db "$db" --http "$http"
  else
    # Port 0 unless one is asked for: the system picks a free port, and the
    # receiver's "listening on" line says which.
    start "The receiving system or its page" "$log" ' page on http' \
      "$bin/plovrecv" --listen "127.0.0.1:${PLOVRECV_PORT:-0}" --db "$db" --http "$http"
    port="$(sed -n 's/.* listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' <<<"$started")"
  fi
  page="$(sed -n 's/.* page on \(http:[^ ]*\).*/\1/p' <<<"$started")"
}

# Keeps the page up until Enter (or the end of the input), then stops it.
serve_page_until_enter() {
  echo "The publisher's page: $page — press Enter to stop" >&2
  read -r _ || true
  stop_all
}

if [ "${1:-}" = page ]; then
  [ -f "$run_dir/registrations.db" ] ||
    fail "No registrations yet: $run_dir/registrations.db does not exist; run the card first (make run)"
  start_page_and_receiver page
  serve_page_until_enter
  exit 0
fi

# The card's settings file counts "runs done declines"; once done is not 0
# (a delivered card, or the last-chance invitation shown) the card ends at
# once without a word, as it should. Say so here, unless the card is pointed
# at another directory.
settings="$run_dir/PLOVCARD.INI"
other_dir=no
for a in "$@"; do case "$a" in -f* | -F*) other_dir=yes ;; esac; done
if [ "$other_dir" = no ] && [ -f "$settings" ]; then
  done_count="$(tr -d '\r' <"$settings" | awk -F= '
    /^\[/ { in_stamp = (toupper($0) == "[STAMP]"); next }
    in_stamp && tolower($1) == "counts" { split($2, n, " "); print n[2] + 0; exit }')"
  if [ -n "$done_count" ] && [ "$done_count" != 0 ]; then
    echo "The card in $run_dir is already done (registered, or the last-chance invitation" >&2
    echo "was shown), so it ends at once. To start afresh: rm $settings" >&2
    echo "To see the registrations on the publisher's page: scripts/run.sh page" >&2
    exit 0
  fi
fi

start_page_and_receiver receiver

# The modem connects the card's receiver number (the one the card dials, with
# or without an outside-line prefix) to the receiving system; the build keeps
# the number in build/receiver-number.
number="$(cat "$build/receiver-number" 2>/dev/null)"
start "The modem emulator" "$run_dir/plovmodem.log" ' ready on ' \
  "$bin/plovmodem" --link "$run_dir/modem" --dial "${number:-18005550199}=127.0.0.1:$port"
export PLOVCARD_COM1="${PLOVCARD_COM1:-$run_dir/modem}"
echo "Card files, settings and logs go to $run_dir" >&2
echo "The publisher's page (registrations, charts): $page" >&2
echo "Receiving system on 127.0.0.1:$port; modem emulator at $run_dir/modem" >&2
export PLOVCARD_LPT1="${PLOVCARD_LPT1:-file:$run_dir/printer.out}"
echo "Printer output goes to ${PLOVCARD_LPT1}" >&2

"$bin/plovcard" -f "$run_dir" "$@"
status=$?
echo "plovcard ended with exit code $status" >&2
# After a normal end the newcomer looks at the page; after a failure the
# message above matters more.
[ "$status" = 0 ] && serve_page_until_enter
exit $status
