#!/usr/bin/env bash
# Builds one libFuzzer target with clang and runs it.
#   run_fuzz.sh CLANGXX NAME SOURCE_DIR WORK_DIR SECONDS
# NAME is decode_block, login_line, receive_session or terminal. SECONDS 0 replays the seeds in
# tests/fuzz/seeds/NAME and the saved findings in tests/fuzz/crashes/NAME once
# each (deterministic: what `make test` does); any other figure fuzzes for that
# long (`make fuzz`), the corpus growing in WORK_DIR/NAME_corpus.
set -euo pipefail
clangxx=$1 name=$2 source=$3 work=$4 seconds=$5
case "$name" in
  terminal) sources=(host/key_decoder.cpp host/key_reader.cpp codec/cp437.cpp host/screen_writer.cpp pc/video.cpp util/utf8.cpp) ;;
  receive_session) sources=(codec/crc32.cpp codec/block_codec.cpp codec/login_line.cpp
                            ../tools/plovrecv/protocol/receive_session.cpp) ;;
  *) sources=(codec/crc32.cpp codec/block_codec.cpp codec/login_line.cpp) ;;
esac
mkdir -p "$work/${name}_corpus" "$source/tests/fuzz/seeds/$name"
"$clangxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$source/src" -I "$source/tests" -I "$source/tools" "$source/tests/fuzz/${name}_fuzz.cpp" \
  "${sources[@]/#/$source/src/}" -o "$work/${name}_fuzz"
inputs=("$source/tests/fuzz/seeds/$name")
[ -d "$source/tests/fuzz/crashes/$name" ] && inputs+=("$source/tests/fuzz/crashes/$name")
if [ "$seconds" = 0 ]; then
  exec "$work/${name}_fuzz" -runs=0 -max_len=4096 -rss_limit_mb=1024 "${inputs[@]}"
fi
exec "$work/${name}_fuzz" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 \
  -print_final_stats=1 -artifact_prefix="$work/${name}_" "$work/${name}_corpus" "${inputs[@]}"
