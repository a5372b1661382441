#!/usr/bin/env bash
# End to end through JACK: a private dummy-driver server, `tavik --no-gui -A1` (JACK audio and
# JACK MIDI), MIDI played into "Tavik Port 1" (and "Tavik Port 2" in two-port mode) by our probe,
# which records Tavik's output in the same process cycle. Every process started here is stopped
# on exit, also when a check fails.
set -euo pipefail
build=${1:?build folder}
probe=$build/tavik-jack-probe
tavik=$build/tavik
source "$(dirname "$0")/../common/jack_dummy.sh"
source "$(dirname "$0")/../common/fixtures.sh"
source "$(dirname "$0")/../common/tavik.sh"
start_jack_dummy 48000 128 || skip "the JACK server (dummy driver) did not start"

# Starts Tavik with a settings file and waits for its MIDI port(s), its audio outputs and the end
# of its start-up.
start() {  # ini, ports
  # JACK MIDI by name: with an ALSA sequencer present (any desktop) Tavik would pick that.
  start_tavik tavik.log --no-gui -A1 --midi-api=jack --ini="$1"
  wait_tavik 60 "Tavik's JACK ports and the end of its start-up" tavik_up $(( $2 + 2 ))
}

check_sound() {  # probe output file, what [onset: check the first sound's time, default yes]
  local out=$1 onset=${3:-yes}
  local peak clipped note sound rate
  peak=$(value peak "$out"); clipped=$(value clipped "$out")
  note=$(value first_note_frame "$out"); sound=$(value first_sound_frame "$out")
  rate=$(value rate "$out")
  awk -v p="$peak" 'BEGIN { exit !(p > 0.001) }' || fail "$2: the recording is silent (peak $peak)"
  [ "$clipped" = 0 ] || fail "$2: $clipped clipped samples"
  [ "$onset" = yes ] || return 0
  [ "$sound" -ge "$note" ] || fail "$2: sound at frame $sound before the first note-on at $note"
  [ $(( sound - note )) -le $(( rate / 4 )) ] ||
    fail "$2: first sound $(( sound - note )) frames after the first note-on"
}

# --- one port: a MIDI file (or notes when the shared files are absent) ---
ini=$work/one.ini
start "$ini" 1
song=${TAVIK_SHARED_DIR:-}/testdata/midi/25Japan.mid
if [ -f "$song" ]; then
  "$probe" --file "$song" --max-seconds 8 --tail 1 >"$work/probe1.out" 2>"$work/probe1.log" ||
    fail "probe failed"
else
  skip_part "$song is missing (TAVIK_SHARED_DIR): playing notes instead"
  "$probe" --send "C0 00" --send "90 3C 64" --send "90 40 64" --send "99 24 64" --tail 1.5 \
    >"$work/probe1.out" 2>"$work/probe1.log" || fail "probe failed"
fi
cat "$work/probe1.out"
check_sound "$work/probe1.out" "one port"
stop_tavik
[ -f "$ini" ] || fail "no settings file written at shut-down"
grep -q $'^Version=1.6.9\r$' "$ini" || fail "settings file without Version=1.6.9"
grep -q $'^\\[KVS\\]\r$' "$ini" || fail "settings file without [KVS]"
grep -q $'^SoundFont=.\\+\r$' "$ini" || fail "settings file without the soundfont"

# --- two ports: GS reset and notes on both ---
ini2=$work/two.ini
printf '[KVS]\r\nUse2Port=1\r\nVersion=1.6.9\r\n' >"$ini2"
start "$ini2" 2
gs_reset="F0 41 10 42 12 40 00 7F 00 41 F7"
"$probe" --send "$gs_reset" --send "2:$gs_reset" --send "2:90 3C 64" --send "2:99 26 64" \
  --tail 1.5 >"$work/probe2.out" 2>"$work/probe2.log" || fail "probe failed (port 2)"
cat "$work/probe2.out"
check_sound "$work/probe2.out" "second port"
"$probe" --send "$gs_reset" --send "90 43 64" --tail 1.5 >"$work/probe3.out" \
  2>"$work/probe3.log" || fail "probe failed (port 1)"
# The second port's notes may still ring here, so only the sound itself is checked.
check_sound "$work/probe3.out" "first port in two-port mode" no
stop_tavik
grep -q $'^Use2Port=1\r$' "$ini2" || fail "two-port setting lost"
echo "end-to-end through JACK: ok"
finish 0
