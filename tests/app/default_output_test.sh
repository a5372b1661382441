#!/usr/bin/env bash
# The default output end to end, as a first run plays it: `tavik --no-gui` without -A1 on a
# private PipeWire (tests/common/pipewire.sh). Tavik's output takes RtAudio's Pulse API, which
# reaches PipeWire through pipewire-pulse and plays into the test sink. The notes come in by JACK
# MIDI through PipeWire's JACK layer (there is no ALSA sequencer on these machines), sent by our
# probe, while the sink's monitor is recorded: the recording must be silent before the notes,
# then sound, unclipped, and promptly after the note-on.
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common/pipewire_test.sh"
pw_start || fail "the private PipeWire did not start"

ini=$work/tavik.ini
printf '[KVS]\r\nVersion=1.6.9\r\nSoundFont=%s\r\nUseASIO=0\r\n' "$font" >"$ini"
# JACK MIDI by name: with an ALSA sequencer present (any desktop) Tavik would pick that.
# --pdeathsig: Tavik outlives a lost server by design, so it must go with this shell.
setpriv --pdeathsig TERM pw-jack "$tavik" --no-gui --midi-api=jack --ini="$ini" \
  >"$work/tavik.log" 2>&1 &
tavik_pid=$!
pids+=("$tavik_pid")
# Ready once start-up is over (it prints its status then; notes sent earlier would meet the
# start-up's reset) and its output stream plays on the sink.
sink=""
end=$((SECONDS + 20))
while [ "$SECONDS" -lt "$end" ]; do
  if grep -q '^Settings: ' "$work/tavik.log"; then
    sink=$(pw_pulse_stream_sink Tavik || true)
    [ -z "$sink" ] || break
  fi
  kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended at start"
  sleep 0.1
done
[ -n "$sink" ] || fail "after 20 s Tavik has no Pulse playback stream (pactl list sink-inputs:
$(pactl list sink-inputs))"
[ "$sink" = "$pw_sink" ] ||
  fail "Tavik's stream plays to '$sink', not to the default sink $pw_sink"
pw_wait_jack_ports '^Tavik:Tavik Port 1$' 1 || fail "Tavik's MIDI port did not appear"

# A second of the idle output first: it must be silence.
pw_record_start "$work/sink.wav" || fail "cannot record the sink's monitor"
sleep 1
# The probe records the monitor too, through JACK, on the clock its notes are sent by: that gives
# the time from the note-on to the sound.
pw-jack "$probe" --audio-ports "$pw_sink:monitor_FL,$pw_sink:monitor_FR" --send "C0 00" \
  --send "90 3C 64" --send "90 40 64" --send "90 43 64" --tail 1.5 \
  >"$work/probe.out" 2>"$work/probe.log" || fail "the probe failed"
pw_record_stop
python3 "$levels" "$work/sink.wav" >"$work/levels.out" || fail "cannot read the recording"
echo "--- sink monitor (pw-record)"
cat "$work/levels.out"
echo "--- sink monitor (probe, JACK)"
cat "$work/probe.out"

peak=$(value peak "$work/levels.out")
first=$(value first_sound_s "$work/levels.out")
loud=$(value loud_s "$work/levels.out")
awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }' || fail "the recording is silent (peak $peak)"
clipped=$(value clipped "$work/levels.out")
if [ "$clipped" != 0 ] || ! awk -v p="$peak" 'BEGIN { exit !(p < 1) }'; then
  fail "the recording is clipped (peak $peak, $clipped samples at full scale)"
fi
awk -v f="$first" 'BEGIN { exit !(f >= 0.5) }' ||
  fail "sound at $first s, before the notes (sent after 1 s of recording)"
awk -v l="$loud" 'BEGIN { exit !(l >= 0.5) }' || fail "the notes sounded for only $loud s"
note=$(value first_note_frame "$work/probe.out")
sound=$(value first_sound_frame "$work/probe.out")
rate=$(value rate "$work/probe.out")
[ "$sound" != -1 ] || fail "the probe heard no sound on the sink's monitor"
[ "$sound" -ge "$note" ] ||
  fail "the probe heard sound at frame $sound, before the note-on at $note"
[ $((sound - note)) -le $((2 * rate)) ] ||
  fail "the first sound came $(((sound - note) * 1000 / rate)) ms after the note-on"
echo "note-on to sound through the default output: $(((sound - note) * 1000 / rate)) ms"

# Shut-down closes the stream and writes the settings file.
pw_end_tavik
if ! grep -q $'^Latency=100\r$' "$ini" || ! grep -q $'^UseASIO=0\r$' "$ini"; then
  fail "no settings written at shut-down, or without UseASIO=0: $(tr -d '\r' <"$ini")"
fi
echo "default output through PipeWire: ok"
finish 0
