#!/usr/bin/env bash
# Every JACK MIDI event is heard at its own frame: on a private dummy JACK server (48 kHz,
# 256-frame periods) tavik-jack-timing sends Tavik 16 claves hits at 16 different offsets inside
# their cycles and records Tavik's output on the same frame clock. Every hit must be heard, and
# the latencies (onset frame - send frame) of the hits no xrun came near may differ by at most
# the synthesizer's 64-frame rendering block plus 8 frames of onset-detection slack (the onset
# rule finds the same sound up to a few frames apart); at least 12 of the 16 must be such hits.
# A synthesizer that starts each event at the start of a cycle spreads them over a whole period.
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
# A loaded machine makes the server skip cycles, which moves or hides single hits: a failing run
# with xruns is made again, up to three runs in all.
for attempt in 1 2 3; do
  out=$work/timing$attempt.out
  "$client" --midi-to '^Tavik:Tavik Port 1$' --audio-from '^Tavik:(left|right)$' \
    --hits "$hits" >"$out" 2>"$work/timing$attempt.log" || fail "the timing client failed"
  cat "$out"
  all=$(grep '^latency ' "$out") && clean=$(grep '^clean ' "$out") ||
    fail "the timing client printed no result"
  spread=$(field spread "$clean")
  measured=$(field hits "$clean")
  measured=${measured%/*}
  why=""
  [ "$(field missing "$all")" = 0 ] || why="$(field missing "$all") hits not heard"
  [ "$(field gaps "$all")" = 0 ] ||
    why="${why:+$why; }$(field gaps "$all") hits not measured (the client's own cycles skipped)"
  if [ "$measured" -lt 12 ]; then
    why="${why:+$why; }only $measured hits without an xrun near them"
  elif [ "$spread" -gt "$allowed_spread" ]; then
    why="${why:+$why; }latency spread $spread frames (at most $allowed_spread allowed)"
  fi
  [ -z "$why" ] && break
  [ "$attempt" -lt 3 ] && [ "$(field xruns "$all")" != 0 ] || fail "$why"
  echo "the server reported $(field xruns "$all") xruns in this run ($why): once more"
done
stop_tavik
echo "JACK timing: latency spread $spread frames over $measured offsets"
