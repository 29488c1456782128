#!/usr/bin/env bash
# Makes the decoder fixtures of this folder with Debian's tools (sox,
# vorbis-tools, musepack-tools; see scripts/install-deps.sh) and the
# reference decode of each: <name>.ref.raw, signed 16-bit little-endian.
set -euo pipefail
cd "$(dirname "$0")"

# Short tones and sweeps, mono and stereo, at both rates.
sox -n -r 44100 -c 1 -b 16 tone44m.wav synth 0.15 sine 440 gain -3
sox -n -r 22050 -c 2 -b 16 sweep22s.wav synth 0.2 sine 200-4000 sine 300-2000 gain -3

for base in tone44m sweep22s; do
  sox "$base.wav" -t raw -e signed -b 16 "$base.wav.ref.raw"
  sox "$base.wav" -e ms-adpcm "$base.ms.wav"
  # sox decodes the padding of the last block too; the "fact" count (the
  # source's length) is where our decoder stops.
  frames=$(soxi -s "$base.wav")
  sox "$base.ms.wav" -t raw -e signed -b 16 "$base.ms.wav.ref.raw" trim 0 "${frames}s"
  sox "$base.wav" -e ima-adpcm "$base.ima.wav"
  sox "$base.ima.wav" -t raw -e signed -b 16 "$base.ima.wav.ref.raw" trim 0 "${frames}s"
  oggenc -Q -q 2 --serial 1 -o "$base.ogg" "$base.wav"
  oggdec -Q -R -o "$base.ogg.ref.raw" "$base.ogg"
done

# mpcenc refuses 22050 Hz, so Musepack is checked at 44100 Hz.
sox -n -r 44100 -c 2 -b 16 sweep44s.wav synth 0.2 sine 200-4000 sine 300-2000 gain -3
for base in tone44m sweep44s; do
  mpcenc --silent --overwrite "$base.wav" "$base.mpc"
  mpcdec "$base.mpc" "$base.mpc.ref.wav" 2>/dev/null
  sox "$base.mpc.ref.wav" -t raw -e signed -b 16 "$base.mpc.ref.raw"
  rm "$base.mpc.ref.wav"
done
rm sweep44s.wav
