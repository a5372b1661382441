#!/usr/bin/env bash
# PipeWire changes its graph's clock under `pw-jack tavik -A1` while a note is held: the rate
# (clock.force-rate, 48000 to 44100) and the period (clock.force-quantum 64, 256, 1024). A stream
# made for 48 kHz and played at 44.1 kHz would sound 8 % flat and slow: the held A4 must stay at
# 440 Hz (within 1 Hz) in the sink's recording, and after each period change the note must still
# be heard, without a crash.
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common/pipewire_test.sh"
near440() { awk -v f="$1" 'BEGIN { exit !(f > 439 && f < 441) }'; }
since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'; }
plus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a + b }'; }

pw_start || fail "the private PipeWire did not start"
ini=$work/tavik.ini
printf '[KVS]\r\nVersion=1.6.9\r\nSoundFont=%s\r\nUseASIO=1\r\n' "$font" >"$ini"
setpriv --pdeathsig TERM pw-jack "$tavik" --no-gui -A1 --midi-api=jack --ini="$ini" \
  >"$work/tavik.log" 2>&1 &
tavik_pid=$!
pids+=("$tavik_pid")
end=$((SECONDS + 20))
until grep -q '^Settings: ' "$work/tavik.log"; do
  [ "$SECONDS" -lt "$end" ] || fail "tavik did not finish its start-up within 20 s"
  kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended at start"
  sleep 0.1
done
pw_wait_jack_ports '^Tavik:(left|right|Tavik Port 1)$' 3 || fail "Tavik's JACK ports are missing"
sleep 1  # the outputs are connected to the sink right after the ports appear

pw_record_start "$work/sink.wav" || fail "cannot record the sink's monitor"
start=$(date +%s.%N)
# A drawbar organ (program 16) holds A4 (key 69) for as long as the probe runs; it is stopped
# once the checks are recorded.
pw-jack "$probe" --audio-ports "$pw_sink:monitor_FL,$pw_sink:monitor_FR" --send "C0 10" \
  --send "90 45 64" --tail 60 >"$work/probe.out" 2>"$work/probe.log" &
probe_pid=$!
pids+=("$probe_pid")
pw_wait_jack_ports '^tavik-probe:midi_out_1$' 1 || fail "the probe did not start"
sleep 2.5
rate_at=$(since "$start")
pw_setting clock.force-rate 44100 || fail "pw-metadata could not force the rate"
sleep 4.5
quantum_at=()
for q in 64 256 1024; do
  quantum_at+=("$(since "$start")")
  pw_setting clock.force-quantum "$q" || fail "pw-metadata could not force the quantum $q"
  sleep 2.5
  kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended after the quantum became $q"
done
kill -0 "$probe_pid" 2>/dev/null || fail "the probe ended early: $(cat "$work/probe.log")"
pw_record_stop
kill -TERM "$probe_pid"
wait "$probe_pid" 2>/dev/null || true

python3 "$pitch" "$work/sink.wav" "$(plus "$rate_at" -2)" "$(plus "$rate_at" -0.3)" \
  >"$work/before.out" || fail "cannot read the recording"
python3 "$pitch" "$work/sink.wav" "$(plus "$rate_at" 2)" "$(plus "$rate_at" 4.3)" \
  >"$work/after.out" || fail "cannot read the recording"
before=$(value pitch_hz "$work/before.out")
after=$(value pitch_hz "$work/after.out")
echo "A4 at 48000 Hz: $before Hz; after the rate became 44100 Hz: $after Hz"
near440 "$before" || fail "the held A4 played at $before Hz before the rate changed"
below 0.01 "$(value level "$work/after.out")" ||
  fail "the held A4 was not heard after the rate changed"
near440 "$after" || fail "the held A4 played at $after Hz after the rate became 44100 Hz"

i=0
for q in 64 256 1024; do
  python3 "$levels" "$work/sink.wav" "$(plus "${quantum_at[$i]}" 1)" \
    "$(plus "${quantum_at[$i]}" 2.4)" >"$work/q$q.out" || fail "cannot read the recording"
  peak=$(value peak "$work/q$q.out")
  echo "after the quantum became $q: peak $peak"
  below 0.01 "$peak" || fail "nothing was heard after the quantum became $q (peak $peak)"
  i=$((i + 1))
done

pw_end_tavik
echo "JACK through PipeWire clock changes: ok"
finish 0
