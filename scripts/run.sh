#!/usr/bin/env bash
# Installs what Tavik needs, builds it and starts it with the default General MIDI soundfont.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Until the windows exist Tavik runs without them; Ctrl+C ends it and saves the settings.
exec build/tavik --no-gui "$@"
