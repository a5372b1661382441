# Sourced by scripts that need a private JACK server: starts jackd with the dummy driver under one
# of a small fixed set of names (JACK's server registry holds only 8; the C++ tests share the set
# through the same lock files, see jack_server.h), and on exit stops every process added to
# `pids` first, then the server. Sets `work`, a scratch folder removed on exit.
work=$(mktemp -d)
export JACK_NO_START_SERVER=1
pids=()
jack_pid=""
jack_cleanup() {
  # Clients before the server: a server stopped under connected clients can leave its name
  # in the registry.
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if [ -n "$jack_pid" ]; then
    kill -TERM "$jack_pid" 2>/dev/null || true
    wait "$jack_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap jack_cleanup EXIT
# Takes the first free name of tavik_test_0..3 (waits while parallel tests hold all of them);
# the lock stays with this shell and the jackd it starts.
take_jack_name() {
  local slot
  for _ in $(seq 600); do
    for slot in 0 1 2 3; do
      exec {jack_lock}>>"/tmp/tavik-jack-test-$slot.lock" || continue
      if flock -n "$jack_lock"; then
        export JACK_DEFAULT_SERVER=tavik_test_$slot
        jack_name_held=1
        return 0
      fi
      exec {jack_lock}>&-
    done
    sleep 0.1
  done
  echo "all JACK test server names are in use (/tmp/tavik-jack-test-*.lock)" >&2
  return 1
}
start_jack_dummy() {  # rate period
  command -v jackd >/dev/null || { echo "jackd is not installed" >&2; return 1; }
  # A second start (the server coming back) keeps the name this shell holds.
  [ -n "${jack_name_held:-}" ] || take_jack_name || return 1
  # One server starts at a time on the machine (see JackStartLock in jack_server.h): servers
  # creating JACK's shared registry at once on a fresh machine overwrite each other's entries.
  local start_lock
  exec {start_lock}>>/tmp/tavik-jack-start.lock
  flock "$start_lock"
  # setpriv --pdeathsig: jackd goes with this shell even when the shell is killed outright.
  setpriv --pdeathsig TERM jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r "${1:-48000}" \
    -p "${2:-128}" >"$work/jackd.log" 2>&1 &
  jack_pid=$!
  local ok=1
  for _ in $(seq 100); do
    jack_lsp >/dev/null 2>&1 && { ok=0; break; }
    kill -0 "$jack_pid" 2>/dev/null || break
    sleep 0.1
  done
  flock -u "$start_lock"
  exec {start_lock}>&-
  [ $ok = 0 ] && return 0
  echo "the JACK server $JACK_DEFAULT_SERVER did not start: $(cat "$work/jackd.log")" >&2
  return 1
}
