# Sourced by scripts that need a private JACK server: starts jackd with the dummy driver under a
# unique name, and stops it and every process added to `pids` on exit. Sets `work`, a scratch
# folder removed on exit.
work=$(mktemp -d)
export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=tavik_$$
pids=()
jack_cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap jack_cleanup EXIT
start_jack_dummy() {  # rate period
  command -v jackd >/dev/null || { echo "jackd is not installed" >&2; return 1; }
  jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r "${1:-48000}" -p "${2:-128}" \
    >"$work/jackd.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "the JACK server did not start" >&2
  return 1
}
