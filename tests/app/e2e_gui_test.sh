#!/usr/bin/env bash
# The windowed Tavik end to end: under Xvfb with a private JACK dummy server, `tavik -A1` opens its
# main window, plays the notes our probe sends to "Tavik Port 1", and a real click on its exit
# button (through the X server) shuts it down with status 0 and the settings written. A tray
# (trayer) that starts after Tavik gets Tavik's icon, and "감추기" then hides the window into it.
set -euo pipefail
build=${1:?build folder}
build=$(cd "$build" && pwd)
for tool in xvfb-run xdotool xwininfo trayer; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/deps.sh)" >&2; exit 1; }
done
# -noreset: the X server otherwise resets whenever its last client leaves, and a Tavik started
# just after the previous one ended could find it unreachable.
if [ -z "${TAVIK_E2E_XVFB:-}" ]; then
  exec env TAVIK_E2E_XVFB=1 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$build"
fi
probe=$build/tavik-jack-probe
tavik=$build/tavik
source "$(dirname "$0")/../common/jack_dummy.sh"
source "$(dirname "$0")/../common/fixtures.sh"
source "$(dirname "$0")/../common/tavik.sh"
start_jack_dummy 48000 128 || skip "the JACK server (dummy driver) did not start"

ini=$work/gui.ini
unset QT_QPA_PLATFORM
start_tavik tavik.log -A1 --midi-api=jack --ini="$ini"

# The main window appears; its caption gets the JACK latency once the start-up is over.
window_up() {
  wid=$(xdotool search --name '^Tavik v1' 2>/dev/null | head -n 1 || true)
  [ -n "$wid" ] && xdotool getwindowname "$wid" | grep -q 'JACK Latency = ' && tavik_ports 3
}
wait_tavik 60 "a main window with the JACK latency in its caption and Tavik's JACK ports" window_up
echo "main window: $(xdotool getwindowname "$wid")"

play "$work/probe.out" loud "the windowed Tavik's outputs" -- \
  --send "C0 00" --send "90 3C 64" --send "90 40 64" --send "99 24 64" --tail 1.5
cat "$work/probe.out"

# The exit button "종료" at 303,151 (67 x 25) of the top panel, which starts at 1,0.
xdotool mousemove --window "$wid" 337 163 click 1
wait_tavik_end 30 "the exit button was clicked"
[ -f "$ini" ] || fail "no settings file written at shut-down"
grep -q $'^\\[KVS\\]\r$' "$ini" || fail "settings file without [KVS]"
grep -q $'^UseASIO=0\r$' "$ini" || fail "-A1 was saved into the settings (it is for this run only)"

# Started hidden (-H; Xvfb has no tray, so the window is only minimised), ended by SIGTERM: the
# same shut-down, status 0, the settings written again.
rm -f "$ini"
start_tavik tavik2.log -H -A1 --midi-api=jack --ini="$ini"
# (The windowed start prints no status line: its JACK ports tell it is up.)
wait_tavik 60 "the hidden Tavik's JACK ports" tavik_ports 3
sleep 0.5
stop_tavik
[ -f "$ini" ] || fail "no settings file written after SIGTERM"

# A tray that comes up after Tavik (a panel started late in the session): Tavik sees it on a
# tick, its icon goes in, and "감추기" unmaps the window instead of minimising it.
rm -f "$ini"
start_tavik tavik3.log -A1 --midi-api=jack --ini="$ini"
wait_tavik 60 "a main window with the JACK latency in its caption and Tavik's JACK ports" window_up
trayer --expand false --widthtype pixel --width 100 --heighttype pixel --height 24 \
  >"$work/trayer.log" 2>&1 &
trayer_pid=$!
icon_in_tray() {
  local tray
  # The tray's windows (its panel), and below them the icons it embedded: Tavik's is the only one.
  for tray in $(xdotool search --class trayer 2>/dev/null || true); do
    xwininfo -tree -id "$tray" | grep -q '"Tavik": ("tavik"' && return 0
  done
  return 1
}
wait_tavik 30 "Tavik's icon in the tray" icon_in_tray
xwininfo -id "$wid" | grep -q 'IsViewable' || fail "the window is not shown before hiding"
# "감추기" at 303,181 (67 x 25) of the top panel.
xdotool mousemove --window "$wid" 337 193 click 1
hidden() { xwininfo -id "$wid" | grep -q 'IsUnMapped'; }
wait_tavik 10 "the window hidden into the tray" hidden
stop_tavik
kill "$trayer_pid" 2>/dev/null || true
wait "$trayer_pid" 2>/dev/null || true
echo "windowed end to end: ok"
