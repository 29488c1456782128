#!/usr/bin/env python3
"""Writes the game's sound package and reverb bank into a data directory.

Usage: sound_package.py OUT_DIR ARCHIVE_NAME [--scenario SCENARIO.json]
                        [--presets PRESETS.json] [--loose]

From the scenario (soundpack_sample.json beside this script unless given) it
writes the descriptor "ZEPH_SDD_Aulo.xml" with soundpack_writer.py and, for
every sound of format "pcm", a 16-bit mono WAV tone at 44100 Hz (its file
name, or the label and ".wav"): half a second at 0.5 of full scale, the n-th
sound at 440 x (1 + n / 4) Hz, looping sounds one second; and for every
entry {"file": NAME, "scenario": JSON} of the scenario's "vehicles" the
vehicle-sound package NAME that alvs_writer.py builds from JSON (a path
relative to the scenario's folder). These go below
"sounds/" in a zip of stored members with fixed times (ARCHIVE_NAME in
OUT_DIR), indexed with zet_index.py. With --loose they are written as plain
files into OUT_DIR instead and no archive is made. The reverb bank
"aulo_pack.fxb" comes from fxb_bank.py and the presets (aulo_pack_presets.json
unless given). The same inputs always give the same bytes.
"""

import array
import json
import math
import os
import struct
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import alvs_writer  # noqa: E402
import fxb_bank  # noqa: E402
import soundpack_writer  # noqa: E402
import zet_index  # noqa: E402

DESCRIPTOR = "ZEPH_SDD_Aulo.xml"
RATE = 44100


def tone(frequency, seconds, amplitude=0.5):
    frames = int(RATE * seconds)
    peak = int(32767 * amplitude)
    step = 2 * math.pi * frequency / RATE
    samples = array.array("h", (int(round(peak * math.sin(step * i))) for i in range(frames)))
    if sys.byteorder != "little":
        samples.byteswap()
    data = samples.tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    return header + b"data" + struct.pack("<I", len(data)) + data


def members(scenario, folder):
    """(name below "sounds/", bytes) of the descriptor, every tone and every
    vehicle-sound package; `folder` is where the scenario lies."""
    files = [(DESCRIPTOR, soundpack_writer.write(scenario))]
    sounds = soundpack_writer.expand(scenario.get("sounds", {}).get("items", []), "sound")
    for n, (_, attrs) in enumerate(sounds):
        if attrs.get("format") != "pcm":
            continue
        name = attrs.get("filename", attrs.get("label", "sound%d" % n) + ".wav")
        looping = str(attrs.get("loop", "no")).lower() in ("yes", "true")
        files.append((name, tone(440.0 * (1 + n / 4.0), 1.0 if looping else 0.5)))
    for vehicle in scenario.get("vehicles", []):
        path = os.path.join(folder, vehicle["scenario"])
        with open(path, encoding="utf-8") as f:
            package = alvs_writer.build(json.load(f), os.path.dirname(os.path.abspath(path)))
        files.append((vehicle["file"], package))
    return files


def main(argv):
    args = argv[1:]
    options = {"--scenario": os.path.join(HERE, "soundpack_sample.json"),
               "--presets": os.path.join(HERE, "aulo_pack_presets.json")}
    loose = "--loose" in args
    args = [a for a in args if a != "--loose"]
    positional = []
    while args:
        word = args.pop(0)
        if word in options and args:
            options[word] = args.pop(0)
        else:
            positional.append(word)
    if len(positional) != 2:
        sys.stderr.write(__doc__)
        return 2
    out, archive_name = positional
    with open(options["--scenario"], encoding="utf-8") as f:
        scenario = json.load(f)
    os.makedirs(out, exist_ok=True)
    files = members(scenario, os.path.dirname(os.path.abspath(options["--scenario"])))
    if loose:
        for name, data in files:
            path = os.path.join(out, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    else:
        archive = os.path.join(out, archive_name)
        with zipfile.ZipFile(archive, "w") as z:
            for name, data in sorted(files):
                entry = zipfile.ZipInfo("sounds/" + name, date_time=(2020, 1, 1, 0, 0, 0))
                entry.compress_type = zipfile.ZIP_STORED
                z.writestr(entry, data)
        if zet_index.main(["zet_index", archive]) != 0:
            return 1
    return fxb_bank.main(["fxb_bank", os.path.join(out, "aulo_pack.fxb"), options["--presets"]])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
