# shellcheck shell=bash
# A PulseAudio server of our own for the sound tests and benchmarks: its own runtime folder and
# socket below a work folder, nothing shared with a server already running, and one null sink
# that is the default sink (and its monitor the default source). Ended by its own process id.

# private_pulse_env WORK: points this shell's PulseAudio clients (and HOME) at the server that
# start_private_pulse WORK starts, whether it runs yet or not.
private_pulse_env() {
  local work=$1
  mkdir -p "$work/run" "$work/state" "$work/home"
  chmod 700 "$work/run"
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PULSE_RUNTIME_PATH="$work/run"
  export PULSE_STATE_PATH="$work/state" PULSE_SERVER="unix:$work/native"
}

# start_private_pulse WORK SINK: starts the server and points this shell's PulseAudio clients
# (and HOME) at it.
start_private_pulse() {
  local work=$1 sink=$2
  private_pulse_env "$work"
  cat >"$work/server.pa" <<PA
load-module module-native-protocol-unix socket=$work/native auth-anonymous=1
load-module module-null-sink sink_name=$sink rate=44100 channels=2
set-default-sink $sink
set-default-source $sink.monitor
PA
  pulseaudio -n -F "$work/server.pa" --exit-idle-time=-1 --use-pid-file=yes -D \
    --log-target=file:"$work/server.log"
  for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl info >/dev/null
}

# stop_private_pulse WORK: ends the server started in WORK, if it was.
stop_private_pulse() {
  if [[ -f "$1/run/pid" ]]; then
    kill "$(cat "$1/run/pid")" 2>/dev/null || true
  fi
}

# start_recording SINK FILE [LATENCY_MS]: records the monitor of SINK into FILE (16-bit stereo at
# 44.1 kHz) until stop_recording, its process id in `parec_pid`. With LATENCY_MS it reads in steps
# that small, which makes the null sink start each new stream at once, as a sound card does.
start_recording() {
  local latency=()
  if [[ -n ${3:-} ]]; then latency=(--latency-msec="$3"); fi
  parec -d "$1.monitor" "${latency[@]}" --format=s16le --rate=44100 --channels=2 >"$2" &
  parec_pid=$!
}

# stop_recording: ends the recorder that start_recording started; what it recorded stays.
stop_recording() {
  kill "$parec_pid"
  wait "$parec_pid" 2>/dev/null || true
  parec_pid=""
}

# record_play SINK FILE COMMAND...: records SINK into FILE while COMMAND plays to it through SDL's
# PulseAudio driver; returns COMMAND's status.
record_play() {
  local sink=$1 file=$2 played=0
  shift 2
  # Recording before the play. An idle null sink renders up to 2 s ahead and holds a new stream
  # back until that has passed; recorded at a low latency, once that has passed, it starts each
  # new stream at once, as a sound card does: the player's device closes while nothing plays and
  # opens again for the next sound.
  start_recording "$sink" "$file" 20
  sleep 2.5
  SDL_AUDIODRIVER=pulseaudio "$@" || played=$?
  sleep 0.3
  stop_recording
  return $played
}

# make_pulse_work: makes a work folder in `work` for a private server, and at the shell's exit
# ends the recorder whose pid is in `parec_pid` (if one is set), the server started there, and
# removes the folder.
make_pulse_work() {
  work=$(mktemp -d)
  parec_pid=""
  trap end_pulse_work EXIT
}
end_pulse_work() {
  if [[ -n "${parec_pid:-}" ]]; then
    kill "$parec_pid" 2>/dev/null || true
  fi
  stop_private_pulse "$work"
  rm -rf "$work"
}

# first_missing COMMAND...: prints the first COMMAND not on the PATH; false when all are there.
first_missing() {
  local command
  for command in "$@"; do
    if ! command -v "$command" >/dev/null; then
      echo "$command"
      return 0
    fi
  done
  return 1
}
