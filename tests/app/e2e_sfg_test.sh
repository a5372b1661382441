#!/usr/bin/env bash
# The group editor end to end: under Xvfb with a private JACK dummy server, `tavik -A1 GROUP.sfg`
# starts with a group of two real fonts. Real clicks through the X server open the editor from
# the main window's soundfont button, double-click the second font's cell of the first preset
# (bank 000, prog 000) to make that font supply it, press "저장후 닫기", and end Tavik with "종료".
# The group file on disk must then hold exactly the fonts as before plus the preset's choice.
set -euo pipefail
build=${1:?build folder}
build=$(cd "$build" && pwd)
source "$(dirname "$0")/../common/fixtures.sh"
for tool in xvfb-run xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/deps.sh)" >&2; exit 1; }
done
font1=/usr/share/sounds/sf2/TimGM6mb.sf2
font2=/usr/share/sounds/sf2/FluidR3_GM.sf2
[ -f "$font1" ] || skip "$font1 is missing (timgm6mb-soundfont)"
[ -f "$font2" ] || skip "$font2 is missing (fluid-soundfont-gm)"
if [ -z "${TAVIK_E2E_XVFB:-}" ]; then
  # Wider than the editor (1048 x 688), so the whole centred window is on the screen.
  exec env TAVIK_E2E_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$build"
fi
tavik=$build/tavik
source "$(dirname "$0")/../common/jack_dummy.sh"
source "$(dirname "$0")/../common/tavik.sh"
start_jack_dummy 48000 128 || skip "the JACK server (dummy driver) did not start"

crlf() { printf '%s\r\n' "$@"; }
group=$work/two.sfg
fonts_part() {
  crlf "[SFG]" "version=1.6.8" "" "[SoundFont]" "filename=$font1" "volume=100" "" \
    "[SoundFont]" "filename=$font2" "volume=100" ""
}
fonts_part >"$group"
# The Korean interface, whose texts the clicks below are described by; the geometry is the same
# in English.
ini=$work/gui.ini
crlf "[KVS]" "Language=ko" >"$ini"

unset QT_QPA_PLATFORM
start_tavik tavik.log -A1 --midi-api=jack --ini="$ini" "$group"

main_up() {
  main=$(xdotool search --name '^Tavik v1' 2>/dev/null | head -n 1 || true)
  [ -n "$main" ] && xdotool getwindowname "$main" | grep -q 'JACK Latency = '
}
wait_tavik 60 "a main window with the JACK latency in its caption" main_up

# The soundfont button "사운드폰트" (btSoundFont) at 101,35 (193 x 23) of the top panel, which
# starts at 1,0. The editor is created hidden at start-up and captioned with the group's name by
# the load; clicking again while it does not show yet does no harm (it only shows the window).
editor=
for _ in $(seq 10); do
  xdotool mousemove --window "$main" 198 46 click 1
  for _ in $(seq 30); do
    editor=$(xdotool search --onlyvisible --name '\[two\.sfg\]$' 2>/dev/null | head -n 1 || true)
    [ -n "$editor" ] && break 2
    sleep 0.1
  done
done
[ -n "$editor" ] || fail "the soundfont button did not show the group editor"
echo "editor: $(xdotool getwindowname "$editor")"

# shot: the editor as "x,y colour" lines of the pixels of one colour (RRGGBB).
shot() {
  import -window "$editor" "$work/editor.png" 2>/dev/null || return 0
  convert "$work/editor.png" txt:- | awk -v c="#$1" '$3 == c { sub(":", "", $1); print $1 }'
}
# The font grid marks the supplying font's cell of each preset: pale blue (C0D0FF) when the font
# is chosen automatically, light orange (FFD0C0) when the user chose it. The first data row is
# bank 000, prog 000, which both fonts have; the first font supplies it, so its topmost pale blue
# cell is the first font's, and the second font's column starts right after it.
top=
for _ in $(seq 100); do
  read -r top right < <(shot C0D0FF | awk -F, '
    NR == 1 || $2 < y { y = $2 }
    { xs[NR] = $1; ys[NR] = $2 }
    END { if (NR) { for (i = 1; i <= NR; i++) if (ys[i] == y + 7 && xs[i] > r) r = xs[i]
                    print y, r } }') || true
  [ -n "$top" ] && [ -n "$right" ] && break
  top=
  sleep 0.1
done
[ -n "$top" ] || fail "the editor's grid shows no preset supplied by the first font"
cell_x=$((right + 12))
cell_y=$((top + 7))
echo "first preset: row at y=$top, second font's cell at $cell_x,$cell_y"
xdotool mousemove --window "$editor" "$cell_x" "$cell_y"
sleep 0.2
xdotool click --repeat 2 --delay 80 1
chosen=
for _ in $(seq 100); do
  if shot FFD0C0 | awk -F, -v y="$cell_y" -v x="$cell_x" '$2 == y && $1 > x - 12 && $1 < x + 40 { f = 1 }
      END { exit !f }'; then
    chosen=1
    break
  fi
  sleep 0.1
done
[ -n "$chosen" ] || fail "double-clicking the second font's cell did not choose it"

# "저장후 닫기" (btSave): the top bar's buttons are 100 pixels wide, right-aligned inside the
# window's 5 pixel border with 6 between them; btSave is the second from the right.
xdotool mousemove --window "$editor" 887 16 click 1
expected=$work/expected.sfg
{ fonts_part; crlf "[PRESET 000:000]" "Index=1" ""; } >"$expected"
saved=
for _ in $(seq 100); do
  cmp -s "$group" "$expected" && { saved=1; break; }
  sleep 0.1
done
[ -n "$saved" ] || { diff <(cat -A "$expected") <(cat -A "$group") >&2 || true
  fail "the group file does not name the second font for preset 000:000"; }
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '\[two\.sfg\]$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '\[two\.sfg\]$' >/dev/null 2>&1 &&
  fail "the editor still shows after saving"

# The exit button "종료" at 303,151 (67 x 25) of the top panel.
xdotool mousemove --window "$main" 337 163 click 1
wait_tavik_end 30 "the exit button was clicked"
# Nothing was left unsaved, so the shut-down neither asked nor rewrote the group.
cmp -s "$group" "$expected" || fail "the group file changed at shut-down"
echo "group editor end to end: ok"
