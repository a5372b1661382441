#!/usr/bin/env bash
# Pictures of Tavik's windows, in Korean and in English: starts Tavik under Xvfb with a private
# JACK dummy server and saves the main window, folded and unfolded, and the channels window while
# a GS song plays (../shared/testdata/midi/21Ochstr.mid, or TAVIK_SHOT_SONG); then the dialogs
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
  exec env TAVIK_SCREENSHOT_XVFB=1 xvfb-run -a -s "-screen 0 1600x900x24 -noreset" "$0" "$out" "$build"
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

# channels_window LANG: the channels window (F4) while a GS song plays into Tavik's JACK input.
channels_window() {
  local lang=$1 pid wid cw song=${TAVIK_SHOT_SONG:-$root/../shared/testdata/midi/21Ochstr.mid}
  [ -f "$song" ] || { echo "no GS song ($song): no picture of the channels window" >&2; return 0; }
  [ -n "$font" ] || { echo "no soundfont: no picture of the channels window" >&2; return 0; }
  printf '[KVS]\r\nVersion=1.6.9\r\nUseASIO=1\r\nMidiApi=jack\r\nLanguage=%s\r\nSoundFont=%s\r\n' \
    "$lang" "$font" >"$work/channels-$lang.ini"
  "$build/tavik" --ini="$work/channels-$lang.ini" >"$work/channels-$lang.log" 2>&1 &
  pid=$!
  pids+=($pid)
  wid=
  for _ in $(seq 300); do
    wid=$(xdotool search --name '^Tavik v' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && xdotool getwindowname "$wid" | grep -q Latency && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/channels-$lang.log" >&2; echo "tavik ended early" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$wid" ] || { cat "$work/channels-$lang.log" >&2; echo "no main window" >&2; exit 1; }
  xdotool windowfocus --sync "$wid" key F4
  cw=
  for _ in $(seq 50); do
    cw=$(xdotool search --name '^(채널|Channels)$' 2>/dev/null | head -n 1 || true)
    [ -n "$cw" ] && break
    sleep 0.1
  done
  [ -n "$cw" ] || { echo "F4 opened no channels window" >&2; exit 1; }
  xdotool windowmove "$cw" 0 0
  # The song plays through JACK as a sequencer would send it; the picture is taken mid-song.
  "$build/tavik-jack-probe" --file "$song" --max-seconds 14 >/dev/null 2>&1 &
  local player=$!
  sleep 9
  import -window "$cw" "$out/channels-window-$lang.png"
  wait "$player" || true
  kill -TERM "$pid"  # the channels window may cover the exit button
  wait "$pid" || { cat "$work/channels-$lang.log" >&2; echo "tavik failed at exit" >&2; exit 1; }
  saved+=("$out/channels-window-$lang.png")
}

# A soundfont for the group editor: Debian's, or the one the tests use.
font=
for f in /usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/FluidR3_GM.sf2; do
  [ -f "$f" ] && { font=$f; break; }
done

for lang in ko en; do
  main_window "$lang"
  channels_window "$lang"
  while read -r f; do saved+=("$f"); done < <("$build/tavik-dialog-shots" "$out" "$lang" 2>/dev/null)
  if [ -n "$font" ]; then
    while read -r f; do saved+=("$f"); done < <("$build/tavik-sfg-shots" --language="$lang" \
      "$out" "$font" 2>/dev/null)
  else
    echo "no soundfont in /usr/share/sounds/sf2: no pictures of the group editor" >&2
  fi
done
printf 'saved: %s\n' "${saved[@]}"
