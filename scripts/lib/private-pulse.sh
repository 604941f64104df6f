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
