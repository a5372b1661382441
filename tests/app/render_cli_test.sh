#!/bin/bash
# tavik-render end to end with the real synthesizer: every shared test MIDI file renders to a WAV
# file that is neither silent nor clipped; bad input gives status 1 and leaves no file.
set -u
build=$(cd "$1" && pwd)
render="$build/tavik-render"
fail=0
[ -x "$render" ] || { echo "FAIL: $render not built"; exit 1; }
font=/usr/share/sounds/sf2/TimGM6mb.sf2
[ -r "$font" ] || { echo "SKIP: $font is not installed"; exit 0; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: > "$tmp/settings.ini"
# Run from the temporary folder so no DelayPresets.dat of the caller's folder is read.
cd "$tmp" || exit 1

# Bad input: status 1, a message naming the file, no output file.
printf 'not midi' > bad.mid
"$render" bad.mid out.wav --ini settings.ini --font "$font" > /dev/null 2> err.txt
status=$?
[ "$status" = 1 ] || { echo "FAIL: bad input gave status $status"; fail=1; }
grep -q "bad.mid" err.txt || { echo "FAIL: the error does not name bad.mid: $(cat err.txt)"; fail=1; }
"$render" missing.mid out.wav --ini settings.ini --font "$font" > /dev/null 2>&1
[ $? = 1 ] || { echo "FAIL: a missing input did not give status 1"; fail=1; }
[ -e out.wav ] && { echo "FAIL: output left behind"; fail=1; }
[ -z "$(ls | grep -v -e '^bad.mid$' -e '^err.txt$' -e '^settings.ini$')" ] ||
  { echo "FAIL: stray files: $(ls)"; fail=1; }

midi="${TAVIK_SHARED_DIR:-}/testdata/midi"
if [ ! -d "$midi" ]; then
  echo "SKIP: $midi is missing (TAVIK_SHARED_DIR); only the error cases ran"
  exit $fail
fi
for f in "$midi"/*.mid; do
  name=$(basename "$f")
  line=$("$render" "$f" out.wav --ini settings.ini --font "$font" 2> err.txt)
  status=$?
  if [[ "$name" == *corrupt* ]]; then
    # A damaged file may be refused: then status 1, the file named, and nothing left behind.
    if [ "$status" = 1 ]; then
      grep -q "$name" err.txt || { echo "FAIL: $name: refused without naming it"; fail=1; }
      [ -e out.wav ] && { echo "FAIL: $name: output left behind"; fail=1; }
      echo "$name: refused: $(cat err.txt)"
      continue
    fi
  fi
  if [ "$status" != 0 ]; then
    echo "FAIL: $name: status $status: $(cat err.txt)"; fail=1; continue
  fi
  # "out.wav: 63.1 s, 44100 Hz 16-bit, 1399 notes, peak -6.2 dBFS, 0 clipped, 10.4x real time"
  notes=$(sed -n 's/.* \([0-9]*\) notes,.*/\1/p' <<< "$line")
  peak=$(sed -n 's/.*peak \([-0-9.inf]*\) dBFS.*/\1/p' <<< "$line")
  clipped=$(sed -n 's/.* \([0-9]*\) clipped.*/\1/p' <<< "$line")
  if [ -z "$notes" ] || [ -z "$peak" ] || [ -z "$clipped" ]; then
    echo "FAIL: $name: unexpected summary: $line"; fail=1; continue
  fi
  if [ "$notes" = 0 ]; then
    :  # nothing to hear (e.g. a file with a SysEx message only)
  elif [ "$peak" = "-inf" ] || awk "BEGIN { exit !($peak < -40) }"; then
    echo "FAIL: $name: nearly silent (peak $peak dBFS)"; fail=1
  fi
  if [ "$clipped" != 0 ]; then
    echo "FAIL: $name: $clipped clipped samples (peak $peak dBFS)"; fail=1
  fi
  [ -s out.wav ] || { echo "FAIL: $name: no output"; fail=1; }
  echo "$name: $line"
  rm -f out.wav
done
exit $fail
