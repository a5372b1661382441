#!/usr/bin/env bash
# A stop signal never waits for a soundfont load: `tavik --no-gui` with loading type 2 loads the
# FluidR3 GM font (every sample at once) from a slow disk (libtavik_slow_read.so: 20 ms per MB
# read); SIGTERM in the middle of the read ends the program within 3 s, with status 0 and the
# settings written, the load unfinished. Then the read is quick but FluidSynth's part after it
# hangs (the font file takes 4 s to close, as FluidSynth building a big font's presets would,
# which nothing can interrupt): SIGINT there ends the program within 3 s too; and so does SIGTERM
# with loading type 0, while FluidSynth reads the font's tables (that hang again).
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
tavik=$build/tavik
slow=$build/libtavik_slow_read.so
font=/usr/share/sounds/sf2/FluidR3_GM.sf2
source "$(dirname "$0")/../common/fixtures.sh"
work=$(mktemp -d)
tavik_pid=""
cleanup() {
  [ -n "$tavik_pid" ] && kill -KILL "$tavik_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/tavik.log" ] && { echo "--- tavik's output:" >&2; tr '\r' '\n' <"$work/tavik.log" >&2; }
  exit 1
}
[ -x "$tavik" ] || fail "$tavik not built"
[ -f "$slow" ] || fail "$slow not built"
[ -f "$font" ] || skip "$font is missing (fluid-soundfont-gm, scripts/deps.sh)"
# A sanitized program ends more slowly (its leak check), and takes a preloaded library only
# when told not to mind the order.
limit=3
if ldd "$tavik" | grep -q -E 'lib(a|t)san'; then limit=10; fi
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

# No display, no sound server, nothing of the user's.
mkdir -m 700 "$work/run"
run_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u PULSE_SERVER LANG=C.UTF-8
  HOME="$work" XDG_CONFIG_HOME="$work/cfg" XDG_RUNTIME_DIR="$work/run"
  JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="tavik-none-$$" LD_PRELOAD="$slow")

# The progress line's last percentage, -1 before there is one.
percent() {
  tr '\r' '\n' <"$work/tavik.log" |
    awk '/^Loading instruments: *[0-9]+%/ { sub(/^Loading instruments: */, ""); p = $0 + 0 }
         END { print (p == "" ? -1 : p) }'
}

# The font file has been open for a while (FluidSynth's load hangs on closing it; Tavik's own
# reading of the file's headers keeps it open for a moment only).
held_open() {
  local i
  for i in 1 2 3 4; do
    ls -l "/proc/$tavik_pid/fd" 2>/dev/null | grep -qF "$font" || return 1
    sleep 0.1
  done
}
reached() { [ "$(percent)" -ge "$1" ]; }

# run SIGNAL TYPE WHEN... -- VAR=VALUE...: starts Tavik on the font with loading type TYPE and
# the variables given, sends SIGNAL once WHEN succeeds, and checks the end: within the limit,
# status 0, the settings written, the font not loaded.
run() {
  local sig=$1 type=$2 when=()
  shift 2
  while [ "$1" != -- ]; do
    when+=("$1")
    shift
  done
  shift
  local ini=$work/tavik.ini
  printf '[KVS]\r\nVersion=1.6.9\r\nLoadingType=%s\r\nSoundFont=%s\r\n' "$type" "$font" >"$ini"
  "${run_env[@]}" "$@" "$tavik" --no-gui --ini="$ini" >"$work/tavik.log" 2>&1 &
  tavik_pid=$!
  local i
  for i in $(seq 600); do
    "${when[@]}" && break
    kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended during its load ($*)"
    [ "$i" = 600 ] && fail "no ${when[*]} within 60 s ($*)"
    sleep 0.1
  done
  local at=$EPOCHREALTIME
  kill -"$sig" "$tavik_pid"
  for i in $(seq $((limit * 20))); do
    kill -0 "$tavik_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$tavik_pid" 2>/dev/null && fail "tavik still runs $limit s after SIG$sig ($*)"
  local st=0
  wait "$tavik_pid" || st=$?
  tavik_pid=""
  echo "type $type, SIG$sig once ${when[*]}: ended after $(awk -v a="$at" -v b="$EPOCHREALTIME" \
    'BEGIN { printf "%.2f", b - a }') s, status $st ($*)"
  [ "$st" = 0 ] || fail "tavik ended with status $st after SIG$sig ($*)"
  grep -q $'^Volume=' "$ini" || fail "the settings were not written ($*): $(cat "$ini")"
  grep -qxF "SoundFont=$font"$'\r' "$ini" || fail "the settings lost the soundfont: $(cat "$ini")"
  grep -qx "Soundfont: none loaded" "$work/tavik.log" || fail "the load was not stopped ($*)"
}

run TERM 2 reached 10 -- TAVIK_SLOW_READ_MS_PER_MB=20
[ "$(percent)" -lt 100 ] || fail "the read was not stopped: it reached $(percent) %"
run INT 2 reached 100 -- TAVIK_SLOW_CLOSE_MS=4000
run TERM 0 held_open -- TAVIK_SLOW_CLOSE_MS=4000
echo "stopping a load: ok"
