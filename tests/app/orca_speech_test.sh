#!/usr/bin/env bash
# What a listener hears from the real screen reader, Orca, while using the player by keys alone:
# the story list (closed and dropped down), a story started, paused, resumed, its volume,
# stopped, a story that ends by itself, and a load failure's message box. Every word Orca
# speaks after each key is compared with what is expected, so chatter fails the test as well
# as silence.
#
# The harness (shared/tools/orca-speech, beside the repository) brings up a private desktop
# with Orca 43 and types the keys; without it the test is skipped.
# Usage: orca_speech_test.sh MORVANE HARNESS
set -euo pipefail
program=$1
harness=$2
if [[ ! -x "$harness" ]]; then
  echo "no screen reader harness at $harness: skipped"
  exit 77
fi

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
cat >"$work/expected" <<'EOF'
>> focus the window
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

# The player plays through the harness's own sound server and on its own display.
unset SDL_AUDIODRIVER QT_QPA_PLATFORM
set +e
MORVANE_BIN="$app/morvane" PROBE_DIR="$work/probe" "$harness" \
  "key Down" "sleep 1.5" "key Up" "sleep 1.5" "key Return" "sleep 2" \
  "key F5" "sleep 1.5" "key F5" "sleep 1.5" "key Next" "sleep 1.5" "key Escape" "sleep 1.5" \
  "key Down" "sleep 1.5" "key Return" "sleep 4" \
  "key alt+Down" "sleep 2" "key Down" "sleep 1.5" "key Escape" "sleep 2" \
  "key Down" "sleep 1.5" "key Return" "sleep 3" >"$work/heard" 2>"$work/harness.log"
status=$?
set -e
if ((status != 0)); then
  cat "$work/harness.log" "$work/heard"
  echo "the harness failed (status $status)"
  exit 1
fi

python3 - "$work/heard" "$work/expected" <<'EOF'
import ast, re, sys

def steps(lines):
    """[(action, [spoken, ...])]; what is spoken during a sleep belongs to the key before it."""
    result = []
    for line in lines:
        line = line.rstrip("\n")
        action = re.match(r"(?:\s*\S+\s+)?>> (.*)$", line)
        if action:
            if not action.group(1).startswith("sleep "):
                result.append((action.group(1), []))
            continue
        spoken = re.match(r"\s*\S+\s+('.*'|\".*\")$", line)
        if spoken and result:
            result[-1][1].append(ast.literal_eval(spoken.group(1)))
        elif line and not line.startswith(">> ") and result:
            result[-1][1].append(line)
    return result

run = open(sys.argv[1]).read()
heard = [(action, words)
         for action, words in steps(run.split("=== what Orca spoke", 1)[-1].splitlines()[1:])
         if action != "start the player" and not action.startswith("end of actions")]
expected = steps(open(sys.argv[2]))
failed = False
for i, (action, words) in enumerate(expected):
    got = heard[i] if i < len(heard) else ("(nothing)", [])
    if got != (action, words):
        failed = True
        print(f"after {action!r}: expected {words!r}")
        print(f"  but after {got[0]!r} heard {got[1]!r}")
if failed:
    print("\n=== the whole run ===\n" + run)
    sys.exit(1)
print(f"Orca spoke as expected after each of {len(expected)} steps")
EOF
