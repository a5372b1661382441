#!/usr/bin/env bash
# Rendering speed of tavik-render against the fluidsynth command-line renderer on the same file,
# soundfont and polyphony, measured in one run: the ratio is fluidsynth's time over ours (above 1
# means Tavik is faster). Usage: bench/render_vs_fluidsynth.sh BUILD_DIR [FILE.mid] [SF2]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
midi=${2:-$(dirname "$0")/../../shared/testdata/midi/21Ochstr.mid}
font=${3:-/usr/share/sounds/sf2/TimGM6mb.sf2}
voices=256
[ -f "$midi" ] || { echo "no MIDI file at $midi"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[KVS]\r\nVersion=1.6.9\r\nVoices=%d\r\nSampleRate=44100\r\n' "$voices" >"$work/t.ini"
cd "$work"
now() { date +%s.%N; }
t0=$(now)
"$build/tavik-render" "$midi" tavik.wav --font "$font" --ini t.ini >/dev/null 2>&1
t1=$(now)
fluidsynth -ni -q -F fluid.wav -r 44100 -o synth.polyphony=$voices "$font" "$midi" >/dev/null 2>&1
t2=$(now)
awk -v a="$t0" -v b="$t1" -v c="$t2" -v f="$(basename "$midi")" 'BEGIN {
  printf "%s: tavik-render %.2f s, fluidsynth %.2f s, ratio %.2f\n", f, b - a, c - b, (c - b) / (b - a) }'
