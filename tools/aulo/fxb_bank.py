#!/usr/bin/env python3
"""Writes a reverb preset bank (".fxb", a VST bank file) for the audio engine.

Usage: fxb_bank.py OUT.fxb PRESETS.json

PRESETS.json is a list of presets, each an object with a "name" (at most 28
bytes) and any of the preset fields below in their own units; fields left out
take the default preset's value. The bank is big-endian:
  header (156 bytes): "CcnK", byte size (u32), "FxBk", version (u32, 1),
    plug-in id "hr1V", plug-in version (u32, 1), program count (u32),
    128 zero bytes
  per program (116 bytes): "CcnK", byte size (u32, 108), "FxCk", version
    (u32, 1), plug-in id "hr1V", plug-in version (u32, 1), parameter count
    (u32, 15), name (28 bytes, NUL-padded), 15 parameters p0..p14 (f32, 0..1)
The parameters are stored normalised: HF reference = 2^(5 p3) / 32 x 24000 Hz,
decay time = 8 p4 s, the HF limit is on for p6 >= 0.5, the delays are p / 10 s,
every other field is its parameter as it stands. The same input always gives
the same bytes.
"""

import json
import math
import struct
import sys

PLUGIN_ID = b"hr1V"
HEADER_SIZE = 156
PROGRAM_SIZE = 116
NAME_SIZE = 28

# Field name, default value, to parameter, in parameter order p0..p14.
FIELDS = [
    ("density", 1.0, lambda v: v),
    ("diffusion", 1.0, lambda v: v),
    ("gain_hf", 0.89, lambda v: v),
    ("hf_reference", 5000.0, lambda v: math.log2(v * 32.0 / 24000.0) / 5.0),
    ("decay_time", 1.49, lambda v: v / 8.0),
    ("decay_hf_ratio", 0.83, lambda v: v),
    ("decay_hf_limit", 1, lambda v: 1.0 if v else 0.0),
    ("air_absorption_gain_hf", 0.994, lambda v: v),
    ("gain", 0.427, lambda v: v),
    ("reflections_gain", 0.0375, lambda v: v),
    ("reflections_delay", 0.007, lambda v: v * 10.0),
    ("late_gain", 0.945, lambda v: v),
    ("late_delay", 0.011, lambda v: v * 10.0),
    ("dry_gain", 1.0, lambda v: v),
    ("wet_gain", 0.2, lambda v: v),
]
FIELD_NAMES = {name for name, _, _ in FIELDS}


def parameters(preset):
    """The 15 stored parameters of a preset given in its own units; "raw" (a
    list of 15 numbers) bypasses the conversion, to write damaged banks."""
    unknown = set(preset) - FIELD_NAMES - {"name", "raw"}
    if unknown:
        raise ValueError(f"unknown preset fields: {', '.join(sorted(unknown))}")
    if "raw" in preset:
        if len(preset["raw"]) != len(FIELDS):
            raise ValueError("raw needs 15 parameters")
        return [float(p) for p in preset["raw"]]
    return [convert(preset.get(name, default)) for name, default, convert in FIELDS]


def program(preset, plugin_id=PLUGIN_ID, plugin_version=1, parameter_count=15):
    name = preset.get("name", "").encode("latin-1")
    if len(name) > NAME_SIZE:
        raise ValueError(f"preset name longer than {NAME_SIZE} bytes: {preset['name']}")
    body = struct.pack(">4sI4sI", b"FxCk", 1, plugin_id, plugin_version)
    body += struct.pack(">I", parameter_count) + name.ljust(NAME_SIZE, b"\0")
    body += struct.pack(">15f", *parameters(preset))
    return b"CcnK" + struct.pack(">I", len(body)) + body


def header(count, version=1, byte_size=None):
    body = struct.pack(">4sI4sII", b"FxBk", version, PLUGIN_ID, 1, count) + bytes(128)
    size = byte_size if byte_size is not None else len(body) + count * PROGRAM_SIZE
    return b"CcnK" + struct.pack(">I", size) + body


def bank(presets):
    return header(len(presets)) + b"".join(program(p) for p in presets)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    try:
        with open(argv[2], encoding="utf-8") as f:
            presets = json.load(f)
        data = bank(presets)
    except (OSError, ValueError, TypeError, KeyError) as error:
        print(f"fxb_bank: {argv[2]}: {error}", file=sys.stderr)
        return 1
    with open(argv[1], "wb") as out:
        out.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
