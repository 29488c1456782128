// The vehicle sound bridge on the real vehicle-sound plug-in: what it
// forwards, its live count, and the shared buffers the last one releases.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Game/Racing/GameVehicleSound.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/Emitter3DMotion.h"
#include "aulo/engine/Listener3DParams.h"
#include "aulo/vs/VSBufferPool.h"
#include "aulo/vs/VehicleSounds.h"
#include "aulo/vs/VehicleSoundsInternal.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(AULO_TOOLS_DIR)

namespace gamevehiclesoundtest {

using aulo::vs::VehicleSoundsInternal;

// The engine (manual ticks: no device, no threads of its own) gives the
// plug-ins their file system; the package is written by our writer.
class GameVehicleSoundTest : public testing::Test {
protected:
    void SetUp() override
    {
        aulo::AuloEngine::DestroyAuloEngine();
        aulo::AuloEngine::SetManualTicks(true);
        aulo::AuloEngine::GetAuloEngine()->Initialize();
        ASSERT_EQ(zktest::RunProgram({"python3", AULO_TOOLS_DIR "/alvs_writer.py", AULO_TOOLS_DIR "/korvale.json",
                                      m_folder / "Korvale.alvs"},
                                     m_folder.Path()),
                  0);
        m_folder.Write("damaged.alvs", "Alvs but nothing after it");
    }
    void TearDown() override
    {
        aulo::AuloEngine::DestroyAuloEngine();
        aulo::AuloEngine::SetManualTicks(false);
    }

    static VehicleSoundsInternal* Plugin(GameVehicleSound& sound)
    {
        return static_cast<aulo::vs::VehicleSounds*>(sound.GetDataGenerator())->GetInternal();
    }

    zktest::TempFolder m_folder{"vehicle-sound"};
};

TEST_F(GameVehicleSoundTest, TheLastOneToGoReleasesTheSharedResourcesOnce)
{
    ASSERT_EQ(GameVehicleSound::GetLiveCount(), 0);
    const std::string package = m_folder / "Korvale.alvs";
    auto first = std::make_unique<GameVehicleSound>(package.c_str(), "Configuration0");
    EXPECT_EQ(GameVehicleSound::GetLiveCount(), 1);
    auto second = std::make_unique<GameVehicleSound>(package.c_str(), "Configuration0");
    EXPECT_EQ(GameVehicleSound::GetLiveCount(), 2);
    EXPECT_TRUE(first->IsReady());
    EXPECT_TRUE(second->IsReady());

    // A buffer of our own in the shared pool shows when the pool goes.
    aulo::vs::VSBufferPool* pool = aulo::vs::VSBufferPool::GetInstance();
    ASSERT_NE(pool, nullptr);
    const int32_t marker = pool->CreateBuffer(16);
    ASSERT_NE(pool->AddRef(marker), nullptr);

    first.reset();
    EXPECT_EQ(GameVehicleSound::GetLiveCount(), 1);
    EXPECT_EQ(aulo::vs::VSBufferPool::GetInstance()->GetRefCount(marker), 1) << "kept while one is left";

    second.reset();
    EXPECT_EQ(GameVehicleSound::GetLiveCount(), 0);
    EXPECT_EQ(aulo::vs::VSBufferPool::GetInstance()->GetRefCount(marker), 0) << "released after the last";
    EXPECT_EQ(aulo::vs::VSBufferPool::GetInstance()->GetBufferCount(), 0);

    // One that failed to load counts as well.
    auto failed = std::make_unique<GameVehicleSound>((m_folder / "missing.alvs").c_str(), "Configuration0");
    EXPECT_FALSE(failed->IsReady());
    EXPECT_EQ(GameVehicleSound::GetLiveCount(), 1);
    failed.reset();
    EXPECT_EQ(GameVehicleSound::GetLiveCount(), 0);
}

// Whether or not the package loaded, every call reaches the plug-in.
TEST_F(GameVehicleSoundTest, EveryCallReachesThePlugInWhetherOrNotItLoaded)
{
    struct Row {
        const char* name;
        std::string package;
        const char* configuration;
        bool ready;
        // After Start: 1 while a start-up event is pending, 2 without one.
        int32_t started;
    };
    const Row rows[] = {
        {"the package", m_folder / "Korvale.alvs", "Configuration0", true, 1},
        {"its second configuration, without events", m_folder / "Korvale.alvs", "Configuration1", true, 2},
        {"a missing file", m_folder / "missing.alvs", "Configuration0", false, 0},
        {"a damaged file", m_folder / "damaged.alvs", "Configuration0", false, 0},
        {"a configuration it does not have", m_folder / "Korvale.alvs", "Configuration7", false, 0},
        {"a configuration name too long", m_folder / "Korvale.alvs", "Configuration0-with-a-name-past-31-letters",
         false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GameVehicleSound sound(row.package.c_str(), row.configuration);
        EXPECT_EQ(sound.IsReady(), row.ready);
        EXPECT_EQ(sound.GetTypeName(), "GameVehicleSound");
        VehicleSoundsInternal* plugin = Plugin(sound);
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->IsLoaded(), row.ready);
        // The plug-in answers, not the "no plug-in" value.
        EXPECT_EQ(sound.GetState(), 0);

        VehicleSoundsInternal::SetGlobalFlag(0);
        sound.Start();
        EXPECT_EQ(plugin->GetRequestedState(), VehicleSoundsInternal::kRunning);
        EXPECT_EQ(VehicleSoundsInternal::GetEnvironment().spatialSwitch, 1);
        EXPECT_EQ(sound.GetState(), row.started);
        // Nothing ran yet: a pause or a stop falls back to the state reached.
        sound.Pause();
        EXPECT_EQ(plugin->GetRequestedState(), VehicleSoundsInternal::kOff);
        sound.Start();
        sound.Stop();
        EXPECT_EQ(plugin->GetRequestedState(), VehicleSoundsInternal::kOff);
        sound.Resume();
        EXPECT_EQ(plugin->GetRequestedState(), VehicleSoundsInternal::kOff);

        sound.SetVolumeAndStore(0.25f);
        EXPECT_FLOAT_EQ(sound.GetVolume(), 0.25f);
        EXPECT_FLOAT_EQ(plugin->GetVolume(), 0.25f);
        // The plug-in clamps; the stored volume is only the last one stored.
        sound.SetVolume(1.5f);
        EXPECT_FLOAT_EQ(plugin->GetVolume(), 1.0f);
        EXPECT_FLOAT_EQ(sound.GetVolume(), 0.25f);
        sound.SetVolume(-1.0f);
        EXPECT_FLOAT_EQ(plugin->GetVolume(), 0.0f);

        VehicleEngineInputs inputs;
        inputs.listenerForward[0] = 1.0f;
        inputs.listenerForward[2] = 0.0f;
        inputs.listenerUp[1] = 0.0f;
        inputs.listenerUp[2] = 1.0f;
        inputs.vehicleDirection[1] = 1.0f;
        sound.SetEngineInputs(inputs);
        aulo::Listener3DParams listener;
        plugin->GetListener(&listener);
        EXPECT_FLOAT_EQ(listener.forward[0], 1.0f);
        EXPECT_FLOAT_EQ(listener.up[2], 1.0f);
        aulo::Emitter3DMotion motion;
        plugin->GetEmitterMotion(&motion);
        EXPECT_FLOAT_EQ(motion.direction[1], 1.0f);
    }
}

TEST_F(GameVehicleSoundTest, TheTypeNameIsOneStringForAll)
{
    GameVehicleSound a((m_folder / "Korvale.alvs").c_str(), "Configuration0");
    GameVehicleSound b((m_folder / "missing.alvs").c_str(), "Configuration0");
    EXPECT_EQ(&a.GetTypeName(), &b.GetTypeName());
    EXPECT_EQ(a.GetTypeName(), "GameVehicleSound");
    EXPECT_NE(a.GetDataGenerator(), nullptr);
    EXPECT_NE(a.GetDataGenerator(), b.GetDataGenerator());
}

}  // namespace gamevehiclesoundtest

#endif
