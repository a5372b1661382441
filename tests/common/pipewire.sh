# shellcheck shell=bash
# Sourced by script tests that play through a desktop's sound server: a private PipeWire with
# WirePlumber and its Pulse layer, run headless in a scratch folder with a session bus of its own,
# and one null sink, "tavik-test-sink", whose monitor can be recorded. JACK clients reach it under
# `pw-jack PROGRAM`; default-output clients through the Pulse layer. Nothing reaches the user's
# own session or hardware: every variable that could point a client elsewhere is cleared, and
# WirePlumber's device monitors (ALSA, Bluetooth, cameras) are off.
#
# Sets `work` (a scratch folder for the test's own files) and `pids` (processes the test starts;
# they are stopped first on exit). Not to be sourced beside jack_dummy.sh, which owns the same
# names and a JACK server of its own.
#
#   pw_start           start the daemons (again after pw_stop, in the same runtime folder) and
#                      wait until the sink exists, WirePlumber made it the default and Pulse answers
#   pw_stop            stop pipewire-pulse, wireplumber and pipewire (the session bus stays)
#   pw_restart         both
#   pw_record_start FILE [pw-record options]   record the sink's monitor (48 kHz float stereo WAV);
#                      returns once samples reach the file
#   pw_record_stop     end the recording and close the file
#   pw_setting KEY VALUE   a clock setting, e.g. clock.force-rate 44100, clock.force-quantum 256
#                      (VALUE 0 gives the choice back)
#   pw_wait_jack_ports PATTERN COUNT   wait until COUNT JACK ports match the grep -E PATTERN
#   pw_pulse_stream_sink APP   the sink a Pulse playback stream of application APP plays to
#                      (empty when it has none)
#   pw_logs            print the daemons' logs (for a failure message)
# Failures print which daemon did not come up, with its log, and return 1.

pw_sink=tavik-test-sink
pw_dir=$(mktemp -d "${TMPDIR:-/tmp}/tavik-pw.XXXXXX")
work=$pw_dir/work
mkdir -p "$work" "$pw_dir/run" "$pw_dir/config" "$pw_dir/home" "$pw_dir/logs"
chmod 700 "$pw_dir/run"
export XDG_RUNTIME_DIR=$pw_dir/run XDG_CONFIG_HOME=$pw_dir/config HOME=$pw_dir/home
export XDG_STATE_HOME=$pw_dir/home/.local/state XDG_DATA_HOME=$pw_dir/home/.local/share
export XDG_CACHE_HOME=$pw_dir/home/.cache
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
# Each of these would send a client (or a daemon) to another server or configuration than ours.
unset PULSE_SERVER PULSE_RUNTIME_PATH PULSE_STATE_PATH PULSE_CONFIG_PATH PULSE_COOKIE \
  PULSE_CLIENTCONFIG PULSE_SINK PULSE_SOURCE PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR \
  PIPEWIRE_CONFIG_DIR PIPEWIRE_CONFIG_NAME PIPEWIRE_LATENCY PIPEWIRE_NODE PIPEWIRE_PROPS \
  JACK_DEFAULT_SERVER JACK_PROMISCUOUS_SERVER ALSA_CONFIG_PATH DBUS_SYSTEM_BUS_ADDRESS

mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d" "$XDG_CONFIG_HOME/pulse" \
  "$XDG_CONFIG_HOME/wireplumber/main.lua.d" "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d"
# The sink: always there (object.linger), driven by the dummy driver when nothing else drives.
# The description is the name: JACK port names take the description, and a Pulse sink without
# one crashes RtAudio 5.2's device list (a NULL device.description read into a std::string).
cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/10-tavik-test-sink.conf" <<EOF
context.objects = [
  { factory = adapter
    args = {
      factory.name     = support.null-audio-sink
      node.name        = "$pw_sink"
      node.description = "$pw_sink"
      media.class      = "Audio/Sink"
      audio.position   = [ FL FR ]
      object.linger    = true
    }
  }
]
EOF
# Sorted after the packaged 50-*-config.lua and before 90-enable-all.lua, which reads them.
cat >"$XDG_CONFIG_HOME/wireplumber/main.lua.d/51-tavik-test.lua" <<'EOF'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
EOF
echo 'bluez_monitor.enabled = false' \
  >"$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/51-tavik-test.lua"
# A client must fail when our server is gone, not start a PulseAudio of its own.
echo 'autospawn = no' >"$XDG_CONFIG_HOME/pulse/client.conf"

pids=()
pw_dbus_pid=""
pw_daemon_pids=()  # pipewire, wireplumber, pipewire-pulse, in start order
pw_record_pid=""

pw_logs() {
  local f
  for f in "$pw_dir"/logs/*.log; do
    [ -s "$f" ] || continue
    echo "--- $f"
    tail -n 40 "$f"
  done
}

# pw__fail DAEMON WHY: says which daemon did not come up and why, with its log.
pw__fail() {
  echo "PipeWire harness: $1 did not come up ($2); its log $pw_dir/logs/$1.log:" >&2
  tail -n 40 "$pw_dir/logs/$1.log" >&2 2>/dev/null || true
  return 1
}

# pw__spawn NAME PROGRAM...: starts a daemon; it goes with this shell even when the shell is
# killed outright (--pdeathsig), and never sees a display (PipeWire's X11 bell module).
pw__spawn() {
  local name=$1
  shift
  setpriv --pdeathsig TERM env -u DISPLAY -u WAYLAND_DISPLAY "$@" \
    >>"$pw_dir/logs/$name.log" 2>&1 &
  pw__last_pid=$!
}

# pw__wait NAME PID CHECK...: polls CHECK (a command) for up to 20 s while PID lives. (The
# bounds count seconds, not rounds: each check itself takes a while.)
pw__wait() {
  local name=$1 pid=$2 end=$((SECONDS + 20))
  shift 2
  while [ "$SECONDS" -lt "$end" ]; do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || {
      pw__fail "$name" "it ended at start"
      return 1
    }
    sleep 0.1
  done
  pw__fail "$name" "after 20 s: $* still fails"
}

# Each asks once, bounded: a daemon that hangs must not hang the wait.
pw__sink_exists() { timeout 5 pw-cli ls Node | grep -q "node.name = \"$pw_sink\""; }
pw__sink_is_default() {
  timeout 5 pw-metadata -n default 0 default.audio.sink | grep -q "\"$pw_sink\""
}
pw__pulse_answers() { timeout 5 pactl info | grep -q "^Default Sink: $pw_sink$"; }

pw_start() {
  local p
  for p in pipewire wireplumber pipewire-pulse pw-cli pw-metadata pactl dbus-daemon setpriv; do
    command -v "$p" >/dev/null || {
      echo "PipeWire harness: $p is not installed" >&2
      return 1
    }
  done
  if [ -z "$pw_dbus_pid" ]; then
    pw__spawn dbus dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork \
      --nopidfile
    pw_dbus_pid=$pw__last_pid
    pw__wait dbus "$pw_dbus_pid" test -S "$XDG_RUNTIME_DIR/bus" || return 1
  fi
  [ ${#pw_daemon_pids[@]} = 0 ] || {
    echo "PipeWire harness: pw_start while the daemons run (pw_stop first)" >&2
    return 1
  }
  # Root is refused only by the packaged systemd units (ConditionUser=!root); started by hand
  # the daemons run for root as for anyone, everything under XDG_RUNTIME_DIR.
  pw__spawn pipewire pipewire
  pw_daemon_pids+=("$pw__last_pid")
  pw__wait pipewire "$pw__last_pid" pw__sink_exists || return 1
  pw__spawn wireplumber wireplumber
  pw_daemon_pids+=("$pw__last_pid")
  pw__wait wireplumber "$pw__last_pid" pw__sink_is_default || return 1
  pw__spawn pipewire-pulse pipewire-pulse
  pw_daemon_pids+=("$pw__last_pid")
  pw__wait pipewire-pulse "$pw__last_pid" pw__pulse_answers || return 1
}

# pw__end PID WHAT: SIGTERM, then up to 10 s for it to go, then SIGKILL.
pw__end() {
  local pid=$1
  kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "PipeWire harness: $2 (pid $pid) did not end on SIGTERM within 10 s; killed" >&2
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}

pw_stop() {
  local i names=(pipewire wireplumber pipewire-pulse)
  # The layers before the server they hang on.
  for ((i = ${#pw_daemon_pids[@]} - 1; i >= 0; i--)); do
    pw__end "${pw_daemon_pids[$i]}" "${names[$i]}"
  done
  pw_daemon_pids=()
}

pw_restart() {
  pw_stop
  pw_start
}

pw_record_start() {
  local file=${1:?pw_record_start FILE}
  shift
  [ -z "$pw_record_pid" ] || {
    echo "PipeWire harness: a recording runs already" >&2
    return 1
  }
  # stream.capture.sink: the sink's monitor, not a source.
  setpriv --pdeathsig TERM pw-record --target "$pw_sink" -P stream.capture.sink=true \
    --format f32 --rate 48000 --channels 2 "$@" "$file" >>"$pw_dir/logs/pw-record.log" 2>&1 &
  pw_record_pid=$!
  # The stream is linked once samples follow the header: sound played before would be lost.
  local size end=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$end" ]; do
    size=$(stat -c %s "$file" 2>/dev/null || echo 0)
    [ "$size" -gt 8192 ] && return 0
    kill -0 "$pw_record_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "PipeWire harness: pw-record got no samples from $pw_sink's monitor in 20 s; its log:" >&2
  tail -n 40 "$pw_dir/logs/pw-record.log" >&2
  return 1
}

pw_record_stop() {
  [ -n "$pw_record_pid" ] || return 0
  # SIGINT: pw-record finishes the WAV header and closes the file.
  kill -INT "$pw_record_pid" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$pw_record_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pw_record_pid" 2>/dev/null && {
    echo "PipeWire harness: pw-record did not end on SIGINT within 10 s" >&2
    kill -KILL "$pw_record_pid" 2>/dev/null
  }
  wait "$pw_record_pid" 2>/dev/null || true
  pw_record_pid=""
}

pw_setting() {
  timeout 5 pw-metadata -n settings 0 "${1:?pw_setting KEY VALUE}" "${2:?pw_setting KEY VALUE}" \
    >/dev/null
}

pw_wait_jack_ports() {
  local n end=$((SECONDS + 20))
  while [ "$SECONDS" -lt "$end" ]; do
    n=$(timeout 5 pw-jack jack_lsp 2>/dev/null | grep -c -E "$1" || true)
    [ "$n" -ge "$2" ] && return 0
    sleep 0.1
  done
  echo "PipeWire harness: fewer than $2 JACK ports match '$1' after 20 s:" >&2
  timeout 5 pw-jack jack_lsp >&2 2>&1 || true
  return 1
}

pw_pulse_stream_sink() {
  local inputs sinks
  inputs=$(timeout 5 pactl -f json list sink-inputs) &&
    sinks=$(timeout 5 pactl -f json list short sinks) || return 1
  python3 -c '
import json, sys
app, inputs, sinks = sys.argv[1], json.loads(sys.argv[2]), json.loads(sys.argv[3])
names = {s["index"]: s["name"] for s in sinks}
for i in inputs:
    if i["properties"].get("application.name") == app:
        print(names.get(i["sink"], ""))
        break
' "$1" "$inputs" "$sinks"
}

pw_cleanup() {
  local p
  # Clients first, then the recorder, then the daemons, then the bus they used.
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do pw__end "$p" "client"; done
  pw_record_stop
  pw_stop
  [ -z "$pw_dbus_pid" ] || pw__end "$pw_dbus_pid" dbus-daemon
  rm -rf "$pw_dir"
}
trap pw_cleanup EXIT
