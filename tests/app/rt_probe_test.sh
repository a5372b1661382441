#!/usr/bin/env bash
# The real-time threads of the running program never lock, open files or use the heap (FluidSynth's
# own render call aside, counted apart). `tavik --no-gui -A1 --midi-api=jack` runs on a private
# dummy JACK server under our preload probe (libtavik_rt_probe.so), which counts those calls made
# inside every JACK process callback of the process, whichever client registered it. The probe
# plays program changes and notes on 16 channels every 2 ms with the FluidR3 GM font, pauses long
# enough for the automatic reset to reload the soundfont, and plays again; once with loading
# type 0 and once with type 1, so samples load while it plays.
set -euo pipefail
build=${1:?build folder}
probe=$build/tavik-jack-probe
tavik=$build/tavik
lib=$build/libtavik_rt_probe.so
font=/usr/share/sounds/sf2/FluidR3_GM.sf2
[ -f "$font" ] || { echo "SKIP: $font is absent (Debian package fluid-soundfont-gm)"; exit 0; }
[ -f "$lib" ] || { echo "SKIP: $lib was not built"; exit 0; }
if ldd "$tavik" | grep -q -E 'lib(a|t)san'; then
  echo "SKIP: a sanitized build cannot take a preloaded allocator"
  exit 0
fi
source "$(dirname "$0")/../common/jack_dummy.sh"
fail() { echo "FAIL: $*" >&2; for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done >&2; exit 1; }
start_jack_dummy 48000 128 || fail "the JACK server did not start"

value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

for type in 0 1; do
  ini=$work/type$type.ini
  printf '[KVS]\r\nVersion=1.6.9\r\nSoundFont=%s\r\nLoadingType=%s\r\nAutoReset=1\r\nAutoResetDelay=5\r\nUnloadWithReset=1\r\n' \
    "$font" "$type" >"$ini"
  report=$work/probe$type.txt
  TAVIK_RT_PROBE_OUT=$report LD_PRELOAD=$lib "$tavik" --no-gui -A1 --midi-api=jack --ini="$ini" \
    >"$work/tavik$type.log" 2>&1 &
  tavik_pid=$!
  pids+=($tavik_pid)
  for _ in $(seq 300); do
    n=$(jack_lsp 2>/dev/null | grep -c -E 'Tavik Port 1$|^Tavik[^:]*:outport' || true)
    [ "$n" -ge 3 ] && grep -q '^Settings: ' "$work/tavik$type.log" && break
    kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended early (loading type $type)"
    sleep 0.1
  done
  # 2 s of program changes, 6.5 s of silence (the automatic reset reloads the font), 2 s more.
  "$probe" --program-storm 2 --storm-pause 6.5 --tail 0.5 >"$work/storm$type.out" \
    2>"$work/storm$type.log" || fail "probe failed (loading type $type)"
  kill -TERM "$tavik_pid"
  st=0
  wait "$tavik_pid" || st=$?
  [ "$st" = 0 ] || fail "tavik exited with status $st (loading type $type)"
  [ -f "$report" ] || fail "the preload probe wrote no report (loading type $type)"
  echo "--- loading type $type (JACK server xrun reports so far: $(grep -c 'XRun' "$work/jackd.log" || true))"
  cat "$report"
  [ "$(value callbacks "$report")" -gt 1000 ] || fail "too few JACK callbacks were watched"
  [ "$(value lock "$report")" = 0 ] || fail "locks taken in a JACK callback (loading type $type)"
  [ "$(value open "$report")" = 0 ] || fail "files opened in a JACK callback (loading type $type)"
  [ "$(value heap "$report")" = 0 ] || fail "heap calls in a JACK callback (loading type $type)"
done
