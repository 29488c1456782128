#!/usr/bin/env python3
"""Writes the audio engine's vehicle-sound package (".alvs").

Usage: alvs_writer.py SCENARIO.json OUT.alvs [SCENARIO.json OUT.alvs ...]

The scenario (JSON) names the version, the segments and the configurations;
file names in it are relative to the scenario's folder. Layout
(little-endian u32 unless said otherwise, names are 32 NUL-padded bytes):
  "Alvs", 16, the 8-byte version, the metadata size M, 0
  the chunks "Segm", "Cfgs", then per configuration "Conf" and "Cfgx"
    (in "order" when given), each a tag, a u32 payload size and the payload
  from M on the segments' bytes, each at M + its data offset
Segments ({"id", "codec", "rate", "mode"} plus one source):
  {"saw": HZ, "frames": N}: 16-bit sawtooth at HZ (codec 0)
  {"harmonics": [HZ, ...], "frames": N}: the sum of those sines (codec 0)
  {"chirp": [HZ0, HZ1], "frames": N}: a sine sweeping from HZ0 to HZ1
  {"ramp": K, "frames": N}: sample i is (i x K) mod 65536 as int16, so any
    output shows which frame sounds
  {"file": NAME, "frames": N}: the bytes of a WAV, Musepack or Ogg file
  {"hex": BYTES}: the bytes given
  "frames" is the descriptor's frame count; "dataSize" overrides the size.
Configurations: {"id", "name", "minRpm", "maxRpm", "idleGear", "firstGear",
  "loadDecay", "loadResponse", "events", "eventSounds", "layers",
  "layerSounds", "extra"}; an event is {"type", "id", "name", "gain",
  "params": [[id] or [id, value], ...], "count" (written parameter count)};
  a layer {"id", "name", "gain", "envelopes": [{"name", "input", "output",
  "points": [[curve, x, y], ...]}]}; a layer sound {"name", "layer",
  "segment", "refRpm", "minRpm", "maxRpm", "fadeInEnd", "fadeOutStart",
  "fadeIn", "fadeOut", "loop", "stopOutOfRange", "pitchFollows"} (a "0.0.1"
  file writes "fadeIn" as its one curve); "extra" is [[key, value], ...] for
  "Cfgx" (a key without value is [key]).
For fault cases a scenario may also give "magic", "metaSizeDelta" (added to
M), "truncate" (bytes kept), "segmCount" (the count written), "order" (a list
of "Segm", "Cfgs", "Conf:ID", "Cfgx:ID" and {"tag", "hex"} chunks) and per
configuration "index" (false: no "Cfgs" entry); "indexOffsets" ({"ID": offset})
writes those offsets into "Cfgs" instead of where the chunks lie. The same scenario always
gives the same bytes.
"""

import json
import math
import os
import struct
import sys


def u32(v):
    return struct.pack("<I", int(v) & 0xFFFFFFFF)


def f32(v):
    return struct.pack("<f", float(v))


def name(text):
    raw = text.encode("ascii")
    return (raw + b"\0" * 32)[:32]


def chunk(tag, payload):
    return tag.encode("ascii") + u32(len(payload)) + payload


def pcm(samples):
    return b"".join(struct.pack("<h", max(-32768, min(32767, int(s)))) for s in samples)


def segment_bytes(seg, folder):
    frames = seg.get("frames", 0)
    rate = seg.get("rate", 22050)
    if "saw" in seg:
        period = rate / seg["saw"]
        return pcm(12000 * (2 * ((i / period) % 1.0) - 1) for i in range(frames))
    if "harmonics" in seg:
        tones = seg["harmonics"]
        return pcm(12000 / len(tones) * sum(math.sin(2 * math.pi * hz * i / rate) for hz in tones)
                   for i in range(frames))
    if "chirp" in seg:
        f0, f1 = seg["chirp"]
        return pcm(12000 * math.sin(2 * math.pi * (f0 * i + (f1 - f0) * i * i / (2 * frames)) / rate)
                   for i in range(frames))
    if "ramp" in seg:
        return b"".join(struct.pack("<H", (i * seg["ramp"]) & 0xFFFF) for i in range(frames))
    if "file" in seg:
        with open(os.path.join(folder, seg["file"]), "rb") as f:
            return f.read()
    return bytes.fromhex(seg.get("hex", ""))


def event(ev):
    out = u32(ev["type"])
    if ev["type"] not in (0, 1, 2):
        return out
    params = ev.get("params", [])
    out += u32(ev["id"]) + name(ev.get("name", "event")) + f32(ev.get("gain", 1.0))
    out += u32(ev.get("count", len(params)))
    for p in params:
        out += u32(p[0]) + (f32(p[1]) if len(p) > 1 else b"")
    return out


def layer(ly):
    out = u32(ly["id"]) + name(ly.get("name", "layer")) + f32(ly.get("gain", 1.0))
    envelopes = ly.get("envelopes", [])
    out += u32(len(envelopes))
    for env in envelopes:
        out += u32(0) + name(env.get("name", "envelope")) + u32(env["input"]) + u32(env["output"])
        out += u32(len(env["points"]))
        for curve, x, y in env["points"]:
            out += u32(curve) + f32(x) + f32(y)
    return out


def layer_sound(ls, version):
    out = name(ls.get("name", "sound")) + u32(ls["layer"]) + u32(ls["segment"])
    for key in ("refRpm", "minRpm", "maxRpm", "fadeInEnd", "fadeOutStart"):
        out += u32(ls[key])
    if version == "0.0.1":
        out += u32(ls.get("fadeIn", 0))
    else:
        out += u32(ls.get("fadeIn", 0)) + u32(ls.get("fadeOut", 0))
    out += u32(ls.get("loop", 1))
    if version not in ("0.0.1", "0.0.2"):
        out += u32(ls.get("stopOutOfRange", 0))
    return out + u32(ls.get("pitchFollows", 1))


def conf(cf, version):
    out = u32(cf["id"]) + u32(cf.get("minRpm", 800)) + u32(cf.get("maxRpm", 7000)) + u32(0)
    out += u32(cf.get("idleGear", 0)) + u32(cf.get("firstGear", 1)) + f32(0.5)
    out += f32(cf.get("loadDecay", 0.9)) + f32(cf.get("loadResponse", 2.0))
    events = cf.get("events", [])
    out += u32(len(events)) + b"".join(event(e) for e in events)
    sounds = cf.get("eventSounds", [])
    out += u32(len(sounds))
    for s in sounds:
        out += name(s.get("name", "event sound")) + u32(s["event"]) + u32(s["segment"]) + u32(s.get("loop", 0))
    layers = cf.get("layers", [])
    out += u32(len(layers)) + b"".join(layer(ly) for ly in layers)
    sounds = cf.get("layerSounds", [])
    out += u32(len(sounds)) + b"".join(layer_sound(s, version) for s in sounds)
    return out


def cfgx(cf):
    out = u32(cf["id"]) + u32(len(cf["extra"]))
    for entry in cf["extra"]:
        out += u32(entry[0]) + (f32(entry[1]) if len(entry) > 1 else b"")
    return out


def build(scenario, folder):
    version = scenario.get("version", "0.0.3")
    segments = scenario.get("segments", [])
    audio, table = b"", []
    for seg in segments:
        data = segment_bytes(seg, folder)
        table.append((seg["id"], seg.get("codec", 0), seg.get("rate", 22050), len(audio),
                      seg.get("dataSize", len(data)), seg.get("frames", len(data) // 2), seg.get("mode", 0)))
        audio += data
    segm = u32(scenario.get("segmCount", len(table))) + b"".join(b"".join(u32(v) for v in row) for row in table)
    configs = scenario.get("configs", [])
    indexed = [cf for cf in configs if cf.get("index", True)]

    order = scenario.get("order")
    if order is None:
        order = ["Segm", "Cfgs"]
        for cf in configs:
            order.append("Conf:%d" % cf["id"])
            if "extra" in cf:
                order.append("Cfgx:%d" % cf["id"])
    by_id = {cf["id"]: cf for cf in configs}

    def payloads(offsets):
        out = []
        for item in order:
            if isinstance(item, dict):
                out.append((item["tag"], bytes.fromhex(item.get("hex", ""))))
            elif item == "Segm":
                out.append(("Segm", segm))
            elif item == "Cfgs":
                body = u32(len(indexed))
                forced = scenario.get("indexOffsets", {})
                for cf in indexed:
                    offset = forced.get(str(cf["id"]), offsets.get(cf["id"], 0))
                    body += u32(cf["id"]) + name(cf["name"]) + u32(offset)
                out.append(("Cfgs", body))
            else:
                tag, ident = item.split(":")
                cf = by_id[int(ident)]
                out.append((tag, conf(cf, version) if tag == "Conf" else cfgx(cf)))
        return out

    def layout(offsets):
        at, found, body = 24, {}, b""
        for (tag, payload), item in zip(payloads(offsets), order):
            if isinstance(item, str) and item.startswith("Conf:"):
                found[int(item.split(":")[1])] = at
            piece = chunk(tag, payload)
            body += piece
            at += len(piece)
        return found, body

    offsets, _ = layout({})
    _, body = layout(offsets)
    meta = 24 + len(body) + scenario.get("metaSizeDelta", 0)
    magic = scenario.get("magic", "Alvs").encode("ascii")
    header = magic + u32(16) + (version.encode("ascii") + b"\0" * 8)[:8] + u32(meta) + u32(0)
    data = header + body + audio
    if "truncate" in scenario:
        data = data[:scenario["truncate"]]
    return data


def main(argv):
    # Several pairs in one run spare a test that writes many packages the
    # interpreter's start for each.
    if len(argv) < 3 or len(argv) % 2 != 1:
        sys.stderr.write(__doc__)
        return 2
    for scenario_path, out_path in zip(argv[1::2], argv[2::2]):
        with open(scenario_path) as f:
            scenario = json.load(f)
        data = build(scenario, os.path.dirname(os.path.abspath(scenario_path)))
        with open(out_path, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
