#!/usr/bin/env bash
# A window destroyed from outside: another X client destroys the player's X window outright
# (not a close asked of it or of a window manager) while a story plays. The player ends as when
# its window is closed, exit 0, with the story's place kept. On an Xvfb of its own, no window
# manager.
# Usage: window_destroyed_test.sh PLAYER DESTROY_WINDOW STORY
set -euo pipefail
# shellcheck source=scripts/lib/private-xvfb.sh disable=SC1091
source "$(dirname "$0")/../../scripts/lib/private-xvfb.sh"
player=$1
destroy=$2
story=$3
command -v Xvfb >/dev/null || { echo "Xvfb is missing: skipped"; exit 77; }

work=$(mktemp -d)
xvfb_pid=""
player_pid=""
stop() {
  if [[ -n "$player_pid" ]]; then kill "$player_pid" 2>/dev/null || true; fi
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap stop EXIT

start_private_xvfb "$work" || { echo "Xvfb did not start"; exit 1; }
DISPLAY="$xvfb_display"
export DISPLAY

mkdir -p "$work/run" "$work/home"
chmod 700 "$work/run"
XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home" XDG_DATA_HOME="$work/home" \
  XDG_STATE_HOME="$work/home" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
  DBUS_SESSION_BUS_ADDRESS=disabled: "$player" "$story" 2>"$work/player.err" &
player_pid=$!

# The story plays once its place is first written.
places=$work/home/morvane
for _ in $(seq 200); do
  compgen -G "$places/*.place" >/dev/null && break
  kill -0 "$player_pid" 2>/dev/null || break
  sleep 0.1
done
if ! compgen -G "$places/*.place" >/dev/null; then
  echo "the story did not start"
  cat "$work/player.err"
  exit 1
fi
# From here on only the close writes it.
rm "$places"/*.place
# Its window may not be mapped yet.
destroyed=""
for _ in $(seq 100); do
  if "$destroy" "$player_pid" >/dev/null; then
    destroyed=1
    break
  fi
  sleep 0.1
done
if [[ -z "$destroyed" ]]; then
  echo "no window of the player to destroy"
  exit 1
fi

status=""
for _ in $(seq 150); do
  if ! kill -0 "$player_pid" 2>/dev/null; then
    status=0
    wait "$player_pid" || status=$?
    break
  fi
  sleep 0.1
done
if [[ -z "$status" ]]; then
  echo "the player plays on without its window"
  exit 1
fi
player_pid=""
cat "$work/player.err"
if ((status != 0)); then
  echo "the player ended with $status"
  exit 1
fi
if ! grep -q '^chapter=' "$places"/*.place 2>/dev/null; then
  echo "the story's place was not kept"
  exit 1
fi
echo "ended with 0, the place kept: $(tr '\n' ' ' <"$places"/*.place)"
