# shellcheck shell=bash
# An X server of our own for the tests and benchmarks that need the real window: Xvfb picks a
# free display number and writes it; nothing shared with a display already running. Ended by its
# own process id.

# start_private_xvfb WORK: starts it, its log in WORK, and sets `xvfb_pid` and `xvfb_display`
# (":N"); false when it did not start.
start_private_xvfb() {
  local work=$1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.05
  done
  [[ -s "$work/display" ]] || return 1
  xvfb_display=":$(cat "$work/display")"
}

# make_xvfb_work: makes a work folder in `work` and starts the server there; at the shell's exit
# ends the server and removes the folder. False when the server did not start.
make_xvfb_work() {
  work=$(mktemp -d)
  xvfb_pid=""
  trap end_xvfb_work EXIT
  start_private_xvfb "$work"
}
end_xvfb_work() {
  if [[ -n "${xvfb_pid:-}" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
