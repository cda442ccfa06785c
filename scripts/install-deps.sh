#!/usr/bin/env bash
# Installs, with apt-get, whatever Debian packages the build and the tests
# need and the machine lacks. Safe to run any number of times.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev              # fuzz targets (libFuzzer, sanitizers)
  libsdl2-dev libsdl2-mixer-dev zlib1g-dev libminizip-dev libpng-dev
  libgtest-dev libbenchmark-dev
  lua5.4 liblua5.4-dev                  # the interpreter benchmark's peer
  xvfb xdotool x11-apps libx11-dev      # tests of the real window under a virtual X server
  openbox                               # a window manager for the window tests (full screen, frames)
  imagemagick ffmpeg zip unzip          # independent makers and readers of the files tests load
  libsdl2-gfx-dev                       # the sprite benchmark's peer
  qpdf                                  # zlib-flate: an independent reader and maker of zlib streams
  strace                                # kills a run at a chosen system call (fault injection)
  sox libsox-fmt-all fluid-soundfont-gm # sounds the audio tests load; MIDI's General-MIDI font
  dpkg-dev file                         # the Debian package (dpkg-shlibdeps) and its test
  groff-base desktop-file-utils         # lint of the manual pages and the desktop entry
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
