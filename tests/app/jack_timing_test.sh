#!/usr/bin/env bash
# Every JACK MIDI event is heard at its own frame: on a private dummy JACK server (48 kHz,
# 256-frame periods) tavik-jack-timing sends Tavik 16 claves hits at 16 different offsets inside
# their cycles and records Tavik's output on the same frame clock. Each hit's latency (onset frame
# - send frame) may differ from the others' by at most the synthesizer's 64-frame rendering block
# plus 8 frames of onset-detection slack (the onset rule finds the same sound a few frames apart).
# A synthesizer that starts each event at the start of a cycle spreads them over a whole period
# or more. Every hit must be heard.
# A sanitizer's slowness makes cycles late, and the timing of late cycles says nothing.
# ctest-labels: nosan
set -euo pipefail
build=${1:?build folder}
tavik=$build/tavik
client=$build/tavik-jack-timing
font=/usr/share/sounds/sf2/FluidR3_GM.sf2
hits=16
allowed_spread=$(( 64 + 8 ))
source "$(dirname "$0")/../common/fixtures.sh"
[ -f "$font" ] || skip "$font is missing (fluid-soundfont-gm)"
[ -x "$client" ] || { echo "FAIL: $client was not built" >&2; exit 1; }
source "$(dirname "$0")/../common/jack_dummy.sh"
source "$(dirname "$0")/../common/tavik.sh"
start_jack_dummy 48000 256 || skip "the JACK server (dummy driver) did not start"

printf '[KVS]\r\nVersion=1.6.9\r\nSoundFont=%s\r\nJackAutoConnect=0\r\n' "$font" >"$work/t.ini"
start_tavik tavik.log --no-gui -A1 --midi-api=jack --ini="$work/t.ini"
wait_tavik 60 "Tavik's JACK ports and the end of its start-up" tavik_up 3

field() { sed -n "s/.*[[:space:]]$1=\([^[:space:]]*\).*/\1/p" <<<" $2"; }
# A loaded machine can make the server skip cycles, and a hit sent or heard in a skipped cycle
# moves: a run with xruns that fails is made once more, and only a second failure counts.
for attempt in 1 2; do
  out=$work/timing$attempt.out
  "$client" --midi-to '^Tavik:Tavik Port 1$' --audio-from '^Tavik:(left|right)$' \
    --hits "$hits" >"$out" 2>"$work/timing$attempt.log" || fail "the timing client failed"
  cat "$out"
  result=$(grep '^latency ' "$out") || fail "the timing client printed no result"
  spread=$(field spread "$result")
  why=""
  [ "$(field hits "$result")" = "$hits/$hits" ] || why="hits heard: $(field hits "$result")"
  [ "$spread" -ge 0 ] && [ "$spread" -le "$allowed_spread" ] ||
    why="${why:+$why; }latency spread $spread frames (at most $allowed_spread allowed)"
  [ -z "$why" ] && break
  [ "$attempt" = 1 ] && [ "$(field xruns "$result")" != 0 ] || fail "$why"
  echo "the server reported $(field xruns "$result") xruns in this run ($why): once more"
done
stop_tavik
echo "JACK timing: spread $spread frames over $hits offsets"
