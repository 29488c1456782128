/*
 * Runs the game's sound manager on the real engine with no sound device. The fixture fills a
 * temporary data directory, makes it the working directory, starts the engine with manual ticks,
 * attaches a driver and creates the manager last, since the manager looks for its files and talks
 * to the engine while it is constructed. Playback advances when a test calls Tick, which updates
 * sources and emitters and then mixes one block. The Sound_Enabled option is shared by the whole
 * process, so tests that depend on it set it themselves. Teardown runs manager, engine, driver,
 * then working directory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Game/Racing/AuloSoundPlugin.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "GameTestDevice.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "Modules/aulo/SoundArchiveName.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DriverCallbackInterface.h"
#include "aulo/engine/Emitter3DParams.h"
#include "aulo/engine/Environment3DParams.h"
#include "aulo/engine/Group.h"
#include "aulo/engine/GroupManager.h"
#include "aulo/engine/MinibusDataGeneratorInterface.h"
#include "zktest/AssertRecorder.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

// The mixer with no device: the test asks for its blocks.
class TestDriver : public aulo::DriverCallbackInterface {
public:
    void Init(const void* param) override
    {
        DriverCallbackInterface::Init(param);
        SetMixRate(44100);
        // In seconds: 1024 frames at 44100 Hz last about 23.2 ms, the same step that Tick gives
        // the emitters.
        SetBlockDuration(1024.0f / 44100.0f);
        mInitialized = true;
    }
    void Shutdown() override { mInitialized = false; }
};

// Leaves the buffer as it got it; it exists so that TestPlugin has a generator to return.
class SilentGenerator : public aulo::MinibusDataGeneratorInterface {
public:
    void GetData(int32_t*, int, int) override {}
};

// A plugin that is ready at once and ignores every control. It owns its generator, so the pointer
// it gives out lasts as long as the plugin does.
class TestPlugin : public AuloSoundPlugin {
public:
    aulo::MinibusDataGeneratorInterface* GetDataGenerator() override { return &generator; }
    void Stop() override {}
    void Pause() override {}
    void Resume() override {}
    void SetVolume(float /*volume*/) override {}
    bool IsReady() const override { return true; }
    const std::string& GetTypeName() const override
    {
        // Returned by reference, so the string has to outlive the call.
        static const std::string name = "TestPlugin";
        return name;
    }
    SilentGenerator generator;
};

// A false from SetBool is taken to mean that the option does not exist yet, and it is then added.
// The value stays in the registry after the test ends.
void SetSoundEnabled(bool enabled)
{
    GameOptionsRegistry& options = GameOptionsRegistry::GetInstance();
    if (!options.SetBool("Sound_Enabled", enabled)) {
        options.AddBool("Sound_Enabled", enabled);
    }
}

// How the data directory is laid out before the manager starts.
enum class Layout { kPackage, kUpperCaseMembers, kLooseFiles, kNothing, kDamagedPackage };

// A manager on an engine in manual-tick mode, started inside a data directory
// (the working directory) that our sound-package writer filled.
class AuloSoundManagerTest : public testing::Test {
protected:
    // The manager goes while the engine still exists, and the driver after the engine, which holds
    // a plain pointer to it. The start-up test also calls this by hand after each row, so it has
    // to bear running again with nothing left to release.
    void TearDown() override
    {
        manager.reset();
        aulo::AuloEngine::DestroyAuloEngine();
        aulo::AuloEngine::SetManualTicks(false);
        driver.reset();
        // Empty when Start never got as far as changing the directory. Going back also frees the
        // temporary folder to be removed.
        if (!previous.empty()) {
            std::filesystem::current_path(previous);
        }
    }

    // Prepares the files for `layout`, then starts engine, driver and manager in that order. The
    // damaged and upper-case layouts begin as the normal package and are altered in place.
    void Start(Layout layout = Layout::kPackage)
    {
        if (layout != Layout::kNothing) {
            const std::string made = Written(layout == Layout::kLooseFiles);
            ASSERT_FALSE(made.empty());
            // A copy, so that a test may damage or rewrite its files without touching the shared
            // originals.
            std::filesystem::copy(made, data.Path(), std::filesystem::copy_options::recursive);
        }
        if (layout == Layout::kDamagedPackage) {
            // Only the archive is overwritten; whatever else the package directory holds stays
            // usable.
            data.Write(kSoundArchiveName, "no zip at all");
        }
        if (layout == Layout::kUpperCaseMembers) {
            // The same archive with every member name in capitals (the index
            // made again): the pack's lower-case names still find them.
            const std::string script =
                "import sys, zipfile; sys.path.insert(0, sys.argv[2]); import zet_index\n"
                "src = zipfile.ZipFile(sys.argv[1]); items = [(i, src.read(i)) for i in src.infolist()]\n"
                "src.close(); out = zipfile.ZipFile(sys.argv[1], 'w')\n"
                "for i, d in items:\n"
                "    e = zipfile.ZipInfo(i.filename.upper(), i.date_time); out.writestr(e, d)\n"
                "out.close(); zet_index.main(['zet_index', sys.argv[1]])\n";
            // With -c, Python puts the archive's path in sys.argv[1] and the tools directory in
            // sys.argv[2]. The script reads all members before it reopens the archive for writing,
            // because mode 'w' empties the file.
            ASSERT_EQ(
                zktest::RunProgram({"python3", "-c", script, data / kSoundArchiveName, AULO_TOOLS_DIR}, data.Path()),
                0);
        }
        // Saved before the change so that TearDown can return. The change itself has to come
        // before the manager, which finds its data through the working directory.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(data.Path());
        // Set before the engine is first obtained, so that it is in manual mode from its
        // initialization on.
        aulo::AuloEngine::SetManualTicks(true);
        aulo::AuloEngine::GetAuloEngine()->Initialize();
        driver = std::make_unique<TestDriver>();
        driver->Init(nullptr);
        // The engine gets a plain pointer; the fixture keeps ownership.
        Internal()->SetDriver(driver.get());
        // The constructor mounts the archive, loads the sounds and queues the reverb routing, so
        // engine and files must be ready by now.
        manager = std::make_unique<AuloSoundManager>();
    }

    // The sample package (or its files loose), written once per program.
    static std::string Written(bool loose)
    {
        // Both statics are set up on the first call, which makes the packaged and the loose form
        // together. A failure is remembered too: later calls return an empty string without
        // running the tool again.
        static const zktest::TempFolder folder{"aulo-package"};
        static const bool made = [] {
            const std::string tool = AULO_TOOLS_DIR "/sound_package.py";
            return zktest::RunProgram({"python3", tool, folder / "package", kSoundArchiveName}, folder.Path()) == 0 &&
                   zktest::RunProgram({"python3", tool, folder / "loose", kSoundArchiveName, "--loose"},
                                      folder.Path()) == 0;
        }();
        return made ? folder / (loose ? "loose" : "package") : std::string();
    }

    // Null once the engine has been destroyed.
    static aulo::AuloEngineInternal* Internal() { return aulo::AuloEngineInternal::GetInstance(); }

    // One block: sources, emitters, mixer.
    void Tick()
    {
        Internal()->UpdateSources();
        Internal()->UpdateEmitters(1024.0 / 44100.0);
        // Two channels of 1024 samples each.
        std::vector<int16_t> block(2 * 1024);
        driver->FillBuffer(block.data(), 1024);
    }

    // The stored gain of the named group, or -1 when there is no such group, which no expected
    // volume can be mistaken for. The engine's mutex is held for the whole lookup because the
    // group is reached by reference and pointer inside the engine.
    float GroupGain(const char* name)
    {
        aulo::AuloEngineInternal* internal = Internal();
        aulo::ScopedLock lock(internal->GetEngineMutex());
        const aulo::GroupManager& groups = internal->GetGroupManager();
        const aulo::Group* group = groups.GetGroup(groups.GetGroupId(name));
        return group != nullptr ? group->GetStoredGain() : -1.0f;
    }

    zktest::TempFolder data{"aulo-manager"};
    std::filesystem::path previous;
    std::unique_ptr<TestDriver> driver;
    std::unique_ptr<AuloSoundManager> manager;
};

TEST_F(AuloSoundManagerTest, StartUpMountsTheArchiveOrGoesOnWithoutIt)
{
    struct Row {
        const char* name;
        Layout layout;
        // Kept apart from soundsLoaded because neither implies the other: loose files load without
        // an archive, and a damaged archive mounts without yielding a sound.
        bool mounted;
        bool soundsLoaded;
    };
    const Row rows[] = {
        {"package", Layout::kPackage, true, true},
        {"package with member names in capitals", Layout::kUpperCaseMembers, true, true},
        {"loose files in the data directory", Layout::kLooseFiles, false, true},
        {"nothing", Layout::kNothing, false, false},
        // Any file opens as an archive; this one holds nothing.
        {"damaged package", Layout::kDamagedPackage, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetSoundEnabled(true);
        // The trace and the console are captured around Start because the manager reports on the
        // archive while it is constructed.
        TraceLog trace;
        testing::internal::CaptureStdout();
        Start(row.layout);
        const std::string console = testing::internal::GetCapturedStdout();
        const std::string archive = std::string(kSoundArchiveName);
        EXPECT_EQ(trace.Count("AULO added the obb to filesystem: " + archive), row.mounted ? 1 : 0);
        EXPECT_EQ(console.find("AULO: AULO Couldn't open obb: " + archive + " \n") != std::string::npos, !row.mounted);

        const int32_t sounds = manager->GetSoundPack().GetSoundCount();
        EXPECT_EQ(sounds, row.soundsLoaded ? 31 : 0);
        // Every sound the pack lists must also have been loaded, not just named.
        EXPECT_EQ(manager->GetLoadedSoundCount(), sounds);
        for (int i = 0; i < 3; ++i) {
            Tick();
        }
        aulo::EmitterHandle coin = manager->Play("ev_sfx_collect_coin");
        EXPECT_EQ(coin.IsValid(), row.soundsLoaded);
        // The race's quick-time warning and failure, the tire scrub, the boost,
        // the countdown's steps and Go, the finish's confetti and the combo's
        // XP; the builder's clouds, finished expansion, route switch, menu
        // selection, music and ambience; the garage's music and ambience, its
        // purchases and finished upgrades; the developer overlay's coins and
        // cash.
        for (const char* label :
             {"ev_sfx_qte_warning", "ev_sfx_qte_fail",     "ev_tire_scrub_loop",        "ev_sfx_boost_used",
              "ev_sfx_countdown",   "ev_sfx_countdown_go", "ev_sfx_confetti",           "ev_sfx_collect_xp",
              "ev_sfx_clouds_in",   "ev_sfx_clouds_out",   "ev_sfx_expansion_complete", "ev_sfx_track_switch",
              "ev_sfx_ui_select",   "evt_bgm_map",         "ev_sfx_amb_outdoors",       "ev_m_garage",
              "ev_sfx_amb_garage",  "ev_sfx_buy_cash",     "ev_sfx_buy_coin",           "ev_sfx_upgrade_complete",
              "ev_sfx_collect_nut", "ev_sfx_collect_cash"}) {
            EXPECT_EQ(manager->Play(label).IsValid(), row.soundsLoaded) << label;
        }
        // Both reverbs found their presets in the bank only where it was written.
        EXPECT_EQ(manager->GetReverb(1).SelectPreset("Outside light", 0.0f), row.layout != Layout::kNothing);
        EXPECT_EQ(manager->GetReverb(2).SelectPreset("Outside", 0.0f), row.layout != Layout::kNothing);
        // The handle would otherwise live to the end of the round and be released after TearDown
        // has destroyed the engine.
        coin = aulo::EmitterHandle();
        // Ends this row's engine and leaves the data directory, which is then emptied and made
        // anew for the next row's copy.
        TearDown();
        std::filesystem::remove_all(data.Path());
        std::filesystem::create_directory(data.Path());
    }
}

TEST_F(AuloSoundManagerTest, StartUpSetsTheReverbRoutingAndTheEnvironment)
{
    Start();
    // Two routing changes wait for the next emitter tick.
    EXPECT_EQ(Internal()->CountPendingRoutingChanges(), 2);
    // Unlike the routing, the environment can be read back before any tick.
    const aulo::Environment3DParams environment = Internal()->GetEnvironment();
    EXPECT_EQ(environment.distanceModel, 2);
    EXPECT_EQ(environment.spatialSwitch, 1);
    EXPECT_FLOAT_EQ(environment.values[19], 10.0f);
    EXPECT_FLOAT_EQ(environment.values[18], 1.0f);
    EXPECT_FLOAT_EQ(environment.values[20], 0.2f);
    Tick();
    EXPECT_EQ(Internal()->CountPendingRoutingChanges(), 0);
}

TEST_F(AuloSoundManagerTest, SoundOffPlaysNothing)
{
    // Switched off before Start, so the manager is also constructed with sound off.
    SetSoundEnabled(false);
    Start();
    Tick();
    const aulo::EmitterHandle popup = manager->Play("ev_sfx_ui_popup");
    EXPECT_EQ(popup.GetId(), -1);
    EXPECT_EQ(manager->Play3D("ev_sfx_crowd_cheer", 1.0f, 2.0f, 3.0f).GetId(), -1);
    EXPECT_EQ(manager->PlayWith3DParams("ev_sfx_crowd_cheer", 1.0f, 2.0f, 3.0f, aulo::Emitter3DParams(), 0.5f).GetId(),
              -1);
    // No emitter was made at all, rather than silent ones.
    EXPECT_EQ(Internal()->CountEmitters(), 0);

    // The option takes effect on the next call; the manager is not restarted.
    SetSoundEnabled(true);
    const aulo::EmitterHandle played = manager->Play("ev_sfx_ui_popup");
    EXPECT_NE(played.GetId(), -1);
    EXPECT_EQ(Internal()->CountEmitters(), 1);
    EXPECT_TRUE(manager->Play3D("ev_sfx_crowd_cheer", 1.0f, 2.0f, 3.0f).IsValid());
    EXPECT_TRUE(
        manager->PlayWith3DParams("ev_sfx_crowd_cheer", 1.0f, 2.0f, 3.0f, aulo::Emitter3DParams(), 0.5f).IsValid());
    // Labels that name nothing, and no label at all.
    EXPECT_FALSE(manager->Play("ev_sfx_no_such_event").IsValid());
    EXPECT_FALSE(manager->CreateEmitter(nullptr).IsValid());
}

TEST_F(AuloSoundManagerTest, MusicKeepsPlayingOnTheSameLabelAndWaitsWhileSoundIsOff)
{
    SetSoundEnabled(true);
    Start();
    Tick();
    manager->PlayMusic("evt_bgm_map");
    Tick();
    ASSERT_TRUE(manager->IsMusicPlaying());
    // The id tells a continuing emitter from a new one with the same label.
    const int64_t first = manager->GetMusic().GetId();
    manager->PlayMusic("evt_bgm_map");
    EXPECT_EQ(manager->GetMusic().GetId(), first) << "the same emitter goes on";

    // The handle and the label are cleared at once, without a tick, and the next call with the
    // same label starts afresh.
    manager->StopMusic(0.0f);
    EXPECT_FALSE(manager->GetMusic().IsValid());
    EXPECT_EQ(manager->GetMusicLabel(), "");
    manager->PlayMusic("evt_bgm_map");
    Tick();
    EXPECT_TRUE(manager->IsMusicPlaying());
    EXPECT_NE(manager->GetMusic().GetId(), first) << "a new one after the stop";

    // Sound off: the label is kept, nothing plays, and once sound is on the
    // same call starts it.
    manager->StopMusic(0.0f);
    SetSoundEnabled(false);
    manager->PlayMusic("evt_bgm_map");
    Tick();
    EXPECT_EQ(manager->GetMusicLabel(), "evt_bgm_map");
    EXPECT_FALSE(manager->IsMusicPlaying());
    SetSoundEnabled(true);
    // The label already matches here, so the manager cannot decide by label alone: the same label
    // is left alone only while it is really playing.
    manager->PlayMusic("evt_bgm_map");
    Tick();
    EXPECT_TRUE(manager->IsMusicPlaying());
}

// The race's music: its own theme, then the win or the loss, each one in
// turn the music that plays.
TEST_F(AuloSoundManagerTest, TheSamplePackPlaysTheRaceMusic)
{
    SetSoundEnabled(true);
    Start();
    Tick();
    // There is no StopMusic between the labels: a different label replaces the current music by
    // itself.
    for (const char* label : {"evt_race_korvale", "ev_m_win", "ev_m_fail"}) {
        SCOPED_TRACE(label);
        manager->PlayMusic(label);
        Tick();
        EXPECT_EQ(manager->GetMusicLabel(), label);
        EXPECT_TRUE(manager->IsMusicPlaying());
    }
}

// Unlike music, ambience asked for again under the same label gets a new emitter, so the two ids
// must differ.
TEST_F(AuloSoundManagerTest, AmbienceRestartsEveryTime)
{
    SetSoundEnabled(true);
    Start();
    Tick();
    manager->PlayAmbience("ev_sfx_amb_outdoors");
    Tick();
    const int64_t first = manager->GetAmbience().GetId();
    // With -1 here, any valid second id would pass the comparison below without a restart having
    // happened.
    ASSERT_NE(first, -1);
    manager->PlayAmbience("ev_sfx_amb_outdoors");
    Tick();
    EXPECT_NE(manager->GetAmbience().GetId(), first);
    EXPECT_TRUE(aulo::AuloEngine::GetInstance()->IsPlaying(manager->GetAmbience()));
    manager->StopAmbience(0.0f);
    EXPECT_FALSE(manager->GetAmbience().IsValid());
}

TEST_F(AuloSoundManagerTest, VolumesSetTheirGroups)
{
    Start();
    // Music is set before the effects and to a different value, so an effects call that also
    // reached MUSIC would show up below.
    manager->SetMusicVolume(0.25f, 0.0f);
    manager->SetSfxVolume(0.5f, 0.0f);
    // One effects volume is written to all four of these groups.
    for (const char* group : {"UI", "3D", "Amb", "Engines"}) {
        EXPECT_FLOAT_EQ(GroupGain(group), 0.5f) << group;
    }
    EXPECT_FLOAT_EQ(GroupGain("MUSIC"), 0.25f);
    manager->SetSfxVolume(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(GroupGain("MUSIC"), 0.25f) << "the effects volume leaves the music alone";
}

TEST_F(AuloSoundManagerTest, APluginRegisteredTwiceIsReportedAndKeptTwice)
{
    Start();
    zktest::AssertRecorder asserts;
    // The manager is given only a pointer, and this local is gone before TearDown destroys the
    // manager, so both entries have to be unregistered within the test.
    TestPlugin plugin;
    EXPECT_TRUE(manager->RegisterSoundPlugin(&plugin, "Engines"));
    EXPECT_EQ(asserts.Count(), 0);
    // The repeat raises one assert but still succeeds and adds a second entry.
    EXPECT_TRUE(manager->RegisterSoundPlugin(&plugin, "Engines"));
    EXPECT_EQ(asserts.Count(), 1);
    EXPECT_TRUE(asserts.Saw("Do not register a plugin twice."));
    EXPECT_TRUE(asserts.Saw("AuloSoundManager::RegisterSoundPlugin"));
    EXPECT_EQ(manager->GetPluginCount(), 2u);
    // Each call removes a single entry, so the count goes 2, 1, 0.
    manager->UnregisterSoundPlugin(&plugin);
    EXPECT_EQ(manager->GetPluginCount(), 1u);
    manager->UnregisterSoundPlugin(&plugin);
    EXPECT_EQ(manager->GetPluginCount(), 0u);
    // Not registered: nothing.
    manager->UnregisterSoundPlugin(&plugin);
    // Still the one assert from the double registration; removing an absent plugin raises none.
    EXPECT_EQ(asserts.Count(), 1);
}

TEST_F(AuloSoundManagerTest, DelayedSoundsStartOneAtATimeOnceDue)
{
    SetSoundEnabled(true);
    Start();
    Tick();
    manager->UpdateDelayedSounds(100);
    EXPECT_EQ(Internal()->CountEmitters(), 0) << "nothing queued, nothing played";

    // The delays are 50 and 30. After 20 neither is due; after 20 + 40 = 60 both are, yet one
    // update starts only one of them.
    manager->PlayDelayed("ev_sfx_ui_place", 50.0f);
    manager->PlayDelayed("ev_sfx_ui_popup", 30.0f);
    manager->UpdateDelayedSounds(20);
    EXPECT_EQ(manager->GetDelayedSoundCount(), 2u);
    manager->UpdateDelayedSounds(40);
    EXPECT_EQ(manager->GetDelayedSoundCount(), 1u) << "both are due, one starts";
    // No time passes, but the sound left over from the last update is still due and starts now.
    manager->UpdateDelayedSounds(0);
    EXPECT_EQ(manager->GetDelayedSoundCount(), 0u);
}

TEST_F(AuloSoundManagerTest, TheManagerOutlivingTheEngineReleasesItsHandlesQuietly)
{
    SetSoundEnabled(true);
    Start();
    Tick();
    manager->PlayMusic("evt_bgm_map");
    manager->PlayAmbience("ev_sfx_amb_outdoors");
    ASSERT_TRUE(manager->GetMusic().IsValid());
    // The manager still holds its music and ambience handles when the engine goes, the reverse of
    // TearDown's order.
    aulo::AuloEngine::DestroyAuloEngine();
    EXPECT_EQ(aulo::AuloEngineInternal::GetInstance(), nullptr);
    manager.reset();
    // Releasing the handles must not bring a new engine into being.
    EXPECT_EQ(aulo::AuloEngine::GetInstance(), nullptr);
}

}  // namespace
