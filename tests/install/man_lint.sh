#!/bin/sh
# The manual pages render without a single warning from either formatter.
set -u
status=0
for page in "$@"; do
  out="$(mandoc -T lint -W warning "$page" 2>&1)" || { echo "$out"; status=1; }
  [ -z "$out" ] || { echo "$out"; status=1; }
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || { echo "$page: $warnings"; status=1; }
done
exit $status
