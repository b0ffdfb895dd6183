#!/bin/bash
# The Debian package: built by CPack from the existing build, checked by
# lintian, unpacked into a throw-away root whose plovrecv takes a call from
# the independent sender of the tests; then, when run as root on a machine
# without the package, a real install with apt and a purge that leaves
# nothing behind.
#   package_test.sh BUILD_DIR TEST_PROGRAM
set -u
build="$1" tests="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack"; }
deb="$(ls "$tmp"/out/plovcard_*.deb 2>/dev/null | head -1)"
[ -n "$deb" ] || { cat "$tmp/cpack.log"; fail "no .deb"; }
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb -f "$deb" Depends

# lintian: no errors; its warnings are shown.
lintian --fail-on error "$deb" >"$tmp/lintian.log" 2>&1
lintian_status=$?
cat "$tmp/lintian.log"
[ $lintian_status -eq 0 ] || fail "lintian found errors"

# Contents: the programs, pages, documents, the unit and its conffile.
dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/contents"
for f in ./usr/bin/plovcard ./usr/bin/plovmodem ./usr/bin/plovrecv \
         ./usr/share/man/man8/plovrecv.8.gz ./lib/systemd/system/plovrecv.service \
         ./etc/default/plovrecv ./usr/share/doc/plovcard/copyright; do
  grep -qx "$f" "$tmp/contents" || fail "$f not in the package"
done
dpkg-deb -I "$deb" conffiles | grep -qx /etc/default/plovrecv || fail "conffiles"

dpkg-deb -x "$deb" "$tmp/root" || fail "dpkg-deb -x"
PLOV_RECV_PROGRAM="$tmp/root/usr/bin/plovrecv" "$tests" \
  --gtest_filter='InstalledPlovrecv.*' --gtest_brief=1 || fail "the unpacked plovrecv"

# A real installation, only where it cannot take anything away: as root, and
# with no plovcard package nor plovrecv user here before. One at a time
# across checkouts on this machine.
if [ "$(id -u)" != 0 ]; then
  echo "not root: no real installation"
  exit 0
fi
exec 9>/tmp/plovcard-package-test.lock
flock -w 600 9 || fail "another package test holds the lock"
state() { dpkg-query -W -f='${db:Status-Status}' plovcard 2>/dev/null; }
if [ -n "$(state | grep -v '^not-installed$')" ] || getent passwd plovrecv >/dev/null; then
  echo "plovcard or the plovrecv user is already here: no real installation"
  exit 0
fi
apt_opts=(-y -q -o DPkg::Lock::Timeout=300 --no-install-recommends)
apt-get install "${apt_opts[@]}" "$deb" >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log"; fail "apt-get install"; }
dpkg -L plovcard | sort >"$tmp/files"
cleanup_install() { apt-get purge "${apt_opts[@]}" plovcard >>"$tmp/apt.log" 2>&1; }
getent passwd plovrecv >/dev/null || { cleanup_install; fail "no plovrecv user"; }
if command -v deb-systemd-helper >/dev/null; then
  [ -L /etc/systemd/system/multi-user.target.wants/plovrecv.service ] ||
    { cleanup_install; fail "the service is not enabled"; }
fi
[ "$(plovmodem --version 2>&1)" = "$(dpkg-deb -f "$deb" Version | sed 's/^/plovmodem /')" ] ||
  { cleanup_install; fail "installed plovmodem --version"; }
cleanup_install || { cat "$tmp/apt.log"; fail "apt-get purge"; }

left=""
while read -r f; do
  [ -z "$f" ] || [ -d "$f" ] || [ ! -e "$f" ] || left="$left $f"
done <"$tmp/files"
[ -z "$left" ] || fail "left after purge:$left"
for f in /etc/default/plovrecv /var/lib/plovrecv /usr/share/doc/plovcard \
         /etc/systemd/system/multi-user.target.wants/plovrecv.service \
         /var/lib/systemd/deb-systemd-helper-enabled/plovrecv.service.dsh-also \
         /var/lib/systemd/deb-systemd-helper-masked/plovrecv.service; do
  [ ! -e "$f" ] && [ ! -L "$f" ] || fail "left after purge: $f"
done
getent passwd plovrecv >/dev/null && fail "the plovrecv user is left"
getent group plovrecv >/dev/null && fail "the plovrecv group is left"
[ -z "$(state | grep -v '^not-installed$')" ] || fail "dpkg still has plovcard: $(state)"
echo "installed, ran and purged without leftovers"
exit 0
