/*
 * Feeds vehicle sound packages to the parser and compares the model it builds: segments, events,
 * and layers with their envelopes and sounds. A package starts as a scenario in code, is written
 * out as JSON and turned into a binary .alvs file by a script, and is then parsed for one
 * configuration, whose name has to be set beforehand. The default package is written once and
 * shared, while variants go to a folder belonging to the test. Several tests parse again and again
 * with one plugin, so each parse has to replace the model of the one before, and a refused parse
 * has to leave none.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VehicleSoundFixtures.h"
#include "aulo/vs/VSClutchEvent.h"
#include "aulo/vs/VSEnvelope.h"
#include "aulo/vs/VSLayer.h"
#include "aulo/vs/VSStartupEvent.h"
#include "aulo/vs/VSStream.h"
#include "aulo/vs/VSTurboDumpEvent.h"
#include "aulo/vs/VehicleSoundsInternal.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

using aulo::vs::VehicleSoundsInternal;
using aulo::vs::VSLayerSoundRecord;

// Writes `packages` into `folder` with one run of the writer, whose start
// costs more than the packages, as STEM0.alvs, STEM1.alvs, ...; their paths
// in the same order.
std::vector<std::string> WritePackages(const zktest::TempFolder& folder,
                                       const std::vector<aulotest::VehiclePackage>& packages,
                                       const std::string& stem = "Package")
{
    // After the script name the arguments come in pairs, a scenario and the package to make from
    // it, so one run handles the whole list.
    std::vector<std::string> arguments = {"python3", AULO_TOOLS_DIR "/alvs_writer.py"};
    std::vector<std::string> paths;
    for (size_t i = 0; i < packages.size(); ++i) {
        const std::string name = stem + std::to_string(i);
        folder.Write(name + ".json", packages[i].Scenario());
        arguments.push_back(name + ".json");
        arguments.push_back(name + ".alvs");
        paths.push_back(folder / (name + ".alvs"));
    }
    // An ASSERT would not compile here, as it returns nothing from a function that has a result.
    // If the run fails the paths are still returned, and parsing them fails in turn.
    EXPECT_EQ(zktest::RunProgram(arguments, folder.Path()), 0);
    return paths;
}

// Gives each test a fresh plugin and folder, along with the default package, which is shared by
// the whole suite and must not be changed by a test.
class VehiclePackageTest : public ::testing::Test {
protected:
    // The package of the default scenario, which several cases read, is
    // written once.
    static void SetUpTestSuite()
    {
        sShared = new zktest::TempFolder("aulo-alvs-shared");
        // This keeps the path of the package, not its bytes. The folder has to exist first, since
        // the writer works inside it.
        sDefault = new std::string(WritePackages(*sShared, {aulotest::VehiclePackage{}}, "Default").front());
    }
    static void TearDownTestSuite()
    {
        delete sDefault;
        // Clearing the pointers leaves no dangling ones between two runs of the suite, as with
        // --gtest_repeat.
        sDefault = nullptr;
        delete sShared;
        sShared = nullptr;
    }

    // Selects the configuration and then parses. The 4 and 8192 come back as the buffer count and
    // buffer size of the sounds, which the event test checks.
    bool Parse(const std::string& path, const char* configuration = "Configuration0")
    {
        EXPECT_TRUE(mPlugin.SetConfigurationName(configuration));
        return mPlugin.ParseSoundPackage(path.c_str(), 4, 8192);
    }
    // Neither helper checks its index, so a test has to assert the count before calling them.
    const aulo::vs::VSLayer& Layer(int32_t index) const { return *mPlugin.GetLayers()[index]; }
    const VSLayerSoundRecord& LayerSound(int32_t layer, int32_t index) const { return Layer(layer).GetSounds()[index]; }

    static zktest::TempFolder* sShared;
    static std::string* sDefault;
    zktest::TempFolder mFolder{"aulo-alvs"};
    VehicleSoundsInternal mPlugin;
};

zktest::TempFolder* VehiclePackageTest::sShared = nullptr;
std::string* VehiclePackageTest::sDefault = nullptr;

// Configuration0 is the one with id 7.
TEST_F(VehiclePackageTest, APackageBuildsItsSelectedConfiguration)
{
    ASSERT_TRUE(Parse(*sDefault));
    EXPECT_STREQ(mPlugin.GetStream()->GetVersion(), "0.0.3");
    ASSERT_EQ(mPlugin.GetSegments().Count(), 4);
    // Offsets are in bytes: 600 samples of 2 bytes lie before this segment.
    EXPECT_EQ(mPlugin.GetSegments()[2].dataOffset, 1200) << "after 400 + 200 samples";
    EXPECT_EQ(mPlugin.GetSegments()[2].dataSize, 1000);
    EXPECT_EQ(mPlugin.GetSegments()[2].sampleRate, 44100);

    EXPECT_EQ(mPlugin.GetSelectedId(), 7);
    EXPECT_EQ(mPlugin.GetMinRpm(), 800);
    EXPECT_EQ(mPlugin.GetMaxRpm(), 7000);
    EXPECT_EQ(mPlugin.GetLoadDecay(), 1.0f) << "clamped to 0..1";
    EXPECT_EQ(mPlugin.GetLoadResponse(), 2800.0f) << "the file's value x 1400";
    EXPECT_TRUE(mPlugin.HasTurbo());
    EXPECT_TRUE(mPlugin.HasStartup());

    // "Cfgx": a key without a value does not shift the ones after it.
    EXPECT_EQ(mPlugin.GetWobbleRate(), 2.0f);
    EXPECT_EQ(mPlugin.GetWobbleDepth(), 0.05f);
    EXPECT_EQ(mPlugin.GetVolume(), 0.6f);
    // This is the phase that a 2 Hz wobble covers in 1024 samples at 44100, 2 pi x 2 x 1024 /
    // 44100, or about 0.29 radians.
    EXPECT_NEAR(mPlugin.GetWobblePhaseStep(), 2.0 * 2.0 * 3.14159265 * 1024.0 / 44100.0, 1e-9);
}

// The event's class depends on the type in the file, so each cast checks the type as well as the
// position. A wrong type gives null, which has to end the test before the pointer is used.
TEST_F(VehiclePackageTest, EventsReadTheirParametersByType)
{
    ASSERT_TRUE(Parse(*sDefault));
    ASSERT_EQ(mPlugin.GetEvents().Count(), 3);

    // The start-up event stands first; its count of 3 still reads one pair.
    const auto* startup = dynamic_cast<const aulo::vs::VSStartupEvent*>(mPlugin.GetEvents()[0]);
    ASSERT_NE(startup, nullptr);
    EXPECT_EQ(startup->GetDurationSeconds(), 1.5f);
    ASSERT_EQ(startup->GetSounds().Count(), 1);
    EXPECT_EQ(startup->GetSounds()[0].segment.mode, 2) << "a start-up sound may be decoded whole";

    // A clutch parameter with id 3 has no value; the history is at most V - 1.
    const auto* clutch = dynamic_cast<const aulo::vs::VSClutchEvent*>(mPlugin.GetEvents()[1]);
    ASSERT_NE(clutch, nullptr);
    EXPECT_EQ(clutch->GetVariations(), 2);
    EXPECT_EQ(clutch->GetHistory(), 1);
    EXPECT_EQ(clutch->GetGain(), 0.8f);
    EXPECT_STREQ(clutch->GetName(), "clutch");
    // Two variations and the spare voice made from the second.
    ASSERT_EQ(clutch->GetSounds().Count(), 3);
    EXPECT_STREQ(clutch->GetSounds()[0].name, "shift a");
    EXPECT_EQ(clutch->GetSounds()[0].segment.mode, 1) << "a retriggered voice never holds a segment decoded whole";
    EXPECT_STREQ(clutch->GetSounds()[2].name, "shift b");
    // Both numbers are the ones Parse passes in.
    EXPECT_EQ(clutch->GetSounds()[2].bufferCount, 4);
    EXPECT_EQ(clutch->GetSounds()[2].bufferBytes, 8192);
    // The kind tells whose sound this is: 0 for the clutch, 1 for the turbo, and -1 for the sound
    // of a layer.
    EXPECT_EQ(clutch->GetSounds()[2].kind, 0);

    // L = 2 uses boundaries 0 to 2 of the four read.
    const auto* turbo = dynamic_cast<const aulo::vs::VSTurboDumpEvent*>(mPlugin.GetEvents()[2]);
    ASSERT_NE(turbo, nullptr);
    // Two levels need three boundaries, here 0, 0.25 and 1.
    EXPECT_EQ(turbo->GetLevels(), 2);
    EXPECT_EQ(turbo->GetBoundaries()[0], 0.0f);
    EXPECT_EQ(turbo->GetBoundaries()[1], 0.25f);
    EXPECT_EQ(turbo->GetBoundaries()[2], 1.0f);
    EXPECT_EQ(turbo->GetThreshold(), 0.2f);
    EXPECT_EQ(turbo->GetMinimumDrop(), 0.3f);
    // The turbo names its boost layer by id, not by index; 10 is the id of layer 0.
    EXPECT_EQ(turbo->GetBoostLayerId(), 10);
    EXPECT_EQ(turbo->GetSounds().Count(), 1) << "the sounds of a missing event or segment are dropped";
    EXPECT_EQ(turbo->GetSounds()[0].kind, 1);
}

TEST_F(VehiclePackageTest, LayersReadTheirEnvelopesAndSounds)
{
    ASSERT_TRUE(Parse(*sDefault));
    ASSERT_EQ(mPlugin.GetLayers().Count(), 2);
    EXPECT_EQ(Layer(0).GetId(), 10);
    EXPECT_EQ(Layer(0).GetGain(), 0.9f);
    ASSERT_EQ(Layer(0).GetEnvelopes().Count(), 3);
    const aulo::vs::VSEnvelope& pitch = *Layer(0).GetEnvelopes()[1];
    EXPECT_STREQ(pitch.GetName(), "rpm pitch");
    EXPECT_EQ(pitch.GetOutput(), aulo::vs::VSEnvelope::kOutputPitch);
    ASSERT_EQ(pitch.GetPoints().Count(), 3);
    EXPECT_EQ(pitch.GetPoints()[1].x, 2000.0f);
    EXPECT_EQ(pitch.GetPoints()[2].curve, -1) << "curves beyond 3 are unknown";
    // The headroom is the highest point of the pitch envelope times 1.04, here 1.6 x 1.04 = 1.664.
    // It is the maximum that counts, not the last point, which is 1.2. Layer 1 is left with the
    // bare 1.04.
    EXPECT_FLOAT_EQ(Layer(0).GetPitchHeadroom(), 1.04f * 1.6f) << "points 1.0, 1.6, 1.2";
    EXPECT_FLOAT_EQ(Layer(1).GetPitchHeadroom(), 1.04f);
    EXPECT_FALSE(Layer(0).GetWobble());
    EXPECT_TRUE(Layer(1).GetWobble());

    ASSERT_EQ(Layer(0).GetSounds().Count(), 1) << "an empty segment is never attached";
    const VSLayerSoundRecord& low = LayerSound(0, 0);
    EXPECT_STREQ(low.sound.name, "low");
    EXPECT_EQ(low.referenceRpm, 1000);
    EXPECT_EQ(low.fadeOutStartRpm, 2000);
    EXPECT_EQ(low.sound.segment.id, 1);
    EXPECT_EQ(low.sound.kind, -1);
    EXPECT_TRUE(low.sound.loop);
    EXPECT_TRUE(low.pitchFollowsRpm);
    // The sound carries the headroom of its layer.
    EXPECT_FLOAT_EQ(low.pitchHeadroom, 1.04f * 1.6f);
    ASSERT_EQ(Layer(1).GetSounds().Count(), 1) << "a sound of a missing layer is dropped";
    EXPECT_EQ(LayerSound(1, 0).fadeInCurve, VSLayerSoundRecord::kCurveQuarterSine) << "unknown curves are 1";
    EXPECT_FALSE(LayerSound(1, 0).pitchFollowsRpm);
}

TEST_F(VehiclePackageTest, VersionsDecideTheLayerSoundFields)
{
    struct Row {
        const char* version;
        int32_t lowFadeOut;
        bool lowStops;
    };
    // "0.0.1" has one curve for both fades; "0.0.2" two; "0.0.3" adds the
    // stop-out-of-range field.
    const Row rows[] = {{"0.0.1", 1, false}, {"0.0.2", 2, false}, {"0.0.3", 2, true}};
    std::vector<aulotest::VehiclePackage> packages(std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        packages[i].version = rows[i].version;
    }
    const std::vector<std::string> paths = WritePackages(mFolder, packages);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.version);
        // The plugin is not rebuilt between versions, so a value left over from the row before
        // would show up here.
        ASSERT_TRUE(Parse(paths[i]));
        EXPECT_EQ(LayerSound(0, 0).fadeInCurve, 1);
        EXPECT_EQ(LayerSound(0, 0).fadeOutCurve, row.lowFadeOut);
        EXPECT_EQ(LayerSound(0, 0).stopOutOfRange, row.lowStops);
        EXPECT_TRUE(LayerSound(0, 0).pitchFollowsRpm) << "the fields after them stay in place";
        EXPECT_FALSE(LayerSound(1, 0).pitchFollowsRpm);
    }
}

TEST_F(VehiclePackageTest, TheWalkSkipsWhatItDoesNotRead)
{
    struct Row {
        const char* what;
        const char* configuration;
        const char* more;
        int32_t selected;
        int32_t layers;
        float wobbleRate;
    };
    // A chunk order given here replaces the default one, and a number after a tag is the id of its
    // configuration. The wobble of 2.0 comes from "Cfgx:7", so Configuration1, with id 9, has to
    // end up with 0.
    const Row rows[] = {
        {"the other configuration after the selected one", "Configuration0", "", 7, 2, 2.0f},
        {"selected by its exact name", "Configuration1", "", 9, 1, 0.0f},
        {"an unknown chunk between \"Segm\" and \"Cfgs\"", "Configuration0",
         R"(, "order": ["Segm", {"tag": "Junk", "hex": "0102030405"}, "Cfgs", "Conf:7", "Cfgx:7", "Conf:9"])", 7, 2,
         2.0f},
        {"extra parameters of another configuration", "Configuration1",
         R"(, "order": ["Segm", "Cfgs", "Conf:9", "Cfgx:7"])", 9, 1, 0.0f},
    };
    std::vector<aulotest::VehiclePackage> packages(std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        // The text is spliced into the scenario's JSON, which is why each row begins with a comma.
        packages[i].more = rows[i].more;
    }
    const std::vector<std::string> paths = WritePackages(mFolder, packages);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(Parse(paths[i], row.configuration));
        EXPECT_EQ(mPlugin.GetSelectedId(), row.selected);
        EXPECT_EQ(mPlugin.GetLayers().Count(), row.layers);
        // The second row follows one that had a wobble of 2.0, so its 0 also shows that a parse
        // resets the value.
        EXPECT_EQ(mPlugin.GetWobbleRate(), row.wobbleRate);
        // The segments belong to the package, not to a configuration, so their number is the same
        // whichever one is selected.
        EXPECT_EQ(mPlugin.GetSegments().Count(), 4);
    }
}

// Each row breaks one thing in the default package. The plugin must return false and keep nothing,
// even if the damage lies behind records that were already read.
TEST_F(VehiclePackageTest, DamagedPackagesAreRefused)
{
    struct Row {
        const char* what;
        const char* configuration;
        aulotest::VehiclePackage package;
    };
    // Starts from an intact package and applies the change to it. The parameter is auto, so each
    // row can pass its own lambda.
    auto with = [](auto change) {
        aulotest::VehiclePackage package;
        change(package);
        return package;
    };
    // Configuration names are compared with their case, so "configuration0" is not found. The
    // start-up name is 32 characters long and leaves no room for its NUL. The package has four
    // segments, and both a count of 5, which runs past the chunk, and one of 3, which leaves bytes
    // over, are refused.
    const Row rows[] = {
        {"wrong magic", "Configuration0", with([](auto& p) { p.more = R"(, "magic": "Alvz")"; })},
        {"unknown version", "Configuration0", with([](auto& p) { p.version = "0.0.4"; })},
        {"version without its padding", "Configuration0", with([](auto& p) { p.version = "0.0.3x"; })},
        {"metadata beyond the file", "Configuration0", with([](auto& p) { p.more = R"(, "truncate": 300)"; })},
        {"metadata size past the end", "Configuration0",
         with([](auto& p) { p.more = R"(, "metaSizeDelta": 100000)"; })},
        {"a header shorter than its own fields", "Configuration0",
         with([](auto& p) { p.more = R"(, "truncate": 20)"; })},
        {"\"Conf\" before \"Cfgs\"", "Configuration0",
         with([](auto& p) { p.more = R"(, "order": ["Segm", "Conf:7", "Cfgs"])"; })},
        {"no configuration of that name", "configuration0", {}},
        {"another \"Conf\" before the selected one has a layer sound", "Configuration0",
         with([](auto& p) { p.layerSounds = "[]"; })},
        {"a name without its NUL", "Configuration0", with([](auto& p) {
             p.events = R"([{"type": 2, "id": 1, "name": "startup-sound-of-the-big-engine!", "params": [[0, 1]]}])";
         })},
        {"eleven turbo boundaries", "Configuration0", with([](auto& p) {
             p.events = R"([{"type": 1, "id": 1, "params": [[3, 0], [3, 1], [3, 2], [3, 3], [3, 4], [3, 5],
                             [3, 6], [3, 7], [3, 8], [3, 9], [3, 10]]}])";
         })},
        {"a \"Segm\" count beyond its chunk", "Configuration0", with([](auto& p) { p.more = R"(, "segmCount": 5)"; })},
        {"an index offset back into what was read", "Configuration0",
         with([](auto& p) { p.more = R"(, "indexOffsets": {"7": 24})"; })},
        {"a \"Segm\" count short of its chunk", "Configuration0",
         with([](auto& p) { p.more = R"(, "segmCount": 3)"; })},
    };
    // The packages are copied in row order, so paths[i] belongs to rows[i].
    std::vector<aulotest::VehiclePackage> packages;
    for (const Row& row : rows) {
        packages.push_back(row.package);
    }
    const std::vector<std::string> paths = WritePackages(mFolder, packages);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(Parse(paths[i], row.configuration));
        // No stream means that the parser has let go of the package as well as the model.
        EXPECT_EQ(mPlugin.GetStream(), nullptr);
        EXPECT_EQ(mPlugin.GetLayers().Count(), 0);
        EXPECT_EQ(mPlugin.GetEvents().Count(), 0);
    }
    EXPECT_FALSE(mPlugin.ParseSoundPackage((mFolder / "missing.alvs").c_str()));
}

TEST_F(VehiclePackageTest, ATruncatedMetadataAreaBuildsAPrefixOfTheModel)
{
    // Every metadata size short of the whole: the walk ends at the first
    // read that fails, with no record built from stale values.
    std::ifstream whole(*sDefault, std::ios::binary);
    // The extra parentheses around the first iterator are needed; without them the line would
    // declare a function instead of a string.
    const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    // The size field takes bytes 16 to 19, so the file has to be at least that long before it is
    // copied out.
    ASSERT_GT(bytes.size(), 20u);
    uint32_t metadata;
    std::memcpy(&metadata, bytes.data() + 16, 4);
    // Going up one byte at a time puts the cut at every position inside the records, not just
    // between them.
    for (uint32_t size = 24; size < metadata; ++size) {
        std::string cut = bytes;
        // Only the size field changes and the bytes behind it stay. A reader that ignores the
        // limit would find valid data there and build too much, instead of being stopped by the
        // end of the file.
        std::memcpy(cut.data() + 16, &size, 4);
        mFolder.Write("Cut.alvs", cut);
        ASSERT_TRUE(mPlugin.SetConfigurationName("Configuration0"));
        // Both outcomes are allowed: a cut may be refused, or it may give a shorter model, which
        // is then checked.
        if (!mPlugin.ParseSoundPackage((mFolder / "Cut.alvs").c_str())) {
            continue;
        }
        // These limits are the counts of the whole default package, which no prefix of it can
        // exceed.
        ASSERT_LE(mPlugin.GetLayers().Count(), 2) << size;
        ASSERT_LE(mPlugin.GetEvents().Count(), 3) << size;
        for (int32_t l = 0; l < mPlugin.GetLayers().Count(); ++l) {
            ASSERT_LE(Layer(l).GetSounds().Count(), 1) << size;
            ASSERT_LE(Layer(l).GetEnvelopes().Count(), 3) << size;
        }
    }
}

// The game's package: the writer gives the same bytes on every run, and
// both configurations build.
TEST_F(VehiclePackageTest, TheGamesPackageIsWrittenTheSameEveryTime)
{
    // The names are relative and both files land in the test's folder, where they can be compared.
    for (const char* name : {"Korvale.alvs", "Again.alvs"}) {
        ASSERT_EQ(
            zktest::RunProgram({"python3", AULO_TOOLS_DIR "/alvs_writer.py", AULO_TOOLS_DIR "/korvale.json", name},
                               mFolder.Path()),
            0);
    }
    EXPECT_EQ(mFolder.Read("Korvale.alvs"), mFolder.Read("Again.alvs"));

    ASSERT_TRUE(mPlugin.SetConfigurationName("Configuration0"));
    ASSERT_TRUE(mPlugin.ParseSoundPackage((mFolder / "Korvale.alvs").c_str()));
    EXPECT_EQ(mPlugin.GetEvents().Count(), 3);
    ASSERT_EQ(mPlugin.GetLayers().Count(), 2);
    EXPECT_EQ(Layer(0).GetSounds().Count(), 2);
    EXPECT_EQ(Layer(1).GetSounds().Count(), 2);
    // A new name takes effect with the next parse, so the file is read again to switch
    // configurations.
    ASSERT_TRUE(mPlugin.SetConfigurationName("Configuration1"));
    ASSERT_TRUE(mPlugin.ParseSoundPackage((mFolder / "Korvale.alvs").c_str()));
    ASSERT_EQ(mPlugin.GetLayers().Count(), 1);
    EXPECT_EQ(mPlugin.GetMaxRpm(), 5000);
}

}  // namespace

namespace {

// The turbo takes its boost from the RPM and load gain envelopes of its
// boost layer; without the layer, or without either envelope, it has none.
TEST_F(VehiclePackageTest, TheTurboTakesItsBoostLayersGainEnvelopes)
{
    struct Row {
        const char* name;
        std::string layers;
        bool boost;
    };
    // Input 0 is the RPM and 1 the load; output 0 is the gain and 1 the pitch. A point lists its
    // curve, its x and its value, so this envelope gives 0.5 at 1000 RPM.
    const std::string rpmGain = R"({"name": "rpm gain", "input": 0, "output": 0, "points": [[0, 1000, 0.5]]})";
    const std::string rpmPitch = R"({"name": "rpm pitch", "input": 0, "output": 1, "points": [[0, 0, 1.0]]})";
    const std::string loadGain = R"({"name": "load gain", "input": 1, "output": 0, "points": [[0, 0, 0.2]]})";
    // Builds a list with a single layer. Its id decides whether the turbo finds it, as the default
    // package's turbo looks for layer 10.
    const auto layer = [](int id, const std::string& envelopes) {
        return R"([{"id": )" + std::to_string(id) + R"(, "name": "boost", "gain": 1.0, "envelopes": [)" + envelopes +
               "]}]";
    };
    // In the first row the pitch envelope stands before the gain envelope with the same input, so
    // a search that looked at the input alone would pick the wrong one. Layer 12 has both
    // envelopes but not the id that the turbo asks for.
    const Row rows[] = {
        {"both envelopes", layer(10, rpmPitch + ", " + rpmGain + ", " + loadGain), true},
        {"no load envelope", layer(10, rpmGain + ", " + rpmPitch), false},
        {"no rpm gain envelope", layer(10, rpmPitch + ", " + loadGain), false},
        {"no boost layer", layer(12, rpmGain + ", " + loadGain), false},
    };
    std::vector<aulotest::VehiclePackage> packages(std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        packages[i].layers = rows[i].layers;
    }
    const std::vector<std::string> paths = WritePackages(mFolder, packages);
    for (size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        ASSERT_TRUE(Parse(paths[r])) << row.name;
        // The turbo is found by its type, so the test does not depend on its place among the
        // events.
        const aulo::vs::VSTurboDumpEvent* turbo = nullptr;
        for (int32_t i = 0; i < mPlugin.GetEvents().Count(); ++i) {
            if (!turbo) {
                turbo = dynamic_cast<const aulo::vs::VSTurboDumpEvent*>(mPlugin.GetEvents()[i]);
            }
        }
        ASSERT_NE(turbo, nullptr) << row.name;
        EXPECT_EQ(turbo->HasBoost(), row.boost) << row.name;
        if (row.boost) {
            // The boost is the product of the two envelopes, 0.5 at 1000 RPM and 0.2 at no load,
            // which gives 0.1.
            EXPECT_FLOAT_EQ(turbo->Boost(1000, 0.0f), 0.5f * 0.2f);
        }
    }
}

}  // namespace
