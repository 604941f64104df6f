#!/usr/bin/env bash
# Start-up to the window mapped: the real player, copied into FOLDER so that FOLDER is its
# program folder, started RUNS times on a private Xvfb, each time until the X server reports its
# window mapped. Prints the name=value lines of `morvane-bench-mapped`.
# Usage: startup_mapped.sh MAPPED_PROGRAM PLAYER FOLDER [RUNS]
set -euo pipefail
# shellcheck source=scripts/lib/private-xvfb.sh disable=SC1091
source "$(dirname "$0")/../scripts/lib/private-xvfb.sh"
mapped=$1
player=$2
folder=$3
runs=${4:-9}
command -v Xvfb >/dev/null || { echo "startup_mapped.sh: Xvfb is missing" >&2; exit 1; }

cp "$player" "$folder/morvane"
make_xvfb_work || { echo "startup_mapped.sh: Xvfb did not start" >&2; exit 1; }

# Nothing of the listener's own: no stories, settings or kept places but the fixture's.
mkdir -p "$work/xdg" "$work/run"
chmod 700 "$work/run"
DISPLAY="$xvfb_display" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
  XDG_CONFIG_HOME="$work/xdg" XDG_DATA_HOME="$work/xdg" XDG_STATE_HOME="$work/xdg" \
  XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS=disabled: \
  "$mapped" --runs "$runs" --warmup 1 -- "$folder/morvane"
