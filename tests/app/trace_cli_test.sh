#!/bin/bash
# The tavik-trace program end to end: lines in, exact output out, exit statuses, a real file.
set -u
build="$1"
trace="$build/tavik-trace"
fail=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3")
    fail=1
  fi
}

[ -x "$trace" ] || { echo "FAIL: $trace not built"; exit 1; }

out=$(printf '# a comment\n90 3C 64\n80 3C 00\nF0 7F 7F 04 01 00 40 F7\n1: 91 40 7F\nF0 41 10 42 12 40 01 52 61 0C F7\n' |
  "$trace" --ports 2 2>/tmp/tavik_trace_err.$$)
status=$?
check "lines" "0 1 25660
0 1 60
0 9 7279
notify 5 64
17 1 32576
notify 3 340" "$out"
check "status" 0 "$status"
check "no errors" "" "$(cat /tmp/tavik_trace_err.$$)"

out=$(printf '90 3C 64\n90 3C\nC0 05 07\n' | "$trace" 2>/tmp/tavik_trace_err.$$)
status=$?
check "bad lines skipped" "0 1 25660" "$out"
check "bad lines status" 1 "$status"
check "bad lines reported" "line 2: a 90 message takes 2 data bytes, not 1: 90 3C
line 3: a C0 message takes 1 data byte, not 2: C0 05 07" "$(cat /tmp/tavik_trace_err.$$)"
rm -f /tmp/tavik_trace_err.$$

"$trace" --no-such-option </dev/null >/dev/null 2>&1
check "bad option status" 2 "$?"
"$trace" /nonexistent/file.mid </dev/null >/dev/null 2>&1
check "missing file status" 1 "$?"
"$trace" --help | grep -q '^Usage: tavik-trace' || { echo "FAIL: --help"; fail=1; }

# --font with a real soundfont and a group naming it: fallbacks and the group's settings show in
# the events, nothing else reaches standard output.
font=/usr/share/sounds/sf2/TimGM6mb.sf2
if [ -r "$font" ]; then
  tmp=$(mktemp -d)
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
  rm -rf "$tmp"
else
  echo "$font not installed; --font check skipped"
fi

midi="${TAVIK_SHARED_DIR:-}/testdata/midi/test-sysex-7e-09-01-gm1-enable.mid"
if [ -f "$midi" ]; then
  out=$("$trace" "$midi")
  check "GM system on file: volumes last" "$(for c in $(seq 0 15); do echo "$c 12 100"; done)" \
    "$(printf '%s\n' "$out" | tail -n 16)"
  check "GM system on file: one reset" 1 "$(printf '%s\n' "$out" | grep -c '^notify 2 -2$')"
else
  echo "shared MIDI test files not found; file check skipped"
fi

[ $fail -eq 0 ] && echo "PASS"
exit $fail
