# Sourced by the shell tests that run Tavik, after jack_dummy.sh (which sets `work` and `pids`):
# starting it, waiting for it, stopping it, and reading the JACK probe's reports. Every wait here
# is bounded and fails with what it waited for; none passes when its time runs out.

# fail MESSAGE: the test fails, with every log of the scratch folder.
fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work"/*.log; do
    [ -f "$f" ] || continue
    echo "--- $f"
    cat "$f"
  done >&2
  exit 1
}

_now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $(( t / 1000 )); }

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds (status 0) or SECONDS
# of wall time have passed (status 1).
wait_until() {
  local deadline=$(( $(_now_ms) + $1 * 1000 ))
  shift
  until "$@"; do
    [ "$(_now_ms)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# start_tavik LOG ARGS...: starts "$tavik" ARGS in the background, its output in $work/LOG.
start_tavik() {
  tavik_log=$work/$1
  shift
  "$tavik" "$@" >"$tavik_log" 2>&1 &
  tavik_pid=$!
  pids+=("$tavik_pid")
}

tavik_running() { kill -0 "$tavik_pid" 2>/dev/null; }
tavik_gone() { ! tavik_running; }

# wait_tavik SECONDS WHAT COMMAND...: like wait_until while Tavik runs; fails naming WHAT when
# Tavik ends first or the time runs out.
wait_tavik() {
  local secs=$1 what=$2
  shift 2
  local deadline=$(( $(_now_ms) + secs * 1000 ))
  until "$@"; do
    tavik_running || fail "tavik ended while waiting for $what"
    [ "$(_now_ms)" -lt "$deadline" ] || fail "no $what after $secs s"
    sleep 0.1
  done
}

# Tavik prints its status line ("Settings: ...") when its start-up is over; notes sent earlier
# would meet the start-up's reset.
tavik_started() { grep -q '^Settings: ' "$tavik_log"; }
# At least N of Tavik's MIDI inputs and main outputs exist in the JACK graph.
tavik_ports() {
  local n
  n=$(jack_lsp 2>/dev/null | grep -c -E '^Tavik:Tavik Port [12]$|^Tavik:(left|right)$' || true)
  [ "$n" -ge "$1" ]
}
# tavik_up PORTS: the start-up is over and PORTS of those ports exist.
tavik_up() { tavik_started && tavik_ports "$1"; }

# wait_tavik_end SECONDS WHAT: Tavik ends within SECONDS after WHAT, with status 0.
wait_tavik_end() {
  wait_until "$1" tavik_gone || fail "tavik still runs $1 s after $2"
  local st=0
  wait "$tavik_pid" || st=$?
  [ "$st" = 0 ] || fail "tavik exited with status $st after $2"
}

# stop_tavik: SIGTERM; Tavik saves its settings and ends with status 0 (a sanitized build on a
# loaded machine needs a while).
stop_tavik() {
  kill -TERM "$tavik_pid" 2>/dev/null || true
  wait_tavik_end 30 SIGTERM
}

# value KEY FILE: the value of a "key value" line of a probe report.
value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }

# Cycles the JACK server could not finish in time so far ("Process error": a client was late).
# MIDI written in such a cycle can be lost to the client that missed it.
lost_cycles() { grep -c 'Process error' "$work/jackd.log" 2>/dev/null || true; }

# play OUT CHECK [CHECK-ARGS...] -- PROBE-ARGS...: "$probe" PROBE-ARGS plays and records (its
# report in OUT, its messages in OUT.log); `CHECK CHECK-ARGS... OUT` prints why the recording is
# wrong and returns 1, or returns 0. A loaded machine (or a sanitized build) can make the server
# lose cycles, and with them the notes: when it lost some during a wrong run, the run is made once
# more, and only a second wrong one fails.
play() {
  local out=$1 check=() why before attempt
  shift
  while [ "$1" != -- ]; do check+=("$1"); shift; done
  shift
  for attempt in 1 2; do
    before=$(lost_cycles)
    "$probe" "$@" >"$out" 2>"$out.log" || fail "the probe failed ($*)"
    why=$("${check[@]}" "$out") && return 0
    [ "$attempt" = 1 ] && [ "$(lost_cycles)" -gt "$before" ] || break
    echo "the JACK server lost $(( $(lost_cycles) - before )) cycles in this run ($why): once more"
    # All sound off on every channel of both ports: nothing of the first run rings into the second.
    local quiet=() c
    for c in 0 1 2 3 4 5 6 7 8 9 A B C D E F; do quiet+=(--send "B$c 78 00" --send "2:B$c 78 00"); done
    "$probe" "${quiet[@]}" --tail 0.5 >/dev/null 2>&1 || true
  done
  cat "$out"
  fail "$why"
}

# loud WHAT OUT: the recording has sound (a peak above -60 dBFS) and no clipped samples.
loud() {
  local peak clipped
  peak=$(value peak "$2")
  clipped=$(value clipped "$2")
  awk -v p="$peak" 'BEGIN { exit !(p > 0.001) }' || { echo "$1: silent (peak $peak)"; return 1; }
  [ "$clipped" = 0 ] || { echo "$1: $clipped clipped samples"; return 1; }
}
