#!/usr/bin/env bash
# PipeWire restarts under `pw-jack tavik -A1` (JACK audio and JACK MIDI through PipeWire's JACK
# layer, tests/common/pipewire.sh): stopped for 3 s, started again. PipeWire's JACK layer does not
# call the info-shutdown callback jackd calls, so Tavik once never learnt that its server was gone
# and never came back. Now: it says so once, rests while the server is away, and when it is back
# its ports and their connections return. Then PipeWire freezes (SIGSTOP) for 6 s, a server that
# stops without a word: Tavik's process callback no longer runs, which it must take for a loss
# within those seconds, and it comes back the same way when the server resumes. Notes sent at
# the end are heard on the sink's monitor.
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common/pipewire_test.sh"
source "$here/../common/cpu_usage.sh"
lost_text='JACK 서버와의 연결이 끊어졌습니다|connection to the JACK server was lost'
ports='^Tavik:(left|right|Tavik Port 1)$'

# wait_connected WHY: Tavik's three ports exist and its outputs play into the sink.
wait_connected() {
  pw_wait_jack_ports "$ports" 3 || fail "Tavik's JACK ports are missing ($1)"
  local end=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$end" ]; do
    timeout 5 pw-jack jack_lsp -c >"$work/connections.txt" 2>/dev/null || true
    if awk '/^Tavik:left$/ { l = 1; next } /^Tavik:right$/ { r = 1; next } /^[^ \t]/ { l = r = 0 }
            l && /tavik-test-sink:playback_FL/ { fl = 1 } r && /tavik-test-sink:playback_FR/ { fr = 1 }
            END { exit !(fl && fr) }' "$work/connections.txt"; then
      return 0
    fi
    kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended ($1)"
    sleep 0.2
  done
  fail "Tavik's outputs are not connected to $pw_sink after 20 s ($1): $(cat "$work/connections.txt")"
}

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
# Language=ko: the message looked for below is the Korean one, whatever the locale.
printf '[KVS]\r\nVersion=1.6.9\r\nSoundFont=%s\r\nUseASIO=1\r\nLanguage=ko\r\n' "$font" >"$ini"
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
wait_connected "at start"

pw_stop
check_cpu "while PipeWire is gone"
kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended when PipeWire went away"
pw_start || fail "the private PipeWire did not start again"
wait_connected "after PipeWire came back"
check_cpu "after PipeWire came back"
n=$(grep -c -E "$lost_text" "$work/tavik.log" || true)
[ "$n" = 1 ] || fail "the lost JACK server was reported $n times, not once"

kill -STOP "${pw_daemon_pids[0]}"
sleep 6
n=$(grep -c -E "$lost_text" "$work/tavik.log" || true)
kill -CONT "${pw_daemon_pids[0]}"
[ "$n" = 2 ] || fail "a JACK server frozen for 6 s was not taken for lost (reported $((n - 1)) times)"
wait_connected "after PipeWire resumed"

pw_chord_heard "after the restart"

pw_end_tavik
echo "JACK through a PipeWire restart and freeze: ok"
finish 0
