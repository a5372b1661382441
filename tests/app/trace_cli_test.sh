#!/bin/bash
# The tavik-trace program itself: what the in-process Trace tests cannot see (the real standard
# streams, exit statuses, options, a real soundfont and MIDI file). The exact event lines are
# theirs to check.
set -u
build="$1"
trace="$build/tavik-trace"
source "$(dirname "$0")/../common/fixtures.sh"
fail=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3")
    fail=1
  fi
}

[ -x "$trace" ] || { echo "FAIL: $trace not built"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Events go to standard output, problems to standard error; a bad line makes the status 1.
out=$(printf '90 3C 64\n90 3C\n' | "$trace" 2>"$tmp/err")
check "bad line: status" 1 "$?"
check "bad line: good lines still traced" 1 "$(printf '%s\n' "$out" | wc -l)"
check "bad line: one report on standard error" 1 "$(grep -c '^line 2: ' "$tmp/err")"

# Statuses: a bad option 2, a missing file 1, --help 0.
cases=("2|--no-such-option" "1|/nonexistent/file.mid" "0|--help")
for c in "${cases[@]}"; do
  "$trace" "${c#*|}" </dev/null >/dev/null 2>&1
  check "status of ${c#*|}" "${c%%|*}" "$?"
done
"$trace" --help | grep -q '^Usage: tavik-trace' || { echo "FAIL: --help"; fail=1; }

# --font with a real soundfont and a group naming it: fallbacks and the group's settings show in
# the events, nothing else reaches standard output.
font=/usr/share/sounds/sf2/TimGM6mb.sf2
if [ -r "$font" ]; then
  printf '[SFG]\r\n[SoundFont]\r\nfilename=%s\r\n\r\n[PRESET 000:024]\r\nVolume=120\r\n' \
    "$font" > "$tmp/g.sfg"
  preset() {  # channel bank program mix
    printf '%s\n' "$1 10 $2" "$1 2 $3" "$1 65536 $4" "$1 28 64" "$1 29 64" "$1 27 64" "$1 25 64" \
      "$1 26 64"
  }
  out=$(printf 'B0 00 05\nC0 18\n' | "$trace" --font "$font" 2>"$tmp/err")
  check "font: missing bank falls back to bank 0's preset" "$(preset 0 5 0 100; preset 0 5 24 100)" "$out"
  check "font: no warnings" "" "$(cat "$tmp/err")"
  out=$(printf 'C1 18\n' | "$trace" --font "$tmp/g.sfg" 2>"$tmp/err")
  check "group: Volume=120 is the mix level" "$(preset 1 0 24 120)" "$out"
  check "group: no warnings" "" "$(cat "$tmp/err")"
  "$trace" --font "$tmp/missing.sfg" </dev/null >"$tmp/out" 2>"$tmp/err"
  check "missing group status" 1 "$?"
  check "missing group: no trace" "" "$(cat "$tmp/out")"
  grep -q "missing.sfg" "$tmp/err" || { echo "FAIL: missing group not named: $(cat "$tmp/err")"; fail=1; }
else
  skip_part "$font is not installed: --font not checked"
fi

midi="${TAVIK_SHARED_DIR:-}/testdata/midi/test-sysex-7e-09-01-gm1-enable.mid"
if [ -f "$midi" ]; then
  out=$("$trace" "$midi")
  check "GM system on file: volumes last" "$(for c in $(seq 0 15); do echo "$c 12 100"; done)" \
    "$(printf '%s\n' "$out" | tail -n 16)"
  check "GM system on file: one reset" 1 "$(printf '%s\n' "$out" | grep -c '^notify 2 -2$')"
else
  skip_part "$midi is missing (TAVIK_SHARED_DIR): the file check did not run"
fi

# GS messages to every device (7F): the file makes channel 1 the drum part and channel 10
# melodic, each before its notes.
midi="${TAVIK_SHARED_DIR:-}/testdata/midi/test-sysex-gs-40-1x-15-drum-part-change.mid"
if [ -f "$midi" ]; then
  out=$("$trace" "$midi" | grep -E '^(0|9) 6 |^(0|9) 1 32560$')
  check "GS all-call file: drum channel 1, melodic channel 10" \
    "$(printf '%s\n' '0 6 0' '9 6 1' '0 6 1' '0 1 32560' '9 6 0' '9 1 32560')" "$out"
else
  skip_part "$midi is missing (TAVIK_SHARED_DIR): the GS all-call check did not run"
fi

[ $fail -eq 0 ] && echo "PASS"
finish $fail
