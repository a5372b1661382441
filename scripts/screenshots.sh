#!/usr/bin/env bash
# Pictures of Tavik's windows: starts Tavik under Xvfb with a private JACK dummy server and saves
# PNGs of the main window, folded and unfolded, into OUTDIR.
# Usage: scripts/screenshots.sh OUTDIR [BUILD_DIR]   (BUILD_DIR defaults to build)
set -euo pipefail
out=${1:?output folder}
build=${2:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
build=$(cd "$build" && pwd)
if [ -z "${TAVIK_SCREENSHOT_XVFB:-}" ]; then
  exec env TAVIK_SCREENSHOT_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$out" "$build"
fi
source "$root/tests/common/jack_dummy.sh"
start_jack_dummy 48000 256

# Settings of its own, so the pictures do not depend on the user's; the soundfont is Debian's.
printf '[KVS]\r\nVersion=1.6.9\r\nUseASIO=1\r\nMidiApi=jack\r\n' >"$work/shot.ini"
export LANG=C.UTF-8
"$build/tavik" --ini="$work/shot.ini" >"$work/tavik.log" 2>&1 &
pid=$!
pids+=($pid)
wid=
for _ in $(seq 150); do
  wid=$(xdotool search --name '^Tavik v' 2>/dev/null | head -n 1 || true)
  # The caption gets the latency once the start-up is over.
  [ -n "$wid" ] && xdotool getwindowname "$wid" | grep -q Latency && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/tavik.log" >&2; echo "tavik ended early" >&2; exit 1; }
  sleep 0.1
done
[ -n "$wid" ] || { cat "$work/tavik.log" >&2; echo "no main window" >&2; exit 1; }
sleep 0.5
import -window "$wid" "$out/main-window.png"
# Unfold: the advanced box sits at 102,185 in the window.
xdotool mousemove --window "$wid" 110 193 click 1
sleep 0.7
import -window "$wid" "$out/main-window-unfolded.png"
# Exit through the window's own button (304,151 + half its size).
xdotool mousemove --window "$wid" 337 163 click 1
wait "$pid" || { cat "$work/tavik.log" >&2; echo "tavik failed at exit" >&2; exit 1; }
echo "saved: $out/main-window.png $out/main-window-unfolded.png"
