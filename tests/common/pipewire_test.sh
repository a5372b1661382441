# shellcheck shell=bash
# The opening every end-to-end test on the private PipeWire shares: after `build` and `here` are
# set, skips (tests/common/fixtures.sh) when a program or the soundfont is missing, sources the
# PipeWire harness and defines the helpers these tests use.
#
# Sets tavik, probe (tavik-jack-probe), levels (wav_levels.py), pitch (wav_pitch.py) and font
# (TimGM6mb); fail MESSAGE prints the test's and the daemons' logs and ends the test;
# value KEY FILE reads "KEY VALUE" lines; below A B is true when A < B.
tavik=$build/tavik
probe=$build/tavik-jack-probe
levels=$here/../tools/wav_levels.py
pitch=$here/../tools/wav_pitch.py
font=/usr/share/sounds/sf2/TimGM6mb.sf2
source "$here/../common/fixtures.sh"
for p in pipewire wireplumber pipewire-pulse pw-jack pw-record pw-cli pw-metadata pactl \
  dbus-daemon jack_lsp python3; do
  command -v "$p" >/dev/null || skip "$p is not installed (scripts/deps.sh installs it)"
done
[ -f "$font" ] || skip "$font is absent (Debian package timgm6mb-soundfont)"
source "$here/../common/pipewire.sh"
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done >&2
  pw_logs >&2
  exit 1
}
value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }
below() { awk -v v="$1" -v m="$2" 'BEGIN { exit !(v < m) }'; }

# pw_chord_heard WHEN: a C major chord sent by the probe is heard on the sink's monitor, and not
# before it (the recording starts 1 s ahead of the notes).
pw_chord_heard() {
  pw_record_start "$work/sink.wav" || fail "cannot record the sink's monitor"
  sleep 1
  pw-jack "$probe" --audio-ports "$pw_sink:monitor_FL,$pw_sink:monitor_FR" --send "C0 00" \
    --send "90 3C 64" --send "90 40 64" --send "90 43 64" --tail 1.5 \
    >"$work/probe.out" 2>"$work/probe.log" || fail "the probe failed"
  pw_record_stop
  python3 "$levels" "$work/sink.wav" >"$work/levels.out" || fail "cannot read the recording"
  echo "--- sink monitor $1"
  cat "$work/levels.out"
  local peak first
  peak=$(value peak "$work/levels.out")
  first=$(value first_sound_s "$work/levels.out")
  below 0.01 "$peak" || fail "nothing was heard $1 (peak $peak)"
  below "$first" 0.5 && fail "sound at $first s, before the notes (sent after 1 s of recording)"
  return 0
}

# pw_end_tavik: SIGTERM ends Tavik ($tavik_pid) within 20 s, with status 0.
pw_end_tavik() {
  kill -TERM "$tavik_pid"
  local end=$((SECONDS + 20)) st=0
  while kill -0 "$tavik_pid" 2>/dev/null && [ "$SECONDS" -lt "$end" ]; do sleep 0.1; done
  kill -0 "$tavik_pid" 2>/dev/null && fail "tavik did not end within 20 s of SIGTERM"
  wait "$tavik_pid" || st=$?
  [ "$st" = 0 ] || fail "tavik exited with status $st after SIGTERM"
  return 0
}
