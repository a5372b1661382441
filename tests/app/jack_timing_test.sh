#!/usr/bin/env bash
# Every JACK MIDI event is heard at its own frame: on a private dummy JACK server (48 kHz,
# 256-frame periods) tavik-jack-timing sends Tavik 16 claves hits at 16 different offsets inside
# their cycles and records Tavik's output on the same frame clock. Every hit must be heard, and
# the latencies (onset frame - send frame) of the hits no xrun came near may differ by at most
# the synthesizer's 64-frame rendering block plus 8 frames of onset-detection slack (the onset
# rule finds the same sound up to a few frames apart); at least 12 of the 16 offsets must be
# measured so.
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
# A loaded machine makes the server skip cycles, which moves or hides single hits. The hits no
# xrun came near are pooled over up to five runs (the same offsets in each): the check needs 12
# offsets measured cleanly, in any runs, and their latencies within the allowed spread. A hit not
# heard in a run without xruns fails at once.
clean_hits=$work/clean_hits
: >"$clean_hits"
for attempt in 1 2 3 4 5; do
  out=$work/timing$attempt.out
  "$client" --midi-to '^Tavik:Tavik Port 1$' --audio-from '^Tavik:(left|right)$' \
    --hits "$hits" >"$out" 2>"$work/timing$attempt.log" || fail "the timing client failed"
  cat "$out"
  all=$(grep '^latency ' "$out") || fail "the timing client printed no result"
  xruns=$(field xruns "$all")
  [ "$(field missing "$all")" = 0 ] || [ "$xruns" != 0 ] ||
    fail "$(field missing "$all") hits not heard in a run without xruns"
  grep '^hit .* latency=' "$out" | grep -v ' xrun$' |
    sed -n 's/.* offset=\([0-9]*\) .* latency=\(-\?[0-9]*\)$/\1 \2/p' >>"$clean_hits"
  measured=$(cut -d' ' -f1 "$clean_hits" | sort -u | wc -l)
  read -r lo hi < <(awk 'NR == 1 { lo = hi = $2 } { if ($2 < lo) lo = $2; if ($2 > hi) hi = $2 }
    END { print lo + 0, hi + 0 }' "$clean_hits")
  spread=$((hi - lo))
  [ "$spread" -le "$allowed_spread" ] ||
    fail "latency spread $spread frames over the hits no xrun came near (at most $allowed_spread allowed)"
  [ "$measured" -ge 12 ] && break
  [ "$attempt" -lt 5 ] ||
    fail "only $measured offsets measured without an xrun near them in $attempt runs"
  echo "the server reported $xruns xruns in this run ($measured offsets measured cleanly so far): once more"
done
stop_tavik
echo "JACK timing: latency spread $spread frames over $measured offsets"
