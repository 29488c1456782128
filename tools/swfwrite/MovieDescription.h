#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SwfWriter.h"

namespace Json {
class Value;
}

namespace swfwrite {

// Fills a writer from a movie description (JSON): header fields, then the
// tags in order. Scripts are assembler text (tools/as2asm for actions,
// tools/abcasm for bytecode). False with `error` naming the tag on a fault.
//
//   {"version": 10, "width": 550, "height": 400, "rate": 24, "as3": false,
//    "frameCount": 3, "longHeaders": false, "fileAttributes": true,
//    "tags": [{"type": "frame"}, {"type": "label", "name": "intro"}, ...]}
//
// Tag types: frame, label, action {script}, initAction {sprite, script},
// abc {script, name, optimized}, symbols {entries: [[id, name]]}, background
// {color: [r, g, b]}, export {entries}, import {url, entries, v2}, scenes
// {scenes: [[offset, name]], labels: [[frame, name]]}, debugId {bytes},
// sprite {id, frameCount, tags}, lossless {id, alpha, format, width, height,
// data, palette}, jpeg {code, id, data}, native {id, width, height, rgba,
// compressed}, sound {id, flags, samples, data}, startSound {id},
// streamHead {v2, flags, samples}, streamBlock {data}, place {version,
// depth, id, move, matrix: [a, b, c, d, tx, ty], name, className, ratio,
// clipDepth, blendMode, filterList (FILTERLIST bytes), colorMul: [r, g, b(, a)] and colorAdd (8.8 and
// units), clipActions: [{events, keyCode, script}], wideEvents (32-bit event
// flags; by default from version 6 on)}, remove {depth, id}, raw {code,
// bytes, long}, shape {code (2, 22, 32, 83), id, fills, lines, paths} and
// morph {code (46, 84), id, startFills, endFills, startLines, endLines,
// startPaths, endPaths} in pixels: a fill is {color: [r, g, b, a]} or
// {type: "linear"/"radial"/"focal", matrix, stops: [[ratio, color]]} or
// {type: "bitmap", bitmap, matrix, clipped, smooth}; a line {width, color,
// fill}; a path {fill0, fill1, line, move: [x, y], edges: [[x, y] or
// [cx, cy, x, y]], newFills, newLines}; button {code (7, 34), id, menu,
// records: [{id, depth, states: ["up", "over", "down", "hit"], matrix
// (twips), colorMul, colorAdd, filterList, blendMode}], script (DefineButton),
// actions: [{conditions, keyCode, script}] (DefineButton2), actionOffset and
// condActionSizes (forced values for corrupt movies)} and buttonSound {id,
// sounds: [{id, stop, noMultiple, loops}] (roll out, roll over, press,
// release)}, font {id, name, bold, italic} (DefineFont2 naming a device
// font) and editText {id, bounds, font, height, text, ...} (DefineEditText;
// the keys are listed beside its reader in MovieDescription.cpp).
bool build_movie(const Json::Value& description, SwfWriter& writer, std::string& error);

// The debugger's view of a movie's frame actions (the main timeline's
// action tags; those inside sprites are not placed): each script's text and
// the file offsets of its source lines, and the debug id when the movie has
// one.
struct MovieDebugInfo {
    struct Script {
        std::string name;
        std::string text;
        std::vector<std::pair<int32_t, int32_t>> lines;  // line, SWF byte offset
    };
    std::vector<Script> scripts;
    std::vector<uint8_t> debugId;  // empty without a debugId tag
};
bool build_movie(const Json::Value& description, SwfWriter& writer, std::string& error, MovieDebugInfo& debug);
// The ".swd" file of a movie with a debug id (empty without one): a script
// record per action tag (module ids from 1), its line offsets, the id.
std::vector<uint8_t> debug_file(const MovieDebugInfo& debug);

}  // namespace swfwrite
