#!/usr/bin/env bash
# What a listener hears of pause, resume and a refused key, through a real sound server: a
# private PulseAudio with a null sink records its monitor while the player, on the real
# channels, plays a story whose main track is a steady tone. Once with an MP3 track (the
# mixer's music stream) and once with a WAV track (a mixer channel): each pauses its own way.
# Usage: pulse_listening.sh LISTENING_TOOL SAMPLES_FOLDER
set -euo pipefail
# shellcheck source=scripts/lib/private-pulse.sh
source "$(dirname "$0")/../../scripts/lib/private-pulse.sh"
# shellcheck source=scripts/lib/track-story.sh
source "$(dirname "$0")/../../scripts/lib/track-story.sh"
tool=$1
samples=$2
if missing=$(first_missing pulseaudio parec sox); then
  echo "$missing is missing: skipped"
  exit 77
fi

make_pulse_work

start_private_pulse "$work" morvane_test

# The program folder: the shipped cues, and one story per kind of track, which no key answers.
tone_hz=1700
app=$work/app
mkdir -p "$app"
cp -r "$samples/Cues" "$app/"
for kind in mp3 wav; do
  mkdir -p "$app/Stories/Tone_$kind"
  sox -q -n -r 44100 -c 2 "$app/Stories/Tone_$kind/tone.$kind" synth 8 sine $tone_hz vol 0.3
  write_track_story "$app/Stories/Tone_$kind" "tone.$kind"
done

status=0
for kind in mp3 wav; do
  echo "--- main track: $kind"
  played=0
  record_play morvane_test "$work/$kind.raw" "$tool" play "$app" "Stories/Tone_$kind/story.xml" \
    "$work/$kind.timeline" || played=$?
  if ((played != 0)); then
    echo "the session failed ($played)"
    status=1
    continue
  fi
  "$tool" check "$work/$kind.raw" "$work/$kind.timeline" $tone_hz || status=1
done
exit $status
