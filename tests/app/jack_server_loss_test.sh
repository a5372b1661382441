#!/usr/bin/env bash
# The JACK server goes away under a running Tavik (JACK audio and JACK MIDI): Tavik must not hang
# or crash. It either keeps running, and then shuts down cleanly on SIGTERM, or ends by itself
# with status 0; either way the settings are written.
set -euo pipefail
build=${1:?build folder}
tavik=$build/tavik
source "$(dirname "$0")/../common/jack_dummy.sh"
source "$(dirname "$0")/../common/fixtures.sh"
source "$(dirname "$0")/../common/tavik.sh"
start_jack_dummy 48000 128 || skip "the JACK server (dummy driver) did not start"

ini=$work/settings.ini
printf '[KVS]\r\nVersion=1.6.9\r\nOverNote=1\r\n' >"$ini"
start_tavik tavik.log --no-gui -A1 --midi-api=jack --ini="$ini"
wait_tavik 60 "Tavik's JACK ports and the end of its start-up" tavik_up 3
rm -f "$ini"  # written again at shut-down

# The server goes.
stop_jack_dummy || fail "the JACK server did not stop"
sleep 1  # what Tavik does next is up to it: carry on, or end on its own

# A hang here is the fault this test is for: stop_tavik gives it 30 s, then reports it.
if tavik_running; then
  how="after SIGTERM"
  stop_tavik
else
  how="on its own"
  wait_tavik_end 0 "the server went away"
fi
[ -f "$ini" ] || fail "no settings file written when tavik ended $how"
grep -q $'^OverNote=1\r$' "$ini" || fail "settings file without the loaded OverNote=1"
echo "JACK server lost: tavik ended $how with status 0 and wrote its settings"
