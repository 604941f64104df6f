#!/usr/bin/env bash
# What playing costs at a sound server, and how soon a key is heard there: a private PulseAudio
# with a null sink (44.1 kHz stereo, as a desktop's usually is).
#   - the whole cost of playing the 60 s story, the player's own CPU and the server's, beside
#     `mpg123 -o pulse` and `mpv --no-video` playing its track to the same sink, in rounds, so
#     that the three see the same machine; medians of the rounds;
#   - the key press to the key-press sound at the sink, recorded at its monitor;
#   - the idle window's cost per minute, its own and the server's.
# Nothing records the monitor while the costs are measured, which would make the server work
# for the recording. Prints name=value lines.
# Usage: playing_cost.sh BENCH_BIN FIXTURES [ROUNDS]
set -euo pipefail
# shellcheck source=scripts/lib/private-pulse.sh
source "$(dirname "$0")/../scripts/lib/private-pulse.sh"
# shellcheck source=scripts/lib/server-cost.sh
source "$(dirname "$0")/../scripts/lib/server-cost.sh"
bin=$1
fix=$2
rounds=${3:-3}
if missing=$(first_missing pulseaudio pactl mpg123 mpv); then
  echo "playing_cost.sh: $missing is missing" >&2
  exit 1
fi

make_pulse_work

mkdir -p "$work/xdg"
export XDG_CONFIG_HOME="$work/xdg" XDG_DATA_HOME="$work/xdg" XDG_STATE_HOME="$work/xdg"
start_private_pulse "$work" morvane_cost
server=$(cat "$work/run/pid")
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=pulseaudio

track=$fix/play/Stories/Markers/track.mp3
for ((round = 1; round <= rounds; round++)); do
  cost player "$bin/morvane-bench-window" play "$fix/play" "$work/late"
  cost mpv mpv --no-video --really-quiet --ao=pulse "$track"
  cost mpg123 mpg123 -q -o pulse "$track"
done
cost_medians player mpv mpg123
echo "rounds=$rounds"

"$bin/morvane-bench-sink" keys "$fix/keys" 40 | sed 's/^/keys_/'
"$bin/morvane-bench-sink" idle "$fix/empty" 60 "$server" | sed 's/^/idle_/'
