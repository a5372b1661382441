#!/usr/bin/env bash
# The running synthesizer through JACK at 128-frame periods (48 kHz, dummy driver):
#  - MIDI-in to audio-out latency: note-on sent by the probe to the first non-zero sample it
#    records, median and maximum over many notes;
#  - CPU load of tavik with 64 and 256 voices sounding (held organ chords),
#    as CPU seconds per second of audio;
#  - the xruns the server reported meanwhile: clients late, and the dummy driver's own.
# Usage: bench/e2e_jack_bench.sh BUILD_DIR [notes]
set -euo pipefail
build=${1:?build folder}
notes=${2:-40}
source "$(dirname "$0")/../tests/common/jack_dummy.sh"
start_jack_dummy 48000 128
printf '[KVS]\r\nVersion=1.6.9\r\nVoices=1000\r\n' >"$work/t.ini"
"$build/tavik" --no-gui -A1 --midi-api=jack --ini="$work/t.ini" >"$work/tavik.log" 2>&1 &
tavik=$!
pids+=($tavik)
# Ready once the start-up (and its reset) is over: Tavik then prints its status.
for _ in $(seq 150); do grep -q '^Settings: ' "$work/tavik.log" && break; sleep 0.1; done
sleep 0.5

echo "== MIDI-in to audio-out latency, $notes notes"
"$build/tavik-jack-probe" --latency-notes "$notes" --tail 0.5 | grep -E 'latency|rate'

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$tavik/stat"; }
hz=$(getconf CLK_TCK)
for voices in 64 256; do
  # Church organ (program 19) sustains; each key of a chord starts about two voices in this
  # soundfont, so chords are spread over channels until enough keys are held.
  keys=$(( voices / 2 ))
  args=(--tail 10.5)
  for ((i = 0; i < keys; i++)); do
    ch=$(( i % 8 ))
    key=$(( 36 + i / 8 * 3 + ch ))
    args+=(--send "$(printf 'C%X 13' "$ch")" --send "$(printf '9%X %02X 50' "$ch" "$key")")
  done
  before=$(cpu_ticks)
  "$build/tavik-jack-probe" "${args[@]}" | grep -E "peak|clipped"
  after=$(cpu_ticks)
  awk -v t=$(( after - before )) -v hz="$hz" -v v="$voices" \
    'BEGIN { printf "CPU with about %d voices: %.1f%% of one core\n", v, 100 * t / hz / 11 }'
  "$build/tavik-jack-probe" --send "B0 78 00" --tail 0.5 >/dev/null
done
# The dummy driver reports its own late timer wake-ups as xruns too (a virtual machine's timer
# jitter, with or without clients); a client that missed its deadline is named. The probe does
# almost nothing per cycle, so its misses show what the machine's scheduling alone costs.
echo "xruns, late timer wake-ups of the dummy driver: $(grep -c 'JackTimedDriver::Process XRun' \
  "$work/jackd.log" || true)"
for client in Tavik tavik-probe; do
  echo "xruns, $client not finished in time: $(grep -c "client = $client was not finished" \
    "$work/jackd.log" || true)"
done
