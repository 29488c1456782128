#!/usr/bin/env python3
"""Makes the reverb preset banks the aulo tests load: the game's bank from
tools/aulo/aulo_pack_presets.json through tools/aulo/fxb_bank.py, and damaged
variants of it.

Usage: make_bank_fixtures.py OUT_DIR TOOLS_DIR
"""

import json
import os
import struct
import sys

out, tools = sys.argv[1], sys.argv[2]
sys.dont_write_bytecode = True
sys.path.insert(0, tools)
import fxb_bank  # noqa: E402

with open(os.path.join(tools, "aulo_pack_presets.json"), encoding="utf-8") as f:
    PRESETS = json.load(f)
os.chdir(out)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


pack = fxb_bank.bank(PRESETS)
write("aulo_pack.fxb", pack)
write("empty.fxb", fxb_bank.bank([]))
write("long-name.fxb", fxb_bank.bank([{"name": "A" * 27 + "Z", "decay_time": 3.0}]))

programs = [fxb_bank.program(p) for p in PRESETS]
write("second-plugin.fxb", fxb_bank.header(3) + programs[0] + fxb_bank.program(PRESETS[1], plugin_id=b"XXXX") +
      programs[2])
write("second-version.fxb", fxb_bank.header(3) + programs[0] + fxb_bank.program(PRESETS[1], plugin_version=2) +
      programs[2])
write("second-count.fxb", fxb_bank.header(3) + programs[0] + fxb_bank.program(PRESETS[1], parameter_count=14) +
      programs[2])
write("bad-tag.fxb", fxb_bank.header(1) + b"CcnK" + programs[0][4:8] + b"FxCh" + programs[0][12:])
write("short-header.fxb", pack[:27])
write("bad-magic.fxb", b"CcnK" + pack[4:8] + b"FxBK" + pack[12:])
write("version-3.fxb", pack[:12] + struct.pack(">I", 3) + pack[16:])
write("version-0.fxb", pack[:12] + struct.pack(">I", 0) + pack[16:])
# Counts that promise more programs than the file holds.
write("huge-count.fxb", pack[:24] + struct.pack(">I", 0xFFFFFFFF) + pack[28:])
write("cut-program.fxb", fxb_bank.header(2) + programs[0] + programs[1][:60])
write("no-programs.fxb", fxb_bank.header(5))
# Parameters outside 0..1: below -1, huge, infinite and not a number.
nan = float("nan")
write("out-of-range.fxb", fxb_bank.bank([{"name": "Wild", "raw": [-2.0, 1e30, -1.0, 1e30, -0.5, nan, 7.0, -3.0,
                                                                   float("inf"), nan, 50.0, -1e30, 1e9, -9.0,
                                                                   float("-inf")]}]))
