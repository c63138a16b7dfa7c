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
  libboost1.81-dev libsqlite3-dev libpq-dev libsodium-dev libcurl4-openssl-dev
  postgresql curl
  # engine (WebAssembly)
  emscripten
  # tests and checks
  libgtest-dev libgmock-dev libbenchmark-dev python3
  xvfb xserver-xorg-core xserver-xorg-video-dummy xauth openbox wmctrl xdotool x11-utils x11-xserver-utils imagemagick
  chromium dbus dbus-x11 gnome-keyring libsecret-tools wrk
  # import and chapter mirror: font subsetting at build time, and independent readers and
  # writers of Word, RTF and PDF files for the tests
  fonttools pandoc unrtf poppler-utils python3-docx
  # book export: an independent checker of the EPUB files the tests write
  epubcheck
  # fonts: Chinese serif and sans (the editor's font choices) and colour emoji
  fonts-noto-cjk fonts-noto-color-emoji
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

SUDO_CMD=""
[ "$(id -u)" -ne 0 ] && SUDO_CMD="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO_CMD apt-get update -qq
  $SUDO_CMD apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page toolchain (Vite 8) needs Node.js 20.19 or newer with npm; Debian 12's own nodejs is
# older, so only fall back to it when no node is present at all, and say what is missing.
if ! command -v node >/dev/null 2>&1; then
  $SUDO_CMD apt-get install -y -qq --no-install-recommends nodejs npm || true
fi
node_ok=$(node -e 'const [a,b]=process.versions.node.split(".").map(Number);console.log(a>20||(a===20&&b>=19)?1:0)' 2>/dev/null || echo 0)
if [ "$node_ok" != 1 ]; then
  echo "需要 Node.js 20.19 或更高版本（当前：$(node --version 2>/dev/null || echo 未安装)）。" >&2
  exit 1
fi
