#!/usr/bin/env bash
# No sound server when the player starts, one later, and none again: the window (offscreen)
# tells the listener once in a box and aloud, says when sound is back and is then heard at a
# private PulseAudio's null sink, and says it again when the server goes while a story plays on.
# Usage: pulse_device_return.sh DEVICE_RETURN_TOOL
set -euo pipefail
# shellcheck source=scripts/lib/private-pulse.sh
source "$(dirname "$0")/../../scripts/lib/private-pulse.sh"
tool=$1
if missing=$(first_missing pulseaudio parec); then
  echo "$missing is missing: skipped"
  exit 77
fi

make_pulse_work
tool_pid=""
end_all() {
  if [[ -n "$tool_pid" ]]; then
    kill "$tool_pid" 2>/dev/null || true
  fi
  end_pulse_work
}
trap end_all EXIT

# Where the server will be; nothing answers there yet.
private_pulse_env "$work"
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=pulseaudio "$tool" run "$work" >"$work/said" 2>&1 &
tool_pid=$!

# wait_for FILE SECONDS: true once FILE exists, false when the tool ended or time ran out first.
wait_for() {
  local tries=$(($2 * 10))
  while ((tries-- > 0)); do
    [[ -e "$1" ]] && return 0
    kill -0 "$tool_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

status=0
if wait_for "$work/silent" 20; then
  start_private_pulse "$work" morvane_test
  start_recording morvane_test "$work/heard.raw" 20
  if wait_for "$work/heard" 60; then
    stop_recording
    stop_private_pulse "$work"
  fi
fi
wait "$tool_pid" || status=$?
tool_pid=""
cat "$work/said"
if ((status != 0)); then
  echo "the session failed ($status)"
  exit 1
fi
"$tool" check "$work/heard.raw" 1700
