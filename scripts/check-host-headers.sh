#!/bin/sh
# Fails when a POSIX or Linux header is included outside the Linux host
# (src/host), the program's entry (src/main.cpp) and the tools: the system and
# the virtual PC reach the operating system only through the host.
#
# usage: check-host-headers.sh [source-root]
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

headers='unistd\.h|fcntl\.h|sys/[a-z_/]*\.h|termios\.h|signal\.h|csignal|poll\.h|dirent\.h|pwd\.h|grp\.h|netinet/[a-z_]*\.h|arpa/[a-z_]*\.h|netdb\.h|linux/[a-z_/]*\.h|pthread\.h|semaphore\.h|dlfcn\.h|spawn\.h|syslog\.h|pty\.h'

status=0
hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($headers)>" src \
         --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' |
       grep -v -e '^src/host/' -e '^src/main\.cpp:')
if [ -n "$hits" ]; then
  printf '%s\n' "$hits" >&2
  status=1
fi
if [ $status -ne 0 ]; then
  echo "operating-system headers belong in src/host (or src/main.cpp, tools/)" >&2
fi
exit $status
