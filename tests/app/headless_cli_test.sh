#!/usr/bin/env bash
# `tavik --no-gui` as a user starts it, here with no sound server, JACK server or MIDI system:
# a soundfont gone since the last run is named, the program runs on and the shut-down keeps the
# setting; a settings file that cannot be written at shut-down is named and ends with status 1.
set -uo pipefail
build=${1:?build folder}
tavik=$build/tavik
work=$(mktemp -d)
tavik_pid=""
cleanup() {
  [ -n "$tavik_pid" ] && kill -KILL "$tavik_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/tavik.log" ] && { echo "--- tavik's output:" >&2; cat "$work/tavik.log" >&2; }
  exit 1
}
[ -x "$tavik" ] || fail "$tavik not built"

# Nothing of the desktop this may run on: no display, and the sound clients look for their
# servers in the scratch folder, where there are none. The user's settings are not touched.
mkdir -p "$work/run" "$work/cfg"
chmod 700 "$work/run"
run_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u PULSE_SERVER
  HOME="$work" XDG_CONFIG_HOME="$work/cfg" XDG_RUNTIME_DIR="$work/run"
  JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="tavik-none-$$")

start_tavik() {  # tavik's arguments after --no-gui
  "${run_env[@]}" "$tavik" --no-gui "$@" >"$work/tavik.log" 2>&1 &
  tavik_pid=$!
  # The status lines end the start-up (a slow soundfont load on a busy machine included).
  for _ in $(seq 600); do
    grep -q '^Settings: ' "$work/tavik.log" && return 0
    kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended during its start"
    sleep 0.1
  done
  fail "tavik did not finish its start within 60 s"
}

stop_tavik() {  # expected exit status
  kill -TERM "$tavik_pid"
  for _ in $(seq 300); do
    kill -0 "$tavik_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$tavik_pid" 2>/dev/null && fail "tavik still runs 30 s after SIGTERM"
  local st=0
  wait "$tavik_pid" || st=$?
  tavik_pid=""
  [ "$st" = "$1" ] || fail "tavik exited with status $st after SIGTERM, expected $1"
}

# A warning line of tavik's (not its status line) naming $1.
warned_about() {
  awk -v s="$1" 'index($0, "tavik: ") == 1 && index($0, s) { f = 1 } END { exit !f }' \
    "$work/tavik.log"
}

# --- a soundfont gone since the last run ---
for font in "$work/fonts/gone.sf2" "$work/fonts/gone.sfg"; do
  ini=$work/gone.ini
  printf '[KVS]\r\nVersion=1.6.9\r\nSoundFont=%s\r\n' "$font" >"$ini"
  start_tavik --ini="$ini"
  warned_about "$font" || fail "no warning naming $font"
  sleep 1
  kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended after the warning about $font"
  stop_tavik 0
  grep -qxF "SoundFont=$font"$'\r' "$ini" || fail "the settings lost SoundFont=$font: $(cat "$ini")"
done

# --- settings that cannot be written at shut-down ---
# A settings path under a plain file, and a settings file that a folder replaced during the run:
# both fail for root too.
touch "$work/plain"
start_tavik --ini="$work/plain/tavik.ini"
stop_tavik 1
warned_about "Unable to write to $work/plain/tavik.ini" ||
  fail "no message naming $work/plain/tavik.ini"

ini=$work/replaced.ini
printf '[KVS]\r\nVersion=1.6.9\r\nVolume=20\r\n' >"$ini"
start_tavik --ini="$ini"
rm "$ini"
mkdir "$ini"
stop_tavik 1
warned_about "Unable to write to $ini" || fail "no message naming $ini"
echo "PASS"
