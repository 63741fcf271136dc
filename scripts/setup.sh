#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need, when
# they are missing. Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ gcc pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libimgui-dev libstb-dev libgl-dev
  gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi
  libunicorn-dev tcc xvfb xauth libx11-dev libxtst-dev zenity openbox x11-utils
  clang-format git
  netcat-openbsd
  libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-noto-color-emoji
  fonts-lato fonts-noto-core fonts-noto-cjk
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root (or sudo) to install packages" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup: done"
