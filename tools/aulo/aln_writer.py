#!/usr/bin/env python3
"""Writes the audio engine's native interactive-music file (".aln").

Usage: aln_writer.py SCENARIO.json OUT.aln [SCENARIO.json OUT.aln ...]

The scenario (JSON) names the audio format, the segments, the states, the
transitions, the rules and the playlists; file names in it are relative to
the scenario's folder. Layout (little-endian):
  "AulN", N = 16, 12 zero bytes, the data offset D
  the chunks "Afmt", "Segm", "Cues", "Stat", "Trsn", "Rule", "Plst", "Grps",
    "Grpe", "Msae" (in "order" when given), each a tag, a u32 payload size
    and the payload; count chunks start with their record count
  "data" and the audio size, then the segments' audio from D on
Segments:
  {"pcm": FRAMES}: 16-bit PCM in the scenario's format whose every sample is
    segment id x 4096 + (frame mod 4096), so any output shows which segment
    and frame sound (segment ids 0 to 7)
  {"wav": FILE, "first": B, "blocks": K}: K whole blocks from block B of the
    "data" of an ADPCM WAV; the format and "Msae" come from its "fmt "
  {"mpc": FILE, "frames": L}: one complete Musepack stream
  any segment may add "cues": [frame, ...] and "frames" (its length L)
For fault cases a scenario may also give "magic", "headerSize", "dataOffset",
"truncate" (bytes kept), "extra" chunks ({"tag", "hex", "before"}), and per
tag "payload" (hex replacing it), "count" (the count written) and "sizeDelta"
(added to the size written). The same scenario always gives the same bytes.
"""

import json
import os
import struct
import sys

COUNT_TAGS = ["Segm", "Cues", "Stat", "Trsn", "Rule", "Plst", "Grps", "Grpe"]
DEFAULT_ORDER = ["Afmt", "Segm", "Cues", "Stat", "Trsn", "Rule", "Plst", "Grps", "Grpe", "Msae"]


def read_wav(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("%s: not a WAV file" % path)
    at, fmt, audio = 12, None, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt = body
        elif tag == b"data" and audio is None:
            audio = body
        at += 8 + size + (size & 1)
    if fmt is None or audio is None:
        raise ValueError("%s: no \"fmt \" or \"data\"" % path)
    return fmt, audio


def adpcm_frames(tag, channels, block_align):
    if tag == 2:
        return (block_align - 7 * channels) * 2 // channels + 2
    return (block_align - 4 * channels) // (4 * channels) * 8 + 1


def build_segments(scenario, base, fmt):
    audio, records, cues = b"", [], []
    for index, seg in enumerate(scenario.get("segments", [])):
        if "pcm" in seg:
            frames = seg["pcm"]
            channels = fmt["channels"]
            samples = []
            for frame in range(frames):
                samples += [index * 4096 + frame % 4096] * channels
            body = struct.pack("<%dh" % len(samples), *samples)
        elif "wav" in seg:
            wav_fmt, data = read_wav(os.path.join(base, seg["wav"]))
            tag, channels, rate = struct.unpack_from("<HHI", wav_fmt, 0)
            block_align = struct.unpack_from("<H", wav_fmt, 12)[0]
            fmt.update(tag=tag, channels=channels, rate=rate, blockAlign=block_align, bits=4)
            if tag == 2 and "msae" not in scenario:
                # After cbSize: samples per block, the pair count and the pairs.
                pairs = struct.unpack_from("<H", wav_fmt, 20)[0]
                scenario["msae"] = wav_fmt[18:22 + 4 * pairs].hex()
            first, blocks = seg.get("first", 0), seg["blocks"]
            body = data[first * block_align:(first + blocks) * block_align]
            frames = len(body) // block_align * adpcm_frames(tag, channels, block_align)
        elif "mpc" in seg:
            body = open(os.path.join(base, seg["mpc"]), "rb").read()
            frames = seg["frames"]
        else:
            raise ValueError("segment %d: no audio" % index)
        frames = seg.get("frames", frames)
        records.append(struct.pack("<III12x", len(audio), len(body), frames))
        for cue in seg.get("cues", []):
            cues.append(struct.pack("<III", len(cues), index, cue))
        audio += body
    return audio, records, cues


def build_playlists(scenario):
    playlists, groups, elements = [], [], []
    for p, playlist in enumerate(scenario.get("playlists", [])):
        playlists.append(struct.pack("<Ii", playlist.get("mode", 0), playlist.get("loops", 1)))
        element = 0
        for g, group in enumerate(playlist.get("groups", [])):
            groups.append(struct.pack("<IIIiii", p, 0, group.get("kind", 0), group.get("window", -1),
                                      group.get("loops", 1), group.get("plays", -1)))
            for e in group.get("elements", []):
                elements.append(struct.pack("<IIIiiiiI", p, e.get("element", element), e.get("group", g),
                                            e["segment"], e.get("start", 0), e.get("tail", 0),
                                            e.get("loops", 1), e.get("weight", 1) & 0xFFFFFFFF))
                element += 1
    return playlists, groups, elements


def build(scenario, base):
    fmt = dict(tag=1, channels=1, rate=22050, blockAlign=2, bits=16)
    fmt.update(scenario.get("format", {}))
    audio, segments, cues = build_segments(scenario, base, fmt)
    states = [struct.pack("<i", s.get("playlist", 0)) + s["name"].encode("ascii").ljust(28, b"\0")[:28]
              for s in scenario.get("states", [])]
    transitions = [struct.pack("<IIiI", t["from"], t.get("to", 0), t.get("rule", -1), t.get("reset", 0))
                   for t in scenario.get("transitions", [])]
    rules = [struct.pack("<iiiiffffI", r.get("type", 0), r.get("sync", 0), r.get("start", 0), r.get("tail", 0),
                         r.get("fadeIn", 0.0), r.get("fadeInEnd", 0.0), r.get("fadeOut", 0.0),
                         r.get("fadeOutDelay", 0.0), 0) for r in scenario.get("rules", [])]
    playlists, groups, elements = build_playlists(scenario)
    records = {"Segm": segments, "Cues": cues, "Stat": states, "Trsn": transitions, "Rule": rules,
               "Plst": playlists, "Grps": groups, "Grpe": elements}
    payloads = {"Afmt": struct.pack("<HHIHH", fmt["tag"], fmt["channels"], fmt["rate"], fmt["blockAlign"],
                                    fmt["bits"])}
    if "msae" in scenario:
        payloads["Msae"] = bytes.fromhex(scenario["msae"])
    counts = scenario.get("count", {})
    for tag, items in records.items():
        if items:
            payloads[tag] = struct.pack("<I", counts.get(tag, len(items))) + b"".join(items)
    for tag, hexed in scenario.get("payload", {}).items():
        payloads[tag] = bytes.fromhex(hexed)

    chunks = []
    extra = scenario.get("extra", [])
    for tag in scenario.get("order", DEFAULT_ORDER):
        for e in extra:
            if e.get("before") == tag:
                chunks.append((e["tag"], bytes.fromhex(e.get("hex", ""))))
        if tag in payloads:
            chunks.append((tag, payloads[tag]))
    chunks += [(e["tag"], bytes.fromhex(e.get("hex", ""))) for e in extra if "before" not in e]
    area = b""
    deltas = scenario.get("sizeDelta", {})
    for tag, payload in chunks:
        size = (len(payload) + deltas.get(tag, 0)) & 0xFFFFFFFF
        area += tag.encode("ascii") + struct.pack("<I", size) + payload
    data_offset = scenario.get("dataOffset", 24 + len(area) + 8)
    out = scenario.get("magic", "AulN").encode("ascii") + struct.pack("<I", scenario.get("headerSize", 16))
    out += b"\0" * 12 + struct.pack("<I", data_offset & 0xFFFFFFFF)
    out += area + b"data" + struct.pack("<I", len(audio)) + audio
    if "truncate" in scenario:
        out = out[:scenario["truncate"]]
    return out


def main(argv):
    # Several pairs in one run spare a test that writes many files the
    # interpreter's start for each; a pair that fails writes nothing and
    # fails the run, the others are still written.
    if len(argv) < 3 or len(argv) % 2 != 1:
        sys.stderr.write(__doc__)
        return 2
    status = 0
    for scenario_path, out_path in zip(argv[1::2], argv[2::2]):
        try:
            with open(scenario_path) as f:
                scenario = json.load(f)
            data = build(scenario, os.path.dirname(os.path.abspath(scenario_path)))
        except (OSError, ValueError, KeyError, struct.error) as error:
            sys.stderr.write("aln_writer: %s\n" % error)
            status = 1
            continue
        with open(out_path, "wb") as f:
            f.write(data)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
