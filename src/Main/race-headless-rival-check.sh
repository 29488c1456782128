#!/bin/sh
# A seeded rival race of race-headless on the sample data, three times in a
# folder of its own: once plain and twice recording the player's input. The
# recording changes nothing of the race, every run prints the same bytes,
# and the two recordings save the same replay.
#
#   race-headless-rival-check.sh RACE_HEADLESS MKDATA
set -eu

program=$1
mkdata=$2
folder=$(mktemp -d "${TMPDIR:-/tmp}/race-headless-rival-XXXXXX")
trap 'rm -rf "$folder"' EXIT INT TERM

fail() {
    echo "race-headless-rival-check: $*" >&2
    exit 1
}

if ! "$mkdata" minimal "$folder/data" >"$folder/mkdata.txt" 2>&1; then
    cat "$folder/mkdata.txt" >&2
    fail "mkdata minimal failed"
fi

# One run: standard output to $1, the game's trace to $1.trace.
run() {
    out=$1
    shift
    if ! "$program" --mode rival --track "$folder/data/tracks/sample.trk" --seed 7 --data "$folder/data" "$@" \
        >"$folder/$out" 2>"$folder/$out.trace"; then
        tail -n 20 "$folder/$out.trace" >&2
        cat "$folder/$out" >&2
        fail "the run $out failed"
    fi
}

run plain.txt
run record1.txt --record "$folder/replay1"
run record2.txt --record "$folder/replay2"

for line in "rival race against " " countdown phase 7" " lap player 1 " " finish race time " \
    " results " "digest "; do
    grep -q -F -- "$line" "$folder/plain.txt" || fail "no line with \"$line\" in the output:
$(cat "$folder/plain.txt")"
done
cmp "$folder/plain.txt" "$folder/record1.txt" || fail "recording changed the race"
cmp "$folder/record1.txt" "$folder/record2.txt" || fail "two recorded runs printed different bytes"
[ -s "$folder/replay1" ] || fail "the recorded run saved an empty replay"
cmp "$folder/replay1" "$folder/replay2" || fail "two recorded runs saved different replays"
echo "race-headless-rival-check: the same bytes and the same replay ($(wc -c <"$folder/replay1") bytes)"
