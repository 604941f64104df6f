#!/usr/bin/env bash
# What a listener hears from the real screen reader, Orca, while using the player by keys alone:
# the story list (closed and dropped down), a story started, paused, resumed, its volume,
# stopped, a story that ends by itself, and a load failure's message box. Every word Orca
# speaks after each key is compared with what is expected, so chatter fails the test as well
# as silence.
#
# The screen reader's desktop is brought up by tests/screen-reader/orca_session.py, which
# waits after each key until what is expected has been said (or something else has); skipped
# where Orca or the desktop's tools are missing.
# Usage: orca_speech_test.sh MORVANE
set -euo pipefail
program=$1
harness="$(dirname "$0")/../screen-reader/orca_session.py"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A program folder of its own: the player, its cues, and three small stories (listed in this
# order): a long one, one that ends after 1.5 s, and one that does not load.
app="$work/app"
mkdir -p "$app/Stories/Alpha" "$app/Stories/Beta" "$app/Stories/Broken"
cp "$program" "$app/morvane"
cues="$(dirname "$program")/Cues"
[[ -d "$cues" ]] && cp -r "$cues" "$app/Cues"
python3 - "$app/Stories" <<'EOF'
import math, struct, sys, wave
for story, seconds in (("Alpha", 30), ("Beta", 1.5)):
    with wave.open(f"{sys.argv[1]}/{story}/track.wav", "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(22050)
        frames = int(22050 * seconds)
        out.writeframes(b"".join(struct.pack("<h", int(2000 * math.sin(i / 8)))
                                 for i in range(frames)))
EOF
for story in Alpha Beta; do
  cat >"$app/Stories/$story/story.xml" <<'EOF'
<?xml version="1.0"?>
<story fileversion="1.0">
  <options/>
  <chapter name="one"><mediatrack><audiofile>track.wav</audiofile></mediatrack></chapter>
</story>
EOF
done
echo '<story><options/></story>' >"$app/Stories/Broken/story.xml" # no fileversion

# Each key, and every word Orca speaks after it (its own key echo included), in order.
cat >"$work/script" <<'EOF'
>> focus
Morvane - Engine v1.05.01 frame.
Story player.
Story To Play: combo box.
Choose the game to play.
>> key Down
Beta.
>> key Up
Alpha.
>> key Return
return 
Playing Alpha.
>> key F5
F5 
Paused.
>> key F5
F5 
Resumed.
>> key Next
page down 
Volume 90 percent.
>> key Escape
escape 
Stopped.
>> key Down
Beta.
>> key Return
return 
Playing Beta.
Story ended.
>> key alt+Down
left alt 
List with 3 items.
>> key Down
Broken.
>> key Escape
escape 
Story To Play: combo box.
Choose the game to play.
>> key Down
Broken.
>> key Return
return 
alert Morvane.
Error:Story file could not be loaded. fileversion attribute not found in xml file.
OK push button.
EOF

"$harness" "$app/morvane" "$work/script"
