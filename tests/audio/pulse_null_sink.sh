#!/usr/bin/env bash
# Proves that sound reaches a real sound server: a private PulseAudio with a null sink records
# its monitor while the real channels play three known tones at once, the main track, a short
# sound and a short sound on the key-press sound's own device; the recording must hold all three.
# Usage: pulse_null_sink.sh TONE_TOOL
set -euo pipefail
# shellcheck source=scripts/lib/private-pulse.sh
source "$(dirname "$0")/../../scripts/lib/private-pulse.sh"
tool=$1
if missing=$(first_missing pulseaudio parec sox); then
  echo "$missing is missing: skipped"
  exit 77
fi

make_pulse_work

start_private_pulse "$work" morvane_test

# Quiet enough that the three mixed together never clip into overtones.
sox -q -n -r 44100 -c 2 "$work/main.mp3" synth 1.5 sine 440 vol 0.2
sox -q -n -r 44100 -c 2 -b 16 "$work/sound.wav" synth 1.5 sine 1000 vol 0.2
sox -q -n -r 44100 -c 2 -b 16 "$work/quick.wav" synth 1.5 sine 700 vol 0.2

# Recorded as the sound tests do, so that the two devices play together.
record_play morvane_test "$work/recording.raw" \
  "$tool" play "$work/main.mp3" "$work/sound.wav" "$work/quick.wav"

"$tool" check "$work/recording.raw" 440 1000 700
if "$tool" check "$work/recording.raw" 1700 >/dev/null; then
  echo "the check hears a tone that was never played"
  exit 1
fi
