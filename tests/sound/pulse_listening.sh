#!/usr/bin/env bash
# What a listener hears of pause, resume and a refused key, through a real sound server: a
# private PulseAudio with a null sink records its monitor while the player, on the real
# channels, plays a story whose main track is a steady tone. Once with an MP3 track (the
# mixer's music stream) and once with a WAV track (a mixer channel): each pauses its own way.
# Usage: pulse_listening.sh LISTENING_TOOL SAMPLES_FOLDER
set -euo pipefail
tool=$1
samples=$2
for program in pulseaudio parec sox; do
  if ! command -v "$program" >/dev/null; then
    echo "$program is missing: skipped"
    exit 77
  fi
done

work=$(mktemp -d)
parec_pid=""
stop() {
  if [[ -n "$parec_pid" ]]; then
    kill "$parec_pid" 2>/dev/null || true
  fi
  if [[ -f "$work/run/pid" ]]; then
    kill "$(cat "$work/run/pid")" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop EXIT

# A server of our own: its own runtime folder and socket, nothing shared with a running one.
mkdir -p "$work/run" "$work/state" "$work/home"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" PULSE_RUNTIME_PATH="$work/run"
export PULSE_STATE_PATH="$work/state" PULSE_SERVER="unix:$work/native"
cat >"$work/server.pa" <<PA
load-module module-native-protocol-unix socket=$work/native auth-anonymous=1
load-module module-null-sink sink_name=morvane_test rate=44100 channels=2
set-default-sink morvane_test
PA
pulseaudio -n -F "$work/server.pa" --exit-idle-time=-1 --use-pid-file=yes -D \
  --log-target=file:"$work/server.log"
for _ in $(seq 50); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null

# The program folder: the shipped cues, and one story per kind of track, which no key answers.
tone_hz=1700
app=$work/app
mkdir -p "$app"
cp -r "$samples/Cues" "$app/"
for kind in mp3 wav; do
  mkdir -p "$app/Stories/Tone_$kind"
  sox -q -n -r 44100 -c 2 "$app/Stories/Tone_$kind/tone.$kind" synth 8 sine $tone_hz vol 0.3
  cat >"$app/Stories/Tone_$kind/story.xml" <<XML
<?xml version="1.0"?>
<story fileversion="1.0">
  <options>
    <event_startsound>none.wav</event_startsound>
    <event_endsound>none.wav</event_endsound>
    <event_keypresssound>none.wav</event_keypresssound>
  </options>
  <chapter name="one">
    <mediatrack><audiofile>tone.$kind</audiofile></mediatrack>
  </chapter>
</story>
XML
done

status=0
for kind in mp3 wav; do
  echo "--- main track: $kind"
  # Recording before the first play. An idle null sink renders up to 2 s ahead and holds a new
  # stream back until that has passed; recording with a low latency, once that has passed, it
  # starts each new stream at once, as a sound card does: the player's device closes while
  # nothing plays and opens again for the next sound.
  parec -d morvane_test.monitor --latency-msec=20 --format=s16le --rate=44100 --channels=2 \
    >"$work/$kind.raw" &
  parec_pid=$!
  sleep 2.5
  played=0
  SDL_AUDIODRIVER=pulseaudio "$tool" play "$app" "Stories/Tone_$kind/story.xml" \
    "$work/$kind.timeline" || played=$?
  sleep 0.3
  kill "$parec_pid"
  wait "$parec_pid" 2>/dev/null || true
  parec_pid=""
  if ((played != 0)); then
    echo "the session failed ($played)"
    status=1
    continue
  fi
  "$tool" check "$work/$kind.raw" "$work/$kind.timeline" $tone_hz || status=1
done
exit $status
