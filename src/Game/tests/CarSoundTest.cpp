// The car's engine sound and tire scrub on the game's sound manager, the
// audio engine and the vehicle-sound plug-in, over the sample sound package:
// mixed block by block for the state and emitter checks, and through SDL's
// disk driver for what a driven car actually sounds like.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CarTestAccess.h"
#include "CarTestOptions.h"
#include "Game/Actors/SceneCache.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/GameVehicleSound.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "Modules/aulo/SoundArchiveName.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DriverCallbackInterface.h"
#include "aulo/engine/EmitterObj.h"
#include "aulo/engine/Listener3DParams.h"
#include "aulo/vs/VehicleSounds.h"
#include "aulo/vs/VehicleSoundsInternal.h"
#include "tessel/core/tessel_math.h"
#include "zktest/RunProgram.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"
#include "zktest/WaitUntil.h"

#if defined(AULO_TOOLS_DIR)

namespace carsoundtest {

using tessel::core::vector3df;

constexpr float kMinIdleRpm = 800.75f;
constexpr float kRpmSpeedFactor = 4.0f;
constexpr float kEngineVolume = 0.6f;
constexpr float kMaxDistance = 220.0f;
constexpr float kStartAngleOption = 20.0f;
constexpr float kStopAngleOption = 10.0f;
constexpr float kMinTimeSeconds = 0.5f;
constexpr float kFadeOutSeconds = 0.5f;
// The mixer's block.
constexpr int kBlockFrames = 1024;
constexpr double kBlockSeconds = 1024.0 / 44100.0;

// The mixer with no device: the test asks for its blocks.
class BlockDriver : public aulo::DriverCallbackInterface {
public:
    void Init(const void* param) override
    {
        DriverCallbackInterface::Init(param);
        SetMixRate(44100);
        SetBlockDuration(static_cast<float>(kBlockSeconds));
        mInitialized = true;
    }
    void Shutdown() override { mInitialized = false; }
};

void SetSoundOptions(bool enabled)
{
    cartestoptions::SetDrivable();
    cartestoptions::SetBool("Sound_Enabled", enabled);
    cartestoptions::SetFloat("Sound_VehicleEngineVolume", kEngineVolume);
    cartestoptions::SetFloat("Sound_VehicleEngineMinIdleRPMSpeed", kMinIdleRpm);
    cartestoptions::SetFloat("Sound_VehicleEngineRPMSpeedFactor", kRpmSpeedFactor);
    cartestoptions::SetFloat("Sound_Vehicle3DMaxDistance", kMaxDistance);
    cartestoptions::SetFloat("Sound_TireScrubStartAngle", kStartAngleOption);
    cartestoptions::SetFloat("Sound_TireScrubStopAngle", kStopAngleOption);
    cartestoptions::SetFloat("Sound_TireScrubFadeInTime", 0.1f);
    cartestoptions::SetFloat("Sound_TireScrubMinTime", kMinTimeSeconds);
    cartestoptions::SetFloat("Sound_VehicleTireScrubFadetime", kFadeOutSeconds);
}

// The threshold as the car computes it from an option.
float Threshold(float option)
{
    return option * tessel::core::PI / 180.0f;
}

// The sample sound package (archive and reverb bank) written by our writer
// into `folder`, with or without the cars' engine-sound package.
bool WriteSoundData(const zktest::TempFolder& folder, const std::string& into, bool withEnginePackage)
{
    std::string scenario = AULO_TOOLS_DIR "/soundpack_sample.json";
    if (!withEnginePackage) {
        const std::string strip =
            "import json, sys; s = json.load(open(sys.argv[1])); s.pop('vehicles', None); "
            "json.dump(s, open(sys.argv[2], 'w'))";
        scenario = folder / "no_vehicles.json";
        if (zktest::RunProgram({"python3", "-c", strip, AULO_TOOLS_DIR "/soundpack_sample.json", scenario},
                               folder.Path()) != 0) {
            return false;
        }
    }
    return zktest::RunProgram(
               {"python3", AULO_TOOLS_DIR "/sound_package.py", into, kSoundArchiveName, "--scenario", scenario},
               folder.Path()) == 0;
}

// The game's singletons a car reaches, let go after each test.
void DestroyCarSingletons()
{
    SceneCache::DeleteInstance();
    TycoonObjectManager::DestroyInstance();
    TycoonMapManager::DestroyInstance();
    DataManager::DestroyInstance();
    UserData::DestroyInstance();
}

// A car and the game's sound manager on an engine in manual-tick mode, in a
// data directory (the working directory) that our sound-package writer
// filled.
class CarSoundTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Another test of this process may have left the manager running on
        // an engine of its own.
        AuloSoundManager::DestroyInstance();
        aulo::AuloEngine::DestroyAuloEngine();
        m_previous = std::filesystem::current_path();
        SetSoundOptions(true);
    }

    void TearDown() override
    {
        m_car.reset();
        AuloSoundManager::DestroyInstance();
        aulo::AuloEngine::DestroyAuloEngine();
        aulo::AuloEngine::SetManualTicks(false);
        m_driver.reset();
        DestroyCarSingletons();
        std::filesystem::current_path(m_previous);
    }

    void Start(bool withEnginePackage = true)
    {
        ASSERT_TRUE(WriteSoundData(m_folder, m_folder / "data", withEnginePackage));
        std::filesystem::current_path(m_folder / "data");
        aulo::AuloEngine::SetManualTicks(true);
        aulo::AuloEngine::GetAuloEngine()->Initialize();
        m_driver = std::make_unique<BlockDriver>();
        m_driver->Init(nullptr);
        Internal()->SetDriver(m_driver.get());
        m_manager = AuloSoundManager::GetInstance();
        ASSERT_NE(m_manager, nullptr);
        Tick();
        m_car = std::make_unique<Car>(0, 0, 0.0f);
        m_car->SetHeading(vector3df(0.0f, 0.0f, 2.0f));
    }

    static aulo::AuloEngineInternal* Internal() { return aulo::AuloEngineInternal::GetInstance(); }

    // One block: sources, emitters, mixer (the plug-in's pass included).
    void Tick()
    {
        Internal()->UpdateSources();
        Internal()->UpdateEmitters(kBlockSeconds);
        std::vector<int16_t> block(2 * kBlockFrames);
        m_driver->FillBuffer(block.data(), kBlockFrames);
    }

    // A car sub-step of `milliseconds` heard from `listener`, then a block.
    void Step(float milliseconds, const vector3df& listener = vector3df(0.0f, 0.0f, 0.0f))
    {
        m_car->UpdateVehicleSound(milliseconds, listener);
        Tick();
    }

    // Sub-steps (each followed by a block) until the engine sound reports
    // playing; false when it never does within `steps`.
    bool StepUntilPlaying(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            if (m_car->GetVehicleSound()->GetState() == GameVehicleSound::kStatePlaying) {
                return true;
            }
            Step(10.0f);
        }
        return m_car->GetVehicleSound()->GetState() == GameVehicleSound::kStatePlaying;
    }

    void Scrub(float degrees, float speed = 100.0f)
    {
        CarTestAccess::SetSteeringAngle(*m_car, degrees);
        m_car->SetSpeed(speed);
    }

    // What the engine holds for an emitter, read under its lock; -1 when the
    // handle names none.
    static float ReadEmitter(const aulo::EmitterHandle& handle, float (*read)(aulo::EmitterObj*))
    {
        aulo::AuloEngineInternal* internal = Internal();
        internal->LockEmittersForReading();
        auto* emitter = static_cast<aulo::EmitterObj*>(internal->FindEmitterObj(handle));
        const float value = emitter != nullptr ? read(emitter) : -1.0f;
        internal->UnlockEmitters();
        return value;
    }

    zktest::TempFolder m_folder{"car-sound"};
    std::filesystem::path m_previous;
    std::unique_ptr<BlockDriver> m_driver;
    AuloSoundManager* m_manager = nullptr;
    std::unique_ptr<Car> m_car;
};

TEST_F(CarSoundTest, TheEngineSoundIsMadeOnlyWithSoundOnAndAPackageThatLoads)
{
    struct Row {
        const char* name;
        bool soundEnabled;
        bool enginePackage;
        bool made;
    };
    const Row rows[] = {
        {"sound on, package in the archive", true, true, true},
        {"sound off", false, true, false},
        {"no engine-sound package", true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetSoundOptions(row.soundEnabled);
        Start(row.enginePackage);
        const int32_t live = GameVehicleSound::GetLiveCount();
        m_car->InitVehicleSound();
        GameVehicleSound* sound = m_car->GetVehicleSound();
        EXPECT_EQ(sound != nullptr, row.made);
        EXPECT_EQ(GameVehicleSound::GetLiveCount(), live + (row.made ? 1 : 0));
        EXPECT_EQ(m_manager->GetPluginCount(), row.made ? 1u : 0u);
        if (sound != nullptr) {
            EXPECT_TRUE(sound->IsReady());
            EXPECT_FLOAT_EQ(sound->GetVolume(), kEngineVolume);
            // Started with its start-up event, which plays before anything else.
            EXPECT_EQ(sound->GetState(), 1);
            EXPECT_EQ(m_car->GetEngineInputs().gear, 0);
            EXPECT_EQ(m_car->GetEngineInputs().rpm, 800) << "the idle speed, truncated";
            auto* plugin = static_cast<aulo::vs::VehicleSounds*>(sound->GetDataGenerator())->GetInternal();
            EXPECT_FLOAT_EQ(plugin->GetVolume(), kEngineVolume);
            EXPECT_EQ(aulo::vs::VehicleSoundsInternal::GetEnvironment().spatialSwitch, 1);
        }

        // Made again at the next countdown: the previous one goes first.
        m_car->InitVehicleSound();
        EXPECT_EQ(GameVehicleSound::GetLiveCount(), live + (row.made ? 1 : 0));
        EXPECT_EQ(m_manager->GetPluginCount(), row.made ? 1u : 0u);

        // Pausing, resuming and releasing never fail, with or without one.
        m_car->PauseVehicleSound(false);
        m_car->ResumeVehicleSound();
        m_car->ReleaseVehicleSound();
        EXPECT_EQ(m_car->GetVehicleSound(), nullptr);
        EXPECT_EQ(GameVehicleSound::GetLiveCount(), live);
        EXPECT_EQ(m_manager->GetPluginCount(), 0u);

        // With sound off the scrub still plays: it is made through the
        // manager's emitters, which the option does not gate.
        Scrub(1.0f);
        Step(10.0f);
        EXPECT_TRUE(m_car->IsTireScrubPlaying());
        TearDown();
        std::filesystem::remove_all(m_folder / "data");
        SetUp();
    }
}

TEST_F(CarSoundTest, TheEngineInputsCarryRpmOnlyOnceThePlugInPlays)
{
    Start();
    m_car->InitVehicleSound();
    ASSERT_NE(m_car->GetVehicleSound(), nullptr);
    m_car->SetSimPosition(vector3df(3.0f, 4.0f, 5.0f));
    m_car->SetSpeed(250.0f);
    const vector3df listener(1.0f, 2.0f, -3.0f);

    // Starting: everything but the engine speed and the gear is sent.
    m_car->UpdateVehicleSound(10.0f, listener);
    ASSERT_EQ(m_car->GetVehicleSound()->GetState(), 1);
    const VehicleEngineInputs& inputs = m_car->GetEngineInputs();
    EXPECT_EQ(inputs.rpm, 800);
    EXPECT_EQ(inputs.gear, 0);
    struct Vector {
        const char* name;
        const float* value;
        vector3df expected;
    };
    const Vector vectors[] = {
        {"listener position", inputs.listenerPosition, listener},
        {"listener velocity", inputs.listenerVelocity, vector3df(0.0f, 0.0f, 0.0f)},
        {"listener forward", inputs.listenerForward, vector3df(0.0f, 0.0f, -1.0f)},
        {"listener up", inputs.listenerUp, vector3df(0.0f, 1.0f, 0.0f)},
        {"car position", inputs.vehiclePosition, vector3df(3.0f, 4.0f, 5.0f)},
        // The second vehicle vector: the heading (0, 0, 2) normalised.
        {"car direction", inputs.vehicleVelocity, vector3df(0.0f, 0.0f, 1.0f)},
        {"third vehicle vector", inputs.vehicleDirection, vector3df(0.0f, 0.0f, 0.0f)},
    };
    for (const Vector& v : vectors) {
        EXPECT_FLOAT_EQ(v.value[0], v.expected.X) << v.name;
        EXPECT_FLOAT_EQ(v.value[1], v.expected.Y) << v.name;
        EXPECT_FLOAT_EQ(v.value[2], v.expected.Z) << v.name;
    }
    EXPECT_EQ(inputs.wobble, 0);

    // Once the start-up event has played the plug-in reports 2: the gear
    // becomes 1 and the engine speed follows the car's speed.
    ASSERT_TRUE(StepUntilPlaying(400));
    m_car->UpdateVehicleSound(10.0f, listener);
    EXPECT_EQ(inputs.gear, 1);
    EXPECT_EQ(inputs.rpm, static_cast<int32_t>(kRpmSpeedFactor * 250.0f + kMinIdleRpm));
    EXPECT_EQ(inputs.rpm, 1800);
    // The plug-in took the record: its listener faces as the record says.
    auto* plugin = static_cast<aulo::vs::VehicleSounds*>(m_car->GetVehicleSound()->GetDataGenerator())->GetInternal();
    aulo::Listener3DParams heard;
    plugin->GetListener(&heard);
    EXPECT_FLOAT_EQ(heard.forward[2], -1.0f);
    EXPECT_FLOAT_EQ(heard.up[1], 1.0f);

    // Paused only while playing when asked so; resumed.
    m_car->PauseVehicleSound(true);
    EXPECT_EQ(m_car->GetVehicleSound()->GetState(), 3) << "pause requested";
    Tick();
    EXPECT_EQ(m_car->GetVehicleSound()->GetState(), 4);
    m_car->PauseVehicleSound(true);
    m_car->ResumeVehicleSound();
    Step(10.0f, listener);
    EXPECT_EQ(m_car->GetVehicleSound()->GetState(), GameVehicleSound::kStatePlaying);

    // While paused the engine speed is left as it was.
    m_car->PauseVehicleSound(false);
    Tick();
    m_car->SetSpeed(0.0f);
    m_car->UpdateVehicleSound(10.0f, listener);
    EXPECT_EQ(inputs.rpm, 1800);

    const int32_t live = GameVehicleSound::GetLiveCount();
    m_car.reset();
    EXPECT_EQ(GameVehicleSound::GetLiveCount(), live - 1) << "the car's destruction releases its engine sound";
    EXPECT_EQ(m_manager->GetPluginCount(), 0u);
}

// The scrub angles are options times pi/180, compared with the steering
// angle as it is stored, in degrees.
TEST_F(CarSoundTest, ScrubThresholdsAreOptionsTimesPiOver180AgainstDegrees)
{
    Start();
    const float start = Threshold(kStartAngleOption);
    const float stop = Threshold(kStopAngleOption);
    ASSERT_NEAR(start, 0.349f, 0.001f);
    ASSERT_NEAR(stop, 0.1745f, 0.001f);
    struct Row {
        const char* name;
        float steering;
        float speed;
        bool trackAnimation;
        bool starts;
    };
    const Row rows[] = {
        {"just above the start threshold", start * 1.001f, 100.0f, false, true},
        {"at the start threshold", start, 100.0f, false, false},
        {"between the thresholds", (start + stop) / 2.0f, 100.0f, false, false},
        {"below the stop threshold", stop * 0.999f, 100.0f, false, false},
        {"well above, at speed 0", 5.0f, 0.0f, false, false},
        {"well above, backwards", 5.0f, -10.0f, false, false},
        {"well above, in a track animation", 5.0f, 100.0f, true, false},
        // 15 degrees would not start it if the option were read as degrees.
        {"above the threshold, below the option's own number", 15.0f, 100.0f, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Scrub(row.steering, row.speed);
        CarTestAccess::SetInTrackAnimation(*m_car, row.trackAnimation);
        const int64_t before = CarTestAccess::GetTireScrub(*m_car).GetId();
        Step(10.0f);
        EXPECT_EQ(m_car->IsTireScrubPlaying(), row.starts);
        EXPECT_EQ(CarTestAccess::GetTireScrub(*m_car).GetId() != before, row.starts) << "a new emitter";
        m_car->StopTireScrubSound(false);
        CarTestAccess::SetInTrackAnimation(*m_car, false);
        Tick();
        ASSERT_FALSE(m_car->IsTireScrubPlaying());
    }

    // A running scrub: between the thresholds it goes on, below the stop
    // threshold (its minimum time over) it stops.
    struct StopRow {
        const char* name;
        float steering;
        bool playing;
    };
    const StopRow stopRows[] = {
        {"between the thresholds", (start + stop) / 2.0f, true},
        {"at the stop threshold", stop, true},
        {"below the stop threshold", stop * 0.999f, false},
    };
    for (const StopRow& row : stopRows) {
        SCOPED_TRACE(row.name);
        Scrub(1.0f);
        Step(10.0f);
        ASSERT_TRUE(m_car->IsTireScrubPlaying());
        Scrub(row.steering);
        // Past the minimum time.
        Step(kMinTimeSeconds * 1000.0f);
        Tick();
        // Below the stop threshold it fades out.
        EXPECT_EQ(!CarTestAccess::IsTireScrubStopRequested(*m_car), row.playing);
        m_car->StopTireScrubSound(false);
        Tick();
    }
}

TEST_F(CarSoundTest, AScrubThatStopsAtOncePlaysOnForItsMinimumTime)
{
    Start();
    Scrub(1.0f);
    Step(10.0f);
    ASSERT_TRUE(m_car->IsTireScrubPlaying());
    EXPECT_FLOAT_EQ(CarTestAccess::GetTireScrubMinTimeLeft(*m_car), kMinTimeSeconds * 1000.0f);

    // Below the stop angle at once: the stop waits for the minimum time.
    Scrub(0.0f);
    constexpr float kStep = 100.0f;
    for (int step = 1; step < 5; ++step) {
        SCOPED_TRACE(step);
        Step(kStep);
        EXPECT_TRUE(CarTestAccess::IsTireScrubStopRequested(*m_car));
        EXPECT_TRUE(m_car->IsTireScrubPlaying());
        EXPECT_FLOAT_EQ(CarTestAccess::GetTireScrubMinTimeLeft(*m_car), kMinTimeSeconds * 1000.0f - kStep * step);
    }
    // The sub-step that uses up the minimum time fades it out: it plays on,
    // quieter, through the fade-out time, then ends.
    Step(kStep);
    Tick();
    ASSERT_TRUE(m_car->IsTireScrubPlaying()) << "fading";
    const int fadeBlocks = static_cast<int>(kFadeOutSeconds / kBlockSeconds);
    float previous = 2.0f;
    for (int block = 0; block < fadeBlocks - 2; ++block) {
        Step(static_cast<float>(kBlockSeconds * 1000.0));
        ASSERT_TRUE(m_car->IsTireScrubPlaying()) << block;
        const float gain =
            ReadEmitter(CarTestAccess::GetTireScrub(*m_car), [](aulo::EmitterObj* e) { return e->GetEffectiveGain(); });
        EXPECT_LE(gain, previous) << block;
        previous = gain;
    }
    EXPECT_LT(previous, 0.2f);
    for (int block = 0; block < 4; ++block) {
        Step(static_cast<float>(kBlockSeconds * 1000.0));
    }
    EXPECT_FALSE(m_car->IsTireScrubPlaying()) << "faded out";
}

// A faded stop once the minimum time is over (the steering held between the
// thresholds, so nothing asked for a stop meanwhile) plays on through the
// fade-out time, then ends.
TEST_F(CarSoundTest, AFadedStopAfterTheMinimumTimeFadesOut)
{
    Start();
    Scrub(1.0f);
    Step(10.0f);
    Scrub((Threshold(kStartAngleOption) + Threshold(kStopAngleOption)) / 2.0f);
    Step(kMinTimeSeconds * 1000.0f + 100.0f);
    ASSERT_TRUE(m_car->IsTireScrubPlaying());
    ASSERT_FALSE(CarTestAccess::IsTireScrubStopRequested(*m_car));
    ASSERT_LT(CarTestAccess::GetTireScrubMinTimeLeft(*m_car), 0.0f);

    m_car->StopTireScrubSound(true);
    const int fadeBlocks = static_cast<int>(kFadeOutSeconds / kBlockSeconds);
    for (int block = 0; block < fadeBlocks - 2; ++block) {
        Tick();
    }
    EXPECT_TRUE(m_car->IsTireScrubPlaying()) << "still fading";
    const float fading =
        ReadEmitter(CarTestAccess::GetTireScrub(*m_car), [](aulo::EmitterObj* e) { return e->GetEffectiveGain(); });
    EXPECT_GT(fading, 0.0f);
    EXPECT_LT(fading, 0.2f);
    for (int block = 0; block < 4; ++block) {
        Tick();
    }
    EXPECT_FALSE(m_car->IsTireScrubPlaying()) << "faded out";
}

TEST_F(CarSoundTest, RestartingTheScrubOnlyRenewsItsMinimumTime)
{
    Start();
    Scrub(1.0f);
    Step(10.0f);
    const aulo::EmitterHandle first = CarTestAccess::GetTireScrub(*m_car);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(Internal()->CountEmitters(), 1);
    Scrub(0.0f);
    Step(300.0f);
    EXPECT_FLOAT_EQ(CarTestAccess::GetTireScrubMinTimeLeft(*m_car), 200.0f);
    EXPECT_TRUE(CarTestAccess::IsTireScrubStopRequested(*m_car));

    Scrub(1.0f);
    Step(10.0f);
    EXPECT_EQ(CarTestAccess::GetTireScrub(*m_car).GetId(), first.GetId()) << "the same emitter plays on";
    EXPECT_EQ(Internal()->CountEmitters(), 1);
    EXPECT_FLOAT_EQ(CarTestAccess::GetTireScrubMinTimeLeft(*m_car), kMinTimeSeconds * 1000.0f);
    EXPECT_FALSE(CarTestAccess::IsTireScrubStopRequested(*m_car));
    m_car->StartTireScrubSound();
    EXPECT_EQ(CarTestAccess::GetTireScrub(*m_car).GetId(), first.GetId());
}

TEST_F(CarSoundTest, AtSpeedZeroTheScrubNeverStartsAndARunningOneStops)
{
    Start();
    Scrub(5.0f, 0.0f);
    Step(10.0f);
    m_car->StartTireScrubSound();
    Tick();
    EXPECT_FALSE(m_car->IsTireScrubPlaying());
    EXPECT_FALSE(CarTestAccess::GetTireScrub(*m_car).IsValid());
    EXPECT_EQ(Internal()->CountEmitters(), 0);

    Scrub(5.0f, 100.0f);
    Step(10.0f);
    ASSERT_TRUE(m_car->IsTireScrubPlaying());
    Scrub(5.0f, 0.0f);
    Step(kMinTimeSeconds * 500.0f);
    EXPECT_TRUE(m_car->IsTireScrubPlaying()) << "within its minimum time";
    Step(kMinTimeSeconds * 500.0f);
    EXPECT_TRUE(CarTestAccess::IsTireScrubStopRequested(*m_car));
    // Then it fades out.
    for (int block = 0; block * kBlockSeconds < kFadeOutSeconds + 0.1; ++block) {
        Tick();
    }
    EXPECT_FALSE(m_car->IsTireScrubPlaying());
}

// The scrub and the one-shot sounds carry the car's 3D values: heard from the
// listener through the linear distance model with reference distance 20 and
// the maximum distance option.
TEST_F(CarSoundTest, TheCarsEmittersCarryItsThreeDimensionalValues)
{
    Start();
    struct Row {
        float distance;
        float gain;
    };
    const Row rows[] = {
        {5.0f, 1.0f},
        {20.0f, 1.0f},
        {(20.0f + kMaxDistance) / 2.0f, 0.5f},
        {kMaxDistance, 0.0f},
        {kMaxDistance * 2.0f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.distance);
        m_car->SetSimPosition(vector3df(0.0f, 0.0f, row.distance));
        Scrub(1.0f);
        Step(10.0f);
        const aulo::EmitterHandle scrub = CarTestAccess::GetTireScrub(*m_car);
        ASSERT_TRUE(m_car->IsTireScrubPlaying());
        EXPECT_NEAR(ReadEmitter(scrub, [](aulo::EmitterObj* e) { return e->GetDistanceGain(); }), row.gain, 1e-4f);
        m_car->StopTireScrubSound(false);
        Tick();
    }

    // A one-shot: played at the car with the same values, its handle dropped.
    m_car->SetSimPosition(vector3df(0.0f, 0.0f, (20.0f + kMaxDistance) / 2.0f));
    Tick();
    const int32_t before = Internal()->CountEmitters();
    m_car->PlaySound3D("ev_sfx_boost_used");
    EXPECT_EQ(Internal()->CountEmitters(), before + 1);
    // An event the pack does not have plays nothing.
    m_car->PlaySound3D("ev_sfx_no_such_event");
    EXPECT_EQ(Internal()->CountEmitters(), before + 1);
}

TEST_F(CarSoundTest, TheScrubFadesInWithTheCarsGain)
{
    Start();
    Scrub(1.0f);
    m_car->UpdateVehicleSound(10.0f, vector3df());
    const aulo::EmitterHandle scrub = CarTestAccess::GetTireScrub(*m_car);
    std::vector<float> gains;
    for (int block = 0; block < 12; ++block) {
        Tick();
        gains.push_back(ReadEmitter(scrub, [](aulo::EmitterObj* e) { return e->GetEffectiveGain(); }));
    }
    // The fade-in of 0.1 s spans about four blocks, then the gain holds.
    EXPECT_LT(gains[0], 0.5f);
    EXPECT_LT(gains[0], gains[2]);
    EXPECT_NEAR(gains[10], gains[11], 1e-6f);
    EXPECT_GT(gains[11], 0.0f);
}

// A car driven for 5 s with the sample package, heard through SDL's disk
// driver at about real time; sox measures the capture.
class CarSoundCaptureTest : public testing::Test {
protected:
    void SetUp() override
    {
        AuloSoundManager::DestroyInstance();
        aulo::AuloEngine::DestroyAuloEngine();
        aulo::AuloEngine::SetManualTicks(false);
        m_previous = std::filesystem::current_path();
        ASSERT_TRUE(WriteSoundData(m_folder, m_folder / "data", true));
        std::filesystem::current_path(m_folder / "data");
    }
    void TearDown() override
    {
        AuloSoundManager::DestroyInstance();
        aulo::AuloEngine::DestroyAuloEngine();
        DestroyCarSingletons();
        std::filesystem::current_path(m_previous);
    }

    // Drives a car straight ahead for `seconds`, the listener 10 units
    // behind it; the capture's path.
    std::string Drive(bool soundEnabled, double seconds)
    {
        const std::string capture = m_folder / (soundEnabled ? "on.raw" : "off.raw");
        zktest::ScopedEnv audio("SDL_AUDIODRIVER", "disk");
        zktest::ScopedEnv file("SDL_DISKAUDIOFILE", capture.c_str());
        zktest::ScopedEnv delay("SDL_DISKAUDIODELAY", "23");
        SetSoundOptions(soundEnabled);
        AuloSoundManager* manager = AuloSoundManager::GetInstance();
        EXPECT_NE(manager, nullptr);
        if (manager == nullptr) {
            return capture;
        }
        auto car = std::make_unique<Car>(0, 0, 0.0f);
        // No profile gives the car its stats; without a maximum speed it
        // would not move before its first update loads the options.
        car->SetMaxSpeed(1500.0f);
        car->SetHeading(vector3df(0.0f, 0.0f, 1.0f));
        car->InitVehicleSound();
        EXPECT_EQ(car->GetVehicleSound() != nullptr, soundEnabled);

        CarStepInputs step;
        step.frameForward = vector3df(0.0f, 0.0f, 1.0f);
        step.pathTangent = vector3df(0.0f, 0.0f, 1.0f);
        step.side = vector3df(1.0f, 0.0f, 0.0f);
        step.up = vector3df(0.0f, 1.0f, 0.0f);
        step.stepTime = 1000.0f / 30.0f;
        step.eventTime = step.stepTime;
        constexpr double kBytesPerSecond = 44100.0 * 4.0;
        for (double t = 0.0; t < seconds; t += step.stepTime * 0.001) {
            step.pathPoint = car->getPosition() + vector3df(0.0f, 0.0f, 100.0f);
            car->Accelerate(step.stepTime);
            car->Update(step);
            car->UpdateVehicleSound(step.stepTime, car->getPosition() - vector3df(0.0f, 0.0f, 10.0f));
            // The car keeps pace with the device, which writes in real time.
            const auto written = [&] {
                std::error_code error;
                const auto size = std::filesystem::file_size(capture, error);
                return !error && static_cast<double>(size) >= t * kBytesPerSecond;
            };
            EXPECT_TRUE(zktest::WaitUntil(written, 30.0)) << "the device stopped writing";
        }
        EXPECT_GT(car->GetSpeed(), 0.0f);
        car.reset();
        AuloSoundManager::DestroyInstance();
        return capture;
    }

    // sox's value for `key` over the whole capture; -1 when sox says nothing.
    static double Stat(const std::string& capture, const std::string& key)
    {
        const zktest::CommandOutcome outcome =
            zktest::RunCommand("sox -t raw -r 44100 -e signed -b 16 -c 2 '" + capture + "' -n stat 2>&1");
        const size_t at = outcome.output.find(key);
        return at == std::string::npos ? -1.0 : std::atof(outcome.output.c_str() + at + key.size());
    }

    zktest::TempFolder m_folder{"car-sound-capture"};
    std::filesystem::path m_previous;
};

TEST_F(CarSoundCaptureTest, ADrivenCarIsHeardAndSilentWithSoundOff)
{
    struct Row {
        bool soundEnabled;
        bool heard;
    };
    for (const Row& row : {Row{true, true}, Row{false, false}}) {
        SCOPED_TRACE(row.soundEnabled ? "sound on" : "sound off");
        const std::string capture = Drive(row.soundEnabled, 5.0);
        EXPECT_GE(std::filesystem::file_size(capture), static_cast<uintmax_t>(4.9 * 44100 * 4));
        const double rms = Stat(capture, "RMS     amplitude:");
        ASSERT_GE(rms, 0.0);
        if (row.heard) {
            EXPECT_GT(rms, 0.01);
        } else {
            EXPECT_EQ(rms, 0.0);
            EXPECT_EQ(Stat(capture, "Maximum amplitude:"), 0.0);
        }
    }
}

}  // namespace carsoundtest

#endif
