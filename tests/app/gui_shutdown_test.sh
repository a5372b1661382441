#!/usr/bin/env bash
# The windowed Tavik (offscreen) whose settings cannot be written, told to stop by SIGTERM as a
# desktop logout does: it waits for nobody, ends within 10 s with status 1 and names the file on
# standard error. Once as root with an immutable settings file (or, where the file system refuses
# chattr, on a full file system), once as an ordinary user whose settings folder it cannot write
# (the new file that would be renamed over the old one cannot be made). A settings file made
# read-only (mode 444) stays byte for byte as it was, and the run ends with status 0.
set -uo pipefail
build=${1:?build folder}
build=$(cd "$build" && pwd)
tavik=$build/tavik
source "$(dirname "$0")/../common/fixtures.sh"
source "$(dirname "$0")/../common/ordinary_user.sh"
work=$(mktemp -d)
chmod 755 "$work"  # open to the ordinary user; its own folders inside are its alone
tavik_pid=""
immutable=""
mounted=""
cleanup() {
  [ -n "$tavik_pid" ] && kill -KILL "$tavik_pid" 2>/dev/null
  [ -n "$immutable" ] && chattr -i "$immutable" 2>/dev/null
  [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/tavik.log" ] && { echo "--- tavik's output:" >&2; cat "$work/tavik.log" >&2; }
  exit 1
}
[ -x "$tavik" ] || fail "$tavik not built"

# A window without a display, no sound server, JACK server or MIDI system; English messages.
run_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u PULSE_SERVER -u LANGUAGE -u LC_ALL -u LC_MESSAGES
  LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen JACK_NO_START_SERVER=1
  JACK_DEFAULT_SERVER="tavik-none-$$")
run_as=()
exe=$tavik

# run_windowed HOME INI STATUS: starts the window with its own HOME, stops it with SIGTERM and
# expects it gone within 10 s with STATUS.
run_windowed() {
  local home=$1 ini=$2 expected=$3 st=0
  "${run_env[@]}" HOME="$home" XDG_CONFIG_HOME="$home/cfg" XDG_RUNTIME_DIR="$home/run" \
    "${run_as[@]}" "$exe" --ini="$ini" >"$work/tavik.log" 2>&1 &
  tavik_pid=$!
  # Into its start-up (its message boxes about the missing MIDI and audio are up by now on an
  # idle machine); the stop must work the same at any point of it.
  sleep 2
  kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended during its start"
  kill -TERM "$tavik_pid"
  for _ in $(seq 100); do
    kill -0 "$tavik_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$tavik_pid" 2>/dev/null && fail "tavik ($ini) still runs 10 s after SIGTERM"
  wait "$tavik_pid" || st=$?
  tavik_pid=""
  [ "$st" = "$expected" ] || fail "tavik ($ini) ended with status $st, expected $expected"
}

unable_named() {  # the failure on standard error, naming $1
  grep -qxF "tavik: Unable to write to $1" "$work/tavik.log" || fail "no message naming $1"
}

printf '[KVS]\r\nVersion=1.6.9\r\nVolume=20\r\n; mine\r\n' >"$work/settings"
unchanged() { cmp -s "$work/settings" "$1" || fail "the settings file changed: $(cat "$1")"; }

# --- root: an immutable file, else a full file system ---
if [ "$(id -u)" = 0 ]; then
  home=$work/root
  mkdir -p "$home/cfg" "$home/run" "$work/imm"
  chmod 700 "$home/run"
  ini=$work/imm/tavik.ini
  cp "$work/settings" "$ini"
  if chattr +i "$ini" 2>/dev/null; then
    immutable=$ini
  else
    # tmpfs and overlay refuse chattr: a tmpfs filled to the last block instead.
    mkdir -p "$work/full"
    if mount -t tmpfs -o size=64k tmpfs "$work/full" 2>/dev/null; then
      mounted=$work/full
      ini=$work/full/tavik.ini
      cp "$work/settings" "$ini"
      dd if=/dev/zero of="$work/full/filler" bs=4k 2>/dev/null
    else
      ini=""
      skip_part "root row: the file system refuses chattr +i and tmpfs cannot be mounted"
    fi
  fi
  if [ -n "$ini" ]; then
    run_windowed "$home" "$ini" 1
    unable_named "$ini"
    unchanged "$ini"
    [ -n "$immutable" ] && chattr -i "$immutable" && immutable=""
    [ -n "$mounted" ] && umount "$mounted" && mounted=""
  fi
else
  skip_part "root row: the tests do not run as root"
fi

# --- an ordinary user: a settings folder without write permission, then a read-only file ---
ordinary_user_setup "$work" "$tavik"
exe=$ordinary_tavik
home=$work/user
mkdir -p "$home/cfg" "$home/run" "$home/settings"
chmod 700 "$home/run"
ini=$home/settings/tavik.ini
cp "$work/settings" "$ini"
chown_ordinary "$home"
chmod 555 "$home/settings"
run_windowed "$home" "$ini" 1
unable_named "$ini"
unchanged "$ini"

chmod 755 "$home/settings"
chmod 444 "$ini"
run_windowed "$home" "$ini" 0
unchanged "$ini"
[ "$(stat -c %a "$ini")" = 444 ] || fail "the read-only settings file lost its mode"
grep -qF "read-only: $ini" "$work/tavik.log" || fail "no message that $ini is read-only"
[ "$(ls -A "$home/settings")" = tavik.ini ] || fail "files left beside $ini"
echo "PASS"
finish 0
