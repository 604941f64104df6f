#!/usr/bin/env bash
# The window shown to the first key answered: `morvane-bench-firstkey` started RUNS times (after
# one warm-up) on a private Xvfb, each time with a Down sent as its window maps. Prints
# name=value lines: the median and worst time from the map to the list's move, how many runs
# were answered and how many lost the key.
# Usage: first_key.sh FIRSTKEY_PROGRAM PROGRAM_FOLDER OWN_STORIES [RUNS]
set -euo pipefail
# shellcheck source=scripts/lib/private-xvfb.sh disable=SC1091
source "$(dirname "$0")/../scripts/lib/private-xvfb.sh"
program=$1
folder=$2
own=$3
runs=${4:-9}
command -v Xvfb >/dev/null || { echo "first_key.sh: Xvfb is missing" >&2; exit 1; }

make_xvfb_work || { echo "first_key.sh: Xvfb did not start" >&2; exit 1; }

# Nothing of the listener's own but the fixture's stories: no settings or kept places.
mkdir -p "$work/xdg" "$work/run"
chmod 700 "$work/run"
for i in $(seq 0 "$runs"); do
  DISPLAY="$xvfb_display" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
    XDG_CONFIG_HOME="$work/xdg" XDG_DATA_HOME="$work/xdg" XDG_STATE_HOME="$work/xdg" \
    XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS=disabled: \
    "$program" "$folder" "$own" 2>>"$work/log" >"$work/out" || { cat "$work/log" >&2; exit 1; }
  ((i == 0)) || cat "$work/out" >>"$work/runs"
done
sort -t= -k2 -g "$work/runs" | awk -F= -v runs="$runs" '
  $1 == "answered_ms" { v[++n] = $2 }
  $1 == "lost" { lost++ }
  END {
    m = n == 0 ? -1 : n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    printf "first_key_ms=%.3f\nfirst_key_max_ms=%.3f\nanswered=%d\nlost=%d\nruns=%d\n",
      m, n ? v[n] : -1, n, lost, runs
  }'
