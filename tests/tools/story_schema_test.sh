#!/usr/bin/env bash
# The story schema (docs/story.xsd) against what the player reads: the sample scripts and the
# guide's whole example validate, the leniencies that matter to authors are taken, and the
# slips the player would pass over in silence are refused.
# Usage: story_schema_test.sh SCHEMA GUIDE SAMPLE_SCRIPT...
set -euo pipefail
schema=$1 guide=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

validates() { xmllint --noout --schema "$schema" "$1" >"$work/out" 2>&1; }

for script in "$@"; do
  validates "$script" || { echo "FAILED: $script does not validate:"; cat "$work/out"; failures=$((failures + 1)); }
done

# The block after the marker line is the example the guide builds; GuideTest checks it too.
awk '/<!-- the whole example -->/ { found = 1; next }
     found && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$guide" >"$work/example.xml"
if [[ ! -s $work/example.xml ]]; then
  echo "FAILED: no whole example in $guide"
  failures=$((failures + 1))
elif ! validates "$work/example.xml"; then
  echo "FAILED: the guide's example does not validate:"
  cat "$work/out"
  failures=$((failures + 1))
fi

# One chapter's events go in EVENTS; the story around them is fixed.
story() {
  cat <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<story fileversion="1"><options><event_startsound>s.mp3</event_startsound></options>
<chapter name="one"><mediatrack><audiofile>a.mp3</audiofile></mediatrack>
$1
</chapter></story>
EOF
}

# accept|refuse, then the chapter's events.
cases=(
  "accept|<event><type>branch</type><timefinish>pause</timefinish><timestart>3</timestart><!-- any order --><choice><action type='die'/><input/></choice></event>"
  "accept|<event name='a'><timestart> 12.5 </timestart><type> marker </type></event>"
  "accept|<event><timestart>1e1</timestart><timefinish>-3</timefinish><type>branch</type><choice><input>Sp</input><input>Cr</input><input>TIMEOUT</input><input>*</input><input>?</input><input>7</input><input>Q</input><action type='goto' chapternodename='one' eventnodename='a'/></choice><choice><action type='resume'/></choice></event>"
  "refuse|<event><timeStart>1</timeStart><type>marker</type></event>"
  "refuse|<event><timestart>1</timestart><type>Branch</type></event>"
  "refuse|<event><timestart>1:30</timestart><type>marker</type></event>"
  "refuse|<event><timestart>1</timestart><timefinish>Pause</timefinish><type>branch</type></event>"
  "refuse|<event><timestart>1</timestart><type>branch</type><choice><input>a</input><action type='die'/></choice></event>"
  "refuse|<event><timestart>1</timestart><type>branch</type><choice><input>Space</input><action type='die'/></choice></event>"
  "refuse|<event><timestart>1</timestart><type>branch</type><choice><input>A</input><action type='Goto'/></choice></event>"
  "refuse|<event><timestart>1</timestart><type>branch</type><choice><input>A</input><action/></choice></event>"
  "refuse|<event type='marker'><timestart>1</timestart></event>"
)
for entry in "${cases[@]}"; do
  want=${entry%%|*}
  story "${entry#*|}" >"$work/case.xml"
  if validates "$work/case.xml"; then got=accept; else got=refuse; fi
  if [[ $got != "$want" ]]; then
    echo "FAILED: expected the schema to $want: ${entry#*|}"
    cat "$work/out"
    failures=$((failures + 1))
  fi
done

# The story element's own rules: a fileversion is required, and only known children.
printf '<story><options/></story>\n' >"$work/bare.xml"
printf '<story fileversion="1"><options/><chapters/></story>\n' >"$work/typo.xml"
for script in bare typo; do
  if validates "$work/$script.xml"; then
    echo "FAILED: the schema took $script.xml"
    failures=$((failures + 1))
  fi
done

((failures == 0)) && echo "ok: the schema takes the samples and the guide's example, and refuses slips"
exit $((failures > 0))
