#!/bin/bash
# tavik-render end to end with the real synthesizer: every shared test MIDI file renders to a WAV
# file that is neither silent nor clipped; bad input gives status 1 and leaves no file.
set -u
build=$(cd "$1" && pwd)
render="$build/tavik-render"
fail=0
source "$(dirname "$0")/../common/fixtures.sh"
[ -x "$render" ] || { echo "FAIL: $render not built"; exit 1; }
font=/usr/share/sounds/sf2/TimGM6mb.sf2
[ -r "$font" ] || skip "$font is not installed"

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

# --loading-type: 2 loads every instrument, 1 the program changes' and 0 only what notes play;
# the bytes go to standard error, the summary line stays one line. A bad value: status 2.
# tiny.mid: program 16 then one half-second note on channel 1.
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\20\0\300\20\0\220\74\144\203\140\200\74\0\0\377\57\0' \
  > tiny.mid
printf '[SFG]\r\n[SoundFont]\r\nfilename=%s\r\n\r\n[PRESET 000:016]\r\nVolume=120\r\n' "$font" > g.sfg
declare -A loaded
for type in 0 1 2; do
  line=$("$render" tiny.mid out.wav --ini settings.ini --font g.sfg --loading-type $type 2> err.txt)
  status=$?
  [ "$status" = 0 ] || { echo "FAIL: --loading-type $type: status $status: $(cat err.txt)"; fail=1; }
  [ "$(printf '%s\n' "$line" | wc -l)" = 1 ] || { echo "FAIL: summary: $line"; fail=1; }
  loaded[$type]=$(sed -n 's/^Loaded samples: \([0-9,]*\) bytes$/\1/p' err.txt | tr -d ,)
  [ -n "${loaded[$type]}" ] || { echo "FAIL: --loading-type $type: no loaded bytes: $(cat err.txt)"; fail=1; }
  echo "--loading-type $type: ${loaded[$type]} bytes loaded"
done
rm -f out.wav g.sfg err.txt

# The disk fills while writing (a 16 KB file-size limit; SIGXFSZ ignored, so writes fail as on
# a full disk): status 1, a message naming the file, and no partial file left behind.
(trap '' XFSZ; ulimit -f 16; "$render" tiny.mid full.wav --ini settings.ini --font "$font" \
  > /dev/null 2> err.txt)
status=$?
[ "$status" = 1 ] || { echo "FAIL: a full disk gave status $status: $(cat err.txt)"; fail=1; }
grep -q "full.wav" err.txt || { echo "FAIL: the disk-full error does not name full.wav: $(cat err.txt)"; fail=1; }
[ -e full.wav ] && { echo "FAIL: a partial full.wav was left behind"; fail=1; }
rm -f full.wav tiny.mid err.txt
if [ -n "${loaded[0]}" ] && [ -n "${loaded[1]}" ] && [ -n "${loaded[2]}" ]; then
  [ "${loaded[0]}" -gt 0 ] || { echo "FAIL: strategy 0 loaded nothing for the note"; fail=1; }
  [ "${loaded[0]}" -le "${loaded[1]}" ] && [ "${loaded[1]}" -lt "${loaded[2]}" ] ||
    { echo "FAIL: loaded bytes not 0 <= 1 < 2: ${loaded[*]}"; fail=1; }
fi
"$render" a.mid b.wav --loading-type 3 > /dev/null 2> err.txt
[ $? = 2 ] || { echo "FAIL: --loading-type 3 did not give status 2"; fail=1; }
grep -q -- "--loading-type must be 0, 1 or 2" err.txt || { echo "FAIL: unclear error: $(cat err.txt)"; fail=1; }
rm -f err.txt

midi="${TAVIK_SHARED_DIR:-}/testdata/midi"
if [ ! -d "$midi" ]; then
  skip_part "$midi is missing (TAVIK_SHARED_DIR): the shared files were not rendered"
  finish $fail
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
finish $fail
