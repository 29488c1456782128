/*
 * Tests how a sound pack descriptor becomes tables, and how those tables become engine groups,
 * banks and sound records. A scenario is a JSON text that the pack writer turns into an XML file,
 * which the pack under test then loads. Some tests read the parsed tables directly; others
 * register the groups and banks with a running engine first and then ask for the records of a
 * sound. That order matters because a record carries engine ids, which stay -1 when there is no
 * engine to register with.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EmitterFixtures.h"
#include "SoundPackFixtures.h"
#include "aulo/engine/AuloSoundPackXML.h"
#include "aulo/engine/AuloSoundPackXMLInternalData.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/engine/EmitterParams.h"
#include "aulo/engine/GroupManager.h"
#include "aulo/engine/GroupParams.h"
#include "aulo/engine/PriorityBank.h"
#include "aulo/engine/PriorityBankManager.h"
#include "aulo/engine/PriorityBankParams.h"
#include "zkf/io/CrcList.h"
#include "zktest/DecimalCommaLocale.h"

namespace {

using packtest::PackWriter;

// A pack whose items each show one rule of the reader.
const char* const kEdgePack = R"({
  "config": {"apiversion": "3.1", "console": "linux"},
  "groups": {"items": [
    {"attrs": {"name": "master", "gain": "-20"}},
    {"attrs": {"name": "MUSIC", "gain": "0", "basepitch": "1200", "maxpitchmod": "100", "mode3d": "relative",
               "fadeonstop": "abc", "refdistance": "x1", "rolloff": "0.25"}},
    {"attrs": {"name": "Low", "basepitch": "-1200", "parent": "Later", "enable": "no", "killonresume": "yes"}},
    {"attrs": {"name": "Self", "parent": "self"}},
    {"attrs": {"name": "Later", "parent": "music", "mode3d": "yes"}}
  ]},
  "banks": {"items": [
    {"attrs": {"label": "default", "behaviour": "steal quietest"}},
    {"attrs": {"label": "plain"}},
    {"attrs": {"label": "child", "parent": "PLAIN", "behaviour": "Steal oldest", "priority": "7", "threshold": "-3"}}
  ]},
  "sounds": {"size": 17, "items": [
    {"attrs": {"label": "menu_click", "format": "ogg"}},
    {"attrs": {"label": "loud", "format": "OGG"}},
    {"attrs": {"label": "tune", "group": "Music"}},
    {"attrs": {"label": "flat", "mingainmod": "0", "maxgainmod": "0"}},
    {"attrs": {"label": "boosted", "maxgainmod": "3"}},
    {"attrs": {"label": "loop_a", "loop": "Yes"}},
    {"attrs": {"label": "loop_b", "loop": "yes"}},
    {"attrs": {"label": "loop_c", "loop": "true"}},
    {"attrs": {"label": "flat3d", "group": "MUSIC", "mode3d": "no"}},
    {"attrs": {"label": "odd3d", "group": "MUSIC", "mode3d": "x"}},
    {"attrs": {"label": "empty_params", "customparam": ""}},
    {"attrs": {"label": "two_params", "customparam": "1,2"}},
    {"attrs": {"label": "four_params", "customparam": "a,b,,c"}},
    {"attrs": {"label": "banked", "bank": "CHILD", "group": "nothing", "format": "pcm", "loadingflags": "load to ram"}},
    {"attrs": {"label": "streamed", "format": "mpc8", "filename": "music/x.mpc", "loadingflags": "Load to RAM"}}
  ]},
  "events": {"items": []}
})";

// A value the reader stored beside the one expected, whatever their types.
struct ReaderRow {
    // Takes numbers and flags of unlike types into one table, a flag becoming 1 or 0. A double
    // holds any 32-bit integer or float exactly, so nothing is lost before the comparison.
    template <typename A, typename E>
    ReaderRow(const char* n, A a, E e) : name(n), actual(static_cast<double>(a)), expected(static_cast<double>(e))
    {
    }
    const char* name;
    double actual;
    double expected;
};

// Joins a string list with bars so that a whole list compares as one text. An empty entry stays
// visible: a, b, an empty text and c give "a|b||c". With a count of 0 the list is not touched, so
// it may be null.
std::string Texts(int32_t count, char** list)
{
    std::string joined;
    for (int32_t i = 0; i < count; ++i) {
        // The std::string makes the plus a concatenation, since two char pointers cannot be added.
        joined += (i ? "|" : "") + std::string(list[i]);
    }
    return joined;
}

// Runs the writer twice on one scenario and compares the bytes, then asks it for two labels that
// differ but share a CRC-32.
TEST(SoundPackWriterTest, TheSameScenarioGivesTheSameBytesAndCollisionsAreFound)
{
    zktest::TempFolder folder("aulo-soundpack-writer");
    for (const char* name : {"a.xml", "b.xml"}) {
        // The output name is relative and is read back from the folder below, so the program has
        // to run with that folder as its working directory.
        ASSERT_EQ(zktest::RunProgram({"python3", AULO_TOOLS_DIR "/soundpack_writer.py", packtest::GameScenario(), name},
                                     folder.Path()),
                  0);
    }
    // Two empty files would also be equal, so the comparison below means something only once the
    // first is known to hold text.
    EXPECT_FALSE(folder.Read("a.xml").empty());
    EXPECT_EQ(folder.Read("a.xml"), folder.Read("b.xml"));

    // The program prints the two labels one per line, both built on the given prefix.
    const zktest::CommandOutcome pair =
        zktest::RunCommand("python3 '" AULO_TOOLS_DIR "/soundpack_writer.py' --collide Ev_Pair_");
    ASSERT_EQ(pair.exitCode, 0);
    const size_t split = pair.output.find('\n');
    ASSERT_NE(split, std::string::npos);
    std::string first = pair.output.substr(0, split);
    // The count runs to the second line end. If there is none, find gives npos and the count
    // becomes huge, which substr cuts at the end of the text, so the label is read whole either
    // way.
    std::string second = pair.output.substr(split + 1, pair.output.find('\n', split + 1) - split - 1);
    // Equal labels would have equal sums trivially.
    EXPECT_NE(first, second);
    for (std::string* label : {&first, &second}) {
        for (char& c : *label) {
            // tolower is undefined for a negative char, hence the step through unsigned char.
            // Folding both labels first means that the sums compared are those of their lower-case
            // spelling.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    EXPECT_EQ(zkf::CrcList::Crc32(first.data(), first.size(), 0), zkf::CrcList::Crc32(second.data(), second.size(), 0));
}

// Loads kEdgePack once and checks one rule per row. Indexes follow the order of the items in the
// pack: groups[1] is MUSIC, banks[2] is child, sounds[13] is banked.
TEST(SoundPackTest, TheReaderAppliesEachAttributeRule)
{
    PackWriter writer;
    aulo::AuloSoundPackXML pack;
    ASSERT_TRUE(writer.Load(pack, kEdgePack));
    const aulo::AuloSoundPackXMLInternalData& data = *pack.GetInternalData();
    // The counts are fatal checks because the rows below index up to groups[4], banks[2] and
    // sounds[16]; with a shorter table they would read past its end.
    ASSERT_EQ(pack.GetGroupCount(), 5);
    ASSERT_EQ(pack.GetBankCount(), 3);
    ASSERT_EQ(pack.GetSoundCount(), 17) << "the size counts, not the items";
    // A parent name is resolved against the groups that come before. Group 2 names "Later", which
    // is group 4, and group 3 names itself, so both fall back to parent 0; group 4 names "music"
    // and finds MUSIC at index 1.
    const auto& groups = data.groups;
    // Names match in any case, but attribute words do not: parent "PLAIN" finds bank 1, while
    // "Steal oldest" with a capital is not recognised and leaves 4, the behaviour of a bank that
    // gives none.
    const auto& banks = data.banks;
    // A sound starts from its group's values. "tune" gets base pitch 2.0 and 3D mode 2 from MUSIC;
    // "flat3d" overrides the mode with "no", and the unknown word "x" of "odd3d" leaves the
    // inherited 2. The pack declares 17 sounds but lists 15, so records 15 and 16 exist with
    // default values, such as decoder -1.
    const auto& sounds = data.sounds;
    // Decibels become a linear factor, 10^(dB/20): -20 gives 0.1 and 3 gives 1.4125375. Base pitch
    // in cents becomes a ratio, 2^(cents/1200): 1200 gives 2.0 and -1200 gives 0.5, while the
    // pitch modifiers stay in cents. Gain modulation is on only if a modifier moves the gain, so
    // limits of 0 dB leave it off.
    const ReaderRow rows[] = {
        {"api version major", data.apiVersion[0], 3},
        {"api version minor", data.apiVersion[1], 1},
        {"api version patch stays", data.apiVersion[2], 0},
        {"gain -20 dB", groups[0].gain, 0.1},
        {"gain 0 dB", groups[1].gain, 1.0},
        {"basepitch 1200 cents", groups[1].basePitch, 2.0},
        {"basepitch -1200 cents", groups[2].basePitch, 0.5},
        {"maxpitchmod stays in cents", groups[1].maxPitchModifier, 100},
        {"mode3d relative on a group", groups[1].mode3D, 2},
        {"mode3d yes on a group", groups[4].mode3D, 1},
        {"a text that is no number keeps the default", groups[1].fadeOnStop, 0.05f},
        {"a text starting with a letter keeps the default", groups[1].referenceDistance, 5.0},
        {"a real", groups[1].rolloff, 0.25},
        {"parent naming a later group", groups[2].parent, 0},
        {"parent naming itself", groups[3].parent, 0},
        {"parent naming an earlier group in another case", groups[4].parent, 1},
        {"enable no", groups[2].enabled, false},
        {"killonresume yes", groups[2].killOnResume, true},
        {"a bank without behaviour", banks[1].behaviour, 4},
        {"a behaviour word in another case", banks[2].behaviour, 4},
        {"behaviour steal quietest", banks[0].behaviour, 3},
        {"bank parent in another case", banks[2].parent, 1},
        {"priority present", banks[2].hasPriority, true},
        {"priority absent", banks[1].hasPriority, false},
        {"priority", banks[2].priority, 7},
        {"threshold", banks[2].threshold, -3},
        {"maximum playbacks default", banks[1].maxPlaybacks, 2147483647},
        {"ogg", sounds[0].decoderType, 2},
        {"OGG in capitals", sounds[1].decoderType, -1},
        {"group Music finds MUSIC", sounds[2].group, 1},
        {"and takes its base pitch", sounds[2].basePitch, 2.0},
        {"its pitch modifier", sounds[2].maxPitchModifier, 100},
        {"so pitch modulation", sounds[2].pitchModulation, true},
        {"its 3D mode", sounds[2].mode3D, 2},
        {"gain modifiers of 0 dB", sounds[3].gainModulation, false},
        {"maxgainmod 3 dB", sounds[4].gainModulation, true},
        {"maxgainmod 3 dB value", sounds[4].maxGainModifier, 1.4125375},
        {"loop Yes", sounds[5].loop, true},
        {"loop yes", sounds[6].loop, true},
        {"loop true", sounds[7].loop, false},
        {"mode3d no on a sound", sounds[8].mode3D, 0},
        {"mode3d x keeps the group's", sounds[9].mode3D, 2},
        {"empty customparam", sounds[10].customParameterCount, 0},
        {"customparam 1,2", sounds[11].customParameterCount, 2},
        {"customparam a,b,,c", sounds[12].customParameterCount, 4},
        {"bank named in another case", sounds[13].bank, 2},
        {"a group naming nothing", sounds[13].group, 0},
        {"load to ram", sounds[13].loadingFlags, 1},
        {"loading flags in another case", sounds[14].loadingFlags, 0},
        {"mpc8", sounds[14].decoderType, 3},
        {"a record past the items", sounds[16].decoderType, -1},
    };
    for (const ReaderRow& row : rows) {
        // Both sides are narrowed to float first, since the reader's 0.1 is a float and differs
        // from the double 0.1 in the table. The check does not stop the loop, so one broken rule
        // does not hide the others.
        EXPECT_FLOAT_EQ(static_cast<float>(row.actual), static_cast<float>(row.expected)) << row.name;
    }
    // Texts are checked apart from the table, whose rows convert their values to double.
    EXPECT_STREQ(data.console, "linux");
    // An absent attribute leaves a null pointer, not an empty text.
    EXPECT_EQ(data.gameName, nullptr);
    // Without a filename attribute the name is the label plus the extension of the format:
    // "menu_click" with ogg gives "menu_click.ogg", and "banked" with pcm gives "banked.wav". A
    // filename that is given is kept as written, as "music/x.mpc" below.
    EXPECT_STREQ(sounds[0].fileName, "menu_click.ogg");
    // "OGG" in capitals is not recognised as a format, so there is no extension to build a name
    // from.
    EXPECT_EQ(sounds[1].fileName, nullptr) << "no format, no file name";
    EXPECT_STREQ(sounds[13].fileName, "banked.wav");
    EXPECT_STREQ(sounds[14].fileName, "music/x.mpc");
    // An empty attribute gives no list at all, rather than a list holding one empty text.
    EXPECT_EQ(sounds[10].customParameters, nullptr);
    EXPECT_EQ(Texts(sounds[11].customParameterCount, sounds[11].customParameters), "1|2");
    // Splitting keeps the empty text between two commas, so the entries after it hold their
    // positions and the count is 4, not 3.
    EXPECT_EQ(Texts(sounds[12].customParameterCount, sounds[12].customParameters), "a|b||c");
}

// A conversion that follows the C locale, such as strtod, would stop at the point of "0.25" under
// a decimal comma and return 0.
TEST(SoundPackTest, RealsAreReadWithADecimalPointUnderAnyLocale)
{
    PackWriter writer;
    // The descriptor is written before the locale changes, so only the reading is put to the test.
    const std::string path = writer.Write(kEdgePack);
    zktest::DecimalCommaLocale comma;
    // Without such a locale the reads would run under a decimal point and pass without showing
    // anything, so the test is marked as skipped.
    if (!comma.isActive()) {
        GTEST_SKIP() << "no decimal-comma locale on this machine";
    }
    aulo::AuloSoundPackXML pack;
    ASSERT_TRUE(pack.LoadXML(path.c_str()));
    EXPECT_FLOAT_EQ(pack.GetInternalData()->groups[1].rolloff, 0.25f);
    EXPECT_FLOAT_EQ(pack.GetInternalData()->groups[0].gain, 0.1f);
}

// Every descriptor here breaks one rule and is refused, leaving no table
// behind (even after a pack that loaded).
TEST(SoundPackTest, BrokenDescriptorsAreRefusedWithEmptyTables)
{
    // The group and the sound are kept as separate pieces because a row below inserts a second
    // copy of the sound.
    const std::string group = R"({"attrs": {"name": "master"}})";
    const std::string sound = R"({"attrs": {"label": "a", "format": "pcm"}})";
    struct Row {
        const char* name;
        std::string replaced;  // a section of the good scenario, replaced
        std::string with;
    };
    // The event "e" has the sound "a" as its value, so the intact pack has something to look up by
    // event, and a refused one can be checked for having lost it.
    const std::string good = R"({"config": {}, "groups": {"items": [)" + group +
                             R"(]}, "banks": {"items": []}, "sounds": {"items": [)" + sound +
                             R"(]}, "events": {"items": [{"attrs": {"label": "e", "value": "a"}}]}})";
    // Each row replaces one piece of the good scenario, and a null there stands for a section or
    // attribute left out. A size above the item count is not refused as such, since kEdgePack
    // declares 17 sounds for 15 items; 100000000 banks for an empty list is. The opposite case
    // declares 1 sound and lists 2.
    const Row rows[] = {
        {"no config", R"("config": {})", R"("config": null)"},
        {"no events", R"("events": {"items": [{"attrs": {"label": "e", "value": "a"}}]})", R"("events": null)"},
        {"groups without size", R"("groups": {"items)", R"("groups": {"size": null, "items)"},
        {"a size that is no number", R"("groups": {"items)", R"("groups": {"size": "many", "items)"},
        {"a negative size", R"("banks": {"items)", R"("banks": {"size": -1, "items)"},
        {"more sounds than the size", R"("sounds": {"items": [)", R"("sounds": {"size": 1, "items": [)" + sound + ","},
        {"a size beyond the descriptor", R"("banks": {"items)", R"("banks": {"size": 100000000, "items)"},
        {"another root", R"({"config")", R"({"root": "pack", "config")"},
    };
    PackWriter writer;
    aulo::AuloSoundPackXML pack;
    const std::string goodPath = writer.Write(good, "good.xml");
    for (const Row& row : rows) {
        std::string scenario = good;
        const size_t at = scenario.find(row.replaced);
        // If the good scenario is edited and a row's text no longer occurs in it, the row stops
        // here instead of testing an unbroken pack.
        ASSERT_NE(at, std::string::npos) << row.name;
        scenario.replace(at, row.replaced.size(), row.with);
        // The same pack object loads the good file before each broken one. Its tables are
        // therefore full, and finding them empty afterwards shows that the refused load cleared
        // them.
        ASSERT_TRUE(pack.LoadXML(goodPath.c_str())) << row.name;
        EXPECT_FALSE(writer.Load(pack, scenario)) << row.name;
        EXPECT_EQ(pack.GetSoundCount() + pack.GetGroupCount() + pack.GetBankCount() + pack.GetEventCount(), 0)
            << row.name;
        // The event lookup has to be emptied along with the tables, or "e" would still lead to a
        // sound that is gone.
        int32_t found = -1;
        EXPECT_FALSE(pack.GetSoundIndexFromEvent("e", found)) << row.name;
    }

    struct FileRow {
        const char* name;
        const char* bytes;  // null: no file
    };
    // These rows go past the writer, because it could not produce them: raw bytes, or paths at
    // which no file was written.
    const FileRow files[] = {
        {"a missing file", nullptr},
        {"an empty file", ""},
        {"text that does not parse", "<soundpack><groups size=\"1\">"},
        {"a file named in another case", nullptr},
    };
    for (const FileRow& row : files) {
        ASSERT_TRUE(pack.LoadXML(goodPath.c_str())) << row.name;
        std::string path = writer.Folder() / "file.xml";
        // A row without bytes picks its path by its own name: one containing "case" asks for
        // good.xml in capitals, any other for a file that does not exist. Renaming a row can thus
        // change what it tests.
        if (row.bytes) {
            writer.Folder().Write("file.xml", row.bytes);
        } else if (std::strstr(row.name, "case")) {
            // The file good.xml is on disk. Where the file system ignores case, opening this path
            // would succeed, so there the load must be refused by comparing the names.
            path = writer.Folder() / "GOOD.XML";
        } else {
            path = writer.Folder() / "none.xml";
        }
        EXPECT_FALSE(pack.LoadXML(path.c_str())) << row.name;
        EXPECT_EQ(pack.GetSoundCount() + pack.GetGroupCount() + pack.GetEventCount(), 0) << row.name;
    }
}

// The pack against a running engine: what it registers and the records the
// engine loads and plays its sounds with.
class SoundPackEngineTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the pack goes first, while the writer and the
    // engine it registered with still exist.
    emittertest::EngineFixture mEngine;
    PackWriter mWriter;
    aulo::AuloSoundPackXML mPack;
};

// The pack's first group is merged into the engine's master group instead of being added, and the
// others follow in order. That is why index i in the pack is also id i in the engine, which the
// records depend on.
TEST_F(SoundPackEngineTest, GroupsAndBanksRegisterUnderThePacksIndexes)
{
    ASSERT_TRUE(mWriter.Load(mPack, kEdgePack));
    ASSERT_TRUE(mPack.RegisterGroups());
    ASSERT_TRUE(mPack.RegisterBanks());
    aulo::GroupManager& groups = mEngine.internal->GetGroupManager();
    EXPECT_FLOAT_EQ(groups.GetGroup(0)->GetStoredGain(), 0.1f) << "the first group sets the master's gain";
    EXPECT_STREQ(groups.GetGroup(0)->GetName(), "master");
    // Group 0 is left out, as its name and gain were checked above.
    for (int i = 1; i < mPack.GetGroupCount(); ++i) {
        EXPECT_EQ(mEngine.engine->GetGroupId(mPack.GetInternalData()->groups[i].name), i);
    }
    // Group 4 is "Later", whose parent "music" is group 1; group 2 is "Low", which the descriptor
    // disables.
    EXPECT_EQ(groups.GetGroup(4)->GetParent(), 1);
    EXPECT_FALSE(groups.GetGroup(2)->IsEnabled());
    aulo::PriorityBankManager* banks = mEngine.internal->GetPriorityBankManager();
    EXPECT_EQ(banks->GetBank(0)->GetBehaviour(), 3) << "bank 0 replaces the default bank";
    EXPECT_EQ(banks->GetBank(1)->GetBehaviour(), 4) << "a bank without behaviour";
    EXPECT_EQ(mEngine.engine->GetPriorityBankId("child"), 2);
    // The parent is held as a pointer to the registered bank, so identity is compared, not an
    // index.
    EXPECT_EQ(banks->GetBank(2)->GetParent(), banks->GetBank(1));
}

// Follows each event to its sound index, then compares both records the engine needs: the one for
// loading the data and the one for playing it.
TEST_F(SoundPackEngineTest, TheRecordsOfASoundFollowItsDescriptorAndGroup)
{
    const std::string game = mWriter.Folder() / "game.xml";
    ASSERT_EQ(zktest::RunProgram({"python3", AULO_TOOLS_DIR "/soundpack_writer.py", packtest::GameScenario(), game},
                                 mWriter.Folder().Path()),
              0);
    ASSERT_TRUE(mPack.LoadXML(game.c_str()));
    // Registration has to come before the records are asked for, or their group and bank ids would
    // be -1.
    ASSERT_TRUE(mPack.RegisterGroups());
    ASSERT_TRUE(mPack.RegisterBanks());
    struct Row {
        const char* event;
        const char* file;
        int decoder;
        int flags;
        int group;  // pack and engine index
        int bank;
        float gain;
        float pitch;
        bool loop;
        bool is3D;
        int positioning;
        float referenceDistance;
        const char* bus;
        bool gainModulation;
        bool pitchModulation;
        bool killOnResume;
        float fadeOnStop;
        const char* custom;
    };
    // Flag 1 is what "load to ram" gives and 0 its absence; a gain of 0.5011872 is -6 dB,
    // 10^(-6/20). The two sounds of group 4 play on different buses, so a sound can have a bus of
    // its own.
    const Row rows[] = {
        {"ev_sfx_buy_coin", "sfx/buy_coin.wav", 1, 1, 2, 1, 1.0f, 1.0f, false, false, 1, 5.0f, "ui", false, false,
         false, 0.02f, ""},
        {"ev_sfx_expansion", "expansion.bcwav", 5, 0, 2, 2, 1.0f, 1.0f, false, false, 1, 5.0f, "ui", false, false,
         false, 0.02f, ""},
        {"evt_bgm_map", "music/bgm_map.ogg", 2, 0, 1, 5, 1.0f, 1.0f, true, false, 1, 5.0f, "music", false, false, false,
         0.05f, ""},
        {"ev_sfx_amb_garage", "amb_garage.ogg", 2, 0, 4, 0, 0.5011872f, 1.0f, true, true, 1, 5.0f, "garage", false,
         false, false, 0.05f, ""},
        {"ev_sfx_amb_outdoors", "amb_outdoors.aln", 4, 0, 4, 0, 0.5011872f, 1.0f, true, true, 1, 5.0f, "ambience",
         false, false, false, 0.05f, ""},
    };
    for (const Row& row : rows) {
        int32_t sound = -1;
        ASSERT_TRUE(mPack.GetSoundIndexFromEvent(row.event, sound)) << row.event;
        aulo::DataSourceParams data;
        ASSERT_TRUE(mPack.GetDataSourceParams(sound, data)) << row.event;
        EXPECT_EQ(data.streamType, aulo::AuloEngine::kStreamCFile) << row.event;
        // The stream argument is an untyped pointer, which holds the file name for this stream
        // type.
        EXPECT_STREQ(static_cast<const char*>(data.streamArgument), row.file) << row.event;
        EXPECT_EQ(data.decoderType, row.decoder) << row.event;
        EXPECT_EQ(data.decoderArgument, nullptr) << row.event;
        EXPECT_EQ(data.loadingFlags, row.flags) << row.event;
        // The user id is the pack's sound index, so a caller can get from a loaded source or an
        // emitter back to its descriptor.
        EXPECT_EQ(data.userId, sound) << row.event;
        EXPECT_EQ(data.groupId, row.group) << row.event;
        aulo::EmitterParams emitter;
        ASSERT_TRUE(mPack.GetEmitterParams(sound, emitter)) << row.event;
        EXPECT_EQ(emitter.groupId, row.group) << row.event;
        EXPECT_EQ(emitter.priorityBankId, row.bank) << row.event;
        EXPECT_FLOAT_EQ(emitter.gain, row.gain) << row.event;
        EXPECT_FLOAT_EQ(emitter.pitch, row.pitch) << row.event;
        EXPECT_EQ(emitter.loop, row.loop) << row.event;
        EXPECT_EQ(emitter.is3D, row.is3D) << row.event;
        EXPECT_EQ(emitter.params3D.positioning, row.positioning) << row.event;
        EXPECT_FLOAT_EQ(emitter.params3D.referenceDistance, row.referenceDistance) << row.event;
        EXPECT_STREQ(emitter.busName, row.bus) << row.event;
        EXPECT_EQ(emitter.gainModifier, row.gainModulation) << row.event;
        EXPECT_EQ(emitter.pitchModifier, row.pitchModulation) << row.event;
        EXPECT_EQ(emitter.killOnResume, row.killOnResume) << row.event;
        EXPECT_FLOAT_EQ(emitter.fadeOnStopSeconds, row.fadeOnStop) << row.event;
        EXPECT_EQ(emitter.userId, sound) << row.event;
        EXPECT_EQ(emitter.reservedPair, nullptr) << row.event;
        EXPECT_EQ(Texts(emitter.customParameterCount, static_cast<char**>(emitter.customParameters)), row.custom)
            << row.event;
    }
    // A world-placed engine sound with every modulation, and a crowd sound
    // with its custom parameters.
    aulo::AuloSoundPackXMLInternalData& data = *mPack.GetInternalData();
    // This sound is looked up by label, with no event in between.
    const int32_t engine = data.FindItemIndex("engine_idle", aulo::AuloSoundPackXMLInternalData::kSounds);
    aulo::EmitterParams emitter;
    ASSERT_TRUE(mPack.GetEmitterParams(engine, emitter));
    EXPECT_EQ(emitter.groupId, 5);
    EXPECT_EQ(emitter.priorityBankId, 4);
    EXPECT_TRUE(emitter.is3D);
    EXPECT_EQ(emitter.params3D.positioning, aulo::Emitter3DParams::kWorld);
    // 1.0594631 is 100 cents, 2^(100/1200), and the 0.70794576 below is -3 dB. The pitch limits
    // that follow stay in cents although the base pitch is a ratio.
    EXPECT_FLOAT_EQ(emitter.pitch, 1.0594631f);
    EXPECT_FLOAT_EQ(emitter.minGainModifier, 0.70794576f);
    EXPECT_FLOAT_EQ(emitter.minPitchCents, -50.0f);
    EXPECT_FLOAT_EQ(emitter.maxPitchCents, 100.0f);
    EXPECT_TRUE(emitter.gainModifier);
    EXPECT_TRUE(emitter.pitchModifier);
    EXPECT_FALSE(emitter.killOnResume);
    EXPECT_FLOAT_EQ(emitter.fadeOnPlaySeconds, 0.1f);
    EXPECT_FLOAT_EQ(emitter.params3D.maxDistance, 3.4028235e38f) << "a group's values are its own, not its parent's";
    const int32_t crowd = data.FindItemIndex("crowd_cheer_1", aulo::AuloSoundPackXMLInternalData::kSounds);
    // The same record is filled again, so the maximum distance of 200 also shows that the second
    // call replaces what the first one left.
    ASSERT_TRUE(mPack.GetEmitterParams(crowd, emitter));
    EXPECT_EQ(emitter.priority, 2);
    EXPECT_FLOAT_EQ(emitter.params3D.maxDistance, 200.0f);
    EXPECT_FLOAT_EQ(emitter.params3D.rolloff, 1.5f);
    EXPECT_EQ(Texts(emitter.customParameterCount, static_cast<char**>(emitter.customParameters)), "a|b||c");
    // Valid indexes run from 0 to the count less one; both neighbours of that range are refused.
    EXPECT_FALSE(mPack.GetEmitterParams(-1, emitter));
    EXPECT_FALSE(mPack.GetEmitterParams(mPack.GetSoundCount(), emitter));
    aulo::DataSourceParams source;
    EXPECT_FALSE(mPack.GetDataSourceParams(mPack.GetSoundCount(), source));
}

// Three sounds point at the same WAV file and differ in their format. Only "pcm" fits the bytes:
// "bcwav" expects other contents, and a sound without a format has no decoder.
TEST_F(SoundPackEngineTest, ASoundLoadsThroughTheEngineFromItsRecord)
{
    mWriter.Folder().MakeDir("sfx");
    const std::vector<uint8_t> wav = emittertest::EngineFixture::Wav(emittertest::Level(441, 1, 1000), 1, 44100);
    mWriter.Folder().Write("sfx/click.wav", std::string(wav.begin(), wav.end()));
    const std::string scenario = R"({"config": {}, "groups": {"items": [{"attrs": {"name": "master"}}]},
      "banks": {"items": []}, "events": {"items": []}, "sounds": {"items": [
        {"attrs": {"label": "click", "format": "pcm", "loadingflags": "load to ram", "filename": ")" +
                                 (mWriter.Folder() / "sfx/click.wav") + R"("}},
        {"attrs": {"label": "box", "format": "bcwav", "filename": ")" +
                                 (mWriter.Folder() / "sfx/click.wav") + R"("}},
        {"attrs": {"label": "none", "filename": ")" +
                                 (mWriter.Folder() / "sfx/click.wav") + R"("}}]}})";
    ASSERT_TRUE(mWriter.Load(mPack, scenario));
    const bool valid[] = {true, false, false};
    for (int32_t sound = 0; sound < 3; ++sound) {
        aulo::DataSourceParams params;
        // The record is built for all three sounds, as the pack does not look into the file. The
        // refusal comes from the engine when it loads.
        ASSERT_TRUE(mPack.GetDataSourceParams(sound, params));
        const aulo::DataHandle data = mEngine.engine->LoadDataSource(params);
        EXPECT_EQ(mEngine.engine->IsDataSourceValid(data), valid[sound]) << sound;
        if (valid[sound]) {
            EXPECT_EQ(mEngine.engine->GetDataSourceUserId(data), sound);
        }
    }
}

// Group indexes are kept in 32 bits: a sound of group 200 names group 200.
TEST_F(SoundPackEngineTest, APackOfMoreThan128GroupsAddressesThemAll)
{
    // The writer expands a repeated item and puts its index in place of {i}, giving groups g0 to
    // g209 and banks b0 to b139. Index 200 does not fit in a signed byte, where it would turn into
    // -56, nor does bank 139.
    const std::string scenario = R"({"config": {}, "groups": {"items": [{"repeat": 210, "attrs": {"name": "g{i}",
      "bus": "bus{i}", "fadeonstop": "{i}"}}]}, "banks": {"items": [{"repeat": 140, "attrs": {"label": "b{i}"}}]},
      "sounds": {"items": [{"attrs": {"label": "high", "group": "G200", "bank": "b139"}}]}, "events": {"items": []}})";
    ASSERT_TRUE(mWriter.Load(mPack, scenario));
    ASSERT_TRUE(mPack.RegisterGroups());
    ASSERT_TRUE(mPack.RegisterBanks());
    aulo::DataSourceParams data;
    aulo::EmitterParams emitter;
    ASSERT_TRUE(mPack.GetDataSourceParams(0, data));
    ASSERT_TRUE(mPack.GetEmitterParams(0, emitter));
    EXPECT_EQ(data.groupId, 200);
    EXPECT_EQ(emitter.groupId, 200);
    EXPECT_EQ(emitter.priorityBankId, 139);
    // The sound sets neither a bus nor a fade, so both come from its group and confirm that the
    // right one was read.
    EXPECT_STREQ(emitter.busName, "bus200");
    EXPECT_FLOAT_EQ(emitter.fadeOnStopSeconds, 200.0f);
}

// A pack can be loaded and read without an engine, but registering fails.
TEST(SoundPackWithoutEngineTest, RegisteringNeedsTheEngineAndIdsStayUnknown)
{
    PackWriter writer;
    aulo::AuloSoundPackXML pack;
    ASSERT_TRUE(writer.Load(pack, kEdgePack));
    EXPECT_FALSE(pack.RegisterGroups());
    EXPECT_FALSE(pack.RegisterBanks());
    aulo::EmitterParams emitter;
    ASSERT_TRUE(pack.GetEmitterParams(0, emitter));
    // The record is still filled; only the ids that an engine would have given stay at -1.
    EXPECT_EQ(emitter.groupId, -1);
    EXPECT_EQ(emitter.priorityBankId, -1);
    aulo::GroupParams group;
    // The pack has five groups, so 5 is the first index past the end.
    EXPECT_FALSE(pack.GetGroupParams(5, group));
    aulo::PriorityBankParams bank;
    EXPECT_FALSE(pack.GetBankParams(-1, bank));
}

}  // namespace
