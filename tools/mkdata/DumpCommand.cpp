// mkdata dump FILE [--as list|profile|quests|map]
// Decodes a packed list, a profile save, a quest save or a map file into the
// JSON its writer takes, reading only what the file holds: a cut or hostile
// file is refused with a message naming where it ends.
#include <json/json.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Core/PackedRecordLayout.h"
#include "SaveFiles.h"

namespace mkdata {

namespace {

namespace layout = PackedRecordLayout;

// Bounded little-endian reads of a whole file.
class DumpReader {
public:
    DumpReader(const Bytes& bytes, std::string path) : m_bytes(bytes), m_path(std::move(path)) {}

    size_t Position() const { return m_position; }
    // Can't go below zero as long as the position stays within the file, which Take ensures by its
    // check and Seek leaves to its callers.
    size_t Left() const { return m_bytes.size() - m_position; }
    // Not checked: pass only a position already reached, or one no further than the end.
    void Seek(size_t position) { m_position = position; }

    // All reads go through here, so this one check keeps them inside the file. The pointer
    // returned points into the file's bytes and is valid only as long as they are.
    const uint8_t* Take(size_t size, const std::string& what)
    {
        // Comparing with what is left, instead of adding to the position, means that a very large
        // size can't wrap past the check.
        if (size > Left()) {
            throw Failure(m_path + ": cut at byte " + std::to_string(m_bytes.size()) + " inside " + what + " (" +
                          std::to_string(size) + " bytes wanted at " + std::to_string(m_position) + ")");
        }
        const uint8_t* at = m_bytes.data() + m_position;
        m_position += size;
        return at;
    }
    uint32_t U8(const std::string& what) { return *Take(1, what); }
    uint32_t U16(const std::string& what)
    {
        const uint8_t* at = Take(2, what);
        return at[0] | (uint32_t{at[1]} << 8);
    }
    int32_t S32(const std::string& what) { return layout::Record(Take(4, what)).Int(0); }
    double F64(const std::string& what)
    {
        const uint8_t* at = Take(8, what);
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) {
            // Builds the bits from the highest byte down, so the result doesn't depend on the
            // host's byte order: 00 00 00 00 00 00 F0 3F gives 0x3FF0000000000000, which is 1.0.
            bits = (bits << 8) | at[i];
        }
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string Text(uint32_t width, const std::string& what)
    {
        // The position moves on by the full width however short the text is, as the next field
        // starts there.
        return std::string(layout::Record(Take(width, what)).Text(0, width));
    }
    // A count of records of at least `each` bytes that must fit in what is left.
    int32_t Count(const std::string& what, size_t each)
    {
        const int32_t count = S32(what + " count");
        // The product is taken in 64 bits, so it can't overflow. With 20 bytes left, a count of 3
        // at 8 bytes each needs 24 and is refused before any caller loops on it.
        if (count < 0 || static_cast<uint64_t>(count) * each > Left()) {
            throw Failure(m_path + ": " + what + " count " + std::to_string(count) + " does not fit the " +
                          std::to_string(Left()) + " bytes that follow");
        }
        return count;
    }
    const std::string& Path() const { return m_path; }

private:
    // A reference, not a copy: the bytes must outlive the reader, as the locals in RunDump do.
    const Bytes& m_bytes;
    std::string m_path;
    size_t m_position = 0;
};

// Steps by the record size stored in the file and picks out the fields the known layout names. For
// a file name without a layout, `list` is null and only the name field of each record is shown.
Json::Value DumpList(DumpReader& in, const std::string& fileName)
{
    const layout::List* list = layout::FindList(fileName);
    Json::Value out(Json::objectValue);
    out["list"] = list ? std::string(list->name) : fileName;
    const int32_t count = in.S32("the record count");
    const int32_t size = in.S32("the record size");
    // Also refuses negative sizes, which makes the unsigned casts below sound.
    if (size < static_cast<int32_t>(layout::kNameWidth)) {
        throw Failure(in.Path() + ": record size " + std::to_string(size) + " is below the 64-byte name");
    }
    if (count < 0 || static_cast<uint64_t>(count) * static_cast<uint64_t>(size) > in.Left()) {
        throw Failure(in.Path() + ": " + std::to_string(count) + " records of " + std::to_string(size) +
                      " bytes do not fit the " + std::to_string(in.Left()) + " bytes that follow");
    }
    out["record_size"] = size;
    Json::Value& records = out["records"] = Json::Value(Json::arrayValue);
    for (int32_t r = 0; r < count; ++r) {
        // Takes the whole record at once, so bytes that no layout field covers are skipped and the
        // next record still starts in the right place.
        const layout::Record record(in.Take(static_cast<size_t>(size), "a record"));
        Json::Value fields(Json::objectValue);
        for (const layout::Field& field :
             list ? list->fields : std::span<const layout::Field>(&layout::kNameField, 1)) {
            if (field.offset + field.width > static_cast<uint32_t>(size)) {
                continue;  // a record cut below the list's minimum (only hostile files)
            }
            const std::string name(field.name);
            switch (field.type) {
            case layout::FieldType::Int:
                fields[name] = record.Int(field);
                break;
            case layout::FieldType::Float:
                fields[name] = static_cast<double>(record.Float(field));
                break;
            case layout::FieldType::Text:
                fields[name] = std::string(record.Text(field));
                break;
            }
        }
        records.append(fields);
    }
    return out;
}

// Reads either of two layouts, told apart by the first word: the tagged section with version, size
// and slots, or a bare level.
Json::Value DumpExpansion(DumpReader& in)
{
    Json::Value out(Json::objectValue);
    const size_t start = in.Position();
    const int32_t tag = in.S32("the expansion section");
    if (tag != saves::kExpansionTag) {
        // Without the tag, the word just read is the level itself, so the reader steps back and
        // reads it again.
        in.Seek(start);
        out["old_layout"] = true;
        out["level"] = in.S32("the expansion level");
        return out;
    }
    const int32_t version = in.S32("the expansion version");
    const int32_t size = in.S32("the expansion size");
    // The slot reads below have a fixed length, so a section of another size would put every later
    // field out of place.
    if (size != saves::kExpansionSize) {
        throw Failure(in.Path() + ": expansion section size " + std::to_string(size) + ", not " +
                      std::to_string(saves::kExpansionSize));
    }
    // The version appears in the JSON only when it differs from the current one.
    if (version != saves::kExpansionVersion) {
        out["version"] = version;
    }
    out["level"] = in.S32("the expansion level");
    int32_t states[saves::kExpansionSlots];
    double values[2][saves::kExpansionSlots];
    for (int32_t& state : states) {
        state = in.S32("the expansion slot states");
    }
    // The file stores whole columns: all the states, then all the first values, then all the
    // second ones. The loop further down turns them into one [state, value, value] row per slot.
    for (auto& part : values) {
        for (double& value : part) {
            value = in.F64("the expansion slot values");
        }
    }
    // Trailing empty slots are left out, as the writer fills them.
    int used = saves::kExpansionSlots;
    // Stops at the last slot in use. With only slots 0 and 2 filled, `used` ends as 3 and the
    // empty slot 1 is kept, because a slot is known by its index.
    while (used > 0 && states[used - 1] == 0 && values[0][used - 1] == 0.0 && values[1][used - 1] == 0.0) {
        --used;
    }
    Json::Value& slots = out["slots"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < used; ++i) {
        Json::Value slot(Json::arrayValue);
        slot.append(states[i]);
        slot.append(values[0][i]);
        slot.append(values[1][i]);
        slots.append(slot);
    }
    return out;
}

// The count isn't checked here; if the file is too short, Take throws at the first missing word.
Json::Value Ints(DumpReader& in, int count, const std::string& what)
{
    Json::Value out(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        out.append(in.S32(what));
    }
    return out;
}

// The format has no field tags or offsets, so the order of these reads is the format itself:
// moving, adding or dropping one shifts everything after it. Counts are checked against the bytes
// left before their loops run.
Json::Value DumpProfile(DumpReader& in)
{
    Json::Value out(Json::objectValue);
    out["version"] = in.S32("the format version");
    if (out["version"].asInt() != saves::kProfileVersion) {
        throw Failure(in.Path() + ": profile format version " + out["version"].asString() + ", not 2");
    }
    // Eight 32-bit words in file order. Each key serves both as the JSON member and as the field's
    // name in a "cut at byte" message.
    for (const char* key : {"tutorial_step", "coins", "cash", "word_1", "word_2", "fuel", "fuel_time", "race"}) {
        out[key] = in.S32(key);
    }
    // A single byte with no padding after it, so the next words follow at once.
    out["qte_hint"] = in.U8("qte_hint");
    out["effects_volume"] = in.S32("effects_volume");
    out["music_volume"] = in.S32("music_volume");
    out["notification_switches"] = Ints(in, saves::kNotificationSwitches, "notification_switches");
    out["connection_toggles"] = Ints(in, saves::kConnectionToggles, "connection_toggles");
    // 8 bytes are the two words of one challenge pair.
    const int32_t challenges = in.Count("challenge", 8);
    Json::Value& pairs = out["challenges"] = Json::Value(Json::arrayValue);
    for (int32_t i = 0; i < challenges; ++i) {
        pairs.append(Ints(in, 2, "challenge progress"));
    }
    out["expansion"] = DumpExpansion(in);
    // The smallest vehicle record: three words, no upgrade pairs, flag and id.
    const int32_t vehicles = in.Count("vehicle", 12 + 1 + saves::kIdWidth);
    Json::Value& list = out["vehicles"] = Json::Value(Json::arrayValue);
    for (int32_t v = 0; v < vehicles; ++v) {
        Json::Value vehicle(Json::objectValue);
        vehicle["xp"] = in.S32("vehicle xp");
        vehicle["level"] = in.S32("vehicle level");
        // 12 bytes are the 4-byte level and the 8-byte timer. The upgrade count stands between the
        // vehicle's level and its flag, so each vehicle can have a different length.
        const int32_t upgrades = in.Count("upgrade", 12);
        Json::Value& pairs2 = vehicle["upgrades"] = Json::Value(Json::arrayValue);
        for (int32_t u = 0; u < upgrades; ++u) {
            Json::Value upgrade(Json::arrayValue);
            upgrade.append(in.S32("upgrade level"));
            upgrade.append(in.F64("upgrade timer"));
            pairs2.append(upgrade);
        }
        vehicle["flag"] = in.U8("vehicle flag");
        vehicle["id"] = in.Text(saves::kIdWidth, "vehicle id");
        list.append(vehicle);
    }
    out["selected"] = in.Text(saves::kIdWidth, "the selected vehicle");
    const int32_t stickers = in.Count("sticker", saves::kIdWidth);
    Json::Value& names = out["stickers"] = Json::Value(Json::arrayValue);
    for (int32_t s = 0; s < stickers; ++s) {
        names.append(in.Text(saves::kIdWidth, "sticker"));
    }
    // A record is three texts and three 4-byte words. 396 fits texts of 128 bytes (3 * 128 + 12),
    // so it has to change along with kNotificationTextWidth.
    const int32_t notifications = in.Count("notification", 396);
    Json::Value& queue = out["notifications"] = Json::Value(Json::arrayValue);
    for (int32_t n = 0; n < notifications; ++n) {
        Json::Value notification(Json::objectValue);
        notification["title"] = in.Text(saves::kNotificationTextWidth, "notification title");
        notification["message"] = in.Text(saves::kNotificationTextWidth, "notification message");
        notification["flag"] = in.S32("notification flag");
        notification["vehicle"] = in.Text(saves::kNotificationTextWidth, "notification vehicle");
        notification["upgrade_type"] = in.S32("notification upgrade type");
        notification["new_level"] = in.S32("notification level");
        queue.append(notification);
    }
    return out;
}

Json::Value DumpQuests(DumpReader& in)
{
    Json::Value out(Json::objectValue);
    // The smallest entry has an empty name and no progress: the 2-byte name length, then the
    // completed, new and progress count words.
    const int32_t count = in.Count("quest entry", 2 + 12);
    Json::Value& quests = out["quests"] = Json::Value(Json::arrayValue);
    for (int32_t q = 0; q < count; ++q) {
        Json::Value quest(Json::objectValue);
        const uint32_t length = in.U16("quest name length");
        const uint8_t* name = in.Take(length, "quest name");
        // The name has a length before it and no terminator to rely on, so the string is built
        // from pointer and length.
        quest["name"] = std::string(reinterpret_cast<const char*>(name), length);
        quest["completed"] = in.S32("quest completed");
        quest["new"] = in.S32("quest new mark");
        // Checked against the bytes left before Ints loops on it.
        const int32_t progress = in.Count("task progress", 4);
        quest["progress"] = Ints(in, progress, "task progress");
        quests.append(quest);
    }
    return out;
}

// The file may end right after the counters; everything from the object version on is optional.
Json::Value DumpMap(DumpReader& in)
{
    Json::Value out(Json::objectValue);
    out["expansion"] = DumpExpansion(in);
    out["counters"] = Ints(in, saves::kObjectTypes, "the object counters");
    if (in.Left() > 0) {
        const uint32_t version = in.U16("the object version");
        if (version != saves::kObjectsVersion) {
            out["objects_version"] = version;
        }
        const int32_t objects = in.S32("the object count");
        if (objects != 0) {
            // The records are the town builder's; only their framing is shown.
            out["object_count"] = objects;
            // Counts everything up to the end of the file, including whatever follows the objects,
            // as their records are not taken apart here.
            out["object_bytes"] = static_cast<Json::UInt64>(in.Left());
            // Moves to the end so that RunDump's check for leftover bytes passes.
            in.Seek(in.Position() + in.Left());
        } else if (in.Left() > 0) {
            // A map file's pending-gift value; the layout save has none.
            const int32_t pending = in.S32("the pending-gift value");
            // The value that stands for no gifts is left out of the JSON.
            if (pending != saves::kNoPendingGifts) {
                out["pending_gifts"] = pending;
            }
        }
    }
    return out;
}

}  // namespace

// Picks the kind from --as or from the file name, runs the matching dump over the whole file and
// prints the JSON at the end.
int RunDump(const std::vector<std::string>& arguments)
{
    std::string kind;
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // "--as" counts as an option only with a value behind it. In "dump FILE --as" it becomes a
        // second positional argument and brings up the usage message.
        if (arguments[i] == "--as" && i + 1 < arguments.size()) {
            kind = arguments[++i];
        } else {
            positional.push_back(arguments[i]);
        }
    }
    if (positional.size() != 1) {
        throw Failure("usage: mkdata dump FILE [--as list|profile|quests|map]");
    }
    const std::string& path = positional[0];
    // Only the last part of the path decides the kind; folder names play no role.
    const std::string fileName = std::filesystem::path(path).filename().string();
    if (kind.empty()) {
        // The name needs at least one character before ".data". Any name not recognised here is
        // taken for a map.
        kind = fileName.size() > 5 && fileName.substr(fileName.size() - 5) == ".data" ? "list"
               : fileName == "udsf.csv"                                               ? "profile"
               : fileName == "qsf.csv"                                                ? "quests"
                                                                                      : "map";
    }
    const Bytes bytes = ReadWholeFile(path);
    DumpReader in(bytes, path);
    Json::Value out;
    if (kind == "list") {
        out = DumpList(in, fileName);
    } else if (kind == "profile") {
        out = DumpProfile(in);
    } else if (kind == "quests") {
        out = DumpQuests(in);
    } else if (kind == "map") {
        out = DumpMap(in);
    } else {
        throw Failure("dump: unknown kind \"" + kind + "\" (list, profile, quests, map)");
    }
    // Each dump must use up the file exactly. Bytes left over mean that the kind or layout doesn't
    // match, even though every single read succeeded.
    if (in.Left() != 0) {
        throw Failure(path + ": " + std::to_string(in.Left()) + " bytes follow the end at byte " +
                      std::to_string(in.Position()));
    }
    // Printing comes last, so a refused file leaves no partial JSON on stdout.
    std::fputs(WriteJson(out).c_str(), stdout);
    return 0;
}

}  // namespace mkdata
