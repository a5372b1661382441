#!/usr/bin/env bash
# Installs every Debian 12 package Tavik needs to build, run and test. Safe to run again.
# `deps.sh --list` prints the packages instead (scripts/check_deps.py reads them).
set -euo pipefail
PKGS=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfluidsynth-dev fluidsynth librtaudio-dev libasound2-dev jackd2 libjack-jackd2-dev
  timgm6mb-soundfont fluid-soundfont-gm
  pipewire pipewire-bin pipewire-jack pipewire-pulse wireplumber pulseaudio-utils dbus
  clang-format
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools qt6-translations-l10n libqt6svg6 fonts-nanum
  xvfb xauth xdotool x11-utils imagemagick trayer util-linux
  librsvg2-bin desktop-file-utils shared-mime-info gtk-update-icon-cache man-db python3
  valgrind e2fsprogs)
if [ "${1:-}" = --list ]; then
  printf '%s\n' "${PKGS[@]}"
  exit 0
fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  # jackd2 asks about realtime priority; take the default without a prompt.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
