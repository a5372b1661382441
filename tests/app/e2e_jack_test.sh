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
fail() { echo "FAIL: $*" >&2; for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done >&2; exit 1; }
start_jack_dummy 48000 128 || skip "the JACK server (dummy driver) did not start"

# Starts Tavik with a settings file; waits until its MIDI port(s) and audio outputs exist and its
# start-up is over (it prints its status then): notes sent earlier would meet the start-up's reset.
start_tavik() {  # ini, ports
  # JACK MIDI by name: with an ALSA sequencer present (any desktop) Tavik would pick that.
  "$tavik" --no-gui -A1 --midi-api=jack --ini="$1" >"$work/tavik.log" 2>&1 &
  tavik_pid=$!
  pids+=($tavik_pid)
  for _ in $(seq 150); do
    local n
    n=$(jack_lsp 2>/dev/null | grep -c -E 'Tavik Port [12]$|^Tavik:(left|right)$' || true)
    [ "$n" -ge $(( $2 + 2 )) ] && grep -q '^Settings: ' "$work/tavik.log" && return 0
    kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended early"
    sleep 0.1
  done
  fail "Tavik's JACK ports did not appear"
}

stop_tavik() {
  kill -TERM "$tavik_pid"
  local st=0
  wait "$tavik_pid" || st=$?
  [ "$st" = 0 ] || fail "tavik exited with status $st after SIGTERM"
}

value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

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
start_tavik "$ini" 1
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
start_tavik "$ini2" 2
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
