// mkdata save profile|quests|map|layout in.json out [--version N]
//     [--expansion-version N] [--old-layout] [--cut-at SECTION]
#include <json/json.h>

#include <algorithm>
#include <climits>

#include "SaveFiles.h"

namespace mkdata::saves {

namespace {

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
        const Json::Value& value = values[static_cast<Json::ArrayIndex>(i)];
        if (!value.isNull() && !value.isInt()) {
            throw Failure(where + "." + key + ": want 32-bit whole numbers");
        }
        PutS32(out, value.asInt());
    }
}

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
    if (variants.oldLayout || expansion["old_layout"].asBool()) {
        PutS32(out, level);
        return;
    }
    int32_t version = expansion["version"].isNull() ? kExpansionVersion : IntOf(expansion, "version", "expansion");
    if (variants.expansionVersion >= 0) {
        version = variants.expansionVersion;
    }
    const size_t tag = out.size();
    PutS32(out, kExpansionTag);
    PutS32(out, version);
    PutS32(out, 0);
    PutS32(out, level);
    const Json::Value& slots = ArrayOf(expansion, "slots", "expansion");
    if (slots.size() > static_cast<Json::ArrayIndex>(kExpansionSlots)) {
        throw Failure("expansion.slots: at most 64 slots");
    }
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
    PutS32At(out, tag + 8, static_cast<int32_t>(out.size() - tag));
}

void PutProfilePiece(Built& built, const Json::Value& input, const Variants& variants)
{
    PutExpansion(built, input, variants);
    Mark(built, "counters");
    PutInts(built.bytes, input, "counters", kObjectTypes, "counters");
}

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
    const int32_t version = variants.version >= 0       ? variants.version
                            : input["version"].isNull() ? kProfileVersion
                                                        : IntOf(input, "version", "profile");
    PutS32(out, version);
    for (const char* key : {"tutorial_step", "coins", "cash", "word_1", "word_2", "fuel", "fuel_time", "race"}) {
        PutS32(out, IntOf(input, key, "profile"));
    }
    const int32_t hint = IntOf(input, "qte_hint", "profile");
    if (hint < 0 || hint > 255) {
        throw Failure("profile.qte_hint: want a byte");
    }
    PutU8(out, static_cast<uint8_t>(hint));
    PutS32(out, IntOf(input, "effects_volume", "profile"));
    PutS32(out, IntOf(input, "music_volume", "profile"));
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
    std::vector<Json::Value> vehicles;
    for (const Json::Value& vehicle : ArrayOf(input, "vehicles", "profile")) {
        if (!vehicle.isObject()) {
            throw Failure("profile.vehicles: each is an object");
        }
        vehicles.push_back(vehicle);
    }
    std::stable_sort(vehicles.begin(), vehicles.end(), [](const Json::Value& a, const Json::Value& b) {
        return a["id"].asString() < b["id"].asString();
    });
    PutS32(out, static_cast<int32_t>(vehicles.size()));
    for (const Json::Value& vehicle : vehicles) {
        const std::string where = "vehicle " + vehicle["id"].asString();
        PutS32(out, IntOf(vehicle, "xp", where));
        PutS32(out, IntOf(vehicle, "level", where));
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
            PutF64(out, RealOf(upgrade[1], where));
        }
        const int32_t flag = IntOf(vehicle, "flag", where);
        if (flag < 0 || flag > 255) {
            throw Failure(where + ": the flag is a byte");
        }
        PutU8(out, static_cast<uint8_t>(flag));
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
    std::sort(stickers.begin(), stickers.end());
    PutS32(out, static_cast<int32_t>(stickers.size()));
    for (const std::string& sticker : stickers) {
        PutText(out, sticker, kIdWidth, "sticker");
    }

    Mark(built, "notifications");
    const Json::Value& notifications = ArrayOf(input, "notifications", "profile");
    PutS32(out, static_cast<int32_t>(notifications.size()));
    for (const Json::Value& notification : notifications) {
        const std::string where = "notification";
        PutText(out, TextOf(notification, "title", where), kNotificationTextWidth, where + ".title");
        PutText(out, TextOf(notification, "message", where), kNotificationTextWidth, where + ".message");
        PutS32(out, IntOf(notification, "flag", where));
        PutText(out, TextOf(notification, "vehicle", where), kNotificationTextWidth, where + ".vehicle");
        PutS32(out, IntOf(notification, "upgrade_type", where));
        PutS32(out, IntOf(notification, "new_level", where));
    }
    Mark(built, "end");
    Cut(built, variants);
    return built;
}

Built BuildQuests(const Json::Value& input, const Variants& variants)
{
    if (!input.isObject()) {
        throw Failure("the quest input is not a JSON object");
    }
    Built built;
    Bytes& out = built.bytes;
    const Json::Value& quests = ArrayOf(input, "quests", "quests");
    PutS32(out, static_cast<int32_t>(quests.size()));
    Mark(built, "entries");
    for (const Json::Value& quest : quests) {
        const std::string name = TextOf(quest, "name", "quest");
        if (name.size() > UINT16_MAX) {
            throw Failure("quest name longer than 65535 bytes");
        }
        PutU16(out, static_cast<uint16_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        PutS32(out, IntOf(quest, "completed", "quest " + name));
        PutS32(out, IntOf(quest, "new", "quest " + name));
        const Json::Value& progress = ArrayOf(quest, "progress", "quest " + name);
        PutS32(out, static_cast<int32_t>(progress.size()));
        PutInts(out, quest, "progress", static_cast<int>(progress.size()), "quest " + name);
    }
    Mark(built, "end");
    Cut(built, variants);
    return built;
}

Built BuildMap(const Json::Value& input, const Variants& variants, bool layout)
{
    if (!input.isObject()) {
        throw Failure("the map input is not a JSON object");
    }
    Built built;
    PutProfilePiece(built, input, variants);
    Mark(built, "objects");
    PutU16(built.bytes, kObjectsVersion);
    PutS32(built.bytes, 0);  // object records join when the town builder writes them
    if (!layout) {
        Mark(built, "pending_gifts");
        const Json::Value& pending = input["pending_gifts"];
        PutS32(built.bytes, pending.isNull() ? kNoPendingGifts : IntOf(input, "pending_gifts", "map"));
    }
    Mark(built, "end");
    Cut(built, variants);
    return built;
}

}  // namespace mkdata::saves

namespace mkdata {

Bytes BuildMapFile(const Json::Value& input)
{
    return saves::BuildMap(input, saves::Variants{}).bytes;
}

int RunSave(const std::vector<std::string>& arguments)
{
    saves::Variants variants;
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--old-layout") {
            variants.oldLayout = true;
        } else if (argument == "--version" && hasValue) {
            variants.version = static_cast<int32_t>(ParseInteger(arguments[++i], "--version"));
        } else if (argument == "--expansion-version" && hasValue) {
            variants.expansionVersion = static_cast<int32_t>(ParseInteger(arguments[++i], "--expansion-version"));
        } else if (argument == "--cut-at" && hasValue) {
            variants.cutAt = arguments[++i];
        } else if (argument.rfind("--", 0) == 0) {
            throw Failure("save: unknown or incomplete option " + argument);
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 3) {
        throw Failure(
            "usage: mkdata save profile|quests|map|layout in.json out [--version N] "
            "[--expansion-version N] [--old-layout] [--cut-at SECTION]");
    }
    const std::string& kind = positional[0];
    const Json::Value input = ReadJsonFile(positional[1]);
    saves::Built built;
    if (kind == "profile") {
        built = saves::BuildProfile(input, variants);
    } else if (kind == "quests") {
        built = saves::BuildQuests(input, variants);
    } else if (kind == "map" || kind == "layout") {
        built = saves::BuildMap(input, variants, kind == "layout");
    } else {
        throw Failure("save: unknown kind \"" + kind + "\" (profile, quests, map, layout)");
    }
    WriteWholeFile(positional[2], built.bytes);
    return 0;
}

}  // namespace mkdata
