#!/usr/bin/env bash
# Pictures of Tavik's windows, in Korean and in English: starts Tavik under Xvfb with a private
# JACK dummy server and saves the main window, folded and unfolded; then the dialogs
# (tavik-dialog-shots) and the group editor's pages and menu (tavik-sfg-shots). All PNGs go
# into OUTDIR, named <window>-<ko|en>.png.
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
export LANG=C.UTF-8
saved=()

# main_window LANG: the main window folded and unfolded, with the Language setting LANG.
main_window() {
  local lang=$1 pid wid
  # Settings of its own, so the pictures do not depend on the user's.
  printf '[KVS]\r\nVersion=1.6.9\r\nUseASIO=1\r\nMidiApi=jack\r\nLanguage=%s\r\n' "$lang" \
    >"$work/shot-$lang.ini"
  "$build/tavik" --ini="$work/shot-$lang.ini" >"$work/tavik-$lang.log" 2>&1 &
  pid=$!
  pids+=($pid)
  wid=
  for _ in $(seq 150); do
    wid=$(xdotool search --name '^Tavik v' 2>/dev/null | head -n 1 || true)
    # The caption gets the latency once the start-up is over.
    [ -n "$wid" ] && xdotool getwindowname "$wid" | grep -q Latency && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/tavik-$lang.log" >&2; echo "tavik ended early" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$wid" ] || { cat "$work/tavik-$lang.log" >&2; echo "no main window" >&2; exit 1; }
  sleep 0.5
  import -window "$wid" "$out/main-window-$lang.png"
  # Unfold: the advanced box sits at 102,185 in the window.
  xdotool mousemove --window "$wid" 110 193 click 1
  sleep 0.7
  import -window "$wid" "$out/main-window-unfolded-$lang.png"
  # Exit through the window's own button (304,151 + half its size).
  xdotool mousemove --window "$wid" 337 163 click 1
  wait "$pid" || { cat "$work/tavik-$lang.log" >&2; echo "tavik failed at exit" >&2; exit 1; }
  saved+=("$out/main-window-$lang.png" "$out/main-window-unfolded-$lang.png")
}

# A soundfont for the group editor: Debian's, or the one the tests use.
font=
for f in /usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/FluidR3_GM.sf2; do
  [ -f "$f" ] && { font=$f; break; }
done

for lang in ko en; do
  main_window "$lang"
  while read -r f; do saved+=("$f"); done < <("$build/tavik-dialog-shots" "$out" "$lang" 2>/dev/null)
  if [ -n "$font" ]; then
    while read -r f; do saved+=("$f"); done < <("$build/tavik-sfg-shots" --language="$lang" \
      "$out" "$font" 2>/dev/null)
  else
    echo "no soundfont in /usr/share/sounds/sf2: no pictures of the group editor" >&2
  fi
done
printf 'saved: %s\n' "${saved[@]}"
