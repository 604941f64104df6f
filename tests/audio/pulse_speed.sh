#!/usr/bin/env bash
# The main track at another speed, heard at a real sound server: a private PulseAudio with a
# null sink records its monitor while the real channels play a steady tone.
#   - at 2x a 20 s track is heard in about 10 s, at its own pitch (within 2 %);
#   - a speed changed from 1x to 2x in the middle of a track leaves no gap and no click;
#   - so does a move of the track's place while it plays (Back, Forward), and the track is heard
#     from the new place on.
# Bounds are generous: the machine may be busy; what is checked is what the channel promises.
# KEEP_RAW=1 leaves the recordings in /tmp.
# Usage: pulse_speed.sh TONE_TOOL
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

tone_hz=440
sox -q -n -r 22050 -c 1 "$work/long.mp3" synth 20 sine $tone_hz vol 0.3
sox -q -n -r 44100 -c 2 "$work/change.ogg" synth 8 sine $tone_hz vol 0.3

# listen NAME AROUND_MS ARGS...: plays and records; the tone as heard in $work/NAME.heard, its
# gaps and steps looked for near AROUND_MS (-1: throughout).
listen() {
  local name=$1 around=$2
  shift 2
  # Recording before the play: an idle null sink holds a new stream back a while otherwise.
  start_recording morvane_test "$work/$name.raw" 20
  sleep 2.5
  SDL_AUDIODRIVER=pulseaudio "$tool" "$@"
  sleep 0.5
  stop_recording
  "$tool" heard "$work/$name.raw" "$around" | tee "$work/$name.heard"
  if [[ -n ${KEEP_RAW:-} ]]; then cp "$work/$name.raw" /tmp/; fi
}
value() { sed -n "s/^$2=//p" "$work/$1.heard"; }

status=0
echo "--- 20 s at 2x"
listen double -1 speed "$work/long.mp3" 2
awk -v ms="$(value double heard_ms)" -v hz="$(value double hertz)" -v tone=$tone_hz 'BEGIN {
  if (ms < 9000 || ms > 11500) { print "heard for " ms " ms, not about 10 s"; exit 1 }
  if (hz < tone * 0.98 || hz > tone * 1.02) { print "heard at " hz " Hz, not " tone; exit 1 }
}' || status=1

echo "--- 1x, then 2x from 3 s on"
listen change 3000 speed "$work/change.ogg" 1 3000 2
# 8 s with 3 s at 1x and 5 s at 2x: 5.5 s. The largest step of a 440 Hz sine of this level
# between two samples is about 0.019; a click is many times that. Looked for near the change
# only: a machine busy enough to starve the sound server makes gaps of its own elsewhere.
awk -v ms="$(value change heard_ms)" -v gap="$(value change gap_ms)" \
  -v step="$(value change largest_step)" -v level="$(value change level)" 'BEGIN {
  if (ms < 5000 || ms > 6500) { print "heard for " ms " ms, not about 5.5 s"; exit 1 }
  if (gap > 0) { print "a gap of " gap " ms"; exit 1 }
  if (step > level * 1.414 * 2 * 3.1416 * 440 / 44100 * 2) { print "a step of " step; exit 1 }
}' || status=1

echo "--- 1x, moved from 3 s to 5 s"
listen seek 3000 seek "$work/change.ogg" 3000 5000
# 3 s, then the last 3 s of the 8: 6 s. The move jumps the tone's phase; unfaded, that is a click.
awk -v ms="$(value seek heard_ms)" -v gap="$(value seek gap_ms)" \
  -v step="$(value seek largest_step)" -v level="$(value seek level)" 'BEGIN {
  if (ms < 5500 || ms > 6500) { print "heard for " ms " ms, not about 6 s"; exit 1 }
  if (gap > 0) { print "a gap of " gap " ms"; exit 1 }
  if (step > level * 1.414 * 2 * 3.1416 * 440 / 44100 * 2) { print "a step of " step; exit 1 }
}' || status=1
exit $status
