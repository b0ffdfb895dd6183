#!/usr/bin/env bash
# A raw CUPS queue whose output lands in a file, for the printer tests.
#
#   scripts/cups-test-setup.sh start STATE_DIR PORT
#       makes sure a CUPS scheduler answers (starts cupsd when none runs;
#       that needs root), captures 127.0.0.1:PORT into STATE_DIR/capture.bin
#       with socat, and adds the raw queue PLOVRAW -> socket://127.0.0.1:PORT
#   scripts/cups-test-setup.sh stop STATE_DIR
#       removes the queue and stops what start started (and only that)
#
# Exit status 0 when done; otherwise 1 with the reason on standard error.
set -u
export LC_ALL=C

queue=PLOVRAW
pdf_queue=PLOVPDF
# The PDF backend reads the settings of the device URI cups-pdf:/NAME from
# /etc/cups/cups-pdf-NAME.conf.
pdf_instance=plovtest
pdf_conf=/etc/cups/cups-pdf-$pdf_instance.conf
action=${1:-}
state=${2:-}

fail() {
  echo "cups-test-setup: $*" >&2
  exit 1
}

scheduler_up() {
  lpstat -r 2>/dev/null | grep -qx 'scheduler is running'
}

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_for() {
  local tries=$1
  shift
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

port_open() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

stop_pid_file() {
  local file=$1 group=$2 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  rm -f "$file"
  [[ $pid =~ ^[0-9]+$ ]] || return 0
  if [ "$group" = group ]; then kill -TERM -- "-$pid" 2>/dev/null; else kill -TERM "$pid" 2>/dev/null; fi
  wait_for 50 bash -c "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null
  return 0
}

start() {
  local port=$1
  [[ $port =~ ^[0-9]+$ ]] || fail "bad port '$port'"
  for tool in cupsd lpadmin lpstat socat; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (cups, cups-client, socat)"
  done
  mkdir -p "$state" || fail "cannot make $state"
  : >"$state/capture.bin" || fail "cannot write $state/capture.bin"

  if ! scheduler_up; then
    [ "$(id -u)" -eq 0 ] || fail "no CUPS scheduler runs and starting one needs root"
    mkdir -p /run/cups
    setsid cupsd -f </dev/null >"$state/cupsd.log" 2>&1 &
    echo $! >"$state/cupsd.pid"
    wait_for 100 scheduler_up || fail "cupsd did not come up: $(tail -3 "$state/cupsd.log")"
  fi

  setsid socat -u "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" \
    "OPEN:$state/capture.bin,creat,append" </dev/null >/dev/null 2>"$state/socat.log" &
  echo $! >"$state/socat.pid"
  wait_for 50 port_open "$port" || fail "socat does not listen on $port: $(cat "$state/socat.log")"
  # The probe above opened and closed one empty connection: nothing captured.

  lpadmin -p "$queue" -E -v "socket://127.0.0.1:$port" -m raw >"$state/lpadmin.log" 2>&1 ||
    fail "lpadmin failed: $(cat "$state/lpadmin.log")"
  wait_for 50 bash -c "lpstat -p $queue 2>/dev/null | grep -q enabled" ||
    fail "queue $queue did not appear"
  add_pdf_queue
  return 0
}

# The PDF queue is optional: without it only the tests that need it skip.
add_pdf_queue() {
  local ppd
  [ -x /usr/lib/cups/backend/cups-pdf ] || return 0
  ppd=$(find /usr/share/ppd /usr/share/cups/model -name 'CUPS-PDF_noopt.ppd' 2>/dev/null | head -1)
  [ -n "$ppd" ] || return 0
  mkdir -p "$state/pdf" && chmod 1777 "$state/pdf" || return 0
  printf 'Out %s\nAnonDirName %s\n' "$state/pdf" "$state/pdf" >"$pdf_conf" 2>/dev/null || return 0
  lpadmin -p "$pdf_queue" -E -v "cups-pdf:/$pdf_instance" -P "$ppd" >>"$state/lpadmin.log" 2>&1 ||
    return 0
  wait_for 50 bash -c "lpstat -p $pdf_queue 2>/dev/null | grep -q enabled"
  return 0
}

stop() {
  if scheduler_up; then
    lpadmin -x "$queue" 2>/dev/null
    lpstat -p "$pdf_queue" >/dev/null 2>&1 && lpadmin -x "$pdf_queue" 2>/dev/null
  fi
  rm -f "$pdf_conf"
  stop_pid_file "$state/socat.pid" group
  stop_pid_file "$state/cupsd.pid" single
  return 0
}

[ -n "$state" ] || fail "usage: $0 start STATE_DIR PORT | stop STATE_DIR"
case $action in
  start)
    start "${3:-}" || exit 1
    ;;
  stop)
    stop
    ;;
  *)
    fail "usage: $0 start STATE_DIR PORT | stop STATE_DIR"
    ;;
esac
