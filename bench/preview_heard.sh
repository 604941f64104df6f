#!/usr/bin/env bash
# Up and Down to the preview's first sound, heard at a sound server: a private PulseAudio with a
# null sink, whose monitor `morvane-bench-preview` records while it presses the keys. The two
# stories' preview is an 8 s tone at 22.05 kHz mono, 32 kbit/s, as the sample previews are.
# Prints the harness's name=value lines.
# Usage: preview_heard.sh PREVIEW_PROGRAM WORK_FOLDER WELCOME_MP3 [PRESSES]
set -euo pipefail
# shellcheck source=scripts/lib/private-pulse.sh
source "$(dirname "$0")/../scripts/lib/private-pulse.sh"
program=$1
folder=$2
welcome=$3
presses=${4:-40}
if missing=$(first_missing pulseaudio pactl sox lame mpg123); then
  echo "preview_heard.sh: $missing is missing" >&2
  exit 1
fi

make_pulse_work

rm -rf "$folder"
mkdir -p "$folder/Stories/Alder" "$folder/Stories/Birch"
sox -q -n -r 22050 -c 1 -b 16 "$work/tone.wav" synth 8 sine 440 vol 0.5
lame --quiet -b 32 "$work/tone.wav" "$folder/Stories/Alder/ShortInfo.mp3"
cp "$folder/Stories/Alder/ShortInfo.mp3" "$folder/Stories/Birch/ShortInfo.mp3"
for story in Alder Birch; do
  echo '<story fileversion="1.0"><options/></story>' >"$folder/Stories/$story/story.xml"
done
cp "$welcome" "$folder/Welcome.mp3"
# Where the sound begins in the file, as the decoder gives it.
mpg123 -q -w "$work/decoded.wav" "$folder/Stories/Alder/ShortInfo.mp3"

mkdir -p "$work/xdg"
export XDG_CONFIG_HOME="$work/xdg" XDG_DATA_HOME="$work/xdg" XDG_STATE_HOME="$work/xdg"
start_private_pulse "$work" morvane_preview

QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=pulseaudio "$program" "$folder" "$presses" "$work/decoded.wav"
