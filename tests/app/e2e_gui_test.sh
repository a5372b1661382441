#!/usr/bin/env bash
# The windowed Tavik end to end: under Xvfb with a private JACK dummy server, `tavik -A1` opens its
# main window, plays the notes our probe sends to "Tavik Port 1", and a real click on its exit
# button (through the X server) shuts it down with status 0 and the settings written.
set -euo pipefail
build=${1:?build folder}
build=$(cd "$build" && pwd)
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/deps.sh)" >&2; exit 1; }
done
if [ -z "${TAVIK_E2E_XVFB:-}" ]; then
  exec env TAVIK_E2E_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$build"
fi
probe=$build/tavik-jack-probe
tavik=$build/tavik
source "$(dirname "$0")/../common/jack_dummy.sh"
fail() { echo "FAIL: $*" >&2; for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done >&2; exit 1; }
start_jack_dummy 48000 128 || fail "the JACK server did not start"

ini=$work/gui.ini
unset QT_QPA_PLATFORM
"$tavik" -A1 --midi-api=jack --ini="$ini" >"$work/tavik.log" 2>&1 &
tavik_pid=$!
pids+=($tavik_pid)

# The main window appears; its caption gets the JACK latency once the start-up is over.
wid=
for _ in $(seq 200); do
  kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended early"
  wid=$(xdotool search --name '^Tavik v1' 2>/dev/null | head -n 1 || true)
  if [ -n "$wid" ] && xdotool getwindowname "$wid" | grep -q 'JACK Latency = ' &&
    jack_lsp 2>/dev/null | grep -q 'Tavik Port 1$'; then
    break
  fi
  wid=
  sleep 0.1
done
[ -n "$wid" ] || fail "no main window with the JACK latency in its caption"
echo "main window: $(xdotool getwindowname "$wid")"

"$probe" --send "C0 00" --send "90 3C 64" --send "90 40 64" --send "99 24 64" --tail 1.5 \
  >"$work/probe.out" 2>"$work/probe.log" || fail "probe failed"
cat "$work/probe.out"
peak=$(awk '$1 == "peak" { print $2 }' "$work/probe.out")
awk -v p="$peak" 'BEGIN { exit !(p > 0.001) }' || fail "the recording is silent (peak $peak)"

# The exit button "종료" at 303,151 (67 x 25) of the top panel, which starts at 1,0.
xdotool mousemove --window "$wid" 337 163 click 1
for _ in $(seq 100); do kill -0 "$tavik_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$tavik_pid" 2>/dev/null && fail "tavik still runs after the exit button was clicked"
status=0
wait "$tavik_pid" || status=$?
[ "$status" = 0 ] || fail "tavik exited with status $status"
[ -f "$ini" ] || fail "no settings file written at shut-down"
grep -q $'^\\[KVS\\]\r$' "$ini" || fail "settings file without [KVS]"
grep -q $'^UseASIO=0\r$' "$ini" || fail "-A1 was saved into the settings (it is for this run only)"

# Started hidden (-H; Xvfb has no tray, so the window is only minimised), ended by SIGTERM: the
# same shut-down, status 0, the settings written again.
rm -f "$ini"
"$tavik" -H -A1 --midi-api=jack --ini="$ini" >"$work/tavik2.log" 2>&1 &
tavik_pid=$!
pids+=($tavik_pid)
for _ in $(seq 200); do
  kill -0 "$tavik_pid" 2>/dev/null || fail "hidden tavik ended early"
  jack_lsp 2>/dev/null | grep -q 'Tavik Port 1$' && break
  sleep 0.1
done
sleep 0.5
kill -TERM "$tavik_pid"
status=0
wait "$tavik_pid" || status=$?
[ "$status" = 0 ] || fail "tavik exited with status $status after SIGTERM"
[ -f "$ini" ] || fail "no settings file written after SIGTERM"
echo "windowed end to end: ok"
