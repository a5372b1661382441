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
