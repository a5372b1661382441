#!/usr/bin/env bash
# One Tavik per settings file, as a user meets it, on a private JACK dummy server: a second
# `tavik --no-gui` with the same settings file names the running process and ends with status 1;
# a second windowed start hands its request over (the running window comes forward and loads the
# font file the start names) and ends with status 0 within 5 s, leaving one JACK client "Tavik";
# a start that finds the running one shutting down waits and then runs; a different settings
# file runs beside it.
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
tavik=$build/tavik
here=$(dirname "$0")
source "$here/../common/fixtures.sh"
source "$here/../common/jack_dummy.sh"
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done >&2
  exit 1
}
[ -x "$tavik" ] || fail "$tavik not built"
command -v jackd >/dev/null || skip "jackd is not installed (scripts/deps.sh)"
font=/usr/share/sounds/sf2/TimGM6mb.sf2
[ -f "$font" ] || skip "$font is missing (timgm6mb-soundfont, scripts/deps.sh)"
start_jack_dummy 48000 128 || fail "the JACK server did not start"
# The font a second start hands over: another file than the one a first run plays.
copy=$work/handed.sf2
cp "$font" "$copy"

# The locks live in a runtime folder of the test's own; no display unless a case asks for one.
mkdir -m 700 "$work/run"
run_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work"
  XDG_CONFIG_HOME="$work/cfg" XDG_RUNTIME_DIR="$work/run")
ini() { printf '[KVS]\r\nVersion=1.6.9\r\n' >"$1"; }

# start NAME [VAR=VALUE...] COMMAND...: in the background, its output in $work/NAME.log; sets
# tavik_pid.
start() {
  local name=$1
  shift
  "${run_env[@]}" "$@" >"$work/$name.log" 2>&1 &
  tavik_pid=$!
  pids+=($tavik_pid)
}
# until_true SECONDS WHAT COMMAND...: waits for COMMAND to succeed while $tavik_pid runs.
until_true() {
  local limit=$(($1 * 10)) what=$2
  shift 2
  for _ in $(seq "$limit"); do
    "$@" && return 0
    kill -0 "$tavik_pid" 2>/dev/null || fail "tavik ended before $what"
    sleep 0.1
  done
  fail "no $what within $((limit / 10)) s"
}
started() { grep -q '^Settings: ' "$work/$1.log"; }
stop() {  # pid
  kill -TERM "$1"
  for _ in $(seq 300); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && fail "tavik $1 still runs 30 s after SIGTERM"
  local st=0
  wait "$1" || st=$?
  [ "$st" = 0 ] || fail "tavik $1 exited with status $st after SIGTERM"
}
# second NAME [VAR=VALUE...] COMMAND...: a second start in the foreground, ended after 10 s at most; sets status.
second() {
  local name=$1
  shift
  status=0
  timeout 10 "${run_env[@]}" "$@" >"$work/$name.log" 2>&1 || status=$?
  [ "$status" != 124 ] || fail "$name still ran after 10 s"
}
tavik_clients() { jack_lsp | sed -n 's/^\(Tavik[^:]*\):.*/\1/p' | sort -u | tr '\n' ' '; }

# --- without windows: the second start names the running process ---
ini "$work/a.ini"
start first "$tavik" --no-gui -A1 --midi-api=jack --ini="$work/a.ini"
first=$tavik_pid
until_true 60 "the first start-up" started first
second nogui "$tavik" --no-gui -A1 --midi-api=jack --ini="$work/a.ini"
[ "$status" = 1 ] || fail "a second --no-gui start ended with status $status, expected 1"
grep -q "already runs.*$work/a.ini.*process $first" "$work/nogui.log" ||
  fail "the second start does not name process $first"
[ "$(tavik_clients)" = "Tavik " ] || fail "JACK clients after the second start: $(tavik_clients)"

# A windowed start hands its font over to the run without windows, which loads it.
second togui QT_QPA_PLATFORM=offscreen "$tavik" -A1 --ini="$work/a.ini" "$copy"
[ "$status" = 0 ] || fail "a windowed start ended with status $status"
grep -q "without windows.*process $first" "$work/togui.log" || fail "no word of a run without windows"
until_true 30 "the handed font" grep -qxF "Soundfont: $copy" "$work/first.log"

# Another settings file is another Tavik, beside the first.
ini "$work/b.ini"
start other "$tavik" --no-gui --midi-api=jack --ini="$work/b.ini"
other=$tavik_pid
until_true 60 "a start with another settings file" started other
stop "$other"

# A start that finds the first shutting down (its settings written, its ports still closing)
# waits for it and then runs, as the one client "Tavik".
kill -TERM "$first"
tavik_pid=$first
until_true 30 "the first's settings written" grep -q '^Volume=' "$work/a.ini"
start after "$tavik" --no-gui -A1 --midi-api=jack --ini="$work/a.ini"
after=$tavik_pid
for _ in $(seq 300); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
wait "$first" || fail "the first ended with status $? after SIGTERM"
until_true 60 "the start after the shut-down" started after
grep -q 'already runs\|neither answers' "$work/after.log" && fail "the start after the shut-down did not run"
[ "$(tavik_clients)" = "Tavik " ] || fail "JACK clients after the restart: $(tavik_clients)"
stop "$after"

# --- with windows: the second start brings the window forward and ends with status 0 ---
ini "$work/w.ini"
start window QT_QPA_PLATFORM=offscreen "$tavik" -H -A1 --midi-api=jack --ini="$work/w.ini"
window=$tavik_pid
ports_up() { [ "$(jack_lsp | grep -c '^Tavik:\(left\|right\|Tavik Port 1\)$')" = 3 ]; }
until_true 60 "the window's JACK ports" ports_up
t0=$(date +%s%N)
second gui QT_QPA_PLATFORM=offscreen XDG_ACTIVATION_TOKEN=test-token "$tavik" -A1 \
  --midi-api=jack --ini="$work/w.ini" "$copy"
elapsed_ms=$((($(date +%s%N) - t0) / 1000000))
[ "$status" = 0 ] || fail "a second windowed start ended with status $status"
[ "$elapsed_ms" -lt 5000 ] || fail "the second windowed start took $elapsed_ms ms"
[ "$(tavik_clients)" = "Tavik " ] || fail "JACK clients after the second start: $(tavik_clients)"
until_true 30 "the window shown" grep -q 'shown for a second start' "$work/window.log"
stop "$window"
grep -qxF "SoundFont=$copy"$'\r' "$work/w.ini" || fail "the handed font was not loaded: $(cat "$work/w.ini")"
echo "one Tavik per settings file: ok"
