// The template catalogue: a JSON document of track templates (see
// data/catalogue.json), checked whole before any track is built from it.
#include <json/json.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "Core/TrackFileFormat.h"
#include "Mktrack.h"

namespace mktrack {

namespace {

namespace format = TrackFileFormat;

// A key has to be listed here as well as read in ReadTemplate, or CheckKeys refuses the whole
// catalogue. Two of these may be left out: "letter", which is looked up only when present, and
// "description", which is accepted but not read.
const char* const kTemplateKeys[] = {
    "name",  "letter",       "description",           "start",        "turn_percentage",       "keep_slope",
    "boost", "success_clip", "success_reversed_clip", "failure_clip", "failure_reversed_clip", "footprint",
    "exit",  "lane"};
const char* const kLaneKeys[] = {"position", "yaw", "pitch", "first_half_width", "second_half_width", "marker"};
// ReadTemplate stores the text of kClipKeys[i] in clips[i], so these must stay in the file order
// of Clips and be as many.
const char* const kClipKeys[] = {"success_clip", "success_reversed_clip", "failure_clip", "failure_reversed_clip"};

// Finds only keys that should not be there, such as a misspelt one; a key that is absent is left
// to Member.
void CheckKeys(const Json::Value& object, const char* const* keys, size_t count, const std::string& where)
{
    // This has to come first: jsoncpp's getMemberNames and isMember accept no arrays, strings or
    // numbers and would raise the library's own exception instead of a Failure. Callers therefore
    // run CheckKeys on an object before they use Member on it.
    if (!object.isObject()) {
        throw Failure(where + ": not an object");
    }
    for (const std::string& member : object.getMemberNames()) {
        bool known = false;
        for (size_t i = 0; i < count; ++i) {
            known = known || member == keys[i];
        }
        if (!known) {
            throw Failure(where + ": unknown key \"" + member + "\"");
        }
    }
}

// The result refers into `object`, so it lasts only as long as the parsed document. Without the
// isMember test, jsoncpp's const operator[] would give a null value for an absent key, and the
// message would complain of a wrong type instead.
const Json::Value& Member(const Json::Value& object, const char* key, const std::string& where)
{
    if (!object.isMember(key)) {
        throw Failure(where + ": \"" + key + "\" is missing");
    }
    return object[key];
}

double Number(const Json::Value& value, const std::string& where)
{
    // The type is tested before asDouble, which throws jsoncpp's own exception on a string. NaN
    // has to stop here because every comparison with it is false, so it would pass the range
    // checks of the callers.
    if (!value.isNumeric() || !std::isfinite(value.asDouble())) {
        throw Failure(where + ": not a number");
    }
    return value.asDouble();
}

int32_t Whole(const Json::Value& value, const std::string& where)
{
    // isInt goes by value and not by spelling: 2.0 passes, while 2.5 and 3000000000, which does
    // not fit 32 bits, are refused.
    if (!value.isInt()) {
        throw Failure(where + ": not a whole number");
    }
    return value.asInt();
}

// An empty string passes, so a clip may be empty; ReadTemplate refuses an empty name itself.
std::string Text(const Json::Value& value, const std::string& where)
{
    if (!value.isString()) {
        throw Failure(where + ": not a string");
    }
    const std::string text = value.asString();
    if (text.size() > format::kMaxTextLength) {
        throw Failure(where + ": \"" + text + "\" is longer than " + std::to_string(format::kMaxTextLength) + " bytes");
    }
    for (const char c : text) {
        // Spelt-out ranges do not depend on the locale, as isalnum would, and they refuse each
        // byte of a non-ASCII UTF-8 character.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain) {
            throw Failure(where + ": \"" + text + "\" may hold only letters, digits and '_'");
        }
    }
    return text;
}

std::array<double, 3> ReadVector(const Json::Value& value, const std::string& where)
{
    if (!value.isArray() || value.size() != 3) {
        throw Failure(where + ": want [x, y, z]");
    }
    return {Number(value[0], where + "[0]"), Number(value[1], where + "[1]"), Number(value[2], where + "[2]")};
}

LanePointTemplate ReadLanePoint(const Json::Value& value, const std::string& where)
{
    CheckKeys(value, kLaneKeys, std::size(kLaneKeys), where);
    LanePointTemplate point;
    point.position = ReadVector(Member(value, "position", where), where + ".position");
    for (const double c : point.position) {
        if (std::abs(c) > format::kMaxLaneCoordinate) {
            throw Failure(where + ".position: beyond " + std::to_string(format::kMaxLaneCoordinate) + " tiles");
        }
    }
    point.yawDegrees = Number(Member(value, "yaw", where), where + ".yaw");
    point.pitchDegrees = Number(Member(value, "pitch", where), where + ".pitch");
    // Exactly 90 is refused too: a lane pointing straight up or down has no horizontal heading
    // left for the yaw to set. The yaw itself has no limit beyond being finite.
    if (std::abs(point.pitchDegrees) >= 90.0) {
        throw Failure(where + ".pitch: must lie between -90 and 90 degrees");
    }
    point.firstHalfWidth = Number(Member(value, "first_half_width", where), where + ".first_half_width");
    point.secondHalfWidth = Number(Member(value, "second_half_width", where), where + ".second_half_width");
    for (const double width : {point.firstHalfWidth, point.secondHalfWidth}) {
        if (width < 0.0 || width > format::kMaxHalfWidth) {
            throw Failure(where + ": a half-width must lie in 0.." + std::to_string(format::kMaxHalfWidth) + " tiles");
        }
    }
    // Any whole number passes here, since the right marker depends on the point's place in the
    // lane, which ReadTemplate knows.
    point.marker = Whole(Member(value, "marker", where), where + ".marker");
    return point;
}

// Stops at the first problem by throwing, so a returned template has passed all of its checks.
Template ReadTemplate(const Json::Value& value, const std::string& where)
{
    CheckKeys(value, kTemplateKeys, std::size(kTemplateKeys), where);
    Template entry;
    entry.name = Text(Member(value, "name", where), where + ".name");
    // Later messages carry the name as well as the index. Errors in the name itself use `where`,
    // as there is no usable name to show yet.
    const std::string at = where + " (" + entry.name + ")";
    if (entry.name.empty()) {
        throw Failure(where + ".name: empty");
    }
    if (value.isMember("letter")) {
        // A value that is not a string becomes an empty one, which the length test below then
        // refuses. An absent letter leaves entry.letter at 0.
        const std::string letter = value["letter"].isString() ? value["letter"].asString() : std::string();
        if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z') {
            throw Failure(at + ".letter: want one capital letter");
        }
        entry.letter = letter[0];
    }
    const Json::Value& start = Member(value, "start", at);
    if (!start.isBool()) {
        throw Failure(at + ".start: want true or false");
    }
    entry.start = start.asBool();
    entry.turnPercentage = Whole(Member(value, "turn_percentage", at), at + ".turn_percentage");
    entry.keepSlope = Whole(Member(value, "keep_slope", at), at + ".keep_slope");
    entry.boost = Whole(Member(value, "boost", at), at + ".boost");
    for (size_t i = 0; i < entry.clips.size(); ++i) {
        entry.clips[i] = Text(Member(value, kClipKeys[i], at), at + "." + kClipKeys[i]);
    }

    const Json::Value& footprint = Member(value, "footprint", at);
    if (!footprint.isArray() || footprint.empty()) {
        throw Failure(at + ".footprint: want a list of [x, z] cells");
    }
    for (Json::ArrayIndex i = 0; i < footprint.size(); ++i) {
        const Json::Value& cell = footprint[i];
        const std::string cellAt = at + ".footprint[" + std::to_string(i) + "]";
        if (!cell.isArray() || cell.size() != 2) {
            throw Failure(cellAt + ": want [x, z]");
        }
        entry.footprint.push_back({Whole(cell[0], cellAt), Whole(cell[1], cellAt)});
    }

    const Json::Value& exit = Member(value, "exit", at);
    const char* const exitKeys[] = {"offset", "turn"};
    CheckKeys(exit, exitKeys, std::size(exitKeys), at + ".exit");
    entry.exitOffset = ReadVector(Member(exit, "offset", at + ".exit"), at + ".exit.offset");
    for (const double c : entry.exitOffset) {
        // Doubling shows the halves: 1.5 gives 3, which is whole, while 1.25 gives 2.5 and is
        // refused. Multiples of 0.5 are exact in a double, so WalkTurtle can add up offsets
        // without rounding and compare the end of a walk with its start by equality.
        if (std::abs(c) > 4.0 || c * 2.0 != std::trunc(c * 2.0)) {
            throw Failure(at + ".exit.offset: want multiples of 0.5 tile, at most 4 tiles");
        }
    }
    entry.exitTurn = Whole(Member(exit, "turn", at + ".exit"), at + ".exit.turn");
    if (entry.exitTurn < -3 || entry.exitTurn > 3) {
        throw Failure(at + ".exit.turn: want quarter turns from -3 to 3");
    }

    const Json::Value& lane = Member(value, "lane", at);
    if (!lane.isArray() || lane.empty() || lane.size() > format::kMaxLanePoints) {
        throw Failure(at + ".lane: want 1 to " + std::to_string(format::kMaxLanePoints) + " lane points");
    }
    for (Json::ArrayIndex i = 0; i < lane.size(); ++i) {
        entry.lane.push_back(ReadLanePoint(lane[i], at + ".lane[" + std::to_string(i) + "]"));
        // A lane of four points must carry the markers 1, 0, 0, 2. The first-point case is tested
        // before the last-point case, so a single point, which is both, counts as the first.
        const int want = i == 0 ? 1 : i + 1 == lane.size() ? 2 : 0;
        if (lane.size() > 1 && entry.lane.back().marker != want) {
            throw Failure(at + ".lane[" + std::to_string(i) + "].marker: want " + std::to_string(want) +
                          " (1 first, 2 last, 0 others)");
        }
        if (lane.size() == 1 && entry.lane.back().marker != 1) {
            throw Failure(at + ".lane[0].marker: a single lane point is the first (1)");
        }
    }
    return entry;
}

}  // namespace

// The pointer leads into `templates`, so it holds only while this catalogue lives and its vector
// is unchanged. Each Placement keeps such a pointer, so a layout must not outlive its catalogue.
const Template* Catalogue::Find(const std::string& name) const
{
    for (const Template& entry : templates) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// The letter must not be 0, the value held by templates without one. ParseCatalogue refuses a
// repeated letter, so the first match is the only one.
const Template* Catalogue::FindLetter(char letter) const
{
    for (const Template& entry : templates) {
        if (entry.letter == letter) {
            return &entry;
        }
    }
    return nullptr;
}

Catalogue ParseCatalogue(const std::string& text, const std::string& what)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Otherwise the later of two equal keys would silently replace the earlier, and CheckKeys
    // could not tell.
    builder["rejectDupKeys"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
        throw Failure(what + ": not JSON: " + errors);
    }
    const char* const rootKeys[] = {"about", "templates"};
    // "about" is allowed but not read, and may be missing.
    CheckKeys(root, rootKeys, std::size(rootKeys), what);
    const Json::Value& templates = Member(root, "templates", what);
    if (!templates.isArray() || templates.empty()) {
        throw Failure(what + ": \"templates\" must be a list of templates");
    }
    Catalogue catalogue;
    catalogue.text = text;
    std::set<std::string> names;
    std::set<char> letters;
    for (Json::ArrayIndex i = 0; i < templates.size(); ++i) {
        Template entry = ReadTemplate(templates[i], what + ": templates[" + std::to_string(i) + "]");
        // `second` is false when the set already held the name. A repeated name would hide the
        // later template from Find, which stops at the first match.
        if (!names.insert(entry.name).second) {
            throw Failure(what + ": template " + entry.name + " is listed twice");
        }
        // Letter 0 is left out of the set, so any number of templates can go without a letter.
        if (entry.letter != 0 && !letters.insert(entry.letter).second) {
            throw Failure(what + ": letter " + std::string(1, entry.letter) + " names two templates");
        }
        catalogue.templates.push_back(std::move(entry));
    }
    return catalogue;
}

Catalogue ReadCatalogue(const std::string& path)
{
    // The bytes are taken unchanged, so Catalogue::text equals the file's content. The path
    // doubles as the prefix of the error messages.
    const Bytes bytes = ReadWholeFile(path);
    return ParseCatalogue(std::string(bytes.begin(), bytes.end()), path);
}

Bytes ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure("cannot open " + path);
    }
    // istreambuf_iterator hands over each byte, whitespace included, where istream_iterator would
    // skip it. An empty file gives an empty result.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the test has to follow it to catch a failure
    // there, such as a full disk. The stream keeps its error state, so this one test also covers a
    // failed open or write.
    out.close();
    if (!out) {
        throw Failure("cannot write " + path);
    }
}

}  // namespace mktrack
