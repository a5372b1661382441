#!/bin/bash
# tavik --midi-api: a value other than alsa or jack is a usage error (status 2, a reason naming
# the value, the usage line) found before anything starts; both spellings of the option are read.
set -u
build="$1"
tavik="$(cd "$build" && pwd)/tavik"
[ -x "$tavik" ] || { echo "FAIL: $tavik not built"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
say() { echo "FAIL: $*"; fail=1; }

# arguments | exit status | what standard error says (status 2) or standard output starts with
while IFS='|' read -r args status text; do
  read -ra argv <<<"$args"
  (cd "$dir" && HOME="$dir" XDG_CONFIG_HOME="$dir/cfg" timeout 60 "$tavik" "${argv[@]}" \
    >"$dir/out" 2>"$dir/err")
  got=$?
  [ "$got" = "$status" ] || say "[$args]: status $got, expected $status; stderr: $(cat "$dir/err")"
  if [ "$status" = 2 ]; then
    grep -qF -- "tavik: $text" "$dir/err" || say "[$args]: no \"$text\" in: $(cat "$dir/err")"
    grep -qF "Usage: tavik [options]" "$dir/err" || say "[$args]: no usage line"
    grep -qF "tavik --help" "$dir/err" || say "[$args]: no pointer to --help"
    [ -s "$dir/out" ] && say "[$args]: wrote to standard output: $(cat "$dir/out")"
  else
    grep -q "^$text" "$dir/out" || say "[$args]: output is not the version: $(cat "$dir/out")"
  fi
done <<'CASES'
--midi-api=foo|2|--midi-api takes alsa or jack, not "foo"
--midi-api=|2|--midi-api takes alsa or jack, not ""
--midi-api=ALSA|2|--midi-api takes alsa or jack, not "ALSA"
--midi-api foo --version|2|--midi-api takes alsa or jack, not "foo"
--no-gui --midi-api|2|--midi-api needs a value: alsa or jack
--midi-api=jack --version|0|Tavik
--midi-api alsa --version|0|Tavik
CASES

# Nothing started, so nothing was saved.
[ -z "$(ls -A "$dir/cfg" 2>/dev/null)" ] || say "settings written: $(ls -AR "$dir/cfg")"
exit $fail
