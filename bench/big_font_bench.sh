#!/usr/bin/env bash
# Big soundfonts: Tavik's three loading strategies against FluidSynth on the same fonts, in one
# run. The FluidR3 GM font (Debian's fluid-soundfont-gm) is rebuilt as larger valid SF2 files by
# copying its banks (tests/tools/enlarge_sf2.py: 4, 8 and 15 copies, about 0.6, 1.2 and 2.2 GB),
# one at a time in a temporary folder, each deleted once measured.
#
# For each font, with a warm file cache, the wall time and the peak memory (RSS) of:
#   - tavik-render on a 20 s GM excerpt with --loading-type 0, 1 and 2;
#   - fluidsynth -ni -F on the same excerpt, loading every sample (its default) and with
#     dynamic sample loading;
#   - the time until `tavik --no-gui` is ready to play (its start-up over: the font's preset table
#     read, the ports open; every sample loaded with type 2), the first note's wait at start; and
#     for FluidSynth with dynamic loading, `fluidsynth -ni FONT` with no MIDI file, which loads
#     the font and ends.
# Each time is the least of RUNS runs (default 3), taken in turns; the machine's load average is
# printed with the results, since a shared machine's figures vary.
#
# Usage: bench/big_font_bench.sh BUILD [COPIES...]   (default 4 8 15)
#   BIG_FONT_DIR=DIR puts the fonts there (default: a new folder under ${TMPDIR:-/tmp}).
# It first checks that the folder's disk and the memory hold the largest font (about 5 GB each:
# the font, its copy in the file cache and a full load) and says so when they do not.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
shift
copies=("$@")
[ ${#copies[@]} -gt 0 ] || copies=(4 8 15)
here=$(cd "$(dirname "$0")" && pwd)
source_font=/usr/share/sounds/sf2/FluidR3_GM.sf2
runs=${RUNS:-3}
[ -f "$source_font" ] || { echo "$source_font is missing (fluid-soundfont-gm)" >&2; exit 1; }
for p in "$build/tavik" "$build/tavik-render"; do
  [ -x "$p" ] || { echo "$p is not built" >&2; exit 1; }
done
command -v fluidsynth >/dev/null || { echo "fluidsynth is not installed" >&2; exit 1; }

work=$(mktemp -d "${BIG_FONT_DIR:-${TMPDIR:-/tmp}}/tavik-big-font.XXXXXX")
tavik_pid=""
cleanup() {
  [ -n "$tavik_pid" ] && kill -KILL "$tavik_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Room for the largest font: on disk, and in memory for its cached file and a full load.
largest=0
for c in "${copies[@]}"; do [ "$c" -gt "$largest" ] && largest=$c; done
need_mb=$(($(stat -c %s "$source_font") * largest / 1048576))
disk_mb=$(df -Pm "$work" | awk 'NR == 2 { print $4 }')
mem_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
if [ "$disk_mb" -lt $((need_mb * 2)) ] || [ "$mem_mb" -lt $((need_mb * 2 + 512)) ]; then
  echo "The largest font ($largest copies, $need_mb MB) needs about $((need_mb * 2)) MB of disk" \
    "in $work and $((need_mb * 2 + 512)) MB of memory; there are $disk_mb MB and $mem_mb MB." >&2
  echo "Give fewer copies, or another folder (BIG_FONT_DIR)." >&2
  exit 1
fi

# A 20 s GM excerpt: piano, strings, bass, brass, organ, guitar and flute chords changing every
# second, and drums, with a program change on each channel at the start.
python3 - "$work/excerpt.mid" <<'EOF'
import struct, sys
events = []  # (tick, bytes)
programs = [0, 48, 33, 61, 16, 25, 73]
for ch, prog in enumerate(programs):
    events.append((0, bytes([0xC0 | ch, prog])))
for beat in range(40):  # 120 bpm, 480 ticks a beat: 20 s
    t = beat * 480
    for ch in range(len(programs)):
        if beat % 2 == 0:
            for k in (0, 4, 7):
                key = 48 + ch * 3 + k + (beat // 2) % 5
                events.append((t, bytes([0x90 | ch, key, 80])))
                events.append((t + 940, bytes([0x80 | ch, key, 0])))
    for key in ((36, 42) if beat % 2 == 0 else (38, 42)):
        events.append((t, bytes([0x99, key, 100])))
        events.append((t + 100, bytes([0x89, key, 0])))
events.sort(key=lambda e: e[0])
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)
track, last = b"", 0
for t, e in events:
    track += vlq(t - last) + e
    last = t
track += vlq(480) + b"\xff\x2f\x00"
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
    f.write(b"MTrk" + struct.pack(">I", len(track)) + track)
EOF
printf '[KVS]\r\nVersion=1.6.9\r\nVoices=256\r\nSampleRate=44100\r\n' >"$work/render.ini"

# measure SLOT COMMAND...: one run; its seconds and peak RSS (kB) added to times[SLOT], rss[SLOT].
measure() {
  local slot=$1 t m
  shift
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/last.log" ||
    { echo "failed: $*" >&2; cat "$work/last.log" >&2; exit 1; }
  read -r t m <"$work/time.txt"
  times[$slot]+="$t"$'\n'
  rss[$slot]+="$m"$'\n'
}

# ready FONT TYPE: seconds from the start of `tavik --no-gui` to its status lines.
ready() {
  local dir=$work/ready
  rm -rf "$dir"
  mkdir -p -m 700 "$dir/run"
  printf '[KVS]\r\nVersion=1.6.9\r\nLoadingType=%s\r\nSoundFont=%s\r\n' "$2" "$1" >"$dir/t.ini"
  local start=$EPOCHREALTIME
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$dir" XDG_CONFIG_HOME="$dir/cfg" \
    XDG_RUNTIME_DIR="$dir/run" JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="tavik-bench-$$" \
    "$build/tavik" --no-gui --ini="$dir/t.ini" >"$dir/log" 2>&1 &
  tavik_pid=$!
  until grep -q '^Settings: ' "$dir/log" 2>/dev/null; do
    kill -0 "$tavik_pid" 2>/dev/null || { echo "tavik ended: $(cat "$dir/log")" >&2; exit 1; }
    sleep 0.01
  done
  local end=$EPOCHREALTIME
  kill -TERM "$tavik_pid"
  wait "$tavik_pid" || true
  tavik_pid=""
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f\n", b - a }'
}

least() { sort -g | head -n 1; }
most() { sort -g | tail -n 1; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
printf '%-8s %-30s %10s %10s\n' "font" "what" "time (s)" "peak RSS"
for c in "${copies[@]}"; do
  font=$work/big$c.sf2
  python3 "$here/../tests/tools/enlarge_sf2.py" "$source_font" "$font" "$c" >/dev/null
  size=$(awk -v b="$(stat -c %s "$font")" 'BEGIN { printf "%.1f GB", b / 1e9 }')
  cat "$font" >/dev/null  # a warm file cache, as for a font in use
  names=("tavik LoadingType 0" "tavik LoadingType 1" "tavik LoadingType 2"
    "fluidsynth, every sample" "fluidsynth, dynamic loading")
  declare -A times=() rss=()
  for _ in $(seq "$runs"); do
    for i in 0 1 2; do
      measure "$i" "$build/tavik-render" "$work/excerpt.mid" "$work/out.wav" --font "$font" \
        --ini "$work/render.ini" --loading-type "$i"
    done
    measure 3 fluidsynth -ni -q -F "$work/out.wav" -r 44100 -o synth.polyphony=256 \
      -o synth.cpu-cores=1 "$font" "$work/excerpt.mid"
    measure 4 fluidsynth -ni -q -F "$work/out.wav" -r 44100 -o synth.polyphony=256 \
      -o synth.cpu-cores=1 -o synth.dynamic-sample-loading=1 "$font" "$work/excerpt.mid"
  done
  for i in 0 1 2 3 4; do
    t=$(printf '%s' "${times[$i]}" | least)
    m=$(printf '%s' "${rss[$i]}" | most)
    printf '%-8s %-30s %10.2f %7d MB\n' "$size" "${names[$i]}" "$t" $((m / 1024))
  done
  for type in 0 1 2; do
    r=""
    for _ in $(seq "$runs"); do r+="$(ready "$font" "$type")"$'\n'; done
    printf '%-8s %-30s %10.2f\n' "$size" "tavik ready to play, type $type" \
      "$(printf '%s' "$r" | least)"
  done
  for _ in $(seq "$runs"); do
    measure 5 fluidsynth -ni -q -a "file" -o audio.file.name=/dev/null \
      -o synth.dynamic-sample-loading=1 "$font"
  done
  printf '%-8s %-30s %10.2f\n' "$size" "fluidsynth ready, dynamic" \
    "$(printf '%s' "${times[5]}" | least)"
  rm -f "$font"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
