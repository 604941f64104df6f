#!/usr/bin/env bash
# The listener's pace heard through a real sound server: a private PulseAudio with a null sink
# records its monitor while the player plays on the real channels.
#   - at 2x a branch's start sound is heard at its place on the track within 15 ms (the
#     median of 16; none a buffer late: see pace_tool.cpp);
#   - the sleep timer's fade: the story's level falls over the fade, then silence, the story
#     paused, until F5 brings it back.
# Bounds hold on a busy machine: what is checked is what is heard, not how fast.
# KEEP_RAW=1 leaves the recordings in /tmp.
# Usage: pulse_pace.sh PACE_TOOL SAMPLES_FOLDER
set -euo pipefail
# shellcheck source=scripts/lib/private-pulse.sh
source "$(dirname "$0")/../../scripts/lib/private-pulse.sh"
tool=$1
samples=$2
if missing=$(first_missing pulseaudio parec); then
  echo "$missing is missing: skipped"
  exit 77
fi

make_pulse_work

start_private_pulse "$work" morvane_test

# record NAME COMMAND...: records the sink while the command plays, into $work/NAME.raw.
record() {
  local name=$1 played=0
  shift
  record_play morvane_test "$work/$name.raw" "$@" || played=$?
  if [[ -n ${KEEP_RAW:-} ]]; then cp "$work/$name".* /tmp/; fi
  return $played
}

status=0
echo "--- start sounds at 2x"
mkdir -p "$work/placed"
if record placed "$tool" placed "$work/placed"; then
  "$tool" check-placed "$work/placed.raw" 2 15 100 || status=1
else
  echo "the play failed"
  status=1
fi

echo "--- the sleep timer's fade"
mkdir -p "$work/sleep"
cp -r "$samples/Cues" "$work/sleep/"
if record sleep "$tool" sleep "$work/sleep" "$work/sleep.timeline"; then
  "$tool" check-sleep "$work/sleep.raw" "$work/sleep.timeline" || status=1
else
  echo "the session failed"
  status=1
fi
exit $status
