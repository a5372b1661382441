#!/usr/bin/env bash
# The sound server restarts under `tavik --no-gui` on the default output (a desktop update, a
# user's `systemctl --user restart pipewire`): PipeWire (tests/common/pipewire.sh) is stopped for
# 3 s and started again. While it is gone Tavik must rest, not render into nothing (its output
# thread once ran the synthesizer back to back on a whole core), and say so once; when it is
# back, its Pulse stream and its JACK MIDI port return by themselves, and notes sent then are
# heard on the sink's monitor.
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common/pipewire_test.sh"
source "$here/../common/cpu_usage.sh"
lost_text='오디오 서버와의 연결이 끊어졌습니다|connection to the audio server was lost'
jack_lost_text='JACK 서버와의 연결이 끊어졌습니다|connection to the JACK server was lost'

# wait_playing WHY: Tavik's Pulse stream plays on the sink and its MIDI port is there.
wait_playing() {
  local sink="" end=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$end" ]; do
    sink=$(pw_pulse_stream_sink Tavik || true)
    [ "$sink" = "$pw_sink" ] && break
    kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended ($1)"
    sleep 0.2
  done
  [ "$sink" = "$pw_sink" ] || fail "after 20 s Tavik's stream does not play on $pw_sink ($1;" \
    "it plays on '$sink')"
  pw_wait_jack_ports '^Tavik:Tavik Port 1$' 1 || fail "Tavik's MIDI port is missing ($1)"
}

# check_cpu WHEN: Tavik's CPU over 3 s stays under 30 % of a core, and none of its threads is
# runnable for most of the time.
check_cpu() {
  cpu_usage "$tavik_pid" 3 >"$work/cpu.out"
  local cpu busy
  cpu=$(value cpu_percent "$work/cpu.out")
  busy=$(value busiest_thread_percent "$work/cpu.out")
  echo "CPU $1: $cpu % of a core; busiest thread runnable $busy % of the time"
  below "$cpu" 30 || fail "Tavik used $cpu % of a core $1"
  below "$busy" 60 || fail "a thread of Tavik was running or waiting to run $busy % of the time $1"
}

pw_start || fail "the private PipeWire did not start"
ini=$work/tavik.ini
# Language=ko: the messages looked for below are the Korean ones, whatever the locale.
printf '[KVS]\r\nVersion=1.6.9\r\nSoundFont=%s\r\nUseASIO=0\r\nLanguage=ko\r\n' "$font" >"$ini"
setpriv --pdeathsig TERM pw-jack "$tavik" --no-gui --midi-api=jack --ini="$ini" \
  >"$work/tavik.log" 2>&1 &
tavik_pid=$!
pids+=("$tavik_pid")
end=$((SECONDS + 20))
until grep -q '^Settings: ' "$work/tavik.log"; do
  [ "$SECONDS" -lt "$end" ] || fail "tavik did not finish its start-up within 20 s"
  kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended at start"
  sleep 0.1
done
wait_playing "at start"

pw_stop
check_cpu "while PipeWire is gone"
kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended when PipeWire went away"
pw_start || fail "the private PipeWire did not start again"
wait_playing "after PipeWire came back"
check_cpu "after PipeWire came back"

# The loss was said once, naming the output, and the JACK MIDI client's loss once.
n=$(grep -c -E "$lost_text" "$work/tavik.log" || true)
[ "$n" = 1 ] || fail "the lost output was reported $n times, not once"
grep -E "$lost_text" "$work/tavik.log" | grep -q 'Pulse' ||
  fail "the lost-output message does not name the output's API"
n=$(grep -c -E "$jack_lost_text" "$work/tavik.log" || true)
[ "$n" = 1 ] || fail "the lost JACK server (MIDI) was reported $n times, not once"

pw_chord_heard "after the restart"

pw_end_tavik
echo "default output through a PipeWire restart: ok"
finish 0
