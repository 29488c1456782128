#!/usr/bin/env bash
# Regenerates the seed inputs beside the fuzz targets, in fuzz/corpus/<target>/:
# archives with the zip tool and python3, everything else with the system's
# own writers (fuzz_seed_writer). Needs the fuzz build:
#   CC=clang CXX=clang++ cmake -B build-fuzz -G Ninja -DZK_FUZZ=ON -DZK_TESTS=OFF -DZK_BENCH=OFF
# then: fuzz/make-corpus.sh            (BUILD_DIR chooses another build folder)
# Run a target on its seeds with:
#   build-fuzz/fuzz/fuzz_zip_reader fuzz/corpus/fuzz_zip_reader -max_total_time=60
# (copy the folder first to keep what the fuzzer adds out of the tree).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build-fuzz}"
corpus="$PWD/fuzz/corpus"

# The font seeds are DejaVu glyphs, the one input taken from the machine:
# checked before any folder is emptied.
dejavu_sans=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
if [ ! -r "$dejavu_sans" ]; then
  echo "make-corpus: cannot open $dejavu_sans (Debian package fonts-dejavu-core; scripts/install-deps.sh installs it)" >&2
  exit 1
fi

targets=(fuzz_event_record fuzz_file_index fuzz_pak_reader fuzz_remote_message fuzz_xml_attributes
         fuzz_xml_reader fuzz_zip_archive fuzz_zip_reader fuzz_image_loaders)
# Seeds written by hand (the shader sources, the scene files, the GUI files) are kept; every other folder is
# made again below.
handwritten=(fuzz_shader_sources fuzz_scene_file fuzz_gui_file)
for folder in "$corpus"/*/; do
  name="$(basename "$folder")"
  if [[ ! " ${handwritten[*]} " =~ " $name " ]]; then
    rm -rf "$folder"
  fi
done
for target in "${targets[@]}"; do
  mkdir -p "$corpus/$target"
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Fixed times and no extra fields, so that the archives come out the same on
# every run.
export TZ=UTC
mkdir -p "$work/tree/Data/Levels" "$work/tree/Textures"
printf 'hello zip' > "$work/tree/readme.txt"
printf '<level name="one" laps="3"/>\n%.0s' 1 2 3 4 5 6 > "$work/tree/Data/Levels/level1.xml"
printf 'car texture bytes ' > "$work/tree/Textures/Car.PNG"
find "$work/tree" -exec touch -d '2020-01-01 00:00:00' {} +
(cd "$work/tree" && zip -q -X -0 -r ../stored.zip readme.txt Data Textures &&
  zip -q -X -9 -r ../deflated.zip readme.txt Data)

(cd "$work" && python3 - <<'PY'
import io, struct, zipfile

class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def seekable(self): return False
    def write(self, d): return self.f.write(d)

def info(name, method):
    i = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
    i.compress_type = method
    return i

level = b'<level name="one" laps="3"/>\n' * 4
with open('descriptor.zip', 'wb') as out:
    with zipfile.ZipFile(Unseekable(out), 'w') as z:
        z.writestr(info('deflated.xml', zipfile.ZIP_DEFLATED), level)
        z.writestr(info('dir/stored.txt', zipfile.ZIP_STORED), b'stored after a descriptor')
with zipfile.ZipFile('comment.zip', 'w') as z:
    z.writestr(info('inside.txt', zipfile.ZIP_STORED), b'commented')
    z.comment = b'a comment with a decoy PK\x05\x06 inside'

# A zip64 end record and locator before the end record, and saturated counts.
with zipfile.ZipFile('zip64.zip', 'w') as z:
    z.writestr(info('a.txt', zipfile.ZIP_STORED), b'alpha')
    z.writestr(info('b.txt', zipfile.ZIP_DEFLATED), b'bravo bravo bravo')
data = open('zip64.zip', 'rb').read()
end = data.rfind(b'PK\x05\x06')
count, size, offset = struct.unpack('<HII', data[end + 10:end + 20])
record = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, count, count, size, offset)
locator = struct.pack('<IIQI', 0x07064b50, 0, end, 1)
tail = data[end:end + 8] + b'\xff\xff\xff\xff' + data[end + 12:]
open('zip64.zip', 'wb').write(data[:end] + record + locator + tail)

# PAK: "PACK", directory offset and length, then 64-byte records of a
# 56-byte name, offset and length.
def pak(entries):
    body, records, at = b'', b'', 12
    for name, content in entries:
        records += struct.pack('<56sII', name, at, len(content))
        body += content
        at += len(content)
    return b'PACK' + struct.pack('<II', at, len(records)) + body + records
open('two.pak', 'wb').write(pak([(b'maps/one.txt', b'first map'), (b'README.TXT', b'read me')]))
open('empty-entry.pak', 'wb').write(pak([(b'sounds/', b''), (b'sounds/engine.raw', bytes(range(32)))]))

open('elements.xml', 'wb').write(
    b'<?xml version="1.0" encoding="UTF-8"?>\n'
    b'<!-- a comment -->\n<track name="one" laps="3" length="1.5e3">\n'
    b'  <car id="7" color="red"/>\n  <text>caf\xc3\xa9 &amp; &lt;tea&gt; &#65;&#x42;</text>\n'
    b'  <![CDATA[raw <data>]]>\n</track>\n')
open('utf16be.xml', 'wb').write('\ufeff<a b="c">d<e/></a>'.encode('utf-16-be'))
open('utf32le.xml', 'wb').write('\ufeff<a b="1"/>'.encode('utf-32-le'))
PY
)

for target in fuzz_zip_reader fuzz_zip_archive; do
  cp "$work"/{stored,deflated,descriptor,comment,zip64}.zip "$corpus/$target/"
done
cp "$work"/two.pak "$work"/empty-entry.pak "$corpus/fuzz_pak_reader/"
cp "$work"/elements.xml "$work"/utf16be.xml "$work"/utf32le.xml "$corpus/fuzz_xml_reader/"

# The audio engine's archives: the fixtures its tests mount, made with its
# writers under tools/aulo and python3's zipfile.
mkdir -p "$corpus/fuzz_aulo_archives"
python3 Externals/aulo/tests/make_fixtures.py "$corpus/fuzz_aulo_archives" "$PWD/tools/aulo"

# The WAV decoder's seeds: the PCM, MS ADPCM and IMA ADPCM fixtures that
# Externals/aulo/tests/decoders/make_fixtures.sh made with sox.
mkdir -p "$corpus/fuzz_wav_reader"
cp Externals/aulo/tests/decoders/*.wav "$corpus/fuzz_wav_reader/"

# The reverb's preset banks: the game's bank and the damaged ones its tests
# load, from tools/aulo/fxb_bank.py.
mkdir -p "$corpus/fuzz_reverb_bank"
python3 Externals/aulo/tests/make_bank_fixtures.py "$corpus/fuzz_reverb_bank" "$PWD/tools/aulo"

# The native music reader's seeds: files of PCM, MS ADPCM and IMA ADPCM
# segments made by tools/aulo/aln_writer.py.
mkdir -p "$corpus/fuzz_native_reader"
for seed in pcm ms ima; do
  case $seed in
    pcm) segments='[{"pcm": 300}, {"pcm": 200, "cues": [10]}, {"pcm": 100, "cues": [5, 20, 40]}]' ;;
    ms) segments='[{"wav": "'"$PWD"'/Externals/aulo/tests/decoders/tone44m.ms.wav", "blocks": 1},
                   {"wav": "'"$PWD"'/Externals/aulo/tests/decoders/tone44m.ms.wav", "first": 1, "blocks": 1},
                   {"wav": "'"$PWD"'/Externals/aulo/tests/decoders/tone44m.ms.wav", "first": 2, "blocks": 1}]' ;;
    ima) segments='[{"wav": "'"$PWD"'/Externals/aulo/tests/decoders/sweep22s.ima.wav", "blocks": 1},
                    {"wav": "'"$PWD"'/Externals/aulo/tests/decoders/sweep22s.ima.wav", "first": 1, "blocks": 2},
                    {"wav": "'"$PWD"'/Externals/aulo/tests/decoders/sweep22s.ima.wav", "first": 3, "blocks": 1}]' ;;
  esac
  cat > "$work/$seed.json" <<JSON
{"format": {"channels": 2, "blockAlign": 4}, "segments": $segments,
 "states": [{"name": "calm", "playlist": 0}, {"name": "fight", "playlist": 1}],
 "rules": [{"type": 1, "sync": 6, "start": 1, "tail": 1, "fadeIn": 0.5, "fadeOut": 1.0}],
 "transitions": [{"from": 0, "rule": -1}, {"from": 0, "rule": 0}, {"from": 1, "rule": 0}, {"from": 1, "rule": -1}],
 "playlists": [{"groups": [{"loops": 2, "elements": [{"segment": 0}, {"segment": 1, "tail": 1}]}]},
               {"mode": 1, "loops": 3, "groups": [{"kind": 1, "elements": [{"segment": 2, "weight": 3}, {"segment": 0}]},
                                                  {"elements": [{"segment": 1}]}]}]}
JSON
  python3 tools/aulo/aln_writer.py "$work/$seed.json" "$corpus/fuzz_native_reader/$seed.aln"
done

# The vehicle-sound package reader's seeds: a small package of each version,
# made by tools/aulo/alvs_writer.py.
mkdir -p "$corpus/fuzz_vehicle_package"
for version in 0.0.1 0.0.2 0.0.3; do
  cat > "$work/alvs-$version.json" <<JSON
{"version": "$version",
 "segments": [{"id": 1, "rate": 22050, "saw": 55, "frames": 64}, {"id": 2, "rate": 22050, "ramp": 5, "frames": 32, "mode": 1}],
 "configs": [{"id": 0, "name": "Configuration0",
   "events": [{"type": 2, "id": 1, "params": [[0, 0.5]]}, {"type": 0, "id": 2, "params": [[1, 1], [2, 0], [3]]},
              {"type": 1, "id": 3, "params": [[1, 1], [3, 0], [3, 1], [4, 0.2], [5, 0.3], [6, 1]]}],
   "eventSounds": [{"event": 1, "segment": 2}, {"event": 2, "segment": 2}, {"event": 3, "segment": 1}],
   "layers": [{"id": 1, "envelopes": [{"input": 0, "output": 1, "points": [[0, 800, 1.0], [1, 7000, 1.5]]}]}],
   "layerSounds": [{"layer": 1, "segment": 1, "refRpm": 1000, "minRpm": 800, "maxRpm": 7000, "fadeInEnd": 1000,
                    "fadeOutStart": 6000}],
   "extra": [[0, 5.0], [1, 0.01], [2, 1]]},
  {"id": 1, "name": "Configuration1", "layers": [{"id": 1}]}]}
JSON
  python3 tools/aulo/alvs_writer.py "$work/alvs-$version.json" "$corpus/fuzz_vehicle_package/$version.alvs"
done

# The sound-pack reader's seeds: the game's pack and a small one with a
# collision pair and repeated labels, made by tools/aulo/soundpack_writer.py.
mkdir -p "$corpus/fuzz_soundpack"
python3 tools/aulo/soundpack_writer.py tools/aulo/soundpack_game.json "$corpus/fuzz_soundpack/game.xml"
cat > "$work/soundpack-small.json" <<'JSON'
{"config": {"apiversion": "1.0"}, "groups": {"size": 3, "items": [{"attrs": {"name": "master", "gain": "-20"}},
  {"attrs": {"name": "3D", "parent": "master", "mode3d": "yes"}}]},
 "banks": {"items": [{"attrs": {"label": "b", "behaviour": "steal oldest", "priority": "2"}}]},
 "sounds": {"items": [{"attrs": {"label": "ev_sfx_c_mfupfjpdbk", "format": "ogg", "customparam": "a,,b"}},
  {"attrs": {"label": "ev_sfx_c_mvdscpnpta", "group": "3d", "bank": "B"}}, {"attrs": {"label": "EV_sfx_c_mvdscpnpta"}}]},
 "events": {"items": [{"attrs": {"label": "ev_sfx_collect_coin", "type": "random", "value": "ev_sfx_c_mfupfjpdbk, ev_sfx_c_mvdscpnpta", "params": "2 50"}},
  {"attrs": {"label": "e2", "type": "pl_random", "value": "nothing"}},
  {"attrs": {"label": "e3", "type": "playlist", "value": "ev_sfx_c_mvdscpnpta", "cooldowntype": "plays", "cooldownvalue": "2"}}]}}
JSON
python3 tools/aulo/soundpack_writer.py "$work/soundpack-small.json" "$corpus/fuzz_soundpack/small.xml"

# The image loaders' bitmaps (there is no BMP writer): a palette file, its
# run-length form and a 32-bit file with bit fields, made with python3.
python3 - "$corpus/fuzz_image_loaders" <<'PY'
import struct, sys
def bmp(name, bits, compression, width, height, extra, pixels):
    offset = 54 + len(extra)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 0, 0, 0, 0)
    open(f"{sys.argv[1]}/{name}", "wb").write(head + info + extra + pixels)
palette = bytes([0, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0])
bmp("palette.bmp", 8, 0, 5, 2, palette, bytes([0, 1, 2, 3, 0, 0, 0, 0, 3, 3, 3, 3, 3, 0, 0, 0]))
bmp("rle8.bmp", 8, 1, 4, 2, palette, bytes([3, 1, 1, 2, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1]))
bmp("rle4.bmp", 4, 2, 4, 1, palette, bytes([1, 0, 3, 0x12, 0, 1]))
bmp("fields.bmp", 32, 3, 2, 1, struct.pack("<III", 0xFF0000, 0xFF00, 0xFF), bytes(range(8)))
PY

# Bytecode blocks from the assembler: the first byte chooses the layout
# (0 standard, 1 optimized).
mkdir -p "$corpus/fuzz_abc_read"
cmake --build "$build_dir" --target abcasm
cat > "$work/seed.abcs" <<'ABCS'
ns $pub package "p"
ns $priv private "C"
nsset $set $pub $priv
mn $C qname $pub "C"
mn $x qname $priv "x"
method $iinit
end
method $cinit
end
method $f
  param "int"
  optional int 3
  paramname "a"
end
body $iinit
  maxstack 1
  locals 1
  getlocal0
  pushscope
  returnvoid
end
class $C
  name $C
  super "Object"
  iinit $iinit
  cinit $cinit
  itrait slot $x id 1 type "int" value int 4
  itrait method "f" method $f
end
script
  init $cinit
  trait class $C class $C
end
ABCS
"$build_dir/tools/abcasm/abcasm" "$work/seed.abcs" "$work/standard.abc"
"$build_dir/tools/abcasm/abcasm" --optimized "$work/seed.abcs" "$work/optimized.abc"
{ printf '\x00'; cat "$work/standard.abc"; } > "$corpus/fuzz_abc_read/standard"
{ printf '\x01'; cat "$work/optimized.abc"; } > "$corpus/fuzz_abc_read/optimized"

# (AS3 classes) A seed whose classes the target initialises: a base and a
# subclass with overrides, accessors, an interface and static traits.
cat > "$work/classes.abcs" <<'ABCS'
ns $pub package "p"
nsset $set $pub
mn $I qname $pub "I"
mn $B qname $pub "B"
mn $D qname $pub "D"
mn $anyI multiname "I" $set
method $m0
end
method $m1
end
method $m2
end
method $m3
end
method $m4
end
method $m5
end
method $m6
end
method $m7
end
method $m8
end
class $I
  name $I
  flag interface
  iinit $m0
  cinit $m1
end
class $B
  name $B
  super "Object"
  interface $anyI
  iinit $m2
  cinit $m3
  itrait slot "x" type "int"
  itrait slot "y" id 3 type "Number" value double 0.5
  itrait method "f" method $m4
  itrait getter "g" method $m5
end
class $D
  name $D
  super $B
  iinit $m6
  cinit $m7
  itrait method "f" method $m8
  itrait slot "z" type $B
  ctrait const "K" id 2 type "int" value int 9
  ctrait slot "s" value utf8 "t"
end
ABCS
"$build_dir/tools/abcasm/abcasm" "$work/classes.abcs" "$work/classes.abc"
{ printf '\x00'; cat "$work/classes.abc"; } > "$corpus/fuzz_abc_read/classes"

# (AVM2 interpreter) Entry scripts that trace, branch, call, construct and
# catch, in both layouts.
mkdir -p "$corpus/fuzz_avm2_run"
cat > "$work/run.abcs" <<'ABCS'
method $main
end
method $f
  param *
  optional int 2
end
body $f
  maxstack 3
  locals 2
  getlocal1
  pushbyte 1
  add
  returnvalue
end
body $main
  maxstack 6
  locals 4
  maxscope 2
  getlocal0
  pushscope
  pushbyte 0
  setlocal1
top:
  getlocal0
  newfunction $f
  setproperty "f"
  getlocal0
  getlocal1
  callproperty "f" 1
  setlocal2
  inclocal_i 1
  getlocal1
  pushbyte 3
  iflt top
  pushstring "k"
  getlocal2
  newobject 1
  setlocal3
  pushbyte 0
  setlocal2
loop:
  hasnext2 3 2
  iffalse out
  findpropstrict "trace"
  getlocal3
  getlocal2
  nextvalue
  callpropvoid "trace" 1
  jump loop
out:
from:
  newobject 0
  throw
to:
  returnvoid
handler:
  pushbyte 1
  lookupswitch a a b
a:
  returnvoid
b:
  returnvoid
  catch from to handler * *
end
script
  init $main
end
ABCS
"$build_dir/tools/abcasm/abcasm" "$work/run.abcs" "$work/run.abc"
"$build_dir/tools/abcasm/abcasm" --optimized "$work/run.abcs" "$work/run-optimized.abc"
{ printf '\x00'; cat "$work/run.abc"; } > "$corpus/fuzz_avm2_run/standard"
{ printf '\x01'; cat "$work/run-optimized.abc"; } > "$corpus/fuzz_avm2_run/optimized"
{ printf '\x00'; cat "$work/classes.abc"; } > "$corpus/fuzz_avm2_run/classes"

# ActionScript 2 tag bodies from the assembler: a frame script with a
# constant pool, a function, a with block and string literals.
mkdir -p "$corpus/fuzz_as2_run"
cmake --build "$build_dir" --target as2asm
cat > "$work/seed.as2" <<'AS2'
constantpool "o" "v"
push c8:0 c8:1 3 1
initobject
setvariable
definefunction2 "f" 2 0 1:n -> fend
push r:1 "text"
add2
return
fend:
push "x" 1 "f"
callfunction
setvariable
push c8:0
getvariable
with wend
push c8:1
getvariable
trace
wend:
push "x"
getvariable
trace
AS2
"$build_dir/tools/as2asm/as2asm" "$work/seed.as2" "$corpus/fuzz_as2_run/frame"
# A getter and a setter added with addProperty, and frame numbers with no
# 0-based frame: NaN, the infinities and 2^31 as numbers and as texts, for
# GotoFrame2, Call, StringExtract and the gotoAndPlay/gotoAndStop methods.
cat > "$work/accessors.as2" <<'AS2'
definefunction "g" -> gend
push "this"
getvariable
push "v"
getmember
return
gend:
definefunction "s" n -> send
push "this"
getvariable
push "v" "n"
getvariable
setmember
send:
push "o" 0 "Object"
newobject
setvariable
push "s"
getvariable
push "g"
getvariable
push "p" 3 "o"
getvariable
push "addProperty"
callmethod
pop
push "o"
getvariable
push "p" 7
setmember
push "o"
getvariable
push "p"
getmember
trace
AS2
"$build_dir/tools/as2asm/as2asm" "$work/accessors.as2" "$corpus/fuzz_as2_run/accessors"
cat > "$work/frames.as2" <<'AS2'
push 0 0
divide
gotoframe2 1
push 1 0
divide
gotoframe2 0
push 2147483648.0
gotoframe2 1
push -2147483648.0
call
push "Infinity"
gotoframe2 1
push "NaN"
call
push "hello" -1 0
divide
push 2
stringextract
trace
push 2147483648.0 1 "_root"
getvariable
push "gotoAndPlay"
callmethod
pop
push "-Infinity" 1 "_root"
getvariable
push "gotoAndStop"
callmethod
pop
AS2
"$build_dir/tools/as2asm/as2asm" "$work/frames.as2" "$corpus/fuzz_as2_run/frames"

# (GPU texture containers) DDS seeds: a BGRA file with its mip chain and a
# DXT5 block.
python3 - "$corpus/fuzz_image_loaders" <<'PY'
import struct, sys
def dds(name, width, height, mipmaps, pixel_flags, fourcc, masks, bits, data):
    header = struct.pack("<7I44x", 124, 0x1007 | (0x20000 if mipmaps else 0), height, width, 0, 0, mipmaps)
    pixel = struct.pack("<II4sI4I", 32, pixel_flags, fourcc, bits, *masks)
    caps = struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    open(f"{sys.argv[1]}/{name}", "wb").write(b"DDS " + header + pixel + caps + data)
dds("bgra.dds", 2, 2, 2, 0x41, b"\0\0\0\0", (0xFF0000, 0xFF00, 0xFF, 0xFF000000), 32, bytes(range(20)))
dds("dxt5.dds", 4, 4, 0, 0x4, b"DXT5", (0, 0, 0, 0), 0, bytes(range(16)))
PY

# KTX seeds (RGBA bytes with two levels, in both byte orders) and PVR seeds
# (R8G8B8A8 with its chain, PVRTC 4 bpp).
python3 - "$corpus/fuzz_image_loaders" <<'PY'
import struct, sys
def ktx(name, order, levels):
    words = [0x04030201, 0x1401, 1, 0x1908, 0x8058, 0x1908, 2, 2, 0, 0, 1, len(levels), 4]
    data = b"".join(struct.pack(order + "I", len(level)) + level for level in levels)
    open(f"{sys.argv[1]}/{name}", "wb").write(
        bytes([0xAB, 0x4B, 0x54, 0x58, 0x20, 0x31, 0x31, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A])
        + struct.pack(order + "13I", *words) + b"kv\0\0" + data)
ktx("rgba.ktx", "<", [bytes(range(16)), bytes(range(4))])
ktx("rgba-big.ktx", ">", [bytes(range(16)), bytes(range(4))])
def pvr(name, width, height, mipmaps, flags, data):
    header = struct.pack("<11I4sI", 52, height, width, mipmaps, flags, len(data), 32, 0, 0, 0, 0, b"PVR!", 1)
    open(f"{sys.argv[1]}/{name}", "wb").write(header + data)
pvr("rgba.pvr", 2, 2, 1, 0x8112, bytes(range(20)))
pvr("pvrtc.pvr", 8, 8, 0, 0x8019, bytes(range(32)))
PY

# (Binary Collada resources) the loader's seeds: bare resources made by
# tools/bdae's bdae-build, from the sample scene and from a scene with every
# kind of record, stored and packed blocks and a dependency name.
mkdir -p "$corpus/fuzz_bdae_loader"
cmake --build "$build_dir" --target bdae-build
"$build_dir/tools/bdae/bdae-build" --bare tools/bdae/samples/demo_scene.json "$corpus/fuzz_bdae_loader/demo.bdae"
cat > "$work/records.json" <<'JSON'
{"dependency": "shared.bdae",
 "nodeLibraries": [{"id": "s", "nodes": [{"id": "n", "children": [{"id": "c", "instances": [
   {"type": 15, "file": "other.bdae", "ref": "#ctl"}, {"type": 4, "ref": "#l", "layer": 2}]}]}]}],
 "cameras": [{"id": "cam", "target": "#n"}], "lights": [{"id": "l"}], "images": [{"id": "i", "path": "a.png"}],
 "effects": [{"id": "fx"}], "materials": [{"id": "m", "effect": "fx"}, {"id": "o", "file": "other.bdae", "effect": "#fx"}],
 "controllers": [{"id": "ctl", "first": [1], "second": [2]}], "ikRecords": [{"id": "ik", "joints": [[{}]]}],
 "externalFiles": ["x.bdae"], "nodeBindings": [["a", "b"]],
 "animation": {"channels": ["c"], "storage": "packed", "blocks": [{"words": [1, 2]}, {"words": [3]}]}}
JSON
"$build_dir/tools/bdae/bdae-build" --bare "$work/records.json" "$corpus/fuzz_bdae_loader/records.bdae"
sed 's/"packed"/"stored"/' "$work/records.json" > "$work/stored.json"
"$build_dir/tools/bdae/bdae-build" --bare "$work/stored.json" "$corpus/fuzz_bdae_loader/stored.bdae"

# (HTTP client library) Base64 texts made by the base64 tool, with padding,
# line breaks and a stray character; JSON documents written by hand.
mkdir -p "$corpus/fuzz_base64_decode" "$corpus/fuzz_json_reader"
printf 'Base64 seed bytes' | base64 -w0 > "$corpus/fuzz_base64_decode/plain"
head -c 200 /dev/zero | tr '\0' 'x' | base64 -w 76 > "$corpus/fuzz_base64_decode/lines"
printf 'YWJj\r\nZG*V=' > "$corpus/fuzz_base64_decode/stray"
printf '{"id":1,"name":"n","extra":[1,2.5,null,true],"nested":{"a":"\\u00e9"}}' > "$corpus/fuzz_json_reader/object"
printf '// comment\n[18446744073709551615, -9223372036854775808, 1e308, "s"]' > "$corpus/fuzz_json_reader/array"
printf '{"a":[[[[{"b":{}}]]]], "c": /* c */ false}' > "$corpus/fuzz_json_reader/nested"

# (Animation tracks) A rotation channel with 16-bit keys and its key-data
# block, laid out by hand: image size, image (channel, sampler, target,
# quantization with scale and bias), then the block (two buffers: frame
# numbers and keys).
mkdir -p "$corpus/fuzz_animation_track"
python3 - "$corpus/fuzz_animation_track/rotation" <<'PY'
import struct, sys
image = bytearray(32 + 32 + 12 + 12 + 16 + 16)
def rel(field, target):
    struct.pack_into("<i", image, field, target - field)
rel(8, 32); rel(16, 64); rel(28, 76)
struct.pack_into("<iiii", image, 32, 1, 3, 0, 0)
struct.pack_into("<iiiHH", image, 48, 6, 4, 1, 0, 8)
struct.pack_into("<ii", image, 68, 5, 0)
struct.pack_into("<i", image, 76, 1); rel(80, 88); rel(84, 104)
struct.pack_into("<4f", image, 88, *([1 / 32767.0] * 4))
keys = struct.pack("<12h", 0, 0, 0, 32767, 0, 23170, 0, 23170, -16384, 0, 28378, 0)
block = struct.pack("<Ii", 2, 4) + struct.pack("<Ii", 6, 12) + struct.pack("<Ii", 24, 12) + struct.pack("<3H", 0, 1, 2) + b"\0\0" + keys
open(sys.argv[1], "wb").write(struct.pack("<I", len(image)) + bytes(image) + block)
PY

# (Collada meshes) Geometry blocks laid out by hand as the writer lays them:
# header, five per-source arrays of one source (stride 12, offset 0, float,
# three components, no decode), the box, then `groups` 76-byte primitive
# groups of one triangle over vertices 0 to 3; the fuzz target adds the
# nested vertex and index data.
mkdir -p "$corpus/fuzz_collada_mesh"
for groups in 0 1 2; do
python3 - "$corpus/fuzz_collada_mesh/quad$groups" "$groups" <<'PY'
import struct, sys
groups = int(sys.argv[2])
block = bytearray(128 + 76 * groups)
def rel(field, target):
    struct.pack_into("<i", block, field, target - field)
for a, value in enumerate((12, 0, 6, 3, 0)):
    struct.pack_into("<I", block, 8 + 8 * a, 1); rel(12 + 8 * a, 108 + 4 * a)
    struct.pack_into("<I", block, 108 + 4 * a, value)
struct.pack_into("<I", block, 76, groups)
if groups:
    rel(80, 128)
struct.pack_into("<6f", block, 84, 0, 0, 0, 1, 1, 0)
for g in range(groups):
    at = 128 + 76 * g
    block[at + 12:at + 30] = bytes([0] + [0xFF] * 17)
    struct.pack_into("<III", block, at + 32, 0, 3, 3)
open(sys.argv[1], "wb").write(bytes(block))
PY
done

cmake --build "$build_dir" --target fuzz_seed_writer
"$build_dir/fuzz/fuzz_seed_writer" "$corpus"
du -sh "$corpus"/*

# (Flash player) movies written by swf-build from the sample menu
# description, plain and compressed, with long tag headers too.
mkdir -p "$corpus/fuzz_movie_read"
cmake --build "$build_dir" --target swf-build
"$build_dir/tools/swfwrite/swf-build" tools/swfwrite/samples/menu.json "$corpus/fuzz_movie_read/menu.swf"
"$build_dir/tools/swfwrite/swf-build" tools/swfwrite/samples/menu.json "$corpus/fuzz_movie_read/menu-cws.swf" --cws
sed 's/"as3": false,/"as3": false, "longHeaders": true,/' tools/swfwrite/samples/menu.json > "$work/long.json"
"$build_dir/tools/swfwrite/swf-build" "$work/long.json" "$corpus/fuzz_movie_read/menu-long.swf"

# (Flash player, AS3 program model) Movies of an independent compiler: Debian's
# haxe compiles each program of tools/swfrun/haxe (with its symbol library,
# lib.json, linked in as the swfrun tests do). The movies go to the movie
# targets uncompressed, so that mutations reach their tags; the bytes of
# each DoABC tag after its flags word and name, behind a 0 (the standard
# layout), go to the bytecode targets.
if command -v haxe > /dev/null; then
  mkdir -p "$work/haxe"
  for program in tools/swfrun/haxe/*/; do
    name="$(basename "$program")"
    library=()
    if [ -f "$program/lib.json" ]; then
      "$build_dir/tools/swfwrite/swf-build" "$program/lib.json" "$work/haxe/$name-lib.swf"
      library=(-swf-lib "$work/haxe/$name-lib.swf")
    fi
    (cd "$work/haxe" && haxe -cp "$OLDPWD/$program" -main Main -swf-version 10 -D native-trace \
      -swf "$work/haxe/$name.swf" "${library[@]}")
  done
  python3 - "$corpus" "$work"/haxe/*.swf <<'PY'
import os, struct, sys, zlib
corpus = sys.argv[1]
for path in sys.argv[2:]:
    name = "haxe-" + os.path.basename(path)[:-4]
    if name.endswith("-lib"):
        continue
    data = open(path, "rb").read()
    body = zlib.decompress(data[8:]) if data[:3] == b"CWS" else data[8:]
    movie = b"FWS" + data[3:4] + struct.pack("<I", 8 + len(body)) + body
    open(os.path.join(corpus, "fuzz_movie_read", name + ".swf"), "wb").write(movie)
    at = (5 + 4 * (body[0] >> 3) + 7) // 8 + 4
    blocks = 0
    while at + 2 <= len(body):
        word = struct.unpack_from("<H", body, at)[0]; at += 2
        code, size = word >> 6, word & 0x3F
        if size == 0x3F:
            size = struct.unpack_from("<I", body, at)[0]; at += 4
        if code == 82:
            block = body[at + 4:at + size]
            block = block[block.index(b"\0") + 1:]
            suffix = "" if blocks == 0 else "-%d" % blocks
            blocks += 1
            for target in ("fuzz_abc_read", "fuzz_avm2_run"):
                os.makedirs(os.path.join(corpus, target), exist_ok=True)
                open(os.path.join(corpus, target, name + suffix), "wb").write(b"\0" + block)
        at += size
PY
else
  echo "make-corpus: haxe not found (Debian package haxe): no seeds from the Haxe programs" >&2
fi

# (Flash player) an ActionScript 3 movie whose SymbolClass tags bind a class
# to a sprite and a bitmap, with labels and sound tags, plain and compressed.
"$build_dir/tools/swfwrite/swf-build" tools/swfwrite/samples/classes.json "$corpus/fuzz_movie_read/classes.swf"
"$build_dir/tools/swfwrite/swf-build" tools/swfwrite/samples/classes.json "$corpus/fuzz_movie_read/classes-cws.swf" --cws
# (Flash player) hand-made ActionScript 2 movies: a sprite that places
# itself twice at one depth, a root that places it twice at one depth, a
# getter and a setter from addProperty, and gotos to NaN and huge frames.
cat > "$work/frames-and-depths.json" <<'JSON'
{"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10, "tags": [
  {"type": "sprite", "id": 5, "tags": [
    {"type": "place", "depth": 1, "id": 5, "name": "x"},
    {"type": "place", "depth": 1, "id": 5, "name": "y"}, {"type": "frame"}]},
  {"type": "sprite", "id": 6, "tags": [
    {"type": "action", "script": "constantpool \"in\"\npush c8:0\ntrace\npush 1\ncall"}, {"type": "frame"},
    {"type": "frame"}]},
  {"type": "place", "depth": 1, "id": 5, "name": "a"},
  {"type": "place", "depth": 1, "id": 5, "name": "b"},
  {"type": "place", "depth": 2, "id": 6, "name": "c"},
  {"type": "action", "script": "definefunction \"g\" -> ge\npush 2147483648.0\nreturn\nge: push \"o\" 0 \"Object\"\nnewobject\nsetvariable\npush null \"g\"\ngetvariable\npush \"f\" 3 \"o\"\ngetvariable\npush \"addProperty\"\ncallmethod\npop\npush \"o\"\ngetvariable\npush \"f\"\ngetmember\npush 1 \"c\"\ngetvariable\npush \"gotoAndPlay\"\ncallmethod\npop\npush 0 0\ndivide\npush 1 \"c\"\ngetvariable\npush \"gotoAndStop\"\ncallmethod\npop\npush \"Infinity\"\ngotoframe2 1"},
  {"type": "frame"},
  {"type": "frame"}]}
JSON
"$build_dir/tools/swfwrite/swf-build" "$work/frames-and-depths.json" "$corpus/fuzz_movie_read/frames-and-depths.swf"
# The player plays the movies the reader reads (fuzz_movie_play).
mkdir -p "$corpus/fuzz_movie_play"
cp "$corpus"/fuzz_movie_read/* "$corpus/fuzz_movie_play/"

# (player's data) a profile save, map pieces of both layouts and a quest save
# written by mkdata; the first byte picks the reader (0 profile, 1 map piece,
# 2 quest entries).
mkdir -p "$corpus/fuzz_profile_saves"
cmake --build "$build_dir" --target mkdata
mkdata="$build_dir/tools/mkdata/mkdata"
printf '%s' '{"tutorial_step": 60, "coins": 5, "expansion": {"level": 2, "slots": [[1, 0.5, 2]]},
  "vehicles": [{"id": "HASK", "level": 2, "upgrades": [[2, 0], [1, -1]]}, {"id": "GHOST"}],
  "selected": "HASK", "stickers": ["stck_car_hask01"], "notifications": [{"title": "t", "message": "m"}]}' \
  > "$work/profile.json"
"$mkdata" save profile "$work/profile.json" "$work/profile.bin"
{ printf '\000'; cat "$work/profile.bin"; } > "$corpus/fuzz_profile_saves/profile"
printf '%s' '{"expansion": {"level": 3}, "counters": [1, 2]}' > "$work/map.json"
"$mkdata" save map "$work/map.json" "$work/map.bin"
{ printf '\001'; cat "$work/map.bin"; } > "$corpus/fuzz_profile_saves/map"
"$mkdata" save map "$work/map.json" "$work/old.bin" --old-layout
{ printf '\001'; cat "$work/old.bin"; } > "$corpus/fuzz_profile_saves/map-old"
printf '%s' '{"quests": [{"name": "Q_A", "new": 1, "progress": [5]}, {"name": "Q_B", "completed": 1,
  "progress": [1, 2, 3]}]}' > "$work/quests.json"
"$mkdata" save quests "$work/quests.json" "$work/quests.bin"
{ printf '\002'; tail -c +5 "$work/quests.bin"; } > "$corpus/fuzz_profile_saves/quests"

# An event track and a clip table in one image, names as stored references
# (image offsets: the fuzz target puts a 44-byte header before the input).
mkdir -p "$corpus/fuzz_animation_events"
python3 - "$corpus/fuzz_animation_events/events-and-clips" <<'PY'
import struct, sys
data = bytearray(136)
def rel(field, target):
    struct.pack_into("<i", data, field, target - field)
ref = lambda offset: offset + 44
struct.pack_into("<iiii", data, 0, 4, 0, 2, 0); rel(12, 40)
struct.pack_into("<i", data, 16, 2); rel(20, 48)
struct.pack_into("<i", data, 24, 2); rel(28, 76)
struct.pack_into("<i", data, 32, 2); rel(36, 108)
struct.pack_into("<ii", data, 40, 100, 500)
struct.pack_into("<I", data, 48, 1); rel(52, 64)
struct.pack_into("<I", data, 56, 2); rel(60, 68)
struct.pack_into("<III", data, 64, ref(112), ref(112), ref(117))
struct.pack_into("<Iiii", data, 76, ref(122), 0, 1000, 0)
struct.pack_into("<Iiii", data, 92, ref(127), 1000, 1500, 1100)
struct.pack_into("<HH", data, 108, 0, 1)
data[112:131] = b"step\0dust\0idle\0run\0"
open(sys.argv[1], "wb").write(bytes(data))
PY

# (town shop) the sample lists of elements, upgrades, market prices and
# vehicles written by mkdata, each but the last behind its 16-bit length.
mkdir -p "$corpus/fuzz_shop_lists"
cmake --build "$build_dir" --target mkdata
for list in element_templates element_upgrades market_prices zephList; do
  "$build_dir/tools/mkdata/mkdata" list "$list" "tools/mkdata/data/lists/$list.csv" "$work/$list.data"
done
python3 - "$work" "$corpus/fuzz_shop_lists/sample" <<'PY'
import sys
work, out = sys.argv[1], sys.argv[2]
seed = b""
for name in ("element_templates", "element_upgrades", "market_prices"):
    data = open(f"{work}/{name}.data", "rb").read()
    seed += len(data).to_bytes(2, "little") + data
seed += open(f"{work}/zephList.data", "rb").read()
open(out, "wb").write(seed)
PY

# (race tracks) the test tracks mktrack writes: every named one and the
# first five random loops.
mkdir -p "$corpus/fuzz_track_file"
cmake --build "$build_dir" --target mktrack
"$build_dir/tools/mktrack/mktrack" fixtures "$work/tracks"
find "$work/tracks" -name '*.trk' ! -name 'random_*' -exec cp {} "$corpus/fuzz_track_file/" \;
cp "$work"/tracks/random_0[1-5].trk "$corpus/fuzz_track_file/"

# (purchase client) a bought transaction with its item and further members,
# one the manager reprocesses, a product list and a result.
mkdir -p "$corpus/fuzz_iap_transaction"
base='"billing_name":"card","billing_type":"ecomm","error":0,"error_message":"","error_string":"","payment_state":1,"process_count":0,"seconds_before_transaction":0,"timestamp":"1700000000","transaction_time":""'
printf '{%s,"transaction_state":3,"transaction_id":"T1","item_id":"content","item":{"id":"cash_20","type":"cash","amount":20,"virtual_cash_type":"gems","bonus":[1,2]},"receipt":{"a":[1,2]}}' "$base" \
  > "$corpus/fuzz_iap_transaction/bought"
printf '{%s,"transaction_state":-1,"transaction_id":"T3"}' "$base" > "$corpus/fuzz_iap_transaction/reprocess"
printf '{"items":[{"title":"Coins","id":"coins_10","description":"Ten coins","amount":10,"type":"coins","tracking_uid":"","billing_methods":[{"type":"ecomm","name":"card","currency":"USD","currency_symbol":"$","price":0.99,"display_price":"$0.99","replaced_price":1.99,"content_id":"c1"}],"tag":"new"},null]}' \
  > "$corpus/fuzz_iap_transaction/products"
printf '{"iap_error":0,"iap_error_string":"none"}' > "$corpus/fuzz_iap_transaction/result"

# (online-services client) Response bodies: a list of user records, null, and
# an answer with a comment.
mkdir -p "$corpus/fuzz_response_entries"
printf '[{"credentials": ["facebook:x", {"type": "game", "username": "a"}]}, 3, null]' \
  > "$corpus/fuzz_response_entries/array"
printf 'null' > "$corpus/fuzz_response_entries/null"
printf '/* a comment */ {"access_token": "t", "approvals": {"x": 1}}' > "$corpus/fuzz_response_entries/object"

# (purchase controller and simulated billing) The first byte picks the use:
# odd, a catalogue file; even, request data over a fixed catalogue. A rule
# set, a catalogue with a product lacking its currency, a confirmation with
# a promotion, a content-list confirmation and a purchase.
mkdir -p "$corpus/fuzz_iap_services"
printf '0{"name":"default","rules":[{"name":"buy","actions":[{"service":"IOSBilling","request":"buy_product"}]}]}' \
  > "$corpus/fuzz_iap_services/rules"
printf '1{"products":[{"content_id":"coins","locale":"en_US@currency=EUR","price":0.99},{"content_id":"x"}]}' \
  > "$corpus/fuzz_iap_services/catalogue"
printf '0{"tag":1,"items":[{"id":"coins","price_promo":{"USD":1.99}},{"id":"none"}]}' \
  > "$corpus/fuzz_iap_services/confirm"
printf '0{"prices":{"a":{"billing_methods":[{"type":"crm","name":"n","currency":"X","currency_symbol":"x","price":1,"display_price":"1","content_id":"coins","replaced_content_id":"gold"}]}}}' \
  > "$corpus/fuzz_iap_services/prices"
printf '0{"item":{"billing_methods":[{"type":"ios","name":"ios_v2","currency":"USD","currency_symbol":"$","price":0.99,"display_price":"$0.99","content_id":"coins"}]}}' \
  > "$corpus/fuzz_iap_services/buy"
# (cloud save library) Containers written by lsftool under the all-zero key
# the fuzz target reads with: the game's ledger, and two objects of which the
# second carries a wrong CRC.
mkdir -p "$corpus/fuzz_save_container"
cmake --build "$build_dir" --target lsftool
zero_key=00000000000000000000000000000000
"$build_dir/tools/lsftool/lsftool" write "$corpus/fuzz_save_container/ledger" "$zero_key" \
  '#cash:0#coins:10000#fuel:0#0#'
"$build_dir/tools/lsftool/lsftool" write "$corpus/fuzz_save_container/bad_crc" "$zero_key" --bad-crc 1 '' second

# (e-commerce purchase service) The first byte picks the request kind (low
# two bits) and whether the rest is input data (bit 2 clear) or an answer:
# a verify input, a pre-buy input, a limitation check's input, a delivered
# verify answer, an error description and an end answer.
mkdir -p "$corpus/fuzz_iap_ecomm"
base='"billing_name":"card","billing_type":"ecomm","error":0,"error_message":"","error_string":"","payment_state":1,"process_count":0,"seconds_before_transaction":0,"timestamp":"1700000000","transaction_time":""'
printf '\001{%s,"transaction_state":0,"item_id":"coins","transaction_receipt":"r+1="}' "$base" \
  > "$corpus/fuzz_iap_ecomm/verify_input"
printf '\000{"item":{"id":"coins","qty":5},"billing":{"name":"card"}}' > "$corpus/fuzz_iap_ecomm/prebuy_input"
printf '\003{"items":[{"billing_methods":[{"name":"shop"}]}]}' > "$corpus/fuzz_iap_ecomm/check_input"
printf '\005{"status":"delivered","info":"eyJjb2lucyI6NX0=","bonus":"x"}' > "$corpus/fuzz_iap_ecomm/verify_answer"
printf '\004{"code":12,"code_str":"limit","message":"later","next_transaction_time":"12:00","seconds_before_next_transaction":30}' \
  > "$corpus/fuzz_iap_ecomm/error_answer"
printf '\006{"status":"1"}' > "$corpus/fuzz_iap_ecomm/end_answer"

# (purchase store) Pieces split at zero bytes: refresh result, product data,
# limitation answer, then the polled transactions: a whole refresh with two
# transactions, and a failed refresh with an unreadable limitation answer.
mkdir -p "$corpus/fuzz_iap_store"
printf '{"iap_error":0}\000{"items":[{"locale":"en_US","billing_methods":[{"type":"ios","name":"ios_v2","currency":"USD","currency_symbol":"$","price":0.99,"display_price":"$0.99","content_id":"coins"}]}]}\000{"enabled":true}\000{%s,"transaction_state":3,"transaction_id":"T1","item_id":"coins","item":{"id":"coins","type":"cash","amount":100}}\000{%s,"transaction_state":-1}' "$base" "$base" \
  > "$corpus/fuzz_iap_store/refresh_and_poll"
printf '{"iap_error":-2147483645,"iap_error_string":"no"}\000\000not json\000[]' > "$corpus/fuzz_iap_store/failed"

# (federation and assets services) The first byte picks the use (two low
# bits): settings, an asset name (bit 2: its metadata), an answer to an
# asset request (bit 2: metadata) and a content list.
mkdir -p "$corpus/fuzz_iap_located"
printf '\000{"client_id":"c","save_path":"icons/","access_token":"a+b","crm_bootstrap_host":"127.0.0.1","crm_bootstrap_port":20001,"crm_ca_bundle":"/nonexistent"}' \
  > "$corpus/fuzz_iap_located/settings"
printf '\005dir/logo name.png' > "$corpus/fuzz_iap_located/asset_name"
printf '\002\000 binary\377' > "$corpus/fuzz_iap_located/icon"
printf '\006{"hash":"abc"}' > "$corpus/fuzz_iap_located/metadata"
printf '\003{"items":[{"id":"coins"}]}' > "$corpus/fuzz_iap_located/content_list"

# (parametric controllers) One seed per writer-made controller with an
# inside parameter and no patch, one patching a count, one of raw data.
mkdir -p "$corpus/fuzz_parametric_controllers"
python3 - "$corpus/fuzz_parametric_controllers" <<'PY'
import struct, sys, os
folder = sys.argv[1]
for kind, p in enumerate([(5, 0, 0), (0, 1, 0), (5, 3, 0), (1, 1, 1), (0.2, 0.2, 0.2), (0, 0.5, -0.5)]):
    with open(os.path.join(folder, "type%d" % kind), "wb") as f:
        f.write(struct.pack("<B3f", kind, *p))
with open(os.path.join(folder, "patched"), "wb") as f:
    f.write(struct.pack("<B3fHB", 2, 5, 3, 0, 4, 0x7f))
with open(os.path.join(folder, "raw"), "wb") as f:
    f.write(struct.pack("<B3f", 0x80, 1, 1, 1) + struct.pack("<3i", 12, 2, 8) + struct.pack("<3f", 1, 0, 0))
PY

# (Collada scenes) bare resources from our ".bdae" writer: billboards, force
# fields and a particle system, lights and cameras, an animation package,
# skin and morph controllers, level-of-detail and named mesh instances; and
# the block kinds built on their own: meshes, skins, animations (stored and
# packed, float and quantized keys) and particle systems.
mkdir -p "$corpus/fuzz_collada_scene"
cmake --build "$build_dir" --target fuzz_scene_seed_writer
"$build_dir/fuzz/fuzz_scene_seed_writer" "$corpus/fuzz_collada_scene"

# (Flash player) shape and morph tag bodies from our SWF writer's shapes.
mkdir -p "$corpus/fuzz_shape_read"
cmake --build "$build_dir" --target fuzz_shape_seed_writer
"$build_dir/fuzz/fuzz_shape_seed_writer" "$corpus/fuzz_shape_read"

# (Flash player) font and text tag bodies and ".fnt" files of DejaVu glyphs;
# DefineEditText bodies from our SWF writer (plain, HTML, input) for
# fuzz_edit_text, then style sheets and HTML text for its parsers: a
# settings byte, the CSS, a zero byte and the HTML.
mkdir -p "$corpus/fuzz_font_read" "$corpus/fuzz_fnt_read" "$corpus/fuzz_edit_text"
cmake --build "$build_dir" --target fuzz_text_seed_writer
"$build_dir/fuzz/fuzz_text_seed_writer" "$dejavu_sans" "$corpus/fuzz_font_read" \
  "$corpus/fuzz_fnt_read" "$corpus/fuzz_edit_text"
printf '\003.title{color:#ff0000;font-size:18}\n.a { color : red } .b{font-weight:bold;text-align:right;margin-left:4}\000<p class="title">Hi</p><span class="a">x</span><P>y</P><textformat indent="3" leading="2">z</textformat>' \
  > "$corpus/fuzz_edit_text/css_classes"
printf '\033.i{font-style:italic}\000<p>A<img src="pic" width="10" height="8" style="float:left;padding:2">B<img src="pic" style="float:right">C</p><li>item</li><font size="50%%">s</font><font size="-20">t</font><u>u</u>' \
  > "$corpus/fuzz_edit_text/images_and_lists"

# (offline store) The sample initial feed from iapdata, then small feeds: a
# replaced price and categories, a rejected item, a category object, a price
# that is an object, and a promotion alone.
mkdir -p "$corpus/fuzz_iap_offline_feed"
cmake --build "$build_dir" --target iapdata
"$build_dir/tools/iapdata/iapdata" feed "$corpus/fuzz_iap_offline_feed/sample"
printf '{"prices":[{"item":"a","quantity":2,"replaced_quantity":1,"category":["x","y"],"billing_methods":[{"type":"t","name":"n","price":[{"currency":"USD","price":1.5}],"replaced_price":[{"currency":"USD","price":2}]}]}],"promotion":{"end_date":"d","description":"s"}}' \
  > "$corpus/fuzz_iap_offline_feed/promoted"
printf '{"prices":[{"item":"a","quantity":1,"billing_methods":[{"type":"t","name":"n","price":[{"currency":"EUR","price":0}]}]},{"item":""}],"promotion":{}}' \
  > "$corpus/fuzz_iap_offline_feed/rejected"
printf '{"prices":[{"item":"a","quantity":1,"category":{"k":"v"},"billing_methods":[]}]}' \
  > "$corpus/fuzz_iap_offline_feed/category_object"
printf '[{"type":"t","name":"n","price":{"currency":"USD","price":1}},{"type":"t","name":"m","price":[{"currency":"USD","price":-1}]}]' \
  > "$corpus/fuzz_iap_offline_feed/price_object"
printf '{"promotion":{"end_date":5}}' > "$corpus/fuzz_iap_offline_feed/promotion_only"

# (player debugger) Messages as type, length, payload: the member list of
# id 1, a member set, the display tree and the class reports, a breakpoint
# and a step; then a debug file with a script, two offsets and a debug id.
mkdir -p "$corpus/fuzz_player_debugger"
printf '\001\004\001\000\000\000\000\010\001\000\000\000n\0007\000\037\000\047\000\050\007Object\000\051\004\001\000\000\000\054\001\001' \
  > "$corpus/fuzz_player_debugger/reports"
printf '\004\010\000\000\000\000\050\000\000\000\007\016C:\\src\\a.as\000\014\000\000\000\012\000\002\000' \
  > "$corpus/fuzz_player_debugger/breakpoints"
printf 'FWD\004\000\000\000\000\001\000\000\000\000\000\000\000m\000s\000\001\000\000\000\001\000\000\000\003\000\000\000\050\000\000\000\003\000\000\000abcdefghijklmnop' \
  > "$corpus/fuzz_player_debugger/debug_file"
# The sprite and display requests: timeline, frame, goto, timings, draw mode,
# isolation, a shown bitmap, the bitmaps, fonts and caches, function source.
printf '\041\004\001\000\000\000\042\004\001\000\000\000\043\010\001\000\000\000\002\000\000\000\044\004\001\000\000\000\027\004\001\000\000\000\030\004\001\000\000\000\031\004\001\000\000\000\032\000\035\000\026\000\052\004\001\000\000\000\046\000' \
  > "$corpus/fuzz_player_debugger/display"
