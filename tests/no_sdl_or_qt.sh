#!/usr/bin/env bash
# Fails when one of the programs given loads SDL or Qt, directly or through a library it loads:
# the authors' tools and the player's tests run on the simulated channels, without a window.
set -u
status=0
for program in "$@"; do
  if ! libraries=$(ldd "$program" 2>&1); then
    echo "ldd cannot read $program: $libraries"
    exit 1
  fi
  if forbidden=$(grep -E '^[[:space:]]*lib(SDL2|Qt6)' <<<"$libraries"); then
    echo "$(basename "$program") loads:"
    echo "$forbidden"
    status=1
  fi
done
exit "$status"
