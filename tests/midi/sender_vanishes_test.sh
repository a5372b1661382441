#!/usr/bin/env bash
# A JACK sender that closes its client while it holds an organ note (a crash, a closed
# sequencer): the note ends with it. On a private dummy-driver server, `tavik --no-gui -A1` plays
# JACK MIDI; tavik-jack-vanish sends from one client, closes it, and records Tavik's output from
# another. The same note with its note-off first plays normally. Every process started here is
# stopped on exit, also when a check fails.
set -euo pipefail
build=${1:?build folder}
tavik=$build/tavik
vanish=$build/tavik-jack-vanish
source "$(dirname "$0")/../common/jack_dummy.sh"
source "$(dirname "$0")/../common/fixtures.sh"
fail() { echo "FAIL: $*" >&2; for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done >&2; exit 1; }
font=/usr/share/sounds/sf2/TimGM6mb.sf2
[ -f "$font" ] || skip "$font is missing (scripts/deps.sh installs timgm6mb-soundfont)"
start_jack_dummy 48000 256 || skip "the JACK server (dummy driver) did not start"

ini=$work/tavik.ini
printf '[KVS]\r\nSoundFont=%s\r\nVersion=1.6.9\r\n' "$font" >"$ini"
# JACK MIDI by name: with an ALSA sequencer present (any desktop) Tavik would pick that.
"$tavik" --no-gui -A1 --midi-api=jack --ini="$ini" >"$work/tavik.log" 2>&1 &
tavik_pid=$!
pids+=($tavik_pid)
ready=no
for _ in $(seq 150); do
  n=$(jack_lsp 2>/dev/null | grep -c -E 'Tavik Port 1$|^Tavik:(left|right)$' || true)
  # Its start-up is over once it prints its status: earlier notes would meet the start-up reset.
  [ "$n" -ge 3 ] && grep -q '^Settings: ' "$work/tavik.log" && { ready=yes; break; }
  kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended early"
  sleep 0.1
done
[ $ready = yes ] || fail "Tavik's JACK ports did not appear"

value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }
# Drawbar organ (program 16) on channel 1: it sounds as long as the key is held.
organ=(--send "C0 10" --send "90 45 64" --hold 1.5 --after 3)

run() {  # name, extra arguments
  local out=$work/$1.out
  "$vanish" "${organ[@]}" "${@:2}" >"$out" 2>"$work/$1.log" || fail "$1: tavik-jack-vanish failed"
  cat "$out"
  held=$(value held_peak "$out")
  tailpk=$(value tail_peak "$out")
  awk -v p="$held" 'BEGIN { exit !(p > 0.01) }' || fail "$1: silent while the note is held ($held)"
}

# The note-off comes: it plays, then ends as usual.
run with-note-off --before-close "80 45 00"
awk -v t="$tailpk" 'BEGIN { exit !(t < 0.001) }' || fail "with its note-off: still sounding ($tailpk)"

# The sender closes with the key held: silent 2 s later, not forever.
run without-note-off
awk -v t="$tailpk" 'BEGIN { exit !(t < 0.001) }' ||
  fail "the vanished sender's note still sounds 2 s after it closed (peak $tailpk)"

kill -TERM "$tavik_pid"
st=0
wait "$tavik_pid" || st=$?
[ "$st" = 0 ] || fail "tavik exited with status $st after SIGTERM"
echo "a vanishing JACK sender's notes end: ok"
finish 0
