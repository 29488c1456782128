/*
 * Builds a SWF movie from a JSON description and, on request, the debug file that goes with it.
 * build_movie copies the header settings into the SwfWriter, then add_tags walks the "tags" list
 * in order and add_tag picks a branch by the "type" string. The small converters above them turn
 * JSON values into the structs that the shape, button, text and font encoders take. A sprite runs
 * add_tags again on a writer of its own. Failures travel back as false plus an error text, while
 * the exceptions JsonCpp throws are caught in build_movie. Main timeline scripts also leave their
 * line positions in MovieDebugInfo, which debug_file reads afterwards.
 */
#include "MovieDescription.h"

#include <json/json.h>

#include <cmath>

#include "AbcAssembler.h"
#include "AbcEncoder.h"
#include "As2Assembler.h"
#include "ButtonWriter.h"
#include "EditTextWriter.h"
#include "FontWriter.h"
#include "ShapeWriter.h"

namespace swfwrite {

namespace {

// A missing member reads as null in JsonCpp and iterates as an empty list, so optional byte lists
// need no check by the caller. Values keep their low eight bits: 300 becomes 44.
std::vector<uint8_t> byte_list(const Json::Value& list)
{
    std::vector<uint8_t> out;
    for (const Json::Value& v : list) {
        out.push_back(uint8_t(v.asUInt()));
    }
    return out;
}

// Each entry is an [id, name] pair. Order and duplicates are kept as given.
std::vector<std::pair<uint16_t, std::string>> id_names(const Json::Value& list)
{
    std::vector<std::pair<uint16_t, std::string>> out;
    for (const Json::Value& e : list) {
        out.emplace_back(uint16_t(e[0].asUInt()), e[1].asString());
    }
    return out;
}

// Like id_names, but the numbers keep 32 bits, as the scene and frame label lists need.
std::vector<std::pair<uint32_t, std::string>> number_names(const Json::Value& list)
{
    std::vector<std::pair<uint32_t, std::string>> out;
    for (const Json::Value& e : list) {
        out.emplace_back(e[0].asUInt(), e[1].asString());
    }
    return out;
}

// Works on any object with a "script" member, so timeline tags, clip actions and button actions
// share it. On failure `error` holds the assembler's message and `lines` is left untouched.
bool assemble_actions(const Json::Value& tag, std::vector<uint8_t>& out, std::string& error,
                      std::vector<as2asm::As2Assembler::LineStart>* lines = nullptr)
{
    as2asm::As2Assembler assembler;
    if (!assembler.assemble(tag["script"].asString(), out)) {
        error = assembler.error();
        return false;
    }
    if (lines != nullptr) {
        *lines = assembler.lineStarts();
    }
    return true;
}

// Shapes in pixels, turned into the writer's twips.
int32_t shape_twips(const Json::Value& v)
{
    // Rounds to the nearest twip instead of cutting off: 1.23 pixels are 24.6 twips and become 25.
    return int32_t(std::lround(v.asDouble() * 20.0));
}

ShapeColor shape_color(const Json::Value& v)
{
    ShapeColor c;
    c.r = uint8_t(v[0].asUInt());
    c.g = uint8_t(v[1].asUInt());
    c.b = uint8_t(v[2].asUInt());
    // Three numbers mean an opaque colour. A fourth gives the alpha, so [255, 0, 0, 128] is a half
    // transparent red.
    c.a = v.size() > 3 ? uint8_t(v[3].asUInt()) : 255;
    return c;
}

// {color} | {type: "linear" | "radial" | "focal", matrix, stops: [[ratio,
// color]], focal} | {type: "bitmap", bitmap, matrix, clipped, smooth}; the
// matrix as [a, b, c, d, tx, ty] with the translation in pixels.
ShapeFill shape_fill(const Json::Value& v)
{
    ShapeFill fill;
    // A fill without a type counts as solid, and so does one with an unknown type, since the last
    // branch takes whatever is left.
    const std::string type = v.get("type", "solid").asString();
    if (v.isMember("matrix")) {
        // Only the last two numbers are lengths and get scaled: [1, 0, 0, 1, 2.5, 0] moves by 50
        // twips. A shorter list leaves the remaining entries at their defaults.
        for (Json::ArrayIndex i = 0; i < 6 && i < v["matrix"].size(); ++i) {
            fill.matrix[i] = i < 4 ? v["matrix"][i].asDouble() : v["matrix"][i].asDouble() * 20.0;
        }
    }
    if (type == "linear" || type == "radial" || type == "focal") {
        fill.type = type == "linear" ? 0x10 : type == "radial" ? 0x12 : 0x13;
        for (const Json::Value& stop : v["stops"]) {
            fill.stops.push_back({uint8_t(stop[0].asUInt()), shape_color(stop[1])});
        }
        // Read for the three gradient types alike, with 0 when the description gives none.
        fill.focalPoint = v.get("focal", 0.0).asDouble();
    } else if (type == "bitmap") {
        // "smooth" is stored inverted, as its bit switches smoothing off. The defaults give 0x40,
        // and a clipped fill with smooth false gives 0x43.
        fill.type =
            0x40 | (v.get("clipped", false).asBool() ? 0x01 : 0x00) | (v.get("smooth", true).asBool() ? 0x00 : 0x02);
        fill.bitmapId = uint16_t(v["bitmap"].asUInt());
    } else {
        fill.color = shape_color(v["color"]);
    }
    return fill;
}

// {width (pixels), color, fill}.
ShapeLine shape_line(const Json::Value& v)
{
    ShapeLine line;
    // Without a width the line is one pixel, or 20 twips, wide.
    line.width = uint16_t(shape_twips(v.get("width", 1.0)));
    if (v.isMember("color")) {
        line.color = shape_color(v["color"]);
    }
    // hasFill follows the presence of "fill". A colour given beside it is kept too.
    if (v.isMember("fill")) {
        line.hasFill = true;
        line.fill = shape_fill(v["fill"]);
    }
    return line;
}

// {fill0, fill1, line, move: [x, y], edges: [[x, y] or [cx, cy, x, y]],
// newFills, newLines}.
std::vector<ShapePath> shape_paths(const Json::Value& list)
{
    std::vector<ShapePath> out;
    for (const Json::Value& v : list) {
        ShapePath path;
        path.fill0 = v.get("fill0", 0).asInt();
        path.fill1 = v.get("fill1", 0).asInt();
        path.line = v.get("line", 0).asInt();
        // Without "move" the path keeps the start point that ShapePath sets by default.
        if (v.isMember("move")) {
            path.x = shape_twips(v["move"][0]);
            path.y = shape_twips(v["move"][1]);
        }
        for (const Json::Value& e : v["edges"]) {
            // The length of an edge decides its kind: [10, 5] is a line to (200, 100) twips, while
            // four numbers are a curve with its control point first.
            path.edges.push_back(
                e.size() >= 4 ? curve_to(shape_twips(e[0]), shape_twips(e[1]), shape_twips(e[2]), shape_twips(e[3]))
                              : line_to(shape_twips(e[0]), shape_twips(e[1])));
        }
        // Either list alone starts new styles, and the other then stays empty. An empty list
        // counts as well, because the test is for presence.
        if (v.isMember("newFills") || v.isMember("newLines")) {
            path.newStyles = true;
            for (const Json::Value& f : v["newFills"]) {
                path.newFills.push_back(shape_fill(f));
            }
            for (const Json::Value& l : v["newLines"]) {
                path.newLines.push_back(shape_line(l));
            }
        }
        out.push_back(path);
    }
    return out;
}

// `each` converts one element, so fills and lines share this loop and the result keeps the list's
// order.
template <class T, class F>
std::vector<T> shape_list(const Json::Value& list, F&& each)
{
    std::vector<T> out;
    for (const Json::Value& v : list) {
        out.push_back(each(v));
    }
    return out;
}

// {id, depth, states: ["up", "over", "down", "hit"], matrix: [a, b, c, d,
// tx, ty] (translation in twips), colorMul, colorAdd, filterList,
// blendMode}.
ButtonRecordDescription button_record(const Json::Value& v)
{
    ButtonRecordDescription r;
    r.characterId = uint16_t(v["id"].asUInt());
    r.depth = uint16_t(v.get("depth", 1).asUInt());
    for (const Json::Value& state : v["states"]) {
        const std::string name = state.asString();
        // Flags accumulate over the list, so order and repeats do not matter, and an unknown state
        // name sets nothing.
        r.up = r.up || name == "up";
        r.over = r.over || name == "over";
        r.down = r.down || name == "down";
        r.hitTest = r.hitTest || name == "hit";
    }
    const Json::Value& m = v["matrix"];
    // A matrix is taken only when it has exactly six numbers; otherwise the record's defaults
    // stay. The translation is already in twips, unlike in shape_fill, so it is not multiplied by
    // 20.
    if (m.isArray() && m.size() == 6) {
        r.a = m[0].asDouble();
        r.b = m[1].asDouble();
        r.c = m[2].asDouble();
        r.d = m[3].asDouble();
        r.tx = m[4].asInt();
        r.ty = m[5].asInt();
    }
    for (const Json::Value& x : v["colorMul"]) {
        r.colorMul.push_back(x.asInt());
    }
    for (const Json::Value& x : v["colorAdd"]) {
        r.colorAdd.push_back(x.asInt());
    }
    r.filterList = byte_list(v["filterList"]);
    // -1 marks an absent blend mode and keeps it apart from an explicit 0.
    r.blendMode = v.get("blendMode", -1).asInt();
    return r;
}

// {bounds: [xMin, xMax, yMin, yMax] (pixels), font, fontClass, height,
// color, maxLength, align ("left", "right", "center", "justify" or a
// number), leftMargin, rightMargin, indent, leading, variable, text, and the
// flags wordWrap, multiline, password, readOnly, autoSize, noSelect, border,
// wasStatic, html, useOutlines}.
EditTextDescription edit_text(const Json::Value& v)
{
    EditTextDescription field;
    // Bounds become twips here, while the height and the layout lengths below stay in pixels, as
    // EditTextDescription expects.
    for (Json::ArrayIndex i = 0; i < 4 && i < v["bounds"].size(); ++i) {
        field.bounds[i] = shape_twips(v["bounds"][i]);
    }
    field.wordWrap = v.get("wordWrap", false).asBool();
    field.multiline = v.get("multiline", false).asBool();
    field.password = v.get("password", false).asBool();
    field.readOnly = v.get("readOnly", false).asBool();
    field.autoSize = v.get("autoSize", false).asBool();
    field.noSelect = v.get("noSelect", false).asBool();
    field.border = v.get("border", false).asBool();
    field.wasStatic = v.get("wasStatic", false).asBool();
    field.html = v.get("html", false).asBool();
    field.useOutlines = v.get("useOutlines", false).asBool();
    field.fontId = v.get("font", -1).asInt();
    field.fontClass = v.get("fontClass", "").asString();
    field.fontHeight = v.get("height", 12.0).asDouble();
    // Presence decides, not the value: an explicit black still sets hasColor.
    if (v.isMember("color")) {
        field.hasColor = true;
        field.color = shape_color(v["color"]);
    }
    field.maxLength = v.get("maxLength", -1).asInt();
    // One of these members is enough to turn the layout block on. Those left out are then written
    // with their zero defaults, so giving only "indent" also means left alignment and no margins.
    if (v.isMember("align") || v.isMember("leftMargin") || v.isMember("rightMargin") || v.isMember("indent") ||
        v.isMember("leading")) {
        field.hasLayout = true;
        const Json::Value& align = v["align"];
        if (align.isString()) {
            const std::string a = align.asString();
            field.align = a == "right" ? 1 : a == "center" ? 2 : a == "justify" ? 3 : 0;
        } else {
            // Reached for a number and also for a missing "align", which JsonCpp reads as 0, that
            // is left.
            field.align = uint8_t(align.asUInt());
        }
        field.leftMargin = v.get("leftMargin", 0.0).asDouble();
        field.rightMargin = v.get("rightMargin", 0.0).asDouble();
        field.indent = v.get("indent", 0.0).asDouble();
        field.leading = v.get("leading", 0.0).asDouble();
    }
    field.variable = v.get("variable", "").asString();
    // An empty string still counts as text, because the flag depends on the member being there.
    if (v.isMember("text")) {
        field.hasText = true;
        field.text = v["text"].asString();
    }
    return field;
}

// Declared ahead because add_tag and add_tags call each other through sprites. The default for
// `debug` may appear only once, so it stands here and not at the definition.
bool add_tags(const Json::Value& tags, SwfWriter& w, std::string& error, MovieDebugInfo* debug = nullptr);

// `debug` only for the main timeline's tags.
bool add_tag(const Json::Value& tag, SwfWriter& w, std::string& error, MovieDebugInfo* debug)
{
    const std::string type = tag["type"].asString();
    if (type == "frame") {
        w.showFrame();
    } else if (type == "label") {
        w.addFrameLabel(tag["name"].asString());
    } else if (type == "action" || type == "initAction") {
        // Both kinds of script are assembled first, so a script error returns before anything of
        // this tag reaches the writer.
        std::vector<uint8_t> actions;
        std::vector<as2asm::As2Assembler::LineStart> lines;
        if (!assemble_actions(tag, actions, error, &lines)) {
            return false;
        }
        if (type == "action") {
            const std::vector<uint8_t> body = as2asm::As2Assembler::doActionBody(actions);
            w.addDoAction(body);
            if (debug != nullptr) {
                // The body closes the tags written so far.
                const size_t bodyAt = w.firstTagPosition() + w.tagsSize() - body.size();
                // bodyAt has to be worked out straight after addDoAction, while this body is still
                // the last thing written. With a first tag at 21, 40 bytes of tags and a body of
                // 12 it is 49.
                MovieDebugInfo::Script script;
                // Tags belong to the frame still being built, hence the + 1: a frameCount() of 2
                // makes the default name "frame 3".
                script.name = tag.get("name", "frame " + std::to_string(w.frameCount() + 1)).asString();
                script.text = tag["script"].asString();
                for (const as2asm::As2Assembler::LineStart& line : lines) {
                    // Line offsets count from the start of the script, and adding bodyAt turns
                    // them into positions in the movie. Offset 12 in a body at 49 is stored as 61.
                    script.lines.emplace_back(line.line, int32_t(bodyAt) + line.offset);
                }
                debug->scripts.push_back(std::move(script));
            }
        } else {
            // The actions are tied to the sprite id in "sprite". No debug entry is made for them,
            // even on the main timeline.
            w.addDoInitAction(as2asm::As2Assembler::doInitActionBody(uint16_t(tag["sprite"].asUInt()), actions));
        }
    } else if (type == "abc") {
        abcasm::AbcFile file;
        if (!abcasm::AbcAssembler::assemble(tag["script"].asString(), file, error)) {
            return false;
        }
        abcasm::AbcEncoder::Options options;
        // The same flag goes to the encoder and to addAbc, so both work from one setting.
        options.optimized = tag["optimized"].asBool();
        w.addAbc(abcasm::AbcEncoder::encode(file, options), tag.get("name", "main").asString(), options.optimized);
    } else if (type == "symbols") {
        w.addSymbols(id_names(tag["entries"]));
    } else if (type == "background") {
        const Json::Value& c = tag["color"];
        w.setBackgroundColor(uint8_t(c[0].asUInt()), uint8_t(c[1].asUInt()), uint8_t(c[2].asUInt()));
    } else if (type == "export") {
        w.addExports(id_names(tag["entries"]));
    } else if (type == "import") {
        w.addImports(tag["url"].asString(), id_names(tag["entries"]), tag["v2"].asBool());
    } else if (type == "scenes") {
        w.addSceneAndFrameLabels(number_names(tag["scenes"]), number_names(tag["labels"]));
    } else if (type == "debugId") {
        w.addDebugId(byte_list(tag["bytes"]));
        if (debug != nullptr) {
            // The copy for the debug file is cut or zero-padded to exactly 16 bytes, while the tag
            // receives the list as given. Even an empty list leaves a nonempty id, and debug_file
            // tests for that.
            debug->debugId = byte_list(tag["bytes"]);
            debug->debugId.resize(16, 0);
        }
    } else if (type == "sprite") {
        // The sprite's tags gather in a separate writer and join the movie as one tag. longHeaders
        // is copied because a new writer starts from its own defaults.
        SwfWriter inner;
        inner.longHeaders = w.longHeaders;
        inner.frameCountOverride = tag.get("frameCount", -1).asInt();
        // No debug pointer is passed on, so scripts inside sprites leave no line positions.
        if (!add_tags(tag["tags"], inner, error)) {
            return false;
        }
        w.addSprite(uint16_t(tag["id"].asUInt()), inner);
    } else if (type == "lossless") {
        w.addLossless(uint16_t(tag["id"].asUInt()), tag["alpha"].asBool(), uint8_t(tag["format"].asUInt()),
                      uint16_t(tag["width"].asUInt()), uint16_t(tag["height"].asUInt()), byte_list(tag["data"]),
                      tag.get("palette", 0).asInt());
    } else if (type == "jpeg") {
        w.addJpeg(uint16_t(tag.get("code", 21).asUInt()), uint16_t(tag["id"].asUInt()), byte_list(tag["data"]));
    } else if (type == "native") {
        const uint32_t width = tag["width"].asUInt();
        const uint32_t height = tag["height"].asUInt();
        const std::vector<uint8_t> png = SwfWriter::makePng(width, height, byte_list(tag["rgba"]));
        // An empty PNG is taken to mean that the pixel list does not fit the size: a 2 x 3 image
        // needs 24 values.
        if (png.empty()) {
            error = "native: the rgba list must hold width x height x 4 bytes";
            return false;
        }
        w.addNativeImage(uint16_t(tag["id"].asUInt()), uint16_t(width), uint16_t(height), png,
                         tag["compressed"].asBool());
    } else if (type == "sound") {
        w.addDefineSound(uint16_t(tag["id"].asUInt()), uint8_t(tag["flags"].asUInt()), tag["samples"].asUInt(),
                         byte_list(tag["data"]));
    } else if (type == "startSound") {
        w.addStartSound(uint16_t(tag["id"].asUInt()));
    } else if (type == "streamHead") {
        w.addSoundStreamHead(tag["v2"].asBool(), uint8_t(tag["flags"].asUInt()), uint16_t(tag["samples"].asUInt()));
    } else if (type == "streamBlock") {
        w.addSoundStreamBlock(byte_list(tag["data"]));
    } else if (type == "place") {
        SwfWriter::PlaceObject place;
        place.version = tag.get("version", 2).asInt();
        place.move = tag["move"].asBool();
        place.depth = uint16_t(tag["depth"].asUInt());
        // -1 stands for "not given" here and for ratio, clipDepth and blendMode, so that 0 can
        // still be asked for.
        place.characterId = tag.get("id", -1).asInt();
        const Json::Value& m = tag["matrix"];
        // As in button_record, only a list of exactly six counts, with its translation in twips.
        // Otherwise hasMatrix is not set.
        if (m.isArray() && m.size() == 6) {
            place.hasMatrix = true;
            place.a = m[0].asDouble();
            place.b = m[1].asDouble();
            place.c = m[2].asDouble();
            place.d = m[3].asDouble();
            place.tx = m[4].asInt();
            place.ty = m[5].asInt();
        }
        place.name = tag["name"].asString();
        place.className = tag["className"].asString();
        place.ratio = tag.get("ratio", -1).asInt();
        place.clipDepth = tag.get("clipDepth", -1).asInt();
        place.blendMode = tag.get("blendMode", -1).asInt();
        place.filterList = byte_list(tag["filterList"]);
        for (const Json::Value& v : tag["colorMul"]) {
            place.colorMul.push_back(v.asInt());
        }
        for (const Json::Value& v : tag["colorAdd"]) {
            place.colorAdd.push_back(v.asInt());
        }
        place.wideEvents = tag.get("wideEvents", w.version >= 6).asBool();
        for (const Json::Value& clip : tag["clipActions"]) {
            SwfWriter::PlaceObject::ClipAction action;
            action.events = clip["events"].asUInt();
            action.keyCode = uint8_t(clip["keyCode"].asUInt());
            // Each clip action carries a script of its own. If one fails, the whole placement is
            // dropped, since addPlaceObject comes after the loop.
            if (!assemble_actions(clip, action.actions, error)) {
                return false;
            }
            place.clipActions.push_back(std::move(action));
        }
        w.addPlaceObject(place);
    } else if (type == "remove") {
        w.addRemoveObject(uint16_t(tag["depth"].asUInt()), tag.get("id", -1).asInt());
    } else if (type == "shape") {
        ShapeDescription shape;
        shape.fills = shape_list<ShapeFill>(tag["fills"], shape_fill);
        shape.lines = shape_list<ShapeLine>(tag["lines"], shape_line);
        shape.paths = shape_paths(tag["paths"]);
        // The code goes both to the encoder and into the tag header, so the body always matches
        // the tag it is written under.
        const uint16_t code = uint16_t(tag.get("code", 32).asUInt());
        w.addTag(code, encode_shape(code, uint16_t(tag["id"].asUInt()), shape));
    } else if (type == "morph") {
        MorphDescription morph;
        morph.startFills = shape_list<ShapeFill>(tag["startFills"], shape_fill);
        morph.endFills = shape_list<ShapeFill>(tag["endFills"], shape_fill);
        morph.startLines = shape_list<ShapeLine>(tag["startLines"], shape_line);
        morph.endLines = shape_list<ShapeLine>(tag["endLines"], shape_line);
        morph.startPaths = shape_paths(tag["startPaths"]);
        morph.endPaths = shape_paths(tag["endPaths"]);
        const uint16_t code = uint16_t(tag.get("code", 46).asUInt());
        w.addTag(code, encode_morph_shape(code, uint16_t(tag["id"].asUInt()), morph));
    } else if (type == "raw") {
        // Passes the bytes through unchanged, which lets a description hold tags that have no
        // branch here.
        w.addTag(uint16_t(tag["code"].asUInt()), byte_list(tag["bytes"]), tag["long"].asBool());
    } else if (type == "button") {
        ButtonDescription button;
        const uint16_t code = uint16_t(tag.get("code", 34).asUInt());
        button.menu = tag["menu"].asBool();
        for (const Json::Value& r : tag["records"]) {
            button.records.push_back(button_record(r));
        }
        // Code 7 takes one script directly from the tag. The "actions" list below gives each
        // script its own conditions.
        if (code == 7) {
            if (!assemble_actions(tag, button.actions, error)) {
                return false;
            }
        }
        for (const Json::Value& a : tag["actions"]) {
            ButtonActionDescription action;
            // The key code sits above the nine condition bits: key 13 with conditions 1 gives 6656
            // + 1 = 6657. Seven bits remain for it in the 16-bit value, so keys run up to 127.
            action.conditions = uint16_t(a.get("conditions", 0).asUInt() | (a.get("keyCode", 0).asUInt() << 9));
            if (!assemble_actions(a, action.actions, error)) {
                return false;
            }
            button.condActions.push_back(std::move(action));
        }
        button.actionOffset = tag.get("actionOffset", -1).asInt();
        for (const Json::Value& size : tag["condActionSizes"]) {
            button.condActionSizes.push_back(size.asInt());
        }
        w.addTag(code, encode_button(code, uint16_t(tag["id"].asUInt()), button));
    } else if (type == "buttonSound") {
        std::vector<ButtonSoundDescription> sounds;
        for (const Json::Value& v : tag["sounds"]) {
            // Sounds keep the order of the list, so an entry without an id still holds its place,
            // with sound id 0.
            ButtonSoundDescription sound;
            sound.soundId = uint16_t(v.get("id", 0).asUInt());
            sound.stop = v["stop"].asBool();
            sound.noMultiple = v["noMultiple"].asBool();
            sound.loopCount = v.get("loops", -1).asInt();
            sounds.push_back(sound);
        }
        w.addTag(17, encode_button_sound(uint16_t(tag["id"].asUInt()), sounds));
    } else if (type == "font") {
        // A device font reference: name and style, no outlines.
        FontData font;
        font.name = tag["name"].asString();
        font.bold = tag.get("bold", false).asBool();
        font.italic = tag.get("italic", false).asBool();
        // With layout off and no glyphs, encode_define_font2 writes the flags, the name, a glyph
        // count of 0 and a single closing offset of 2.
        font.layout = false;
        w.addTag(48, encode_define_font2(48, uint16_t(tag["id"].asUInt()), font));
    } else if (type == "editText") {
        w.addTag(37, encode_edit_text(uint16_t(tag["id"].asUInt()), edit_text(tag)));
    } else {
        // A tag without a type ends up here as well, because the missing string reads as empty.
        error = "unknown tag type '" + type + "'";
        return false;
    }
    return true;
}

// Tags are added one by one and not taken back, so after a failure the writer still holds those
// before the bad one. Its contents should be used only when this returns true.
bool add_tags(const Json::Value& tags, SwfWriter& w, std::string& error, MovieDebugInfo* debug)
{
    // A missing or null list is accepted and adds no tags, which allows an empty movie or sprite.
    if (!tags.isNull() && !tags.isArray()) {
        error = "\"tags\" must be a list";
        return false;
    }
    for (Json::ArrayIndex i = 0; i < tags.size(); ++i) {
        if (!tags[i].isObject()) {
            error = "tag " + std::to_string(i) + " is not an object";
            return false;
        }
        if (!add_tag(tags[i], w, error, debug)) {
            // Each level puts its position in front, so an error inside a sprite reads like "tag 2
            // (sprite): tag 0 (action): ...".
            error = "tag " + std::to_string(i) + " (" + tags[i]["type"].asString() + "): " + error;
            return false;
        }
    }
    return true;
}

}  // namespace

// For callers that need no debug file; the collected data is thrown away.
bool build_movie(const Json::Value& description, SwfWriter& writer, std::string& error)
{
    MovieDebugInfo debug;
    return build_movie(description, writer, error, debug);
}

bool build_movie(const Json::Value& description, SwfWriter& writer, std::string& error, MovieDebugInfo& debug)
{
    // Clears what an earlier build left, since scripts are appended and would otherwise pile up.
    debug = MovieDebugInfo();
    if (!description.isObject()) {
        error = "the description is not a JSON object";
        return false;
    }
    // The converters do no type checks of their own, and JsonCpp throws when a value cannot be
    // converted. This one handler turns that into an ordinary failure.
    try {
        // Up to "as3", a missing member keeps the value the writer already has; the three settings
        // after it fall back to fixed defaults. They are set before add_tags because tags read
        // them: sprites copy longHeaders, for example.
        writer.version = uint8_t(description.get("version", writer.version).asUInt());
        writer.width = description.get("width", writer.width).asInt();
        writer.height = description.get("height", writer.height).asInt();
        writer.frameRate = description.get("rate", writer.frameRate).asDouble();
        writer.as3 = description.get("as3", writer.as3).asBool();
        writer.frameCountOverride = description.get("frameCount", -1).asInt();
        writer.longHeaders = description.get("longHeaders", false).asBool();
        writer.fileAttributes = description.get("fileAttributes", true).asBool();
        return add_tags(description["tags"], writer, error, &debug);
    } catch (const Json::Exception& e) {
        // The exception passes by add_tags, so this message does not say which tag it came from.
        error = e.what();
        return false;
    }
}

// Needs the data of a finished build_movie. Without a "debugId" tag on the main timeline the
// result is empty.
std::vector<uint8_t> debug_file(const MovieDebugInfo& debug)
{
    if (debug.debugId.empty()) {
        return {};
    }
    as2asm::SwdWriter swd;
    int32_t module = 0;
    for (const MovieDebugInfo::Script& script : debug.scripts) {
        // Modules are numbered from 1 in script order, and the lines that follow refer to their
        // script by that number.
        swd.addScript(++module, script.name, script.text);
        for (const auto& [line, offset] : script.lines) {
            swd.addOffset(module, line, offset);
        }
    }
    swd.addDebugId(debug.debugId);
    return swd.bytes();
}

}  // namespace swfwrite
