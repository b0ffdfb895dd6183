#!/usr/bin/env bash
# Runs the card on this machine: a private directory for the card files,
# and, where they are built, the receiving system and the modem emulator in
# the background with COM1 on the emulated modem and LPT1 on a file.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bin="$top/build/bin"
run_dir="${PLOVCARD_RUN_DIR:-$top/.run}"
mkdir -p "$run_dir"
echo "Card files, settings and logs go to $run_dir" >&2

# The card's settings file counts "runs done declines"; once done is not 0
# (a delivered card, or the last-chance invitation shown) the card ends at
# once without a word, as it should. Say so here, unless the card is pointed
# at another directory.
settings="$run_dir/PLOVCARD.INI"
other_dir=no
for a in "$@"; do case "$a" in -f|-F) other_dir=yes ;; esac; done
if [ "$other_dir" = no ] && [ -f "$settings" ]; then
  done_count="$(tr -d '\r' <"$settings" | awk -F= '
    /^\[/ { in_stamp = (toupper($0) == "[STAMP]"); next }
    in_stamp && tolower($1) == "counts" { split($2, n, " "); print n[2] + 0; exit }')"
  if [ -n "$done_count" ] && [ "$done_count" != 0 ]; then
    echo "The card in $run_dir is already done (registered, or the last-chance invitation" >&2
    echo "was shown), so it ends at once. To start afresh: rm $settings" >&2
    exit 0
  fi
fi

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

if [ -x "$bin/plovrecv" ] && [ -x "$bin/plovmodem" ]; then
  # Port 0 unless one is asked for: the system picks a free port, and the
  # receiver's "listening on" line says which.
  : >"$run_dir/plovrecv.start.log"
  "$bin/plovrecv" --listen "127.0.0.1:${PLOVRECV_PORT:-0}" --db "$run_dir/registrations.db" \
    --http "127.0.0.1:${PLOVRECV_HTTP_PORT:-0}" 2> >(tee -a "$run_dir/plovrecv.start.log" >>"$run_dir/plovrecv.log") &
  pids+=($!)
  port=""
  for _ in $(seq 100); do
    port="$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$run_dir/plovrecv.start.log")"
    [ -n "$port" ] && grep -q "taking calls" "$run_dir/plovrecv.start.log" && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "The receiving system did not start; see $run_dir/plovrecv.log" >&2
    exit 1
  fi
  for _ in $(seq 50); do
    page="$(sed -n 's/.*page on \(http:[^ ]*\).*/\1/p' "$run_dir/plovrecv.start.log")"
    [ -n "$page" ] && break
    sleep 0.1
  done
  echo "The publisher's page (registrations, charts): ${page:-see $run_dir/plovrecv.log}" >&2
  # The modem connects the card's receiver number (the one the card dials,
  # with or without an outside-line prefix) to the receiving system; the
  # build keeps the number in build/receiver-number.
  number="$(cat "$top/build/receiver-number" 2>/dev/null)"
  "$bin/plovmodem" --link "$run_dir/modem" --dial "${number:-18005550199}=127.0.0.1:$port" \
    2>>"$run_dir/plovmodem.log" &
  pids+=($!)
  for _ in $(seq 50); do [ -e "$run_dir/modem" ] && break; sleep 0.1; done
  export PLOVCARD_COM1="${PLOVCARD_COM1:-$run_dir/modem}"
  echo "Receiving system on 127.0.0.1:$port; modem emulator at $run_dir/modem" >&2
fi
export PLOVCARD_LPT1="${PLOVCARD_LPT1:-file:$run_dir/printer.out}"
echo "Printer output goes to ${PLOVCARD_LPT1}" >&2

"$bin/plovcard" -f "$run_dir" "$@"
status=$?
echo "plovcard ended with exit code $status" >&2
exit $status
