#!/usr/bin/env python3
"""Writes the audio engine's sound-pack descriptor (XML).

Usage: soundpack_writer.py SCENARIO.json OUT.xml
       soundpack_writer.py --collide PREFIX
         prints two labels PREFIX<ten letters> whose lower-cased texts have
         the same CRC-32 (zlib's), the first pair found.

The scenario (JSON) is an object with "config" (an object of attributes) and
the sections "groups", "banks", "sounds" and "events", each
{"size": N, "items": [ITEM, ...]}. The root is "soundpack" unless "root"
names another. Every value is written as text, in the order given:
  ITEM is {"attrs": {NAME: VALUE, ...}} (element "group", "bank", "sound" or
    "event" after its section, or "tag" when given), or
    {"repeat": N, "attrs": {...}}: N items whose values have "{i}" replaced
    by 0..N-1.
  "size" defaults to the number of items; null leaves the attribute out, and
    any other value is written as it stands (so "-1" or "many" are possible).
  A section (or "config") given as null is left out.
The same scenario always gives the same bytes.
"""

import hashlib
import json
import sys
import zlib

SECTIONS = [("groups", "group"), ("banks", "bank"), ("sounds", "sound"), ("events", "event")]


def escape(text):
    return (str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


def element(tag, attrs, indent):
    body = "".join(' %s="%s"' % (name, escape(value)) for name, value in attrs.items())
    return "%s<%s%s/>\n" % (indent, tag, body)


def expand(items, default_tag):
    out = []
    for item in items:
        tag = item.get("tag", default_tag)
        attrs = item.get("attrs", {})
        if "repeat" in item:
            for i in range(int(item["repeat"])):
                out.append((tag, {k: str(v).replace("{i}", str(i)) for k, v in attrs.items()}))
        else:
            out.append((tag, attrs))
    return out


def write(scenario):
    root = scenario.get("root", "soundpack")
    text = '<?xml version="1.0" encoding="UTF-8"?>\n<%s>\n' % root
    if scenario.get("config", {}) is not None:
        text += element("config", scenario.get("config", {}), "  ")
    for section, item_tag in SECTIONS:
        spec = scenario.get(section, {"items": []})
        if spec is None:
            continue
        items = expand(spec.get("items", []), item_tag)
        size = spec["size"] if "size" in spec else len(items)
        attrs = {} if size is None else {"size": size}
        text += "  <%s%s>\n" % (section, "".join(' %s="%s"' % (k, escape(v)) for k, v in attrs.items()))
        for tag, item_attrs in items:
            text += element(tag, item_attrs, "    ")
        text += "  </%s>\n" % section
    text += "</%s>\n" % root
    return text.encode("utf-8")


def collide(prefix):
    # CRC-32 is linear, so counted labels of one length rarely collide; ten
    # letters drawn from a digest of the count collide after some 10^5 tries.
    seen = {}
    n = 0
    while True:
        digest = hashlib.sha1(str(n).encode("ascii")).digest()
        label = prefix + "".join(chr(ord("a") + b % 26) for b in digest[:10])
        crc = zlib.crc32(label.lower().encode("utf-8"))
        if crc in seen:
            return seen[crc], label
        seen[crc] = label
        n += 1


def main(argv):
    if len(argv) == 3 and argv[1] == "--collide":
        first, second = collide(argv[2])
        print(first)
        print(second)
        return 0
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        scenario = json.load(f)
    with open(argv[2], "wb") as f:
        f.write(write(scenario))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
