#!/usr/bin/env bash
# The real-time threads of the running program never lock, open files or use the heap (FluidSynth's
# own render call aside, counted apart). `tavik --no-gui -A1 --midi-api=jack` runs on a private
# dummy JACK server under our preload probe (libtavik_rt_probe.so), which counts those calls made
# inside every JACK process callback of the process, whichever client registered it. The probe
# plays program changes and notes on 16 channels every 2 ms with the FluidR3 GM font, pauses long
# enough for the automatic reset to reload the soundfont, and plays again; once with loading
# type 0 and once with type 1, so samples load while it plays.
# A sanitized build cannot take a preloaded allocator: the sanitizer stages leave this test out.
# ctest-labels: nosan
set -euo pipefail
build=${1:?build folder}
probe=$build/tavik-jack-probe
tavik=$build/tavik
lib=$build/libtavik_rt_probe.so
font=/usr/share/sounds/sf2/FluidR3_GM.sf2
source "$(dirname "$0")/../common/fixtures.sh"
[ -f "$font" ] || skip "$font is missing (fluid-soundfont-gm)"
[ -f "$lib" ] || { echo "FAIL: $lib was not built" >&2; exit 1; }
if ldd "$tavik" | grep -q -E 'lib(a|t)san'; then
  echo "FAIL: $tavik is sanitized: run this test with a plain build (label nosan)" >&2
  exit 1
fi
source "$(dirname "$0")/../common/jack_dummy.sh"
source "$(dirname "$0")/../common/tavik.sh"
start_jack_dummy 48000 128 || skip "the JACK server (dummy driver) did not start"

for type in 0 1; do
  ini=$work/type$type.ini
  printf '[KVS]\r\nVersion=1.6.9\r\nSoundFont=%s\r\nLoadingType=%s\r\nAutoReset=1\r\nAutoResetDelay=5\r\nUnloadWithReset=1\r\n' \
    "$font" "$type" >"$ini"
  report=$work/probe$type.txt
  # The variables reach only the Tavik that start_tavik runs.
  TAVIK_RT_PROBE_OUT=$report LD_PRELOAD=$lib start_tavik "tavik$type.log" --no-gui -A1 \
    --midi-api=jack --ini="$ini"
  wait_tavik 60 "Tavik's JACK ports and the end of its start-up (loading type $type)" tavik_up 3
  # 2 s of program changes, 6.5 s of silence (the automatic reset reloads the font), 2 s more.
  "$probe" --program-storm 2 --storm-pause 6.5 --tail 0.5 >"$work/storm$type.out" \
    2>"$work/storm$type.log" || fail "probe failed (loading type $type)"
  stop_tavik
  [ -f "$report" ] || fail "the preload probe wrote no report (loading type $type)"
  echo "--- loading type $type (JACK server xrun reports so far: $(grep -c 'XRun' "$work/jackd.log" || true))"
  cat "$report"
  [ "$(value callbacks "$report")" -gt 1000 ] || fail "too few JACK callbacks were watched"
  [ "$(value lock "$report")" = 0 ] || fail "locks taken in a JACK callback (loading type $type)"
  [ "$(value open "$report")" = 0 ] || fail "files opened in a JACK callback (loading type $type)"
  [ "$(value heap "$report")" = 0 ] || fail "heap calls in a JACK callback (loading type $type)"
done
