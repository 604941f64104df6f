#!/usr/bin/env bash
# Keys answered at a sound server, and the cost of playing at a sink that nobody records: the
# real player on a private Xvfb, keys from xdotool's library, a private PulseAudio with a null
# sink (its own runtime folder; each server ended by its process id).
#   - keys_*: `morvane-bench-answers keys` while the sink's monitor is recorded at 2 ms a read
#     (which makes it start a new stream at once, as a sound card does);
#   - cost_<player|mpg123|mpv>_*: each playing a 60 s MP3 (22.05 kHz mono, as the samples are),
#     measured over a minute with nothing recording the sink, ROUNDS rounds, medians;
#   - cost_<paused|idle>_own_s: the player's own CPU over a minute, its story paused, or idle.
# Prints name=value lines.
# Usage: answers_heard.sh ANSWERS_PROGRAM PLAYER CUES_FOLDER [TRIES] [ROUNDS]
set -euo pipefail
# shellcheck source=scripts/lib/private-pulse.sh
source "$(dirname "$0")/../scripts/lib/private-pulse.sh"
# shellcheck source=scripts/lib/private-xvfb.sh disable=SC1091
source "$(dirname "$0")/../scripts/lib/private-xvfb.sh"
# shellcheck source=scripts/lib/server-cost.sh
source "$(dirname "$0")/../scripts/lib/server-cost.sh"
# shellcheck source=scripts/lib/track-story.sh
source "$(dirname "$0")/../scripts/lib/track-story.sh"
program=$1
player=$2
cues=$3
tries=${4:-20}
rounds=${5:-1}
if missing=$(first_missing pulseaudio pactl paplay sox lame mpg123 mpv Xvfb); then
  echo "answers_heard.sh: $missing is missing" >&2
  exit 1
fi

make_pulse_work
xvfb_pid=""
end_all() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  end_pulse_work
}
trap end_all EXIT

# Two program folders, each with the player in it: a story over a steady 4 kHz tone, and one over
# a minute of quiet noise for the cost.
for name in keys cost; do
  mkdir -p "$work/$name/Stories"
  cp "$player" "$work/$name/morvane"
  cp -r "$cues" "$work/$name/Cues"
done
mkdir -p "$work/keys/Stories/Tone" "$work/cost/Stories/Talk"
sox -q -n -r 22050 -c 1 -b 16 "$work/keys/Stories/Tone/tone.wav" synth 600 sine 4000 vol 0.25
sox -q -n -r 22050 -c 1 -b 16 "$work/talk.wav" synth 70 pinknoise vol 0.2
lame --quiet -m m -b 32 "$work/talk.wav" "$work/cost/Stories/Talk/talk.mp3"
write_track_story "$work/keys/Stories/Tone" tone.wav
write_track_story "$work/cost/Stories/Talk" talk.mp3

start_private_xvfb "$work" || { echo "answers_heard.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY="$xvfb_display" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=pulseaudio
mkdir -p "$work/xdg"
export XDG_CONFIG_HOME="$work/xdg" XDG_DATA_HOME="$work/xdg" XDG_STATE_HOME="$work/xdg"
export DBUS_SESSION_BUS_ADDRESS=disabled:
start_private_pulse "$work" morvane_answers
server=$(cat "$work/run/pid")

"$program" keys "$work/keys/morvane" "$tries" | sed 's/^/keys_/'

# Nothing records the sink from here on.
sleep 3
for ((round = 1; round <= rounds; round++)); do
  "$program" cost "$work/cost/morvane" 60 "$server" -- "$work/cost/morvane" |
    sed 's/^/player /' >>"$work/costs"
  "$program" cost "$work/cost/morvane" 60 "$server" -- mpg123 -q -o pulse \
    "$work/cost/Stories/Talk/talk.mp3" | sed 's/^/mpg123 /' >>"$work/costs"
  "$program" cost "$work/cost/morvane" 60 "$server" -- mpv --no-video --really-quiet --ao=pulse \
    "$work/cost/Stories/Talk/talk.mp3" | sed 's/^/mpv /' >>"$work/costs"
done
for name in player mpg123 mpv; do
  for figure in own_s server_s whole_s server_wakes; do
    echo "cost_${name}_$figure=$(sed -n "s/^$name $figure=//p" "$work/costs" | median)"
  done
done
echo "cost_rounds=$rounds"
# The window's own CPU with its story paused, and idle: its clock sleeps while nothing is due.
for left in paused idle; do
  "$program" "cost-$left" "$work/cost/morvane" 60 "$server" -- "$work/cost/morvane" |
    sed -n "s/^own_s=/cost_${left}_own_s=/p"
done
