#!/usr/bin/env bash
# Event lateness as heard: a private PulseAudio with a null sink records its monitor while the
# player plays the story of `morvane-bench-heard make`, RUNS times. Prints name=value lines:
# how far each start sound was from its place, against the track's own beep (heard_*), and the
# same events as the story saw them (engine_*), in ms of track time; how many start sounds were
# left out because the server's timeline moved around them (disturbed_n). At SPEED the story
# plays faster with its pitch kept, and the heard figures are in ms as heard.
# Usage: event_lateness_heard.sh HEARD_PROGRAM WORK_FOLDER [RUNS] [SPEED]
set -euo pipefail
# shellcheck source=scripts/lib/private-pulse.sh
source "$(dirname "$0")/../scripts/lib/private-pulse.sh"
program=$1
folder=$2
runs=${3:-3}
speed=${4:-1}
if missing=$(first_missing pulseaudio pactl parec lame); then
  echo "event_lateness_heard.sh: $missing is missing" >&2
  exit 1
fi

make_pulse_work

rm -rf "$folder"
"$program" make "$folder"
lame --quiet -b 32 "$folder/Stories/Heard/track.wav" "$folder/Stories/Heard/track.mp3"
rm "$folder/Stories/Heard/track.wav"

start_private_pulse "$work" morvane_bench

lines=$work/lines
: >"$lines"
for ((run = 1; run <= runs; run++)); do
  # Recording before the play, at a low latency, as the sound tests do, so that the null sink
  # behaves as a sound card: recorded at the server's default latency, its monitor has handed on
  # what the sink mixed ahead before the sink rewinds to take in a stream that starts (the
  # track's own stream does), and the recording misses the stream's first half second.
  start_recording morvane_bench "$work/rec.raw" 20
  sleep 0.5
  played=0
  SDL_AUDIODRIVER=pulseaudio "$program" play "$folder" "$speed" >"$work/engine" || played=$?
  sleep 0.3
  stop_recording
  # A run the recording cannot be matched to counts for neither figure.
  if ((played == 0)) && "$program" measure "$folder" "$work/rec.raw" "$speed" >"$work/heard"; then
    cat "$work/engine" "$work/heard" >>"$lines"
  else
    echo "event_lateness_heard.sh: run $run not measured" >&2
  fi
done

# How far each sound was from its place, early or late: the median and the worst; and the
# earliest and the latest, signed.
for what in heard engine; do
  sed -n "s/^${what}_late_ms=//p" "$lines" |
    awk -v what="$what" '{ a = $1 < 0 ? -$1 : $1; print a, $1 }' | sort -g |
    awk -v what="$what" '{ v[NR] = $1; if (NR == 1 || $2 < first) first = $2
                           if (NR == 1 || $2 > last) last = $2 }
      END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%s_n=%d\n%s_median_ms=%.3f\n%s_worst_ms=%.3f\n", what, NR, what, m, what, v[NR]
            printf "%s_earliest_ms=%.3f\n%s_latest_ms=%.3f\n", what, first, what, last }'
done
echo "disturbed_n=$(grep -c '^heard_disturbed_ms=' "$lines" || true)"
echo "runs=$runs"
echo "speed=$speed"
sed -n '/^track_beep_ms=/p' "$lines" | tail -1
