/*
 * Prints a movie as text in two separate passes. The first walks the raw bytes: frame rectangle,
 * rate and frame count, then tag after tag, going into sprites by recursion. The second asks a
 * loaded definition for its dictionary, playlists, names and labels. Entries that arrive through
 * callbacks are collected and sorted before printing, so the order in which the definition visits
 * them does not change the text. No state is kept between calls; the raw pass does move the
 * position of the stream it is given.
 */
#include "MovieDump.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <tuple>
#include <vector>

#include "swfcore/core/Stream.h"
#include "swfcore/core/String.h"
#include "swfcore/swf/ExecuteTag.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/Rect.h"
#include "swfcore/swf/SpriteDefinition.h"

namespace swfwrite {

namespace {

// Searched from the top by tag_name, so the rows need no order for the lookup to work. A code
// without a row still gets its line in the dump, with "?" as its name.
constexpr struct {
    int code;
    const char* name;
} kTagNames[] = {
    {0, "End"},
    {1, "ShowFrame"},
    {2, "DefineShape"},
    {4, "PlaceObject"},
    {5, "RemoveObject"},
    {6, "DefineBits"},
    {7, "DefineButton"},
    {8, "JPEGTables"},
    {9, "SetBackgroundColor"},
    {10, "DefineFont"},
    {11, "DefineText"},
    {12, "DoAction"},
    {13, "DefineFontInfo"},
    {14, "DefineSound"},
    {15, "StartSound"},
    {17, "DefineButtonSound"},
    {18, "SoundStreamHead"},
    {19, "SoundStreamBlock"},
    {20, "DefineBitsLossless"},
    {21, "DefineBitsJPEG2"},
    {22, "DefineShape2"},
    {24, "Protect"},
    {26, "PlaceObject2"},
    {28, "RemoveObject2"},
    {32, "DefineShape3"},
    {33, "DefineText2"},
    {34, "DefineButton2"},
    {35, "DefineBitsJPEG3"},
    {36, "DefineBitsLossless2"},
    {37, "DefineEditText"},
    {39, "DefineSprite"},
    {43, "FrameLabel"},
    {45, "SoundStreamHead2"},
    {46, "DefineMorphShape"},
    {48, "DefineFont2"},
    {56, "ExportAssets"},
    {57, "ImportAssets"},
    {58, "EnableDebugger"},
    {59, "DoInitAction"},
    {60, "DefineVideoStream"},
    {61, "VideoFrame"},
    {62, "DefineFontInfo2"},
    {63, "DebugID"},
    {64, "EnableDebugger2"},
    {66, "SetTabIndex"},
    {69, "FileAttributes"},
    {70, "PlaceObject3"},
    {71, "ImportAssets2"},
    {73, "DefineFontAlignZones"},
    {74, "CSMTextSettings"},
    {75, "DefineFont3"},
    {76, "SymbolClass"},
    {77, "Metadata"},
    {82, "DoABC"},
    {83, "DefineShape4"},
    {84, "DefineMorphShape2"},
    {86, "DefineSceneAndFrameLabelData"},
    {88, "DefineFontName"},
    {200, "Native"},
    {300, "DoABC (optimized)"},
};

constexpr int kTagDefineSprite = 39;
// Sprites in sprites are listed this deep at most.
constexpr int kMaxDumpDepth = 32;

// The attribute makes the compiler check the arguments against the format string. It needs this
// separate declaration because GCC rejects it at this place on a definition.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The result holds at most 511 characters: vsnprintf cuts the rest and still terminates the text.
// Indentation is added by the callers, outside this limit.
std::string format(const char* fmt, ...)
{
    char line[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    return line;
}

// Lists tags up to `end`, which is the end of the data or, in a nested call, of the enclosing
// sprite. An End tag does not stop the walk, so bytes after it are listed too.
void walk_tags(swfcore::Stream& in, int end, int depth, std::string& out)
{
    const std::string indent(size_t(depth) * 2 + 2, ' ');
    while (in.getPosition() < end) {
        const int start = in.getPosition();
        if (end - start < 2) {
            out += indent + format("(%d stray bytes)\n", end - start);
            return;
        }
        // The upper ten bits are the code and the lower six the length: 0x09FF gives code 39 and
        // length 0x3F, which announces a 32-bit length next. Short bodies may use the long form
        // too, so the form is printed.
        const uint16_t header = in.readU16();
        const int code = header >> 6;
        int64_t length = header & 0x3F;
        const bool isLong = length == 0x3F;
        if (isLong) {
            length = in.readU32();
        }
        const int bodyStart = in.getPosition();
        // Held in 64 bits because a 32-bit length added to the position can exceed an int.
        int64_t bodyEnd = int64_t(bodyStart) + length;
        const char* name = tag_name(code);
        out += indent + format("%d %s length %lld %s", code, *name != 0 ? name : "?", static_cast<long long>(length),
                               isLong ? "long" : "short");
        // The line above shows the length the tag claims; the walk itself is held to `end`, so a
        // nested tag cannot carry it out of its sprite. After this the casts to int lose nothing.
        if (bodyEnd > end) {
            out += format(" (past its end %d)", end);
            bodyEnd = end;
        }
        out += "\n";
        // A sprite's body opens with two 16-bit fields, hence the minimum of 4 bytes. At the depth
        // limit the sprite's own line is printed but its tags are passed over, which bounds the
        // recursion.
        if (code == kTagDefineSprite && depth < kMaxDumpDepth && bodyEnd - bodyStart >= 4) {
            const int id = in.readU16();
            const int frames = in.readU16();
            out += indent + format("  sprite %d, %d frames\n", id, frames);
            walk_tags(in, int(bodyEnd), depth + 1, out);
        }
        // Needed for bodies that were not read and for nested walks that returned early: the next
        // header is read from the right place either way.
        in.seek(int(bodyEnd));
        if (in.getPosition() != bodyEnd) {
            out += indent + "(the data ends early)\n";
            return;
        }
    }
}

// Prints a line for each frame, even an empty one, with the tag codes in playlist order. It takes
// the common base type so that the main movie and sprites share it; sprites pass false for
// `initActions`.
std::string describe_playlists(swfcore::MovieDefinition& movie, const std::string& indent, bool initActions)
{
    std::string out;
    for (int32_t f = 0; f < movie.getFrameCount(); ++f) {
        out += indent + format("frame %d:", f);
        if (const auto* list = movie.getPlaylist(f)) {
            for (const swfcore::ExecuteTag* tag : *list) {
                out += format(" %d", tag->getCode());
            }
        }
        const auto* init = initActions ? movie.getInitActions(f) : nullptr;
        if (init != nullptr && init->size() > 0) {
            out += " init:";
            for (const swfcore::ExecuteTag* tag : *init) {
                out += format(" %d", tag->getCode());
            }
        }
        out += "\n";
    }
    swfcore::Array<swfcore::FrameLabel> labels;
    movie.getFrameLabels(labels);
    for (const auto& l : labels) {
        out += indent + format("label '%s' frame %d\n", l.label->c_str(), l.frame);
    }
    return out;
}

}  // namespace

const char* tag_name(int code)
{
    for (const auto& entry : kTagNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return "";
}

std::string dump_tags(swfcore::Stream& in, int end)
{
    swfcore::Rect frame;
    frame.read(in);
    // The rate is 8.8 fixed point: 6144 / 256 is 24 frames a second.
    const int rate = in.readU16();
    const int frames = in.readU16();
    std::string out = format("frame size %g %g %g %g, rate %g, %d frames\ntags:\n", frame.xMin, frame.yMin, frame.xMax,
                             frame.yMax, rate / 256.0, frames);
    walk_tags(in, end, 0, out);
    return out;
}

std::string dump_definition(swfcore::MovieDefImpl& movie)
{
    std::string out = format("definition: version %d, %g x %g pixels, %g frames a second, %d of %d frames read\n",
                             movie.getVersion(), movie.getWidthPixels(), movie.getHeightPixels(), movie.getFrameRate(),
                             movie.getLoadedFrames(), movie.getFrameCount());
    std::vector<std::tuple<int32_t, std::string, swfcore::CharacterDef*>> entries;
    movie.forEachDefinition([&](const char* kind, int32_t id, swfcore::CharacterDef* definition) {
        entries.emplace_back(id, kind, definition);
    });
    // Ordered by id, then kind. The pointer is left out of the comparison, since addresses would
    // make the order vary from run to run.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    out += "dictionary:\n";
    for (const auto& [id, kind, definition] : entries) {
        // The type check must come before the static_cast, which verifies nothing itself.
        if (definition->is(swfcore::CharacterDef::kSpriteDefinitionId)) {
            auto* sprite = static_cast<swfcore::SpriteDefinition*>(definition);
            out += format("  %d sprite, %d frames\n", id, sprite->getFrameCount());
            out += describe_playlists(*sprite, "    ", false);
            continue;
        }
        out += format("  %d %s\n", id, kind.c_str());
    }
    out += "playlists:\n" + describe_playlists(movie, "  ", true);
    // Exports, imports and symbol classes are sorted together as text. Their leading words keep
    // the three groups apart, and ids compare as characters: symbol class 10 comes before symbol
    // class 2.
    std::vector<std::string> lines;
    movie.forEachExport([&](const swfcore::String* name, int32_t id, swfcore::CharacterDef*) {
        lines.push_back(format("  export '%s' %d\n", name->c_str(), id));
    });
    movie.forEachImport([&](const swfcore::String* name, int32_t id, swfcore::CharacterDef*) {
        lines.push_back(format("  import '%s' %d\n", name->c_str(), id));
    });
    movie.forEachSymbolClass([&](int32_t id, const swfcore::String* name) {
        lines.push_back(format("  symbol class %d '%s'\n", id, name->c_str()));
    });
    std::sort(lines.begin(), lines.end());
    out += "names:\n";
    for (const std::string& line : lines) {
        out += line;
    }
    for (const auto& scene : movie.getScenes()) {
        out += format("scene '%s' at %d\n", scene.name->c_str(), scene.frameOffset);
    }
    for (const auto& label : movie.getFrameLabelData()) {
        out += format("frame label data '%s' %d\n", label.label->c_str(), label.frame);
    }
    if (movie.getABC() != nullptr) {
        out += format("bytecode '%s'\n", movie.getAbcName().c_str());
    }
    return out;
}

}  // namespace swfwrite
