#!/usr/bin/env bash
# The story at another speed at a sound server: a private PulseAudio with a null sink (44.1 kHz
# stereo, as a desktop's usually is).
#   - the whole cost, the player's own CPU and the server's, of playing 60 s of the speech
#     sample at 1x, 2x and 3x, beside `mpv --speed` playing the same file at the same speed to
#     the same sink, in rounds, so that both see the same machine; medians of the rounds;
#   - the speed key to the new speed heard at the sink (morvane-bench-speed key).
# Nothing records the monitor while the costs are measured. Prints name=value lines.
# Usage: speed_cost.sh BENCH_BIN FOLDER SPEECH_MP3 [ROUNDS] [PRESSES]
set -euo pipefail
# shellcheck source=scripts/lib/private-pulse.sh
source "$(dirname "$0")/../scripts/lib/private-pulse.sh"
# shellcheck source=scripts/lib/server-cost.sh
source "$(dirname "$0")/../scripts/lib/server-cost.sh"
bin=$1
folder=$2
speech=$3
rounds=${4:-3}
presses=${5:-20}
if missing=$(first_missing pulseaudio pactl mpg123 mpv sox lame); then
  echo "speed_cost.sh: $missing is missing" >&2
  exit 1
fi

make_pulse_work

# The first 60 s of the speech, encoded as the samples are.
rm -rf "$folder"
"$bin/morvane-bench-speed" make "$folder"
mpg123 -q -w "$work/speech.wav" "$speech"
sox "$work/speech.wav" "$work/minute.wav" trim 0 60
lame --quiet -m m -b 32 --resample 22.05 "$work/minute.wav" "$folder/Stories/Speech/track.mp3"
track=$folder/Stories/Speech/track.mp3

mkdir -p "$work/xdg"
export XDG_CONFIG_HOME="$work/xdg" XDG_DATA_HOME="$work/xdg" XDG_STATE_HOME="$work/xdg"
start_private_pulse "$work" morvane_speed
server=$(cat "$work/run/pid")
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=pulseaudio

for ((round = 1; round <= rounds; round++)); do
  for speed in 1 2 3; do
    cost "player_${speed}x" "$bin/morvane-bench-speed" play "$folder" "$speed"
    cost "mpv_${speed}x" mpv --no-video --really-quiet --ao=pulse --speed="$speed" "$track"
  done
done
cost_medians player_1x mpv_1x player_2x mpv_2x player_3x mpv_3x
echo "rounds=$rounds"

"$bin/morvane-bench-speed" key "$folder" "$presses" | sed 's/^/key_/'
