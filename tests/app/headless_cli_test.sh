#!/usr/bin/env bash
# `tavik --no-gui` as a user starts it, here with no sound server, JACK server or MIDI system:
# a soundfont gone since the last run is named, the program runs on and the shut-down keeps the
# setting; a settings file that cannot be written at shut-down is named and ends with status 1;
# a read-only one stays byte for byte as it was (run as an ordinary user) and the run ends with
# status 0; the messages are in the locale's language; a soundfont named on the command line
# that cannot be loaded keeps the stored one; -I takes its file as the next argument.
set -uo pipefail
build=${1:?build folder}
build=$(cd "$build" && pwd)
tavik=$build/tavik
source "$(dirname "$0")/../common/fixtures.sh"
source "$(dirname "$0")/../common/ordinary_user.sh"
work=$(mktemp -d)
# Readable for the ordinary user of the read-only part; everything else inside stays private.
chmod 755 "$work"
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
# The language is the one each part names (English unless it says otherwise).
mkdir -p "$work/run" "$work/cfg"
chmod 700 "$work/run" "$work/cfg"
run_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u PULSE_SERVER
  -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8
  HOME="$work" XDG_CONFIG_HOME="$work/cfg" XDG_RUNTIME_DIR="$work/run"
  JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="tavik-none-$$")
# Variables that override run_env, and a command tavik runs under (setpriv), for one part.
part_env=()
run_as=()

start_tavik() {  # tavik's arguments after --no-gui
  "${run_env[@]}" "${part_env[@]}" "${run_as[@]}" "${exe:-$tavik}" --no-gui "$@" \
    >"$work/tavik.log" 2>&1 &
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

# --- locked channels: named at start-up, kept at shut-down (channel 17's too, though it needs
# two ports to play) ---
ini=$work/locks.ini
printf '[KVS]\r\nVersion=1.6.9\r\n[Channels]\r\nLocks=10:128:25,17:0:1,2:8:5\r\n' >"$ini"
start_tavik --ini="$ini"
grep -qxF "Locked channels: 1-2 8:5, 1-10 128:25" "$work/tavik.log" ||
  fail "the locked channels were not named at start-up"
stop_tavik 0
grep -qxF "Locks=2:8:5,10:128:25,17:0:1"$'\r' "$ini" || fail "the locks were not kept: $(cat "$ini")"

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

# --- a settings file its owner made read-only, run by an ordinary user ---
# The folder is the user's own, so only the file's mode stands between the save and the file.
ordinary_user_setup "$work" "$tavik"
exe=$ordinary_tavik
own=$work/own
mkdir -p "$own/home/cfg" "$own/home/run"
ini=$own/tavik.ini
printf '[KVS]\r\nVersion=1.6.9\r\nVolume=20\r\n; mine\r\n' >"$ini"
chown_ordinary "$own"
chmod 700 "$own/home/run"
chmod 444 "$ini"
before=$(sha256sum <"$ini")
part_env=(HOME="$own/home" XDG_CONFIG_HOME="$own/home/cfg" XDG_RUNTIME_DIR="$own/home/run")
start_tavik --ini="$ini"
stop_tavik 0
[ "$(sha256sum <"$ini")" = "$before" ] || fail "the read-only settings file changed: $(cat "$ini")"
[ "$(stat -c %a "$ini")" = 444 ] || fail "the read-only settings file lost its mode"
warned_about "The settings were not saved because the settings file is read-only: $ini" ||
  fail "no message that $ini is read-only"
[ "$(grep -c 'read-only' "$work/tavik.log")" = 1 ] || fail "the read-only file was not said once"
[ "$(ls -A "$own")" = "$(printf 'home\ntavik.ini')" ] || fail "files left beside $ini: $(ls -A "$own")"
part_env=()
run_as=()
exe=

# --- messages in the locale's language; a soundfont on the command line that cannot load ---
# Locales need not be generated: the language comes from LANG itself.
for lang in C C.UTF-8 en_US.UTF-8 ko_KR.UTF-8; do
  ini=$work/lang.ini
  printf '[KVS]\r\nVersion=1.6.9\r\nSoundFont=%s\r\n' "$work/stored.sf2" >"$ini"
  part_env=(LANG="$lang")
  start_tavik --ini="$ini" "$work/typo.sf2"
  stop_tavik 0
  case $lang in
    ko_*) text="사운드폰트를 로딩할 수 없습니다." ;;
    *) text="The soundfont cannot be loaded:" ;;
  esac
  warned_about "$text $work/typo.sf2" || fail "LANG=$lang: no \"$text\" naming the typo"
  # Neither font loaded: nothing is said to play, and the stored one stays stored.
  grep -qx 'Soundfont: none loaded' "$work/tavik.log" || fail "LANG=$lang: a soundfont said to play"
  grep -qxF "SoundFont=$work/stored.sf2"$'\r' "$ini" || fail "LANG=$lang: the typo replaced SoundFont="
  if [ "${lang#ko}" = "$lang" ]; then
    LC_ALL=C.UTF-8 grep -qP '[\x{AC00}-\x{D7A3}]' "$work/tavik.log" &&
      fail "LANG=$lang: Korean text in an English run"
  fi
done
part_env=()

font=/usr/share/sounds/sf2/TimGM6mb.sf2
if [ -f "$font" ]; then
  ini=$work/font.ini
  printf '[KVS]\r\nVersion=1.6.9\r\nSoundFont=%s\r\n' "$font" >"$ini"
  start_tavik --ini="$ini" "$work/typo.sfg"
  stop_tavik 0
  warned_about "$work/typo.sfg" || fail "no warning naming $work/typo.sfg"
  grep -qxF "Soundfont: $font" "$work/tavik.log" || fail "the stored soundfont is not said to play"
  grep -qxF "SoundFont=$font"$'\r' "$ini" || fail "the typo replaced SoundFont=: $(cat "$ini")"
else
  skip_part "$font is not installed (timgm6mb-soundfont, scripts/deps.sh)"
fi

# --- -I FILE with a space; -I alone is an error with the usage line ---
cd "$work"
start_tavik -I spaced.ini
stop_tavik 0
grep -qxF "Settings: $work/spaced.ini" "$work/tavik.log" || fail "-I FILE did not use $work/spaced.ini"
[ -f "$work/spaced.ini" ] || fail "-I FILE: $work/spaced.ini not written"
st=0
"${run_env[@]}" "$tavik" --no-gui -I >"$work/tavik.log" 2>&1 || st=$?
[ "$st" = 2 ] || fail "-I alone ended with status $st, expected 2"
grep -q '^tavik: -I needs the name of a settings file$' "$work/tavik.log" &&
  grep -q '^Usage: tavik ' "$work/tavik.log" || fail "-I alone: no error with the usage line"
echo "PASS"
finish 0
