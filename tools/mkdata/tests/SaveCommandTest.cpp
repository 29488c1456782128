/*
 * Pins down the binary save files the tool writes, byte for byte where the layout matters, and
 * checks that its dump command reads them back. JSON inputs are built or parsed here, saved
 * through the shell, and then either compared with sizes and offsets worked out by hand or dumped
 * and compared as JSON. Object records have a second encoder here, so their expected bytes don't
 * come from the tool. Each test makes one temporary folder and rewrites in.json in it for every
 * case, so a save must finish before the next input is written.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MkdataRun.h"
#include "zktest/TempFolder.h"

namespace {

// A parse error is recorded without ending the test, with the text in the message; callers go on
// with whatever value was filled in.
Json::Value Parse(const std::string& text)
{
    Json::Value value;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors << text;
    return value;
}

// Equal values, numbers compared by value (a file's 0.0 reads back as 0).
bool Same(const Json::Value& a, const Json::Value& b)
{
    // Numbers go first because the JSON library gives 0 and 0.0 different types, which the type
    // check below would reject. Comparing as double is exact for whole numbers up to 2 to the
    // 53rd.
    if (a.isNumeric() && b.isNumeric() && !a.isBool() && !b.isBool()) {
        return a.asDouble() == b.asDouble();
    }
    // With the sizes equal, finding each key of a in b also proves that b has no extra ones. A
    // null differs from an empty array here, so expected values have to spell out [].
    if (a.type() != b.type() || a.size() != b.size()) {
        return false;
    }
    if (a.isArray()) {
        for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
            if (!Same(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    if (a.isObject()) {
        for (const std::string& key : a.getMemberNames()) {
            if (!b.isMember(key) || !Same(a[key], b[key])) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

std::string Text(const Json::Value& value)
{
    return Json::writeString(Json::StreamWriterBuilder(), value);
}

// A profile with n challenges, m vehicles, s stickers and k notifications,
// every field set, vehicles and stickers given out of order.
Json::Value Profile(int n, int m, int s, int k)
{
    // The four lists start as empty arrays, so a count of 0 leaves [] and not null. Slot values
    // such as 0.5, -1.5 and 1e10 are exact even in a 32-bit float, so storing them narrower cannot
    // disturb the comparison after a dump.
    Json::Value profile = Parse(R"({
        "version": 2, "tutorial_step": 59, "coins": 1500, "cash": 12, "word_1": -7, "word_2": 3, "fuel": 9,
        "fuel_time": 86400000, "race": 2, "qte_hint": 1, "effects_volume": 80, "music_volume": 65,
        "notification_switches": [1, 0, 1, 1], "connection_toggles": [0, 1, 0], "selected": "KORVALE",
        "expansion": {"level": 3, "slots": [[1, 0.5, 2.25], [0, 0, 0], [4, -1.5, 1e10]]},
        "challenges": [], "vehicles": [], "stickers": [], "notifications": []})");
    for (int i = 0; i < n; ++i) {
        Json::Value pair(Json::arrayValue);
        pair.append(i % 2);
        pair.append(i * 3);
        profile["challenges"].append(pair);
    }
    for (int i = 0; i < m; ++i) {
        Json::Value vehicle(Json::objectValue);
        // Ids run ZCAR, YCAR, XCAR, the reverse of sorted order, so the tool has to reorder them.
        // Up to 26 vehicles keep the first character a letter.
        vehicle["id"] = std::string(1, static_cast<char>('Z' - i)) + "CAR";
        vehicle["xp"] = 100 * i;
        vehicle["level"] = i + 1;
        vehicle["flag"] = i % 2;
        // Four upgrades are as many as the tool accepts. Their second numbers are 0, 60.5, 121 and
        // 181.5, and the first append turns the absent member into an array.
        for (int u = 0; u < 4; ++u) {
            Json::Value upgrade(Json::arrayValue);
            upgrade.append(u + i);
            upgrade.append(u * 60.5);
            vehicle["upgrades"].append(upgrade);
        }
        profile["vehicles"].append(vehicle);
    }
    for (int i = 0; i < s; ++i) {
        // Names count down, so s = 3 gives sticker_3, sticker_2, sticker_1. The order expected
        // later is that of text, in which sticker_10 would come before sticker_2.
        profile["stickers"].append("sticker_" + std::to_string(s - i));
    }
    for (int i = 0; i < k; ++i) {
        Json::Value notification(Json::objectValue);
        notification["title"] = "Upgrade done";
        // The number tells the notifications apart, so a swapped or repeated one shows in the
        // comparison.
        notification["message"] = "The engine is ready <" + std::to_string(i) + ">";
        notification["flag"] = 1;
        notification["vehicle"] = "HASK";
        notification["upgrade_type"] = i % 4;
        notification["new_level"] = i + 2;
        profile["notifications"].append(notification);
    }
    return profile;
}

// The same value with its vehicles in id order and its stickers in name
// order, as the file holds them.
Json::Value Sorted(Json::Value profile)
{
    // The elements are copied out because std::sort needs random-access iterators, which the JSON
    // library does not offer. The profile is passed by value, so the caller's order stays as it
    // was.
    std::vector<Json::Value> vehicles(profile["vehicles"].begin(), profile["vehicles"].end());
    std::sort(vehicles.begin(), vehicles.end(),
              [](const Json::Value& a, const Json::Value& b) { return a["id"].asString() < b["id"].asString(); });
    std::vector<std::string> stickers;
    for (const Json::Value& sticker : profile["stickers"]) {
        stickers.push_back(sticker.asString());
    }
    std::sort(stickers.begin(), stickers.end());
    // Resetting to an empty array, not to null, keeps a profile without vehicles equal to a dump
    // that prints an empty list. The stickers below need the same.
    profile["vehicles"] = Json::Value(Json::arrayValue);
    for (const Json::Value& vehicle : vehicles) {
        profile["vehicles"].append(vehicle);
    }
    profile["stickers"] = Json::Value(Json::arrayValue);
    for (const std::string& sticker : stickers) {
        profile["stickers"].append(sticker);
    }
    return profile;
}

// Saves `input` as `kind` into `name`; the file's bytes, empty on failure.
std::string Save(const zktest::TempFolder& folder, const std::string& kind, const Json::Value& input,
                 const std::string& name, const std::string& extra = "")
{
    // The extra text goes in unquoted, so it can carry an option with its value, as in --version
    // 3. A failed run is recorded without ending the test, and the empty result then makes a
    // caller's size check fail too.
    folder.Write("in.json", Text(input));
    const zktest::CommandOutcome outcome =
        Mkdata("save " + kind + " " + Quoted(folder / "in.json") + " " + Quoted(folder / name) + " " + extra);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    return outcome.exitCode == 0 ? folder.Read(name) : std::string();
}

zktest::CommandOutcome Dump(const std::string& path)
{
    // Unlike a save, a dump is given the path alone and no kind. Messages are merged in so that a
    // failed assertion can show them.
    return zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' dump " + Quoted(path) + " 2>&1");
}

TEST(SaveCommandTest, ProfileSizeFollowsItsCountsAndSortsVehiclesAndStickers)
{
    struct Case {
        int n, m, s, k;
    };
    // The counts differ from case to case, so a wrong item size shows. For 3, 1, 9, 0 the file has
    // 1449 + 24 + 125 + 576 = 2174 bytes. The fixed 1449 is made of 77 bytes up to and including
    // the challenge count, the 1296-byte expansion section, 4 for the vehicle count, 64 for the
    // selected id, and 4 each for the sticker and notification counts.
    const Case cases[] = {{0, 0, 0, 0}, {3, 1, 9, 0}, {1, 3, 2, 2}, {17, 5, 0, 1}};
    zktest::TempFolder folder("mkdata-save");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.m << " " << c.s << " " << c.k);
        const std::string bytes = Save(folder, "profile", Profile(c.n, c.m, c.s, c.k), "udsf.csv");
        EXPECT_EQ(bytes.size(), static_cast<size_t>(1449 + 8 * c.n + 125 * c.m + 64 * c.s + 396 * c.k));
        // The expansion section follows the challenge pairs: "NPXE", 2, 1296.
        const size_t section = 77 + 8 * static_cast<size_t>(c.n);
        // With 17 challenges the section starts at 77 + 136 = 213. Its size word covers the whole
        // section, the 12 bytes of tag, version and size included. The level, 3 in Profile, is the
        // word after them.
        EXPECT_EQ(bytes.substr(section, 4), "NPXE");
        EXPECT_EQ(IntAt(bytes, section + 4), 2);
        EXPECT_EQ(IntAt(bytes, section + 8), 1296);
        EXPECT_EQ(IntAt(bytes, section + 12), 3);

        const zktest::CommandOutcome dumped = Dump(folder / "udsf.csv");
        ASSERT_EQ(dumped.exitCode, 0) << dumped.output;
        // The dump shows the order in the file, so the input has to be sorted before the two can
        // be equal.
        EXPECT_TRUE(Same(Parse(dumped.output), Sorted(Profile(c.n, c.m, c.s, c.k)))) << dumped.output;
    }
}

// Fields left out of the input still take their room in the file. One vehicle and nine stickers
// give 1449 + 125 + 576 = 2150 bytes, and 20 challenges bring that to 2310.
TEST(SaveCommandTest, NewPlayerProfileHasItsSize)
{
    zktest::TempFolder folder("mkdata-save");
    for (const int n : {0, 2, 20}) {
        SCOPED_TRACE(n);
        Json::Value profile = Parse(R"({"coins": 1000, "fuel": 10, "selected": "KORVALE",
            "vehicles": [{"id": "KORVALE", "level": 1}]})");
        for (int i = 0; i < 9; ++i) {
            profile["stickers"].append("sticker_" + std::to_string(i));
        }
        for (int i = 0; i < n; ++i) {
            profile["challenges"].append(Parse("[0, 0]"));
        }
        EXPECT_EQ(Save(folder, "profile", profile, "udsf.csv").size(), static_cast<size_t>(2150 + 8 * n));
    }
}

// The inputs must have the exact shape the dump prints, since one extra or absent key fails the
// comparison. So the expansion version is given only where it is 3, old_layout only where that
// option is used, and pending_gifts only where it is not the default -1.
TEST(SaveCommandTest, DumpGivesEachSavedFileBack)
{
    struct Case {
        const char* kind;
        const char* file;
        const char* extra;
        const char* input;
    };
    // Quests keep the order they are given in, unlike a profile's vehicles: quest_b stays ahead of
    // quest_a. An empty name and an empty progress list must survive as well, and so must a slot
    // of zeros that stands before a used one, as [0, 0, 0] before [3, 1.5, -2].
    const Case cases[] = {
        {"quests", "qsf.csv", "", R"({"quests": []})"},
        {"quests", "qsf.csv", "",
         R"({"quests": [{"name": "quest_b", "completed": 0, "new": 1, "progress": [3, 0]},
                        {"name": "quest_a", "completed": 1, "new": 0, "progress": [5, 5]}]})"},
        {"quests", "qsf.csv", "",
         R"({"quests": [{"name": "three", "completed": 0, "new": 0, "progress": [1, 2, 3]},
                        {"name": "", "completed": 0, "new": 0, "progress": []}]})"},
        {"map", "map_town.dat", "", R"({"expansion": {"level": 0, "slots": []}, "counters": [0,0,0,0,0,0,0,0,0,0,0]})"},
        {"map", "map_track_1.dat", "",
         R"({"expansion": {"level": 2, "slots": [[0, 0, 0], [3, 1.5, -2]]}, "counters": [1,2,3,4,5,6,7,8,9,10,11]})"},
        {"map", "map_old.dat", "--old-layout",
         R"({"expansion": {"old_layout": true, "level": 4}, "counters": [0,0,0,0,0,0,0,0,0,0,1]})"},
        {"map", "map_v3.dat", "--expansion-version 3",
         R"({"expansion": {"version": 3, "level": 1, "slots": [[2, 0, 0]]}, "counters": [0,0,0,0,0,0,0,0,0,0,0]})"},
        {"map", "map_town.dat", "",
         R"({"expansion": {"level": 1, "slots": []}, "counters": [0,0,0,0,0,0,0,0,0,0,0], "pending_gifts": 3})"},
        {"layout", "mlsf.csv", "", R"({"expansion": {"level": 5, "slots": []}, "counters": [0,1,0,1,0,1,0,1,0,1,0]})"},
        {"profile", "udsf.csv", "--old-layout",
         R"({"version": 2, "tutorial_step": 0, "coins": 0, "cash": 0, "word_1": 0, "word_2": 0, "fuel": 0,
             "fuel_time": 0, "race": 0, "qte_hint": 0, "effects_volume": 0, "music_volume": 0,
             "notification_switches": [0,0,0,0], "connection_toggles": [0,0,0], "challenges": [],
             "expansion": {"old_layout": true, "level": 6}, "vehicles": [], "selected": "", "stickers": [],
             "notifications": []})"},
    };
    zktest::TempFolder folder("mkdata-save");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.extra + " " + c.input);
        const Json::Value input = Parse(c.input);
        Save(folder, c.kind, input, c.file, c.extra);
        const zktest::CommandOutcome dumped = Dump(folder / c.file);
        ASSERT_EQ(dumped.exitCode, 0) << dumped.output;
        // The input needs no sorting here, because the one profile among the cases has no vehicles
        // or stickers.
        EXPECT_TRUE(Same(Parse(dumped.output), input)) << dumped.output;
    }
}

TEST(SaveCommandTest, MapFilesFrameTheProfilePieceAndTheObjects)
{
    struct Case {
        const char* extra;
        size_t size;
        size_t objects;  // where the 16-bit object version stands
        size_t level;    // where the expansion level stands
    };
    // Piece: the 1296-byte section (or the level alone) and eleven counters;
    // then version 1, no objects and the pending-gift value -1.
    const Case cases[] = {{"", 1296 + 44 + 6 + 4, 1340, 12}, {"--old-layout", 4 + 44 + 6 + 4, 48, 0}};
    zktest::TempFolder folder("mkdata-save");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        const std::string bytes = Save(folder, "map", Parse(R"({"expansion": {"level": 7}})"), "map_town.dat", c.extra);
        // The size is asserted before anything is read, because the version bytes below are
        // indexed without a bounds check.
        ASSERT_EQ(bytes.size(), c.size);
        // The version takes two bytes, low one first; the object count follows at + 2 and the
        // pending-gift value at + 6.
        EXPECT_EQ(bytes[c.objects], 1);
        EXPECT_EQ(bytes[c.objects + 1], 0);
        EXPECT_EQ(IntAt(bytes, c.objects + 2), 0);
        EXPECT_EQ(IntAt(bytes, c.objects + 6), -1);
        EXPECT_EQ(IntAt(bytes, c.level), 7);
    }
    // The layout save ends with the objects; a map's pending-gift value can
    // be given for a reader to ignore.
    const std::string layout = Save(folder, "layout", Parse(R"({"expansion": {"level": 7}})"), "mlsf.csv");
    // That makes 1346 bytes, four fewer than a map, as no pending-gift value follows.
    EXPECT_EQ(layout.size(), 1296u + 44 + 6);
    const std::string given = Save(folder, "map", Parse(R"({"pending_gifts": 12})"), "map_town.dat");
    ASSERT_EQ(given.size(), 1296u + 44 + 6 + 4);
    // 1346 is 1340 + 6, just past the version and the count of an empty object block.
    EXPECT_EQ(IntAt(given, 1346), 12);
}

// An entry is a 16-bit name length, the name without a terminator, completed and new as 32-bit
// words, the number of progress words, and then those words. The inputs leave out new, which is
// written as 0. For [3, 0] the number is 2 and the words are 3 and 0, while -1 is stored as four
// ff bytes.
TEST(SaveCommandTest, QuestEntriesCountTheirProgressWords)
{
    struct Case {
        const char* progress;
        std::string bytes;  // after the entry count
    };
    using namespace std::string_literals;
    // The s suffix keeps the embedded zero bytes, at which a plain C string would end. A hex
    // escape swallows every hex digit after it, so \x02 directly before ab would be read as one
    // number; the \0 between them prevents that.
    const Case cases[] = {
        {"[3, 0]", "\x02\0ab\1\0\0\0\0\0\0\0\x02\0\0\0\x03\0\0\0\0\0\0\0"s},
        {"[]", "\x02\0ab\1\0\0\0\0\0\0\0\0\0\0\0"s},
        {"[-1, 2, 7]", "\x02\0ab\1\0\0\0\0\0\0\0\x03\0\0\0\xff\xff\xff\xff\x02\0\0\0\x07\0\0\0"s},
    };
    zktest::TempFolder folder("mkdata-save");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        const std::string bytes =
            Save(folder, "quests",
                 Parse(std::string(R"({"quests": [{"name": "ab", "completed": 1, "progress": )") + c.progress + "}]}"),
                 "qsf.csv");
        EXPECT_EQ(bytes, "\1\0\0\0"s + c.bytes);
    }
}

TEST(SaveCommandTest, VariantsChangeOneThingEach)
{
    struct Case {
        const char* kind;
        const char* extra;
        size_t size;
        size_t at;  // a word to check
        int32_t word;
    };
    // The inputs are empty objects, so these offsets hold for zero challenges. --cut-at leaves out
    // the named section and what follows it, and the word checked may be the last one left, such
    // as the challenge count at 73 or the last map counter at 1336. The word 0x4558504E is NPXE
    // read as a little-endian number. Changing the expansion version leaves the size word at 1296.
    // In the last row, 1342 is the object count, two bytes into the block at 1340.
    const Case cases[] = {
        {"profile", "--version 3", 1449, 0, 3},
        {"profile", "--expansion-version 7", 1449, 77 + 4, 7},
        {"profile", "--expansion-version 7", 1449, 77 + 8, 1296},
        {"profile", "--cut-at expansion", 77, 73, 0},
        {"profile", "--cut-at stickers", 77 + 1296 + 4 + 64, 77, 0x4558504E},
        {"profile", "--cut-at notifications", 1445, 1441, 0},
        {"map", "--cut-at counters", 1296, 8, 1296},
        {"map", "--cut-at objects", 1340, 1336, 0},
        {"map", "--cut-at pending_gifts", 1346, 1342, 0},
    };
    zktest::TempFolder folder("mkdata-save");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.extra);
        const std::string bytes = Save(folder, c.kind, Json::Value(Json::objectValue), "out.bin", c.extra);
        // IntAt throws on a file that is too short, so the size has to match first.
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_EQ(IntAt(bytes, c.at), c.word);
    }
}

TEST(SaveCommandTest, RefusesBadInputWithAMessage)
{
    struct Case {
        const char* kind;
        const char* input;
        const char* extra;
        const char* message;
    };
    // Several values lie just past a limit: 4294967296 is one more than 32 bits can hold, 256 one
    // more than a byte, and five switches, five upgrades and twelve counters are one too many
    // each. Messages about a field carry its path, as in profile.coins, so renaming a key or a
    // kind changes them.
    const Case cases[] = {
        {"profile", "[1]", "", "not a JSON object"},
        {"profile", "{", "", "not JSON"},
        {"profile", R"({"coins": "many"})", "", "profile.coins: want a 32-bit whole number"},
        {"profile", R"({"coins": 4294967296})", "", "profile.coins: want a 32-bit whole number"},
        {"profile", R"({"notification_switches": [1,2,3,4,5]})", "", "at most 4 values"},
        {"profile", R"({"challenges": [[1]]})", "", "each is a pair"},
        {"profile", R"({"qte_hint": 256})", "", "qte_hint: want a byte"},
        {"profile", R"({"selected": "0123456789012345678901234567890123456789012345678901234567890123X"})", "",
         "is longer than its 64 bytes"},
        {"profile", R"({"vehicles": [{"id": "A", "upgrades": [[1, 2], [1, 2], [1, 2], [1, 2], [1, 2]]}]})", "",
         "at most four upgrades"},
        {"profile", R"({"expansion": {"slots": [[1, 2]]}})", "", "each slot is [state, first value, second value]"},
        {"profile", "{}", "--cut-at nowhere", "no section \"nowhere\""},
        {"map", R"({"counters": [1,2,3,4,5,6,7,8,9,10,11,12]})", "", "at most 11 values"},
        {"map", R"({"pending_gifts": "none"})", "", "map.pending_gifts: want a 32-bit whole number"},
        {"quests", R"({"quests": [{"name": 5}]})", "", "want a text"},
        {"town", "{}", "", "unknown kind \"town\""},
    };
    zktest::TempFolder folder("mkdata-save");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.input + " " + c.extra);
        folder.Write("in.json", c.input);
        const zktest::CommandOutcome outcome = Mkdata(std::string("save ") + c.kind + " " + Quoted(folder / "in.json") +
                                                      " " + Quoted(folder / "out.bin") + " " + c.extra);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
        // The cases share out.bin, so a refusal may not leave even a partial file; one left behind
        // would fail the cases after it too.
        EXPECT_FALSE(folder.Has("out.bin"));
    }
}

// The object block's records, made here field by field.
const char* const kTemplates =
    "name,type\nBDG_A,2\nBDG_B,6\nDECO_A,4\nDECO_B,5\nPROP_A,3\nRD_TOWN_A,8\nRD_TOWN_ODD,11\nTRK_A,0\nTRK_A_DIRT,1\n"
    "SRD_A,10\nODD,11\n";

// The fields stand in the order of the file, and the cases below fill them by position, so moving
// one would shift their values, possibly without a compile error. The defaults are what the tool
// writes for keys left out: 0, except for variant, which is -1.
struct Record {
    std::string name;
    float x = 0, y = 0, z = 0;
    int32_t rotation = 0, group = 0, variant = -1, flags = 0, reserved = 0, level = 0;
    int64_t started = 0, production = 0;
    bool extra = false;  // a decoration's or prop's eighth byte group
    int64_t extraValue = 0;
};

std::string Bytes(const Record& r)
{
    // The name is padded with zeros to 64 bytes and must not be longer, or the subtraction wraps
    // round. That puts x at 64, z at 72, the six words from 76 on and the two times at 100 and
    // 108: 116 bytes in all, or 124 with the extra value.
    std::string out = r.name + std::string(64 - r.name.size(), '\0');
    // Values are appended one by one so that no struct padding gets in. They keep the host's byte
    // order, which has to be little-endian for the result to match the file.
    auto put = [&out](const void* value, size_t size) { out.append(static_cast<const char*>(value), size); };
    for (const float f : {r.x, r.y, r.z}) {
        put(&f, 4);
    }
    for (const int32_t i : {r.rotation, r.group, r.variant, r.flags, r.reserved, r.level}) {
        put(&i, 4);
    }
    put(&r.started, 8);
    put(&r.production, 8);
    if (r.extra) {
        put(&r.extraValue, 8);
    }
    return out;
}

// Saves a map of `objects` (a JSON array) with the test's templates.
zktest::CommandOutcome SaveObjects(const zktest::TempFolder& folder, const std::string& objects,
                                   const std::string& kind = "map")
{
    // The objects are pasted in as raw JSON, so a caller can pass a wrong shape, such as a single
    // object in place of an array. The outcome is returned unchecked because some callers expect a
    // failure.
    folder.Write("templates.csv", kTemplates);
    folder.Write("in.json", R"({"expansion": {"level": 0}, "objects": )" + objects + "}");
    return Mkdata("save " + kind + " " + Quoted(folder / "in.json") + " " + Quoted(folder / "out.bin") +
                  " --templates " + Quoted(folder / "templates.csv"));
}

// The object block after the profile piece: version, count, records.
constexpr size_t kBlock = 1296 + 44;

// Each class writes its record: a decoration adds its pick-up timer (1 for
// 0), a prop a constant 1, everything else nothing; a template beginning
// with "RD_TOWN" is a road piece whatever its type.
TEST(SaveCommandTest, EachObjectWritesItsRecord)
{
    struct Case {
        const char* object;
        Record record;
    };
    // Keys left out take the defaults of Record, so a single time of 5 leaves production at 0. A
    // pickup_timer of 0 is written as 1, while 86400123456 shows that the timer has 64 bits. Flags
    // of 4294967295 are taken as a bit pattern, equal to -1 in a signed word. RD_TOWN_ODD has type
    // 11, for which a template named plain ODD is refused, and passes by its name. TRK_CORNER_POS
    // and RD_SPLIT_4WAY_TURN are not in the test's own list and come from the catalogue.
    const Case cases[] = {
        {R"({"template": "BDG_A", "position": [2, 0, -4], "rotation": 3, "flags": 1, "level": 2,
             "times": [700000000, 700000100]})",
         {"BDG_A", 2, 0, -4, 3, 0, -1, 1, 0, 2, 700000000, 700000100}},
        {R"({"template": "BDG_B", "position": [-2.5, 0.5, 1.5]})", {"BDG_B", -2.5f, 0.5f, 1.5f}},
        {R"({"template": "DECO_A", "position": [3.5, 0, -5.5], "pickup_timer": 0})",
         {"DECO_A", 3.5f, 0, -5.5f, 0, 0, -1, 0, 0, 0, 0, 0, true, 1}},
        {R"({"template": "DECO_B", "position": [1, 0, 1], "pickup_timer": 86400123456})",
         {"DECO_B", 1, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, true, 86400123456}},
        {R"({"template": "PROP_A", "position": [0, 0, 0], "rotation": 1})",
         {"PROP_A", 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, true, 1}},
        {R"({"template": "RD_TOWN_A", "position": [0, 0, 2], "rotation": 2, "flags": 4294967295, "group": 3})",
         {"RD_TOWN_A", 0, 0, 2, 2, 3, -1, -1}},
        {R"({"template": "RD_TOWN_ODD", "position": [0, 0, 0]})", {"RD_TOWN_ODD"}},
        {R"({"template": "TRK_A", "position": [1, 0.5, 7], "rotation": 1, "flags": 3, "variant": 4, "reserved": -9,
             "times": [5]})",
         {"TRK_A", 1, 0.5f, 7, 1, 0, 4, 3, -9, 0, 5, 0}},
        {R"({"template": "TRK_A_DIRT", "position": [0, 0, 0], "times": [-1, 9223372036854775807]})",
         {"TRK_A_DIRT", 0, 0, 0, 0, 0, -1, 0, 0, 0, -1, INT64_MAX}},
        {R"({"template": "SRD_A", "position": [0, 0, 0], "level": 1})", {"SRD_A", 0, 0, 0, 0, 0, -1, 0, 0, 1}},
        {R"({"template": "TRK_CORNER_POS", "position": [0, 0, 0]})", {"TRK_CORNER_POS"}},
        // The catalogue's templates come with their dirt forms, and its
        // junctions are track pieces too.
        {R"({"template": "TRK_CORNER_POS_DIRT", "position": [0, 0, 0], "group": 2, "flags": 9})",
         {"TRK_CORNER_POS_DIRT", 0, 0, 0, 0, 2, -1, 9}},
        {R"({"template": "RD_SPLIT_4WAY_TURN", "position": [0, 0, 0]})", {"RD_SPLIT_4WAY_TURN"}},
    };
    zktest::TempFolder folder("mkdata-save");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        const zktest::CommandOutcome outcome = SaveObjects(folder, std::string("[") + c.object + "]");
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        const std::string bytes = folder.Read("out.bin");
        const std::string record = Bytes(c.record);
        EXPECT_EQ(record.size(), c.record.extra ? 124u : 116u);
        // One plain object makes a map of 1340 + 6 + 116 + 4 = 1466 bytes, and one with an extra
        // value 1474.
        ASSERT_EQ(bytes.size(), kBlock + 6 + record.size() + 4);
        // Version 1 in two bytes, then count 1 in four. The explicit length 6 keeps the zeros, at
        // which the literal would otherwise be cut.
        EXPECT_EQ(bytes.substr(kBlock, 6), std::string("\1\0\1\0\0\0", 6));
        EXPECT_EQ(bytes.substr(kBlock + 6, record.size()), record);
        EXPECT_EQ(IntAt(bytes, kBlock + 6 + record.size()), -1) << "the pending-gift value follows";
    }
}

// The game writes a map's buildings, decorations and props before its
// pieces, each group in list order: a town of 3 road pieces and 5
// buildings writes count 8 with the buildings first. The layout save
// frames the same block.
TEST(SaveCommandTest, DecorationsComeBeforePieces)
{
    const char* const objects = R"([
        {"template": "RD_TOWN_A", "position": [0, 0, 0]},
        {"template": "BDG_A", "position": [2, 0, 0]},
        {"template": "BDG_A", "position": [2, 0, 2]},
        {"template": "RD_TOWN_A", "position": [0, 0, 2]},
        {"template": "BDG_B", "position": [-2.5, 0, 0.5]},
        {"template": "BDG_A", "position": [2, 0, -2]},
        {"template": "RD_TOWN_A", "position": [0, 0, -2]},
        {"template": "BDG_A", "position": [-2, 0, -2]}])";
    // The x and z expected of each record after regrouping: five buildings in the order listed,
    // then three road pieces. The input starts with a road piece, so a file in plain list order
    // would fail at the first record. The values are exact in binary, which lets the floats be
    // compared for equality.
    const float order[][2] = {{2, 0}, {2, 2}, {-2.5f, 0.5f}, {2, -2}, {-2, -2}, {0, 0}, {0, 2}, {0, -2}};
    zktest::TempFolder folder("mkdata-save");
    for (const char* kind : {"map", "layout"}) {
        SCOPED_TRACE(kind);
        const zktest::CommandOutcome outcome = SaveObjects(folder, objects, kind);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        const std::string bytes = folder.Read("out.bin");
        // Eight records take 928 bytes, so a map has 2278 and a layout, which lacks the
        // pending-gift value, 2274.
        ASSERT_EQ(bytes.size(), kBlock + 6 + 8 * 116 + (std::string(kind) == "map" ? 4 : 0));
        EXPECT_EQ(IntAt(bytes, kBlock + 2), 8);
        for (size_t i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            // Neither buildings nor road pieces have an extra value, so a fixed step of 116 works.
            // The first road piece, i = 5, starts at 1346 + 580 = 1926.
            const size_t at = kBlock + 6 + 116 * i;
            EXPECT_EQ(bytes.substr(at, 3), i < 5 ? "BDG" : "RD_");
            EXPECT_EQ(FloatAt(bytes, at + 64), order[i][0]);
            EXPECT_EQ(FloatAt(bytes, at + 72), order[i][1]);
        }
    }
    // Decorations and props keep their place among the buildings.
    const zktest::CommandOutcome mixed = SaveObjects(folder, R"([{"template": "TRK_A", "position": [0, 0, 0]},
        {"template": "PROP_A", "position": [1, 0, 0]}, {"template": "BDG_A", "position": [2, 0, 0]},
        {"template": "DECO_A", "position": [3, 0, 0]}])");
    ASSERT_EQ(mixed.exitCode, 0) << mixed.output;
    const std::string bytes = folder.Read("out.bin");
    // A record does not state its length, so the walk relies on knowing which names have the extra
    // 8 bytes. The steps 124 + 116 + 124 + 116 = 480 lead from 1346 to 1826, and the 4 bytes left
    // are the pending-gift value.
    size_t at = kBlock + 6;
    for (const char* name : {"PROP_A", "BDG_A", "DECO_A", "TRK_A"}) {
        SCOPED_TRACE(name);
        // Including the zero after the name tells TRK_A from a longer name such as TRK_A_DIRT.
        EXPECT_EQ(bytes.substr(at, std::string(name).size() + 1), std::string(name) + '\0');
        at += std::string(name) == "BDG_A" || std::string(name) == "TRK_A" ? 116 : 124;
    }
    EXPECT_EQ(at + 4, bytes.size());
}

// Objects the game could not read back are refused with a message, and
// nothing is written.
TEST(SaveCommandTest, RefusesBadObjects)
{
    // Messages name the object by its index from 0 and, where one key is wrong, that key, so a bad
    // rotation in the second object must be reported as objects[1]. A level of 2147483648 is one
    // past the signed 32-bit range, though flags go up to 4294967295. The coordinate 1e300 is a
    // valid JSON number but far beyond a 32-bit float.
    const struct {
        const char* objects;
        const char* message;
    } cases[] = {
        {R"([{"template": "NOWHERE", "position": [0, 0, 0]}])",
         "objects[0]: unknown template \"NOWHERE\" (not in the element templates)"},
        {R"([{"template": "BDG_A_0123456789012345678901234567890123456789012345678901234567", "position": [0, 0, 0]}])",
         "is longer than 63 characters"},
        {R"([{"position": [0, 0, 0]}])", "objects[0].template: want a template name"},
        {R"([{"template": "BDG_A", "position": [0, 0, 0], "rotation": 4}])",
         "objects[0].rotation: want quarter turns from 0 to 3, not 4"},
        {R"([{"template": "BDG_A", "position": [0, 0, 0]}, {"template": "BDG_A", "position": [0, 0, 0], "rotation": -1}])",
         "objects[1].rotation: want quarter turns from 0 to 3, not -1"},
        {R"([{"template": "BDG_A", "position": [0, 0]}])", "objects[0].position: want [x, y, z] in grid cells"},
        {R"([{"template": "BDG_A"}])", "objects[0].position: want [x, y, z] in grid cells"},
        {R"([{"template": "BDG_A", "position": [0, "a", 0]}])", "objects[0].position: want [x, y, z] in grid cells"},
        {R"([{"template": "BDG_A", "position": [0, 0, 1e300]}])", "objects[0].position: want [x, y, z] in grid cells"},
        {R"([{"template": "BDG_A", "position": [0, 0, 0], "pickup_timer": 5}])",
         "objects[0].pickup_timer: only decorations (template types 4 and 5) have one"},
        {R"([{"template": "ODD", "position": [0, 0, 0]}])",
         "objects[0]: the template ODD has type 11, of which the game makes no object"},
        {R"([{"template": "BDG_A", "position": [0, 0, 0], "colour": 1}])", "objects[0]: unknown key \"colour\""},
        {R"([{"template": "BDG_A", "position": [0, 0, 0], "times": [1, 2, 3]}])",
         "objects[0].times: want [construction start, production start]"},
        {R"([{"template": "BDG_A", "position": [0, 0, 0], "times": [1.5]}])",
         "objects[0].times: want 64-bit whole numbers of seconds"},
        {R"([{"template": "BDG_A", "position": [0, 0, 0], "flags": "on"}])", "objects[0].flags: want a 32-bit word"},
        {R"([{"template": "BDG_A", "position": [0, 0, 0], "level": 2147483648}])",
         "objects[0].level: want a 32-bit whole number"},
        {R"([{"template": "DECO_A", "position": [0, 0, 0], "pickup_timer": "soon"}])",
         "objects[0].pickup_timer: want a 64-bit whole number"},
        {R"([7])", "objects[0]: want an object"},
        {R"({"template": "BDG_A"})", "map.objects: want an array"},
    };
    zktest::TempFolder folder("mkdata-save");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objects);
        const zktest::CommandOutcome outcome = SaveObjects(folder, c.objects);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos) << outcome.output;
        EXPECT_FALSE(folder.Has("out.bin"));
    }
    // A template list the types cannot be read from.
    folder.Write("in.json", R"({"objects": [{"template": "BDG_A", "position": [0, 0, 0]}]})");
    // The three lists lack the type column, hold a type that is not a number, and have a row with
    // too few cells. Rows are counted with the header as row 1, so the short BDG_A line is row 2.
    const struct {
        const char* csv;
        const char* message;
    } lists[] = {
        {"name,coin_bonus\nBDG_A,2\n", "want the columns \"name\" and \"type\""},
        {"name,type\nBDG_A,two\n", "type: \"two\" is not a whole number"},
        {"name,type\nBDG_A\n", "row 2 is short of cells"},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.csv);
        folder.Write("templates.csv", l.csv);
        const zktest::CommandOutcome outcome =
            Mkdata("save map " + Quoted(folder / "in.json") + " " + Quoted(folder / "out.bin") + " --templates " +
                   Quoted(folder / "templates.csv"));
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.output.find(l.message), std::string::npos) << outcome.output;
        EXPECT_FALSE(folder.Has("out.bin"));
    }
}

}  // namespace
