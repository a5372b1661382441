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

# check_sound WHAT ONSET OUT: sound, nothing clipped, and (ONSET=yes) the first sound within a
# quarter second after the first note-on.
check_sound() {
  local what=$1 onset=$2 out=$3
  local note sound rate
  loud "$what" "$out" || return 1
  [ "$onset" = yes ] || return 0
  note=$(value first_note_frame "$out"); sound=$(value first_sound_frame "$out")
  rate=$(value rate "$out")
  [ "$sound" -ge "$note" ] ||
    { echo "$what: sound at frame $sound before the first note-on at $note"; return 1; }
  [ $(( sound - note )) -le $(( rate / 4 )) ] ||
    { echo "$what: first sound $(( sound - note )) frames after the first note-on"; return 1; }
}

# --- one port: a MIDI file (or notes when the shared files are absent) ---
ini=$work/one.ini
start "$ini" 1
song=${TAVIK_SHARED_DIR:-}/testdata/midi/25Japan.mid
if [ -f "$song" ]; then
  play "$work/probe1.out" check_sound "one port" yes -- --file "$song" --max-seconds 8 --tail 1
else
  skip_part "$song is missing (TAVIK_SHARED_DIR): playing notes instead"
  play "$work/probe1.out" check_sound "one port" yes -- \
    --send "C0 00" --send "90 3C 64" --send "90 40 64" --send "99 24 64" --tail 1.5
fi
cat "$work/probe1.out"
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
play "$work/probe2.out" check_sound "second port" yes -- \
  --send "$gs_reset" --send "2:$gs_reset" --send "2:90 3C 64" --send "2:99 26 64" --tail 1.5
cat "$work/probe2.out"
# The second port's notes may still ring here, so only the sound itself is checked.
play "$work/probe3.out" check_sound "first port in two-port mode" no -- \
  --send "$gs_reset" --send "90 43 64" --tail 1.5
stop_tavik
grep -q $'^Use2Port=1\r$' "$ini2" || fail "two-port setting lost"
echo "end-to-end through JACK: ok"
finish 0
