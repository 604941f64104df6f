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

server_cpu() {
  awk -v t="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); split($0, f, " "); printf "%.4f\n", (f[12] + f[13]) / t }' \
    "/proc/$server/stat"
}
# cost NAME COMMAND...: one run; appends "NAME own server" to the samples.
cost() {
  local name=$1 before after own
  shift
  before=$(server_cpu)
  own=$("$bin/morvane-bench-run" --runs 1 --warmup 0 -- "$@" | sed -n 's/^cpu_s=//p')
  after=$(server_cpu)
  echo "$name $own $(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.4f", a - b }')" >>"$work/samples"
}
track=$fix/play/Stories/Markers/track.mp3
for ((round = 1; round <= rounds; round++)); do
  cost player "$bin/morvane-bench-window" play "$fix/play" "$work/late"
  cost mpv mpv --no-video --really-quiet --ao=pulse "$track"
  cost mpg123 mpg123 -q -o pulse "$track"
done
for name in player mpv mpg123; do
  awk -v n="$name" '$1 == n { own[++k] = $2; srv[k] = $3; whole[k] = $2 + $3 }
    function median(a, k,   i, j, t) {
      for (i = 2; i <= k; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
    }
    END { printf "%s_own_s=%.3f\n%s_server_s=%.3f\n%s_whole_s=%.3f\n", n, median(own, k), n, median(srv, k), n, median(whole, k) }' \
    "$work/samples"
done
echo "rounds=$rounds"

"$bin/morvane-bench-sink" keys "$fix/keys" 40 | sed 's/^/keys_/'
"$bin/morvane-bench-sink" idle "$fix/empty" 60 "$server" | sed 's/^/idle_/'
