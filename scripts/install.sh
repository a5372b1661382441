#!/usr/bin/env bash
# Builds Tavik and installs it: install.sh [PREFIX] (default /usr/local).
# DESTDIR is honoured, for packaging; the build folder is build-install (TAVIK_BUILD_DIR to
# change it). The programs go to PREFIX/bin, their files to PREFIX/share/tavik, the menu entry,
# icons, MIME types and manual pages to their places under PREFIX/share.
set -euo pipefail
prefix=${1:-/usr/local}
case "$prefix" in /*) ;; *) prefix="$(pwd)/$prefix" ;; esac
cd "$(dirname "$0")/.."
build=${TAVIK_BUILD_DIR:-build-install}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$build" -j "$(nproc)" --target tavik tavik-render tavik-trace tavik_icons
cmake --install "$build" --prefix "$prefix"
# Let the desktop see the new entry, MIME types and icons at once (a package's own triggers do
# this when DESTDIR is used).
if [ -z "${DESTDIR:-}" ]; then
  command -v update-mime-database >/dev/null && update-mime-database "$prefix/share/mime" || true
  command -v update-desktop-database >/dev/null &&
    update-desktop-database -q "$prefix/share/applications" || true
  command -v gtk-update-icon-cache >/dev/null &&
    gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" 2>/dev/null || true
fi
echo "Tavik installed in $prefix"
