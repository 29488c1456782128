// mkdata save profile|quests|map|layout in.json out [--version N]
//     [--expansion-version N] [--old-layout] [--cut-at SECTION]
//     [--templates CSV] [--catalogue JSON]
#include <json/json.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>

#include "SaveFiles.h"

namespace mkdata::saves {

namespace {

// A missing key gives 0, and so does a null `object`, because jsoncpp's const lookup on null
// yields null again; PutExpansion relies on this when the input has no expansion. Whole reals such
// as 3.0 are accepted, while 3.5 and 2147483648 are refused.
int32_t IntOf(const Json::Value& object, const char* key, const std::string& where)
{
    const Json::Value& value = object[key];
    if (value.isNull()) {
        return 0;
    }
    if (!value.isInt()) {
        throw Failure(where + "." + key + ": want a 32-bit whole number");
    }
    return value.asInt();
}

double RealOf(const Json::Value& value, const std::string& where)
{
    if (value.isNull()) {
        return 0.0;
    }
    if (!value.isNumeric()) {
        throw Failure(where + ": want a number");
    }
    return value.asDouble();
}

std::string TextOf(const Json::Value& object, const char* key, const std::string& where)
{
    const Json::Value& value = object[key];
    if (value.isNull()) {
        return {};
    }
    if (!value.isString()) {
        throw Failure(where + "." + key + ": want a text");
    }
    return value.asString();
}

const Json::Value& ArrayOf(const Json::Value& object, const char* key, const std::string& where)
{
    static const Json::Value kEmpty(Json::arrayValue);
    const Json::Value& value = object[key];
    if (value.isNull()) {
        return kEmpty;
    }
    if (!value.isArray()) {
        throw Failure(where + "." + key + ": want an array");
    }
    return value;
}

// A fixed number of whole numbers; missing ones are 0.
void PutInts(Bytes& out, const Json::Value& object, const char* key, int count, const std::string& where)
{
    const Json::Value& values = ArrayOf(object, key, where);
    if (values.size() > static_cast<Json::ArrayIndex>(count)) {
        throw Failure(where + "." + key + ": at most " + std::to_string(count) + " values");
    }
    for (int i = 0; i < count; ++i) {
        // Reading past the end of a const array yields null, which becomes 0. This pads short
        // lists: [7, 8] with a count of 4 writes 7, 8, 0, 0. No count is written, so a caller
        // whose field has a variable length must write it first.
        const Json::Value& value = values[static_cast<Json::ArrayIndex>(i)];
        if (!value.isNull() && !value.isInt()) {
            throw Failure(where + "." + key + ": want 32-bit whole numbers");
        }
        PutS32(out, value.asInt());
    }
}

// Records the offset at which the next byte will land, so it must be called before the section's
// first Put. Cut later looks the name up. A name that is already recorded keeps its first offset.
void Mark(Built& built, const char* section)
{
    built.sections.emplace(section, built.bytes.size());
}

// The expansion section (tag, version, size patched after the body, level,
// slot states and the two values of each slot), or the level alone as files
// written before the section existed hold it.
void PutExpansion(Built& built, const Json::Value& input, const Variants& variants)
{
    const Json::Value& expansion = input["expansion"];
    if (!expansion.isNull() && !expansion.isObject()) {
        throw Failure("expansion: want an object");
    }
    Bytes& out = built.bytes;
    Mark(built, "expansion");
    const int32_t level = IntOf(expansion, "level", "expansion");
    // Either the command line or the input can ask for the old form, which is the bare level with
    // no tag, version or size. The section mark is already set, so cutting at "expansion" works in
    // both forms.
    if (variants.oldLayout || expansion["old_layout"].asBool()) {
        PutS32(out, level);
        return;
    }
    int32_t version = expansion["version"].isNull() ? kExpansionVersion : IntOf(expansion, "version", "expansion");
    // The command line wins over the input, and the input over the built-in version. A negative
    // variant means that none was given, so version 0 can still be forced.
    if (variants.expansionVersion >= 0) {
        version = variants.expansionVersion;
    }
    const size_t tag = out.size();
    PutS32(out, kExpansionTag);
    PutS32(out, version);
    // Holds the place of the size, which is known only once the slots are written.
    PutS32(out, 0);
    PutS32(out, level);
    const Json::Value& slots = ArrayOf(expansion, "slots", "expansion");
    if (slots.size() > static_cast<Json::ArrayIndex>(kExpansionSlots)) {
        throw Failure("expansion.slots: at most 64 slots");
    }
    // The slots are stored by column, not slot by slot: the first pass writes all states as 32-bit
    // integers, the second all first values as doubles, the third all second values. Slots missing
    // from the input read as null and are written as zeros, so the section has the same length
    // however many slots are given.
    for (int part = 0; part < 3; ++part) {
        for (Json::ArrayIndex i = 0; i < static_cast<Json::ArrayIndex>(kExpansionSlots); ++i) {
            const Json::Value& slot = slots[i];
            if (!slot.isNull() && (!slot.isArray() || slot.size() != 3)) {
                throw Failure("expansion.slots: each slot is [state, first value, second value]");
            }
            const std::string where = "expansion.slots[" + std::to_string(i) + "]";
            if (part == 0) {
                if (!slot[0].isNull() && !slot[0].isInt()) {
                    throw Failure(where + ": the state is a 32-bit whole number");
                }
                PutS32(out, slot[0].asInt());
            } else {
                PutF64(out, RealOf(slot[static_cast<Json::ArrayIndex>(part)], where));
            }
        }
    }
    // The size word sits 8 bytes after the start of the tag, behind tag and version, and counts
    // the whole section including those header words. With 64 slots that is 16 + 64 * 4 + 2 * 64 *
    // 8 = 1296.
    PutS32At(out, tag + 8, static_cast<int32_t>(out.size() - tag));
}

// Writes the part that opens both map and layout files. Profiles call PutExpansion directly
// instead, since they have no counters.
void PutProfilePiece(Built& built, const Json::Value& input, const Variants& variants)
{
    PutExpansion(built, input, variants);
    Mark(built, "counters");
    PutInts(built.bytes, input, "counters", kObjectTypes, "counters");
}

// What the game makes of a template, as far as the object block goes:
// pieces (town roads and track pieces) follow everything else, and only
// decorations and props write the eighth byte group after the record.
enum class ObjectClass { kPiece, kBuilding, kDecoration, kProp };

// The name is tested before the type, so a template whose name starts with RD_TOWN is a piece even
// if its type is 3. The result decides both the record's length and its place in the block, so a
// wrong class shifts every record that follows. Types without a case are refused and not guessed.
ObjectClass ClassOf(const std::string& name, int32_t type, const std::string& where)
{
    if (name.rfind("RD_TOWN", 0) == 0) {
        return ObjectClass::kPiece;
    }
    switch (type) {
    case 0:
    case 1:
    case 8:
    case 9:
    case 10:
        return ObjectClass::kPiece;
    case 2:
    case 6:
    case 7:
        return ObjectClass::kBuilding;
    case 4:
    case 5:
        return ObjectClass::kDecoration;
    case 3:
        return ObjectClass::kProp;
    default:
        throw Failure(where + ": the template " + name + " has type " + std::to_string(type) +
                      ", of which the game makes no object");
    }
}

// Unlike IntOf, this lets the caller choose what a missing value becomes. The fallback is returned
// as it is, without a check.
int64_t Int64Of(const Json::Value& object, const char* key, int64_t fallback, const std::string& where)
{
    const Json::Value& value = object[key];
    if (value.isNull()) {
        return fallback;
    }
    if (!value.isInt64()) {
        throw Failure(where + "." + key + ": want a 64-bit whole number");
    }
    return value.asInt64();
}

// For fields whose missing value is not 0, such as the variant, which becomes -1. Values that are
// present go through IntOf and its range check.
int32_t Int32Of(const Json::Value& object, const char* key, int32_t fallback, const std::string& where)
{
    if (object[key].isNull()) {
        return fallback;
    }
    return IntOf(object, key, where);
}

const char* const kObjectKeys[] = {"template", "position", "rotation", "flags",    "level",
                                   "times",    "group",    "variant",  "reserved", "pickup_timer"};

// One object's record, as the object's own writer lays it out: the name, the
// grid position, rotation, group, decoration variant, flags, reserved word,
// level, the two times, and a decoration's pick-up timer (1 for 0) or a
// prop's constant 1.
Bytes ObjectRecord(const Json::Value& object, const std::string& where, const TemplateTypes& types, bool& piece)
{
    if (!object.isObject()) {
        throw Failure(where + ": want an object");
    }
    for (const std::string& key : object.getMemberNames()) {
        // A misspelt key would otherwise be ignored and its field written as the default. A new
        // input key must therefore be added to kObjectKeys as well as read below.
        if (std::find(std::begin(kObjectKeys), std::end(kObjectKeys), key) == std::end(kObjectKeys)) {
            throw Failure(where + ": unknown key \"" + key + "\"");
        }
    }
    const std::string name = TextOf(object, "template", where);
    if (name.empty()) {
        throw Failure(where + ".template: want a template name");
    }
    // PutText would accept a name that fills the field. The stricter limit here keeps at least one
    // zero byte after the name.
    if (name.size() >= kObjectNameWidth) {
        throw Failure(where + ".template: \"" + name + "\" is longer than 63 characters");
    }
    const auto type = types.find(name);
    if (type == types.end()) {
        throw Failure(where + ": unknown template \"" + name + "\" (not in the element templates)");
    }
    const ObjectClass kind = ClassOf(name, type->second, where);
    // Tells PutObjects which of its two groups the record belongs to.
    piece = kind == ObjectClass::kPiece;

    Bytes out;
    PutText(out, name, kObjectNameWidth, where + ".template");
    const Json::Value& position = object["position"];
    if (!position.isArray() || position.size() != 3) {
        throw Failure(where + ".position: want [x, y, z] in grid cells");
    }
    for (const Json::Value& coordinate : position) {
        // The double is checked before it is narrowed: 1e39 is a valid JSON number but lies
        // outside the range of a float, and converting it would be undefined.
        if (!coordinate.isNumeric() || !std::isfinite(coordinate.asDouble()) ||
            std::fabs(coordinate.asDouble()) > std::numeric_limits<float>::max()) {
            throw Failure(where + ".position: want [x, y, z] in grid cells");
        }
        PutF32(out, static_cast<float>(coordinate.asDouble()));
    }
    const int32_t rotation = IntOf(object, "rotation", where);
    if (rotation < 0 || rotation > 3) {
        throw Failure(where + ".rotation: want quarter turns from 0 to 3, not " + std::to_string(rotation));
    }
    PutS32(out, rotation);
    PutS32(out, IntOf(object, "group", where));
    PutS32(out, Int32Of(object, "variant", -1, where));
    const Json::Value& flags = object["flags"];
    if (!flags.isNull() && !flags.isInt() && !flags.isUInt()) {
        throw Failure(where + ".flags: want a 32-bit word");
    }
    // The flags may be given as a signed or an unsigned number, and both end up as the same 32
    // bits: -1 and 4294967295 each write FF FF FF FF. Missing flags take the unsigned path and
    // give 0.
    PutS32(out, flags.isInt() ? flags.asInt() : static_cast<int32_t>(flags.asUInt()));
    PutS32(out, IntOf(object, "reserved", where));
    PutS32(out, IntOf(object, "level", where));
    const Json::Value& times = ArrayOf(object, "times", where);
    if (times.size() > 2) {
        throw Failure(where + ".times: want [construction start, production start]");
    }
    for (Json::ArrayIndex i = 0; i < 2; ++i) {
        if (!times[i].isNull() && !times[i].isInt64()) {
            throw Failure(where + ".times: want 64-bit whole numbers of seconds");
        }
        // A missing time is written as 0, so both times take up their 16 bytes in every record.
        PutS64(out, times[i].asInt64());
    }
    // The other classes have no field for this value, so it is refused instead of being dropped
    // silently.
    if (!object["pickup_timer"].isNull() && kind != ObjectClass::kDecoration) {
        throw Failure(where + ".pickup_timer: only decorations (template types 4 and 5) have one");
    }
    // Buildings and pieces end after the times, at the name field plus 12 + 24 + 16 = 52 bytes;
    // decorations and props have 8 bytes more. The record carries neither its length nor its
    // class, so only the template tells a reader which form it has.
    if (kind == ObjectClass::kDecoration) {
        const int64_t timer = Int64Of(object, "pickup_timer", 0, where);
        PutS64(out, timer == 0 ? 1 : timer);
    } else if (kind == ObjectClass::kProp) {
        PutS64(out, 1);
    }
    return out;
}

// The object block: version 1, the count, then the records of everything
// but the pieces and after them the pieces', each group in input order, as
// the game writes the decorations of a map before its pieces.
void PutObjects(Bytes& out, const Json::Value& input, const TemplateTypes* types)
{
    const Json::Value& objects = ArrayOf(input, "objects", "map");
    // This check is what allows `*types` in the loop below: a null pointer gets past it only when
    // there are no objects, and then the loop does not run.
    if (!objects.empty() && types == nullptr) {
        throw Failure("map.objects: the element templates are needed to write objects");
    }
    if (objects.size() > static_cast<Json::ArrayIndex>(INT32_MAX)) {
        throw Failure("map.objects: too many objects");
    }
    Bytes decorations;
    Bytes pieces;
    for (Json::ArrayIndex i = 0; i < objects.size(); ++i) {
        bool piece = false;
        const Bytes record = ObjectRecord(objects[i], "objects[" + std::to_string(i) + "]", *types, piece);
        // The group called decorations takes everything that is not a piece, buildings and props
        // included. For an input of prop A, piece B and building C the file order is A, C, B.
        Bytes& group = piece ? pieces : decorations;
        group.insert(group.end(), record.begin(), record.end());
    }
    PutU16(out, kObjectsVersion);
    // One count covers both groups, and nothing marks where the pieces begin.
    PutS32(out, static_cast<int32_t>(objects.size()));
    out.insert(out.end(), decorations.begin(), decorations.end());
    out.insert(out.end(), pieces.begin(), pieces.end());
}

// Shortens the file to end just before the named section, to make a truncated file on purpose. It
// must run after all writing, and counts that stay in the remaining bytes are not adjusted.
void Cut(Built& built, const Variants& variants)
{
    if (variants.cutAt.empty()) {
        return;
    }
    const auto found = built.sections.find(variants.cutAt);
    if (found == built.sections.end()) {
        std::string known;
        for (const auto& [name, at] : built.sections) {
            known += " " + name;
        }
        throw Failure("--cut-at: no section \"" + variants.cutAt + "\"; this file has:" + known);
    }
    // Offsets are recorded while the buffer grows, so this can only shrink it. Cutting at "end"
    // keeps the whole file.
    built.bytes.resize(found->second);
}

}  // namespace

Built BuildProfile(const Json::Value& input, const Variants& variants)
{
    if (!input.isObject()) {
        throw Failure("the profile input is not a JSON object");
    }
    Built built;
    Bytes& out = built.bytes;
    // The command line's version wins, then the input's, then the built-in one. Only the number
    // changes: the fields below are laid out the same way for each version.
    const int32_t version = variants.version >= 0       ? variants.version
                            : input["version"].isNull() ? kProfileVersion
                                                        : IntOf(input, "version", "profile");
    PutS32(out, version);
    // The order of this list is the order of the words in the file, so a key cannot be moved or
    // inserted without shifting everything after it.
    for (const char* key : {"tutorial_step", "coins", "cash", "word_1", "word_2", "fuel", "fuel_time", "race"}) {
        PutS32(out, IntOf(input, key, "profile"));
    }
    const int32_t hint = IntOf(input, "qte_hint", "profile");
    // The field is a single byte; without the check 256 would be stored as 0.
    if (hint < 0 || hint > 255) {
        throw Failure("profile.qte_hint: want a byte");
    }
    PutU8(out, static_cast<uint8_t>(hint));
    PutS32(out, IntOf(input, "effects_volume", "profile"));
    PutS32(out, IntOf(input, "music_volume", "profile"));
    // These two lists have fixed lengths and carry no count, unlike the challenges, whose pairs
    // follow a count.
    PutInts(out, input, "notification_switches", kNotificationSwitches, "profile");
    PutInts(out, input, "connection_toggles", kConnectionToggles, "profile");

    Mark(built, "challenges");
    const Json::Value& challenges = ArrayOf(input, "challenges", "profile");
    PutS32(out, static_cast<int32_t>(challenges.size()));
    for (const Json::Value& pair : challenges) {
        if (!pair.isArray() || pair.size() != 2 || !pair[0].isInt() || !pair[1].isInt()) {
            throw Failure("profile.challenges: each is a pair of 32-bit whole numbers");
        }
        PutS32(out, pair[0].asInt());
        PutS32(out, pair[1].asInt());
    }

    PutExpansion(built, input, variants);

    // Vehicles by id, as the owned-vehicle map keeps them.
    Mark(built, "vehicles");
    // The vehicles are copied because the input is const and they must be sorted before writing.
    // All are checked to be objects first, since the comparison looks up "id" in them.
    std::vector<Json::Value> vehicles;
    for (const Json::Value& vehicle : ArrayOf(input, "vehicles", "profile")) {
        if (!vehicle.isObject()) {
            throw Failure("profile.vehicles: each is an object");
        }
        vehicles.push_back(vehicle);
    }
    // Ids compare byte by byte, so "a10" comes before "a2". Vehicles with equal ids keep their
    // input order, and a missing id sorts as an empty text.
    std::stable_sort(vehicles.begin(), vehicles.end(), [](const Json::Value& a, const Json::Value& b) {
        return a["id"].asString() < b["id"].asString();
    });
    PutS32(out, static_cast<int32_t>(vehicles.size()));
    for (const Json::Value& vehicle : vehicles) {
        const std::string where = "vehicle " + vehicle["id"].asString();
        PutS32(out, IntOf(vehicle, "xp", where));
        PutS32(out, IntOf(vehicle, "level", where));
        // The number of upgrade types is written for each vehicle, and exactly that many pairs
        // follow. Types the input leaves out get level 0 and timer 0.
        PutS32(out, kUpgradeTypes);
        const Json::Value& upgrades = ArrayOf(vehicle, "upgrades", where);
        if (upgrades.size() > static_cast<Json::ArrayIndex>(kUpgradeTypes)) {
            throw Failure(where + ": at most four upgrades");
        }
        for (Json::ArrayIndex i = 0; i < static_cast<Json::ArrayIndex>(kUpgradeTypes); ++i) {
            const Json::Value& upgrade = upgrades[i];
            if (!upgrade.isNull() && (!upgrade.isArray() || upgrade.size() != 2 || !upgrade[0].isInt())) {
                throw Failure(where + ": each upgrade is [level, timer]");
            }
            PutS32(out, upgrade[0].asInt());
            // The timer may be missing or null and is then 0, while the level of a given pair must
            // be a whole number.
            PutF64(out, RealOf(upgrade[1], where));
        }
        const int32_t flag = IntOf(vehicle, "flag", where);
        if (flag < 0 || flag > 255) {
            throw Failure(where + ": the flag is a byte");
        }
        PutU8(out, static_cast<uint8_t>(flag));
        // The id closes the record although the vehicles are sorted by it. With four upgrades, 4 +
        // 4 + 4 + 4 * 12 + 1 = 61 bytes come before it.
        PutText(out, TextOf(vehicle, "id", where), kIdWidth, where);
    }
    Mark(built, "selected");
    PutText(out, TextOf(input, "selected", "profile"), kIdWidth, "profile.selected");

    Mark(built, "stickers");
    std::vector<std::string> stickers;
    for (const Json::Value& sticker : ArrayOf(input, "stickers", "profile")) {
        if (!sticker.isString()) {
            throw Failure("profile.stickers: each is a text");
        }
        stickers.push_back(sticker.asString());
    }
    // Stickers are sorted by their bytes like the vehicle ids. Duplicates stay, so the count
    // equals the number of entries in the input.
    std::sort(stickers.begin(), stickers.end());
    PutS32(out, static_cast<int32_t>(stickers.size()));
    for (const std::string& sticker : stickers) {
        PutText(out, sticker, kIdWidth, "sticker");
    }

    Mark(built, "notifications");
    const Json::Value& notifications = ArrayOf(input, "notifications", "profile");
    PutS32(out, static_cast<int32_t>(notifications.size()));
    // Notifications keep their input order, unlike vehicles and stickers. Each record has a fixed
    // length: three text fields and three 32-bit words.
    for (const Json::Value& notification : notifications) {
        const std::string where = "notification";
        PutText(out, TextOf(notification, "title", where), kNotificationTextWidth, where + ".title");
        PutText(out, TextOf(notification, "message", where), kNotificationTextWidth, where + ".message");
        PutS32(out, IntOf(notification, "flag", where));
        PutText(out, TextOf(notification, "vehicle", where), kNotificationTextWidth, where + ".vehicle");
        PutS32(out, IntOf(notification, "upgrade_type", where));
        PutS32(out, IntOf(notification, "new_level", where));
    }
    // The mark equals the full size, which gives --cut-at a name for leaving the file whole. It
    // has to be set before Cut runs.
    Mark(built, "end");
    Cut(built, variants);
    return built;
}

// Of the variants only the cut position has an effect here, since the quest file has neither a
// version nor an expansion section.
Built BuildQuests(const Json::Value& input, const Variants& variants)
{
    if (!input.isObject()) {
        throw Failure("the quest input is not a JSON object");
    }
    Built built;
    Bytes& out = built.bytes;
    const Json::Value& quests = ArrayOf(input, "quests", "quests");
    PutS32(out, static_cast<int32_t>(quests.size()));
    // The mark is set after the count, so cutting here leaves a file of 4 bytes that announces
    // quests but holds none.
    Mark(built, "entries");
    for (const Json::Value& quest : quests) {
        const std::string name = TextOf(quest, "name", "quest");
        if (name.size() > UINT16_MAX) {
            throw Failure("quest name longer than 65535 bytes");
        }
        // Names are stored with a 16-bit length in front, without padding or a closing zero: "AB"
        // becomes 02 00 41 42. A longer name would wrap the length, which is why it is refused
        // above.
        PutU16(out, static_cast<uint16_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        PutS32(out, IntOf(quest, "completed", "quest " + name));
        PutS32(out, IntOf(quest, "new", "quest " + name));
        const Json::Value& progress = ArrayOf(quest, "progress", "quest " + name);
        PutS32(out, static_cast<int32_t>(progress.size()));
        // The count passed in is the list's own size, so PutInts neither pads nor refuses for
        // length here; it only checks and writes the values.
        PutInts(out, quest, "progress", static_cast<int>(progress.size()), "quest " + name);
    }
    Mark(built, "end");
    Cut(built, variants);
    return built;
}

// Maps each template name to its type, finding both columns by their header, so the column order
// is free and extra columns are ignored. If a name occurs twice, the later row wins.
TemplateTypes ReadTemplateTypes(const std::string& csv, const std::string& what)
{
    std::vector<std::vector<std::string>> rows;
    try {
        rows = ParseCsv(csv);
    } catch (const Failure& failure) {
        // The CSV parser is not told the file's name, so its message is thrown again with the name
        // in front.
        throw Failure(what + ": " + failure.what());
    }
    if (rows.empty()) {
        throw Failure(what + ": no header row");
    }
    const std::vector<std::string>& header = rows.front();
    const auto name = std::find(header.begin(), header.end(), "name");
    const auto type = std::find(header.begin(), header.end(), "type");
    if (name == header.end() || type == header.end()) {
        throw Failure(what + ": want the columns \"name\" and \"type\"");
    }
    const size_t nameColumn = static_cast<size_t>(name - header.begin());
    const size_t typeColumn = static_cast<size_t>(type - header.begin());
    TemplateTypes types;
    for (size_t row = 1; row < rows.size(); ++row) {
        const std::vector<std::string>& cells = rows[row];
        if (cells.size() <= std::max(nameColumn, typeColumn)) {
            // Rows are numbered from 1 with the header as row 1, so the first data row is reported
            // as row 2. These are CSV rows, not text lines: a quoted cell with a line break makes
            // the two differ.
            throw Failure(what + ": row " + std::to_string(row + 1) + " is short of cells");
        }
        const int64_t value = ParseInteger(cells[typeColumn], what + " row " + std::to_string(row + 1) + " type");
        types[cells[nameColumn]] = static_cast<int32_t>(value);
    }
    return types;
}

// Writes the expansion and counters, then the objects, then the pending gifts, which a layout
// leaves out. A layout therefore has no "pending_gifts" section, and asking to cut there throws.
// `types` may be null only when the input holds no objects.
Built BuildMap(const Json::Value& input, const Variants& variants, bool layout, const TemplateTypes* types)
{
    if (!input.isObject()) {
        throw Failure("the map input is not a JSON object");
    }
    Built built;
    PutProfilePiece(built, input, variants);
    Mark(built, "objects");
    PutObjects(built.bytes, input, types);
    if (!layout) {
        Mark(built, "pending_gifts");
        const Json::Value& pending = input["pending_gifts"];
        // A missing value gets its own constant here and not the 0 that IntOf would give.
        PutS32(built.bytes, pending.isNull() ? kNoPendingGifts : IntOf(input, "pending_gifts", "map"));
    }
    Mark(built, "end");
    Cut(built, variants);
    return built;
}

}  // namespace mkdata::saves

namespace mkdata {

// Uses the default variants and only the given CSV. The track catalogue is not read, so a track
// piece must be listed in that CSV or its object is refused.
Bytes BuildMapFile(const Json::Value& input, const std::string& templatesCsv)
{
    const saves::TemplateTypes types = saves::ReadTemplateTypes(templatesCsv, "element_templates.csv");
    return saves::BuildMap(input, saves::Variants{}, false, &types).bytes;
}

int RunSave(const std::vector<std::string>& arguments)
{
    saves::Variants variants;
    std::string templates = std::string(MKDATA_INPUTS) + "/lists/element_templates.csv";
    std::string catalogue = MKTRACK_CATALOGUE;
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // When an option stands last without its value, its branch is skipped and it reaches the
        // "--" test below, which reports it as incomplete.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--old-layout") {
            variants.oldLayout = true;
        } else if (argument == "--version" && hasValue) {
            // A negative number counts as not given, so the version then comes from the input or
            // the built-in constant. Hexadecimal such as 0x10 is accepted too.
            variants.version = static_cast<int32_t>(ParseInteger(arguments[++i], "--version"));
        } else if (argument == "--expansion-version" && hasValue) {
            variants.expansionVersion = static_cast<int32_t>(ParseInteger(arguments[++i], "--expansion-version"));
        } else if (argument == "--cut-at" && hasValue) {
            variants.cutAt = arguments[++i];
        } else if (argument == "--templates" && hasValue) {
            templates = arguments[++i];
        } else if (argument == "--catalogue" && hasValue) {
            catalogue = arguments[++i];
        } else if (argument.rfind("--", 0) == 0) {
            throw Failure("save: unknown or incomplete option " + argument);
        } else {
            // Anything that does not start with "--" is positional, so options may stand before,
            // between or after the three names.
            positional.push_back(argument);
        }
    }
    if (positional.size() != 3) {
        throw Failure(
            "usage: mkdata save profile|quests|map|layout in.json out [--version N] "
            "[--expansion-version N] [--old-layout] [--cut-at SECTION] [--templates CSV] [--catalogue JSON]");
    }
    const std::string& kind = positional[0];
    const Json::Value input = ReadJsonFile(positional[1]);
    saves::Built built;
    if (kind == "profile") {
        built = saves::BuildProfile(input, variants);
    } else if (kind == "quests") {
        built = saves::BuildQuests(input, variants);
    } else if (kind == "map" || kind == "layout") {
        // The objects' records depend on their templates' types: those of
        // the element templates list and the track catalogue's (type 0, and
        // type 1 for each one's dirt form), read only when there are objects
        // to write.
        saves::TemplateTypes types;
        // An "objects" value of the wrong kind skips the reading here, and PutObjects then reports
        // it. The same goes for an input that is no object, which BuildMap refuses.
        if (input.isObject() && input["objects"].isArray() && !input["objects"].empty()) {
            types = saves::ReadTemplateTypes(ReadTextFile(templates), templates);
            // The list is copied because the parsed document is a temporary that is gone after
            // this statement; a reference into it would dangle.
            const Json::Value tracks = ReadJsonFile(catalogue)["templates"];
            if (!tracks.isArray()) {
                throw Failure(catalogue + ": the track catalogue has no \"templates\" list");
            }
            for (const Json::Value& entry : tracks) {
                // emplace does not replace an entry, so a template also listed in the CSV keeps
                // the type given there. A track named T adds T with type 0 and T_DIRT with type 1.
                types.emplace(entry["name"].asString(), 0);
                types.emplace(entry["name"].asString() + kDirtSuffix, kDirtTrackType);
            }
        }
        built = saves::BuildMap(input, variants, kind == "layout", &types);
    } else {
        throw Failure("save: unknown kind \"" + kind + "\" (profile, quests, map, layout)");
    }
    // The output is opened only after the whole file has been built, so an input that is refused
    // leaves an existing file as it was.
    WriteWholeFile(positional[2], built.bytes);
    return 0;
}

}  // namespace mkdata
