# Sourced by scripts that need a private JACK server: starts jackd with the dummy driver under one
# of a small fixed set of names (JACK's server registry holds only 8; the C++ tests share the set
# through the same lock files, see jack_server.h), and on exit stops every process added to
# `pids` first, then the server. Sets `work`, a scratch folder removed on exit.
work=$(mktemp -d)
export JACK_NO_START_SERVER=1
pids=()
jack_pid=""
# _gone PID SECONDS: waits until PID has ended, at most SECONDS; status 1 when it still runs.
_gone() {
  local _i
  for _i in $(seq $(( $2 * 10 ))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  ! kill -0 "$1" 2>/dev/null
}
# _stop_pid PID SECONDS: SIGTERM, then SIGKILL when PID still runs after SECONDS (a process that
# hangs at its end must not hang the test with it).
_stop_pid() {
  kill -TERM "$1" 2>/dev/null || true
  _gone "$1" "$2" || kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
jack_cleanup() {
  # Only this shell's children that still run: the number of one that ended may be another
  # process's by now.
  local p running
  running=" $(jobs -p | tr '\n' ' ') "
  # Clients before the server: a server stopped under connected clients can leave its name
  # in the registry.
  for p in "${pids[@]}"; do [[ $running == *" $p "* ]] && _stop_pid "$p" 20; done
  [[ -n $jack_pid && $running == *" $jack_pid "* ]] && _stop_pid "$jack_pid" 20
  rm -rf "$work"
}
trap jack_cleanup EXIT
# The lock files of the test servers, in a folder of this user's alone, shared with the C++ tests
# (jack_server.h): in the world-writable /tmp anyone could create or replace them.
jack_lock_dir() {
  local dir=/tmp/tavik-test-locks-$(id -u)
  mkdir -m 700 "$dir" 2>/dev/null || true
  if [ -L "$dir" ] || [ ! -d "$dir" ] || [ ! -O "$dir" ] ||
    [ -n "$(find "$dir" -maxdepth 0 -perm /077)" ]; then
    echo "$dir is not a folder of this user's alone (mode 700)" >&2
    return 1
  fi
  echo "$dir"
}
# jack_lock FILE: opens (creates, mode 600) FILE for a lock; the descriptor is in `lock_fd`.
jack_lock() {
  local mask
  mask=$(umask)
  umask 077
  exec {lock_fd}>>"$1" || { umask "$mask"; return 1; }
  umask "$mask"
}
# Takes the first free name of tavik_test_0..3 (waits while parallel tests hold all of them);
# the lock stays with this shell and the jackd it starts.
take_jack_name() {
  local slot dir
  dir=$(jack_lock_dir) || return 1
  for _ in $(seq 600); do
    for slot in 0 1 2 3; do
      jack_lock "$dir/jack-test-$slot.lock" || continue
      if flock -n "$lock_fd"; then
        # A server of this name that no lock here covers (one started outside these tests or by
        # an older copy of them) would take our clients: another name.
        if [[ ${jack_names_taken:-} == *" tavik_test_$slot "* ]] ||
          JACK_DEFAULT_SERVER=tavik_test_$slot jack_lsp >/dev/null 2>&1; then
          exec {lock_fd}>&-
          continue
        fi
        jack_name_lock=$lock_fd
        export JACK_DEFAULT_SERVER=tavik_test_$slot
        jack_name_held=1
        return 0
      fi
      exec {lock_fd}>&-
    done
    sleep 0.1
  done
  echo "all JACK test server names are in use ($dir/jack-test-*.lock)" >&2
  return 1
}
# stop_jack_dummy: stops the server and waits until it has gone (at most 20 s); its name stays
# with this shell for a start again.
stop_jack_dummy() {
  [ -n "$jack_pid" ] || return 0
  kill -TERM "$jack_pid" 2>/dev/null || true
  if ! _gone "$jack_pid" 20; then
    echo "the JACK server $JACK_DEFAULT_SERVER still runs 20 s after SIGTERM" >&2
    return 1
  fi
  wait "$jack_pid" 2>/dev/null || true
  jack_pid=""
}
start_jack_dummy() {  # rate period
  command -v jackd >/dev/null || { echo "jackd is not installed" >&2; return 1; }
  # A second start (the server coming back) keeps the name this shell holds: Tavik looks for it.
  local again=${jack_name_held:-}
  for _ in 1 2 3; do
    [ -n "${jack_name_held:-}" ] || take_jack_name || return 1
    _start_jackd "${1:-48000}" "${2:-128}" && return 0
    # A server of this name started elsewhere at the same moment: another name.
    [ -z "$again" ] && grep -q 'already active' "$work/jackd.log" || break
    jack_names_taken="${jack_names_taken:- }$JACK_DEFAULT_SERVER "
    exec {jack_name_lock}>&-
    jack_name_held=
  done
  echo "the JACK server $JACK_DEFAULT_SERVER did not start: $(cat "$work/jackd.log")" >&2
  return 1
}
_start_jackd() {  # rate period
  # One server starts at a time on the machine (see JackStartLock in jack_server.h): servers
  # creating JACK's shared registry at once on a fresh machine overwrite each other's entries.
  local start_lock dir
  dir=$(jack_lock_dir) || return 1
  jack_lock "$dir/jack-start.lock" || return 1
  start_lock=$lock_fd
  # A server start takes seconds: two minutes mean a stuck holder.
  if ! flock -w 120 "$start_lock"; then
    exec {start_lock}>&-
    echo "$dir/jack-start.lock was held for 2 minutes" >&2
    return 1
  fi
  # setpriv --pdeathsig: jackd goes with this shell even when the shell is killed outright.
  setpriv --pdeathsig TERM jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r "$1" -p "$2" \
    >"$work/jackd.log" 2>&1 &
  jack_pid=$!
  local ok=1 answers=0
  for _ in $(seq 100); do
    kill -0 "$jack_pid" 2>/dev/null || break
    # Ours answers, not another server of the same name: ours still runs a moment later (one
    # that finds its name taken ends at once).
    if jack_lsp >/dev/null 2>&1; then
      answers=$(( answers + 1 ))
      [ $answers -ge 2 ] && { ok=0; break; }
    fi
    sleep 0.1
  done
  flock -u "$start_lock"
  exec {start_lock}>&-
  [ $ok = 0 ] && return 0
  _stop_pid "$jack_pid" 5
  jack_pid=""
  return 1
}
