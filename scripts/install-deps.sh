#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

PKGS=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # desktop host
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev zlib1g-dev libsecret-1-dev libidn2-dev
  # service
  libcpp-httplib-dev libsqlite3-dev libpq-dev libsodium-dev libcurl4-openssl-dev
  postgresql curl
  # engine (WebAssembly)
  emscripten
  # tests and checks
  libgtest-dev libgmock-dev libbenchmark-dev python3
  xvfb xserver-xorg-core xserver-xorg-video-dummy xauth openbox wmctrl xdotool x11-utils x11-xserver-utils imagemagick
  chromium dbus dbus-x11 gnome-keyring libsecret-tools wrk
  fonts-noto-cjk
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
