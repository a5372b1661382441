#!/usr/bin/env bash
# Event timing and live CPU of the running synthesizer through JACK, side by side in one run with
# FluidSynth's own JACK driver (`fluidsynth -a jack -m jack`), on a private dummy-driver server at
# 48 kHz, for periods of 64, 128, 256 and 1,024 frames. The server starts once per period; Tavik
# and then FluidSynth run on it one after the other, with the same soundfont and polyphony (256
# voices) and their own defaults otherwise (FluidSynth's gain, reverb and chorus included;
# its audio and MIDI drivers share one JACK client, so it reads the MIDI in the callback that
# renders), and tavik-jack-timing (bench/jack_timing_client.cpp) measures both the same way:
#  - timing: HITS claves hits (channel 10), each at another offset inside its cycle; latency per
#    hit = onset frame - send frame, both on JACK's frame clock; min, median, max and spread
#    (max - min) in frames over the hits no xrun came near ("clean"), and the spread over every
#    hit heard ("all"): on a busy machine a late cycle moves single hits;
#  - load: LOAD_RUNS runs of LOAD_SECONDS of the seeded dense random stream (bench/dense_stream.h:
#    about 200 messages a second on 16 channels); the synthesizer's CPU (utime + stime of its
#    process over the stream) in % of one core, the least of the runs (other work on the machine
#    only adds to it), and over all runs the xruns the server reported and the cycles jackd
#    logged the synthesizer itself as not finished in. The ratio is Tavik's CPU over FluidSynth's.
#
# How the latency reads: the client that sends the MIDI also records the synthesizer's output,
# which closes a loop in JACK's graph (client -> synthesizer -> client). JACK runs the
# synthesizer first in each cycle, so MIDI written in cycle N reaches it in cycle N+1, at the
# same offset, and every latency here holds one period that a sender outside the loop would not
# see. A synthesizer that starts each event at the start of the cycle that carries it (FluidSynth)
# measures a spread of about one period and a maximum of one period plus the sound's attack (the
# onset rule finds this claves about 90 frames after its sample starts); one that starts each
# event at its own frame in the cycle measures a spread within its 64-frame rendering blocks and
# the same maximum; one period of added delay adds one period to every figure but the spread.
# The dummy driver also reports its own late timer wake-ups (a busy or virtual machine) as xruns;
# "late" counts only the cycles the synthesizer did not finish.
#
# Usage: bench/jack_timing_bench.sh BUILD_DIR
# Tavik runs with a new user's settings: LoadingType 2 (every instrument loaded with the font, as
# the first start sets it and as FluidSynth loads fonts); LOADING_TYPE=0 or 1 measures the
# strategies that read samples while playing instead (their reading thread counts too).
# Environment: PERIODS ("64 128 256 1024"), HITS (30), LOAD_SECONDS (10), LOAD_RUNS (3),
# LOADING_TYPE (2), SEED (22), SF2 (the soundfont; FluidR3_GM by default, else TimGM6mb), OUT (a
# folder that keeps each run's report, every hit's latency included).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
periods=${PERIODS:-64 128 256 1024}
hits=${HITS:-30}
load_seconds=${LOAD_SECONDS:-10}
load_runs=${LOAD_RUNS:-3}
seed=${SEED:-22}
loading_type=${LOADING_TYPE:-2}
voices=256
font=${SF2:-}
if [ -z "$font" ]; then
  for f in /usr/share/sounds/sf2/FluidR3_GM.sf2 /usr/share/sounds/sf2/TimGM6mb.sf2; do
    [ -f "$f" ] && { font=$f; break; }
  done
fi
[ -f "$font" ] || { echo "no soundfont (fluid-soundfont-gm, or SF2=FILE)" >&2; exit 1; }
client=$build/tavik-jack-timing
tavik=$build/tavik
for p in "$client" "$tavik"; do [ -x "$p" ] || { echo "$p was not built" >&2; exit 1; }; done
command -v fluidsynth >/dev/null || { echo "fluidsynth is not installed (package fluidsynth)" >&2; exit 1; }
source "$here/../tests/common/jack_dummy.sh"
source "$here/../tests/common/tavik.sh"
out_dir=${OUT:-$work}
mkdir -p "$out_dir"

# late_cycles CLIENT: the cycles jackd has logged CLIENT as not finished in so far.
late_cycles() { grep -c "client = $1 was not finished" "$work/jackd.log" || true; }

# field NAME LINE: the value of NAME=VALUE in LINE.
field() { sed -n "s/.*[[:space:]]$1=\([^[:space:]]*\).*/\1/p" <<<" $2"; }
declare -A timing clean load
# measure NAME PID MIDI-PORTS AUDIO-PORTS JACK-CLIENT: the timing run, then the load runs.
measure() {
  local name=$1 pid=$2 midi=$3 audio=$4 jack_client=$5 out=$out_dir/$1-$period
  "$client" --midi-to "$midi" --audio-from "$audio" --wait 60 --hits "$hits" \
    >"$out.timing" 2>"$out.timing.log" || fail "the timing run of $name failed ($period frames)"
  timing[$name,$period]=$(grep '^latency ' "$out.timing")
  clean[$name,$period]=$(grep '^clean ' "$out.timing")
  echo "$name, $period frames: ${timing[$name,$period]}"
  echo "$name, $period frames: ${clean[$name,$period]}"
  local run line cpu="" xruns=0 late=0 before
  for run in $(seq "$load_runs"); do
    before=$(late_cycles "$jack_client")
    "$client" --midi-to "$midi" --audio-from "$audio" --wait 60 --load "$load_seconds" \
      --seed "$seed" --cpu-of "$pid" >"$out.load$run" 2>"$out.load$run.log" ||
      fail "the load run of $name failed ($period frames)"
    line=$(grep '^load ' "$out.load$run")
    echo "$name, $period frames: $line"
    xruns=$(( xruns + $(field xruns "$line") ))
    late=$(( late + $(late_cycles "$jack_client") - before ))
    cpu=$(printf '%s\n' ${cpu:+"$cpu"} "$(field cpu "$line")" | sort -g | head -n 1)
  done
  load[$name,$period]="$line cpu_least=$cpu xruns_all=$xruns synth_late=$late"
}

fs_pid=""
fluidsynth_ready() { jack_lsp 2>/dev/null | grep -q '^fluidsynth:midi'; }
# FluidSynth as a server without a shell (-s -i); its command port is picked at random, and
# another is tried when a second FluidSynth on the machine holds it.
start_fluidsynth() {
  local attempt
  for attempt in 1 2 3; do
    fluidsynth -a jack -m jack -s -i -o shell.port=$(( 20000 + RANDOM % 20000 )) \
      -o audio.jack.id=fluidsynth -o midi.jack.id=fluidsynth -r 48000 \
      -o synth.polyphony="$voices" "$font" >"$work/fluidsynth.log" 2>&1 &
    fs_pid=$!
    pids+=("$fs_pid")
    for _ in $(seq 600); do
      fluidsynth_ready && return 0
      kill -0 "$fs_pid" 2>/dev/null || break
      sleep 0.1
    done
    _stop_pid "$fs_pid" 10
  done
  fail "fluidsynth did not start on the JACK server (attempt $attempt)"
}

for period in $periods; do
  echo "== $period frames"
  start_jack_dummy 48000 "$period" || fail "the JACK server did not start at $period frames"
  # Only the measuring client listens to the outputs.
  printf '[KVS]\r\nVersion=1.6.9\r\nSoundFont=%s\r\nVoices=%d\r\nJackAutoConnect=0\r\n' \
    "$font" "$voices" >"$work/t.ini"
  printf 'LoadingType=%d\r\n' "$loading_type" >>"$work/t.ini"
  start_tavik "tavik-$period.log" --no-gui -A1 --midi-api=jack --ini="$work/t.ini"
  wait_tavik 120 "Tavik's JACK ports and the end of its start-up" tavik_up 3
  measure Tavik "$tavik_pid" '^Tavik:Tavik Port 1$' '^Tavik:(left|right)$' Tavik
  stop_tavik
  start_fluidsynth
  measure FluidSynth "$fs_pid" '^fluidsynth:midi' '^fluidsynth:(left|right)$' fluidsynth
  _stop_pid "$fs_pid" 20
  stop_jack_dummy
done

echo
echo "== Latency in frames at 48 kHz (onset - send; the graph's loop adds one period to each)"
echo "   min, median, max, spread: the clean hits; all: the spread of every hit heard;"
echo "   hits: clean/heard/sent"
printf '%-6s | %-42s | %-42s\n' period "Tavik: min median max spread all hits" \
  "FluidSynth: min median max spread all hits"
for period in $periods; do
  row=()
  for name in Tavik FluidSynth; do
    c=${clean[$name,$period]}
    t=${timing[$name,$period]}
    row+=("$(printf '%5s %6s %5s %6s %5s %11s' "$(field min "$c")" "$(field median "$c")" \
      "$(field max "$c")" "$(field spread "$c")" "$(field spread "$t")" \
      "$(field hits "$c" | cut -d/ -f1)/$(field hits "$t")")")
  done
  printf '%-6s | %-42s | %-42s\n' "$period" "${row[0]}" "${row[1]}"
done
echo
echo "== Live CPU under the dense stream (seed $seed), % of one core: the least of $load_runs runs of" \
  "$load_seconds s"
echo "   (xruns: the server's reports in all runs; late: cycles the synthesizer did not finish)"
printf '%-6s | %-24s | %-24s | %s\n' period "Tavik: cpu xruns late" "FluidSynth: cpu xruns late" \
  "ratio"
for period in $periods; do
  a=${load[Tavik,$period]}
  b=${load[FluidSynth,$period]}
  printf '%-6s | %6s%% %6s %6s     | %6s%% %6s %6s     | %s\n' "$period" \
    "$(field cpu_least "$a")" "$(field xruns_all "$a")" "$(field synth_late "$a")" \
    "$(field cpu_least "$b")" "$(field xruns_all "$b")" "$(field synth_late "$b")" \
    "$(awk -v a="$(field cpu_least "$a")" -v b="$(field cpu_least "$b")" \
      'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')"
done
first=${load[Tavik,${periods%% *}]}
echo "stream: $(field events "$first") messages: $(field notes "$first") notes," \
  "$(field programs "$first") program and $(field banks "$first") bank changes," \
  "$(field controllers "$first") controllers, $(field rpn_nrpn "$first") RPN/NRPN," \
  "$(field bends "$first") bends, $(field resets "$first") resets"
