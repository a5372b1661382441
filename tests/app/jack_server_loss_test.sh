#!/usr/bin/env bash
# The JACK server goes away under a running Tavik (JACK audio and JACK MIDI): Tavik must not hang
# or crash. It either keeps running, and then shuts down cleanly on SIGTERM, or ends by itself
# with status 0; either way the settings are written.
set -uo pipefail
build=${1:?build folder}
tavik=$build/tavik
source "$(dirname "$0")/../common/jack_dummy.sh"
source "$(dirname "$0")/../common/fixtures.sh"
fail() { echo "FAIL: $*" >&2; for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done >&2; exit 1; }
start_jack_dummy 48000 128 || skip "the JACK server (dummy driver) did not start"

ini=$work/settings.ini
printf '[KVS]\r\nVersion=1.6.9\r\nOverNote=1\r\n' >"$ini"
"$tavik" --no-gui -A1 --midi-api=jack --ini="$ini" >"$work/tavik.log" 2>&1 &
tavik_pid=$!
pids+=($tavik_pid)
up=no
for _ in $(seq 150); do
  if jack_lsp 2>/dev/null | grep -q 'Tavik Port 1$' && grep -q '^Settings: ' "$work/tavik.log"; then
    up=yes
    break
  fi
  kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended before it was up"
  sleep 0.1
done
[ $up = yes ] || fail "Tavik's JACK ports did not appear"
rm -f "$ini"  # written again at shut-down

# The server goes.
kill -TERM "$jack_pid"
wait "$jack_pid" 2>/dev/null
jack_pid=""
sleep 1  # what Tavik does next is up to it: carry on, or end on its own

if kill -0 "$tavik_pid" 2>/dev/null; then
  kill -TERM "$tavik_pid"
  # A hang here is the fault this test is for: give it 20 s, then report it.
  for _ in $(seq 200); do kill -0 "$tavik_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$tavik_pid" 2>/dev/null && fail "tavik still running 20 s after SIGTERM without its JACK server"
  how="after SIGTERM"
else
  how="on its own"
fi
wait "$tavik_pid"
st=$?
[ "$st" = 0 ] || fail "tavik ended $how with status $st"
[ -f "$ini" ] || fail "no settings file written when tavik ended $how"
grep -q $'^OverNote=1\r$' "$ini" || fail "settings file without the loaded OverNote=1"
echo "JACK server lost: tavik ended $how with status 0 and wrote its settings"
