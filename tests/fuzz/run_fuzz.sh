#!/usr/bin/env bash
# Builds one libFuzzer target with clang and runs it for a bounded time.
#   run_fuzz.sh CLANGXX NAME SOURCE_DIR WORK_DIR SECONDS
# NAME is decode_block or login_line; the corpus grows in WORK_DIR/NAME_corpus
# from the seeds in tests/fuzz/seeds/NAME.
set -euo pipefail
clangxx=$1 name=$2 source=$3 work=$4 seconds=$5
mkdir -p "$work/${name}_corpus" "$source/tests/fuzz/seeds/$name"
"$clangxx" -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$source/src" "$source/tests/fuzz/${name}_fuzz.cpp" \
  "$source/src/transfer/crc32.cpp" "$source/src/transfer/block_codec.cpp" \
  "$source/src/transfer/login_line.cpp" -o "$work/${name}_fuzz"
exec "$work/${name}_fuzz" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 \
  -print_final_stats=1 -artifact_prefix="$work/${name}_" "$work/${name}_corpus" "$source/tests/fuzz/seeds/$name"
