# shellcheck shell=bash
# The story the sound tests and benchmarks play: one chapter over one track, and no start, end
# or key-press sound, so that what is heard is the track and the player's own cues.

# write_track_story FOLDER TRACK: writes FOLDER/story.xml, whose chapter plays TRACK (a file
# name in FOLDER).
write_track_story() {
  mkdir -p "$1"
  cat >"$1/story.xml" <<XML
<?xml version="1.0"?>
<story fileversion="1.0">
  <options>
    <event_startsound>none.wav</event_startsound>
    <event_endsound>none.wav</event_endsound>
    <event_keypresssound>none.wav</event_keypresssound>
  </options>
  <chapter name="one">
    <mediatrack><audiofile>$2</audiofile></mediatrack>
  </chapter>
</story>
XML
}
