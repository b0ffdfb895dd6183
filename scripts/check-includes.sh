#!/bin/sh
# The layer wall, checked on the sources:
# - no include climbs out of its folder ("../"), in src/ or tools/: a layer
#   reaches another only through the include roots its library is given;
# - the system (driver, screens, forms, card, inventory, serial, modem,
#   transfer), the kit, the virtual PC, the codec and the utilities include no
#   header but the C++ standard library's: the operating system, ncurses,
#   CUPS and the processor are reached only through src/host (and the tools
#   and src/main.cpp, which sit outside the card's layers);
# - plovrecv's rooms include only downwards.
#
# usage: check-includes.sh [source-root]
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

status=0

climbing=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"\.\.' src tools \
             --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc')
if [ -n "$climbing" ]; then
  printf '%s\n' "$climbing" >&2
  echo "an include names another layer through its own include root, never through \"../\"" >&2
  status=1
fi

# The C++ standard library's headers (C++20), and nothing else.
standard='algorithm|any|array|atomic|barrier|bit|bitset|cassert|cctype|cerrno|cfenv|cfloat|charconv|chrono|cinttypes|climits|clocale|cmath|codecvt|compare|complex|concepts|condition_variable|coroutine|csetjmp|csignal|cstdarg|cstddef|cstdint|cstdio|cstdlib|cstring|ctime|cuchar|cwchar|cwctype|deque|exception|execution|expected|filesystem|format|forward_list|fstream|functional|future|initializer_list|iomanip|ios|iosfwd|iostream|istream|iterator|latch|limits|list|locale|map|memory|memory_resource|mutex|new|numbers|numeric|optional|ostream|queue|random|ranges|ratio|regex|scoped_allocator|semaphore|set|shared_mutex|source_location|span|sstream|stack|stdexcept|stop_token|streambuf|string|string_view|syncstream|system_error|thread|tuple|type_traits|typeindex|typeinfo|unordered_map|unordered_set|utility|valarray|variant|vector|version'
layers='driver screens forms card inventory serial modem transfer kit pc codec util'
for layer in $layers; do
  [ -d "src/$layer" ] || continue
  foreign=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' "src/$layer" \
              --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' |
            grep -vE "#[[:space:]]*include[[:space:]]*<($standard)>")
  if [ -n "$foreign" ]; then
    printf '%s\n' "$foreign" >&2
    echo "src/$layer includes only the C++ standard library; the operating system and other libraries belong in src/host" >&2
    status=1
  fi
done
# plovrecv's rooms: each includes only itself and the rooms below it (cli over
# web, web over export and protocol, both of those over store).
for room in cli web export protocol store; do
  case $room in
    cli) allowed='cli|web|export|protocol|store' ;;
    web) allowed='web|export|protocol|store' ;;
    export) allowed='export|store' ;;
    protocol) allowed='protocol|store' ;;
    store) allowed='store' ;;
  esac
  [ -d "tools/plovrecv/$room" ] || continue
  upward=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"plovrecv/[a-z_]+/' \
             "tools/plovrecv/$room" --include='*.cpp' --include='*.h' |
           grep -vE "#[[:space:]]*include[[:space:]]*\"plovrecv/($allowed)/")
  if [ -n "$upward" ]; then
    printf '%s\n' "$upward" >&2
    echo "tools/plovrecv/$room includes only $allowed: a room never reaches up or sideways" >&2
    status=1
  fi
done
exit $status
