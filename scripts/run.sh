#!/usr/bin/env bash
# Installs what Tavik needs, builds it and opens its window with the default General MIDI soundfont.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Opens Tavik's window (without a display it runs without windows); its exit button or Ctrl+C
# ends it and saves the settings.
exec build/tavik "$@"
