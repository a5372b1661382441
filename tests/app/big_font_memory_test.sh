#!/usr/bin/env bash
# A soundfont the memory given cannot hold is refused, and the one playing plays on: `tavik
# --no-gui -A1` on a private dummy JACK server loads TimGM6mb with loading type 2 (every sample
# at once); its address space is then limited to what it uses plus 64 MB (prlimit, as `ulimit -v`
# would), and a second start hands it the FluidR3 GM font (148 MB of samples). Tavik names the
# file in a warning about memory, keeps TimGM6mb, and notes played after it sound.
# A sanitized program reserves terabytes of address space for itself: the sanitizer stages leave
# this test out.
# ctest-labels: nosan
set -euo pipefail
build=${1:?build folder}
probe=$build/tavik-jack-probe
tavik=$build/tavik
small=/usr/share/sounds/sf2/TimGM6mb.sf2
big=/usr/share/sounds/sf2/FluidR3_GM.sf2
source "$(dirname "$0")/../common/jack_dummy.sh"
source "$(dirname "$0")/../common/fixtures.sh"
source "$(dirname "$0")/../common/tavik.sh"
[ -f "$small" ] || skip "$small is missing (timgm6mb-soundfont, scripts/deps.sh)"
[ -f "$big" ] || skip "$big is missing (fluid-soundfont-gm, scripts/deps.sh)"
if ldd "$tavik" | grep -q -E 'lib(a|t)san'; then
  echo "FAIL: $tavik is sanitized: run this test with a plain build (label nosan)" >&2
  exit 1
fi
start_jack_dummy 48000 128 || skip "the JACK server (dummy driver) did not start"
export LANG=C.UTF-8 LANGUAGE="" LC_ALL=""

ini=$work/tavik.ini
printf '[KVS]\r\nVersion=1.6.9\r\nLoadingType=2\r\nSoundFont=%s\r\n' "$small" >"$ini"
start_tavik tavik.log --no-gui -A1 --midi-api=jack --ini="$ini"
wait_tavik 60 "Tavik's JACK ports and the end of its start-up" tavik_up 3
vm_kb=$(awk '/^VmSize:/ { print $2 }' "/proc/$tavik_pid/status")
prlimit --pid "$tavik_pid" --as=$(((vm_kb + 64 * 1024) * 1024)) ||
  fail "prlimit could not limit process $tavik_pid"

# A windowed start hands the font over to the run without windows and ends.
QT_QPA_PLATFORM=offscreen "$tavik" --ini="$ini" "$big" >"$work/second.log" 2>&1 ||
  fail "the second start failed: $(cat "$work/second.log")"
refused() { grep -E "^tavik: .*memory.*$big" "$tavik_log" >/dev/null; }
wait_tavik 30 "a warning naming $big" refused
grep -E "^tavik: " "$tavik_log" | grep -F "$big"
# The hand-over ends with the font in force named; it is the one that was playing.
wait_tavik 10 "the font in force after the hand-over" grep -q "^Soundfont: " "$tavik_log"
[ "$(grep "^Soundfont: " "$tavik_log" | tail -n 1)" = "Soundfont: $small" ] ||
  fail "the font in force changed: $(grep "^Soundfont: " "$tavik_log" | tail -n 1)"

play "$work/probe.out" loud "the font that was playing" -- \
  --send "C0 00" --send "90 3C 64" --send "99 26 64" --tail 1
cat "$work/probe.out"
stop_tavik
grep -qxF "SoundFont=$small"$'\r' "$ini" || fail "the settings changed the soundfont: $(cat "$ini")"
echo "a font memory cannot hold: ok"
finish 0
