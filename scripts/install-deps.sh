#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent: when
# everything is present it does nothing and needs no network.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config mold
  qt6-base-dev qt6-image-formats-plugins libheif-dev
  libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-16 libclang-rt-16-dev
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus dbus-daemon
  qt6-svg-dev fonts-dejavu-core fonts-noto-color-emoji
  libcurl4-openssl-dev libarchive-dev libicu-dev libpcre2-dev
  libpoppler-qt6-dev libtesseract-dev tesseract-ocr-eng libexiv2-dev
  libudev-dev libx11-dev libxtst-dev libxi-dev libxfixes-dev
  bash zsh python3 python3-dbusmock xvfb xauth x11-utils
  # programs the built-in flow templates' scripts call (free, uptime, gio, unzip)
  procps libglib2.0-bin unzip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
