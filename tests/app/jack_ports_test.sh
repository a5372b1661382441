#!/usr/bin/env bash
# Tavik in the JACK graph, on a private dummy-driver server: one client "Tavik" with its MIDI
# input and the outputs "left"/"right" connected to the playback ports; JackAutoConnect=0;
# per-channel outputs; and the server going away and coming back while Tavik runs.
set -euo pipefail
build=${1:?build folder}
probe=$build/tavik-jack-probe
tavik=$build/tavik
source "$(dirname "$0")/../common/jack_dummy.sh"
source "$(dirname "$0")/../common/fixtures.sh"
source "$(dirname "$0")/../common/tavik.sh"
start_jack_dummy 48000 128 || skip "the JACK server (dummy driver) did not start"

start() {  # ini
  start_tavik tavik.log --no-gui -A1 --midi-api=jack --ini="$1"
  wait_tavik 60 "the end of Tavik's start-up" tavik_started
}
silent() { awk -v p="$(value peak "$1")" 'BEGIN { exit !(p < 0.0001) }'; }
# The ports a port is connected to, from `jack_lsp -c`.
peers() { jack_lsp -c | awk -v p="$1" '/^ / { if (cur == p) { sub(/^ +/, ""); print } next } { cur = $0 }'; }
ini() { printf '[KVS]\r\nVersion=1.6.9\r\n%s' "$2" >"$1"; }
lost_warnings() { grep -c -E 'JACK 서버|connection to the JACK server' "$tavik_log" || true; }
warned() { [ "$(lost_warnings)" -ge 1 ]; }

# --- one client with named ports, connected to the playback ports ---
ini "$work/a.ini" ""
start "$work/a.ini"
jack_lsp >"$work/ports.txt"
[ "$(grep -c '^Tavik' "$work/ports.txt")" = 3 ] || fail "Tavik's ports: $(grep '^Tavik' "$work/ports.txt")"
for p in "Tavik:Tavik Port 1" Tavik:left Tavik:right; do
  grep -qx "$p" "$work/ports.txt" || fail "no port $p"
done
[ "$(peers Tavik:left)" = system:playback_1 ] || fail "left goes to '$(peers Tavik:left)'"
[ "$(peers Tavik:right)" = system:playback_2 ] || fail "right goes to '$(peers Tavik:right)'"
play "$work/main.out" loud "the main outputs" -- \
  --send "C0 00" --send "90 3C 64" --send "90 40 64" --tail 1
stop_tavik
grep -q $'^JackAutoConnect=1\r$' "$work/a.ini" || fail "JackAutoConnect not written"

# --- no automatic connection ---
ini "$work/b.ini" $'JackAutoConnect=0\r\n'
start "$work/b.ini"
[ -z "$(peers Tavik:left)$(peers Tavik:right)" ] || fail "connected despite JackAutoConnect=0"
stop_tavik

# --- per-channel outputs: a note on MIDI channel 3 is on ch03 only ---
ini "$work/c.ini" $'JackChannelOutputs=1\r\n'
start "$work/c.ini"
[ "$(jack_lsp | grep -c -E '^Tavik:ch[0-9]{2}_(left|right)$')" = 32 ] || fail "not 16 channel pairs"
note="92 3C 64"
play "$work/ch03.out" loud "ch03 with channel 3's note" -- \
  --audio-ports Tavik:ch03_left,Tavik:ch03_right --send "$note" --tail 1
"$probe" --audio-ports Tavik:ch01_left,Tavik:ch01_right --send "$note" --tail 1 \
  >"$work/ch01.out" 2>"$work/ch01.out.log" || fail "probe failed (ch01)"
silent "$work/ch01.out" || fail "channel 3's note is heard on ch01 (peak $(value peak "$work/ch01.out"))"
play "$work/mix.out" loud "the main mix with channel 3's note" -- --send "$note" --tail 1
stop_tavik

# --- the server goes away and comes back ---
# A MIDI source that Tavik's port 1 is connected to at start (Device=0: the first source).
start_seq() { jack_midiseq seq 24000 0 60 2400 >/dev/null 2>&1 & seq_pid=$!; pids+=($seq_pid); }
start_seq
seq_up() { jack_lsp 2>/dev/null | grep -q "^seq:out$"; }
wait_until 15 seq_up || fail "the MIDI source seq:out did not appear"
ini "$work/d.ini" $'Device=0\r\n'
start "$work/d.ini"
port1_from_seq() { [ "$(peers 'Tavik:Tavik Port 1')" = seq:out ]; }
wait_tavik 10 "the connection from the MIDI source at start" port1_from_seq
sleep 2  # a timer tick (every 0.5 s, later on a loaded machine) notes the connections

stop_jack_dummy || fail "the JACK server did not stop"
_stop_pid "$seq_pid" 10
wait_tavik 15 "a warning about the lost server" warned
# Every tick of the 500 ms timer while the server is away tries again and would warn again:
# 4 s give several ticks even on a loaded machine.
sleep 4
tavik_running || fail "tavik ended when the server went away"
[ "$(lost_warnings)" = 1 ] || fail "the warning about the lost server came $(lost_warnings) times"

start_jack_dummy 48000 128 || fail "the JACK server did not start again"
start_seq
restored() {
  [ "$(peers Tavik:left)" = system:playback_1 ] && [ "$(peers Tavik:right)" = system:playback_2 ] &&
    port1_from_seq
}
if ! wait_until 30 restored; then
  tavik_running || fail "tavik ended after the server came back"
  fail "after the server came back: left goes to '$(peers Tavik:left)', right to" \
    "'$(peers Tavik:right)', port 1 comes from '$(peers 'Tavik:Tavik Port 1')'"
fi
_stop_pid "$seq_pid" 10
play "$work/again.out" loud "the main outputs after the server came back" -- \
  --send "90 3C 64" --tail 1
stop_tavik

# --- SIGTERM while the server is away ---
start "$work/a.ini"
stop_jack_dummy || fail "the JACK server did not stop"
wait_tavik 15 "a warning about the lost server" warned
stop_tavik
echo "JACK ports, connections and server loss: ok"
