#!/bin/bash
# What the documents say that the programs can show cheaply: the card's exit
# codes, each program's options, and the README's commands, so that a
# document and its program cannot drift apart unnoticed.
#   doc_examples_test.sh SOURCE_DIR BUILD_DIR
set -u
src="$1" build="$2"
bin="$build/bin"
tmp="$(mktemp -d)"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }

# The card's exit codes: the same list in doc/card.md and plovcard(1).
doc_codes="$(awk '/^Exit codes:/ { on = 1; next } on && /^[^|]/ { exit } on' "$src/doc/card.md" |
  sed -n 's/^| \([0-9][0-9 +n]*\) |.*/\1/p' |
  tr -d ' ' | sorted)"
man_codes="$(sed -n '/^\.Sh EXIT STATUS/,/^\.Sh /p' "$src/man/plovcard.1" | sed -n 's/^\.It //p' |
  sed 's/Ar //' | tr -d ' ' | sorted)"
[ "$doc_codes" = "0 1 128+n 2 255 " ] || fail "doc/card.md exit codes: $doc_codes"
[ "$man_codes" = "$doc_codes" ] || fail "plovcard(1) exit codes '$man_codes', doc/card.md '$doc_codes'"

# ... and the card gives each documented code where the documents say.
mkdir "$tmp/card"
while IFS='|' read -r want args; do
  # shellcheck disable=SC2086 # the arguments are words
  (cd "$tmp/card" && "$bin/plovcard" $args </dev/null >/dev/null 2>"$tmp/err")
  got=$?
  [ "$got" = "$want" ] || fail "plovcard $args: exit code $got, documented $want: $(cat "$tmp/err")"
done <<CASES
0|-?
1|-t
2|-i
2|-i 0123456789012345678901234
2|-f $tmp/missing
255|
CASES

# The card's options: the option table, the manual's synopsis and its list.
doc_opts="$(sed -n 's/^| `-\(.\)[ `].*/\1/p' "$src/doc/card.md" | sorted)"
synopsis="$(sed -n 's/^\.Op Fl \(\\&\)\{0,1\}\(.\).*/\2/p' "$src/man/plovcard.1" | sorted)"
listed="$(sed -n '/^\.Sh DESCRIPTION/,/^\.Sh /p' "$src/man/plovcard.1" |
  sed -n 's/^\.It Fl \(\\&\)\{0,1\}\(.\).*/\2/p' | sorted)"
[ "$doc_opts" = "? a d f i t " ] || fail "doc/card.md options: $doc_opts"
[ "$synopsis" = "$doc_opts" ] || fail "plovcard(1) synopsis '$synopsis', doc/card.md '$doc_opts'"
[ "$listed" = "$doc_opts" ] || fail "plovcard(1) options '$listed', doc/card.md '$doc_opts'"

# The tools' options: --help, the manual page and the document name the same.
options_of() { grep -o -- "$1" | sed 's/^Fl -/--/' | sorted; }
for tool in plovmodem:man/plovmodem.1:doc/modem.md plovrecv:man/plovrecv.8:doc/receiver.md; do
  IFS=: read -r name page doc <<<"$tool"
  help="$({ "$bin/$name" --help; [ "$name" = plovrecv ] && "$bin/$name" dashboard --help; } 2>&1 |
    options_of '--[a-z][a-z-]*')"
  man="$(options_of 'Fl -[a-z][a-z-]*' <"$src/$page")"
  documented="$(options_of '--[a-z][a-z-]*' <"$src/$doc")"
  [ "$man" = "$help" ] || fail "$name: --help has '$help', $page '$man'"
  [ "$documented" = "$help" ] || fail "$name: --help has '$help', $doc '$documented'"
done

# The README's commands on a receiver's database: its export lines, run as
# written with .run/ standing for a throw-away directory.
mkdir "$tmp/run"
"$bin/plovrecv" --listen 127.0.0.1:0 --db "$tmp/run/registrations.db" 2>"$tmp/recv.log" &
pids+=($!)
for _ in $(seq 100); do grep -q "taking calls" "$tmp/recv.log" && break; sleep 0.1; done
grep -q "taking calls" "$tmp/recv.log" || fail "receiver: $(cat "$tmp/recv.log")"
examples="$(grep '^build/bin/plovrecv export' "$src/README.md" | sed 's/ *#.*//')"
[ "$(wc -l <<<"$examples")" -ge 2 ] || fail "README: export examples not found"
while read -r line; do
  (cd "$tmp" && eval "${line//build\/bin\//$bin/}") >"$tmp/out" 2>&1 ||
    fail "README: $line: $(cat "$tmp/out")"
done < <(sed 's|\.run/|run/|g' <<<"$examples")
# The modem emulator's example in its document, on a link of our own.
example="$(grep '^build/bin/plovmodem --link' "$src/doc/modem.md")"
[ -n "$example" ] || fail "doc/modem.md: no example"
example="${example//\/tmp\/modem/$tmp/modem}"
eval "${example//build\/bin\//$bin/} 2>\"\$tmp/modem.log\" &"
pids+=($!)
for _ in $(seq 100); do grep -q "ready on" "$tmp/modem.log" && break; sleep 0.1; done
grep -q "ready on $tmp/modem" "$tmp/modem.log" || fail "doc/modem.md: $example: $(cat "$tmp/modem.log")"
echo PASS
