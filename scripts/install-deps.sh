#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and `make run` need.
# Does nothing when they are all present already.
set -euo pipefail
packages=(
  build-essential cmake pkg-config clang clang-format libclang-rt-14-dev
  libncurses-dev libsqlite3-dev libcups2-dev libboost-dev
  libgtest-dev libgmock-dev
  tmux ncurses-term socat cups cups-client cups-bsd time
  postgresql libpq-dev libssl-dev libcpp-httplib-dev libjs-chart.js chromium
  nlohmann-json3-dev
  printer-driver-cups-pdf poppler-utils
  mandoc lintian dpkg-dev fakeroot file systemd
  xvfb xterm xdotool screen kitty libgl1-mesa-dri nginx-light
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
