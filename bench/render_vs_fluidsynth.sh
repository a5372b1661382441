#!/usr/bin/env bash
# CPU time of tavik-render against the fluidsynth command-line renderer (fluidsynth -ni -F) on
# the same files, soundfont, polyphony, rate and interpolation (4th order, both defaults). The
# ratio is Tavik's CPU time over fluidsynth's: at most 1.00 means Tavik is as fast or faster.
# Files: the dense shared ones that exist, and a generated stress file (16 channels of held
# 8-note chords struck again every half second: a few hundred voices sounding).
# Usage: bench/render_vs_fluidsynth.sh BUILD_DIR [FILE.mid...]   (SF2=... picks the soundfont)
# MEASURE=instructions counts executed instructions under valgrind's callgrind instead of CPU
# seconds: much slower, but the same figure on every run, also on a shared or busy machine.
# Each CPU-time figure is the least of RUNS runs (default 3) of each side, taken in turns.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
shift
font=${SF2:-/usr/share/sounds/sf2/TimGM6mb.sf2}
voices=256
shared=$(cd "$(dirname "$0")/../.." && pwd)/shared/testdata/midi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stress file: format 0, 480 ticks per quarter at 120 bpm; 40 chords of 8 keys on each of
# 15 channels (organ and strings, which sustain), each held until the next.
stress=$work/stress.mid
LC_ALL=C awk 'BEGIN {
  n = 0
  for (ch = 0; ch < 16; ++ch) { if (ch == 9) continue; ev[n++] = sprintf("%c%c%c", 0, 192 + ch, (ch % 2) ? 19 : 48) }
  for (c = 0; c < 40; ++c) {
    for (ch = 0; ch < 16; ++ch) { if (ch == 9) continue
      for (k = 0; k < 8; ++k) {
        key = 36 + ((k * 3 + ch + c) % 48)
        if (c > 0) { ev[n++] = sprintf("%c%c%c%c", 0, 128 + ch, prev[ch, k], 0) }
        ev[n++] = sprintf("%c%c%c%c", 0, 144 + ch, key, 90)
        prev[ch, k] = key
      }
    }
    ev[n++] = sprintf("%c%c%c%c%c", 131, 96, 255, 1, 0)  # an empty text event 480 ticks later
  }
  for (ch = 0; ch < 16; ++ch) { if (ch == 9) continue
    for (k = 0; k < 8; ++k) ev[n++] = sprintf("%c%c%c%c", 0, 128 + ch, prev[ch, k], 0)
  }
  body = ""
  for (i = 0; i < n; ++i) body = body ev[i]
  body = body sprintf("%c%c%c%c", 131, 96, 255, 47) sprintf("%c", 0)
  len = length(body)
  printf "MThd%c%c%c%c%c%c%c%c%c%c", 0, 0, 0, 6, 0, 0, 0, 1, 1, 224
  printf "MTrk%c%c%c%c", int(len / 16777216) % 256, int(len / 65536) % 256, int(len / 256) % 256, len % 256
  printf "%s", body
}' >"$stress"

files=()
for f in "$@"; do files+=("$(realpath "$f")"); done  # the runs below happen in $work
if [ ${#files[@]} -eq 0 ]; then
  for f in KANDI8.mid 21Ochstr.mid concerto_for_orchestra_1.mid; do
    [ -f "$shared/$f" ] && files+=("$shared/$f")
  done
  files+=("$stress")
fi
printf '[KVS]\r\nVersion=1.6.9\r\nVoices=%d\r\nSampleRate=44100\r\n' "$voices" >"$work/t.ini"
cd "$work"
cpu() {  # command...: prints user+system CPU seconds
  local TIMEFORMAT=%3U+%3S
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk -F+ '{ print $1 + $2 }'
}
instructions() {  # command...: prints the instructions it executed, in billions
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected :/ { printf "%.3f\n", $NF / 1e9 }'
}
measure=${MEASURE:-cpu}
runs=${RUNS:-3}
[ "$measure" = instructions ] && runs=1
least() { sort -g | head -n 1; }
for midi in "${files[@]}"; do
  t="" f=""
  for _ in $(seq "$runs"); do
    t+=$($measure "$build/tavik-render" "$midi" tavik.wav --font "$font" --ini t.ini)$'\n'
    f+=$($measure fluidsynth -ni -q -F fluid.wav -r 44100 -o synth.polyphony=$voices \
      -o synth.cpu-cores=1 "$font" "$midi")$'\n'
  done
  t=$(printf '%s' "$t" | least)
  f=$(printf '%s' "$f" | least)
  unit="s CPU"
  [ "$measure" = instructions ] && unit="G instructions"
  awk -v a="$t" -v b="$f" -v n="$(basename "$midi")" -v u="$unit" 'BEGIN {
    printf "%s: tavik-render %.2f %s, fluidsynth %.2f %s, ratio %.2f\n", n, a, u, b, u, a / b }'
done
