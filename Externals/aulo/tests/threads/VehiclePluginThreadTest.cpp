#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "../VehiclePluginFixtures.h"
#include "aulo/core/AuloThread.h"
#include "aulo/engine/MiniBusManager.h"
#include "aulo/vs/VSEvent.h"
#include "aulo/vs/VSEventSound.h"
#include "aulo/vs/VehicleSounds.h"
#include "aulo/vs/VehicleSoundsInternal.h"
#include "zkf/mem/MemoryImpl.h"
#include "zktest/AssertRecorder.h"
#include "zktest/TempFolder.h"

namespace {

using aulo::vs::VehicleSounds;

std::atomic<int64_t> sPluginLiveBlocks{0};

void* PluginCountingAlloc(size_t size, uint32_t)
{
    ++sPluginLiveBlocks;
    return calloc(1, size);
}

void PluginCountingFree(void* block)
{
    if (block) {
        --sPluginLiveBlocks;
    }
    free(block);
}

aulo::vs::EngineInputs PluginInputs(int32_t rpm, int32_t gear)
{
    aulo::vs::EngineInputs inputs;
    inputs.rpm = rpm;
    inputs.gear = gear;
    inputs.vehiclePosition[0] = float(gear);
    return inputs;
}

// Eight cars play on the mixer's thread, each refilled by its own update
// thread, beside three paced threads like the engine's; the game thread
// sends inputs and requests while a ninth car is made, attached, played,
// detached and destroyed fifty times. Nothing hangs, no thread runs out of
// sequential ids, and once the shared buffers are released every block the
// cars took is back.
TEST(VehiclePluginThreadTest, CarsComeAndGoWhileOthersPlay)
{
    zktest::TempFolder folder("aulo-vs-threads");
    aulotest::CarPackage package;
    package.layer = "saw";
    package.pitchFollows = true;
    package.startupSeconds = 0.2f;
    const std::string path = package.Write(folder);

    zktest::AssertRecorder recorder;
    {
        // What this thread keeps for its life (its framework thread record)
        // is made before the count starts.
        VehicleSounds warmUp;
        ASSERT_TRUE(warmUp.Init(path.c_str(), "Configuration0"));
    }
    VehicleSounds::ReleaseSharedResources();
    MemoryImpl::SetHandlers(PluginCountingAlloc, PluginCountingFree);
    const int64_t before = sPluginLiveBlocks.load();
    {
        aulo::MiniBusManager* mixer = aulo::MiniBusManager::CreateInstance();
        ASSERT_NE(mixer, nullptr);
        std::atomic<int> paced{0};
        auto tick = [](void* count, void*) { ++*static_cast<std::atomic<int>*>(count); };
        std::vector<std::unique_ptr<aulo::AuloThread>> engineThreads;
        for (const char* label : {"engine", "emitters", "sources"}) {
            engineThreads.push_back(std::make_unique<aulo::AuloThread>(tick, &paced, nullptr, label));
        }
        std::vector<std::unique_ptr<VehicleSounds>> cars;
        for (int i = 0; i < 8; ++i) {
            cars.push_back(std::make_unique<VehicleSounds>());
            ASSERT_TRUE(cars.back()->Init(path.c_str(), "Configuration0"));
            cars.back()->Start(i % 2 == 0);
            ASSERT_TRUE(mixer->AttachDataGeneratorToBus(aulo::MiniBusManager::kDry, cars.back().get()));
        }
        std::atomic<bool> done{false};
        std::atomic<int64_t> heard{0};
        std::thread mixing([&] {
            std::vector<int32_t> accumulator(2048);
            while (!done.load()) {
                std::fill(accumulator.begin(), accumulator.end(), 0);
                mixer->Mix(accumulator.data(), 1024);
                for (int32_t s : accumulator) {
                    heard += s != 0;
                }
                std::this_thread::yield();
            }
        });
        for (int round = 0; round < 50; ++round) {
            VehicleSounds visitor;
            ASSERT_TRUE(visitor.Init(path.c_str(), "Configuration0"));
            visitor.Start(round % 2 == 0);
            ASSERT_TRUE(mixer->AttachDataGeneratorToBus(aulo::MiniBusManager::kDry, &visitor));
            for (int step = 0; step < 4; ++step) {
                visitor.SetEngineInputs(PluginInputs(1000 + 500 * step, step % 3));
                for (size_t c = 0; c < cars.size(); ++c) {
                    auto& car = *cars[c];
                    car.SetEngineInputs(PluginInputs(1000 + 40 * round + 100 * int32_t(c), 1 + (round + step) % 4));
                    if ((round + int(c)) % 7 == 0 && step == 1) {
                        car.Pause();
                    } else if (step == 3) {
                        car.Resume();
                        car.Start(false);
                    }
                }
                std::this_thread::yield();
            }
            if (round % 10 == 9) {
                visitor.Stop();
            }
            mixer->DetachDataGenerator(&visitor);
        }
        done = true;
        mixing.join();
        for (auto& car : cars) {
            mixer->DetachDataGenerator(car.get());
        }
        cars.clear();
        engineThreads.clear();
        aulo::MiniBusManager::DestroyInstance();
        EXPECT_GT(heard.load(), 0);
    }
    VehicleSounds::ReleaseSharedResources();
    MemoryImpl::SetHandlers(nullptr, nullptr);
    EXPECT_EQ(sPluginLiveBlocks.load(), before);
    EXPECT_FALSE(recorder.Saw("sequential thread ids")) << recorder.Last();
}

// With the parse deferred, Init only starts the update thread, which reads
// the package with the options' buffer hints; a start requested before the
// package was read still plays its start-up sound first. A package that is
// not there fails on that thread, not in Init, and the car stays silent.
TEST(VehiclePluginThreadTest, ADeferredPackageIsReadByTheUpdateThread)
{
    zktest::TempFolder folder("aulo-vs-deferred");
    aulotest::CarPackage package;
    package.layer = "saw";
    package.startupSeconds = 0.2f;
    const std::string path = package.Write(folder);
    aulo::vs::VSLoadOptions options;
    options.deferParse = true;
    options.bufferCount = 4;
    options.bufferBytes = 8192;
    std::vector<int32_t> out(2048);
    {
        VehicleSounds missing;
        EXPECT_TRUE(
            missing.Init((folder / "missing.alvs").c_str(), "Configuration0", nullptr, nullptr, nullptr, &options));
        missing.Start(false);
        missing.SetEngineInputs(PluginInputs(2000, 1));
        missing.GetData(out.data(), 1024, 44100);
        EXPECT_EQ(missing.GetState(), 0);
        EXPECT_EQ(out, std::vector<int32_t>(out.size(), 0));
    }

    // Started before Init: the start is surely asked for before the
    // package is read.
    auto car = std::make_unique<VehicleSounds>();
    car->Start(true);
    ASSERT_TRUE(car->Init(path.c_str(), "Configuration0", nullptr, nullptr, nullptr, &options));
    // The thread runs as soon as the machine lets it; the deadline only
    // turns a parse that never ends into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!car->GetInternal()->IsLoaded()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the update thread never read the package";
        std::this_thread::yield();
    }
    EXPECT_EQ(car->GetState(), 1) << "the start-up sound is pending";
    const aulo::vs::VSEvent* clutch = nullptr;
    for (int32_t i = 0; i < car->GetInternal()->GetEvents().Count(); ++i) {
        const aulo::vs::VSEvent* event = car->GetInternal()->GetEvents()[i];
        clutch = event->GetType() == aulo::vs::VSEvent::kGearChange ? event : clutch;
    }
    ASSERT_NE(clutch, nullptr);
    // The hints make the gear-change voices' decode buffers.
    ASSERT_GT(clutch->GetEventSounds().Count(), 0);
    EXPECT_EQ(clutch->GetEventSounds()[0]->GetBufferCount(), 4);
    EXPECT_EQ(clutch->GetEventSounds()[0]->GetBufferBytes(), 8192);
    // The 0.2 s start-up sound, then the layer (decoded whole).
    int64_t heard = 0;
    for (int block = 0; block < 20; ++block) {
        car->SetEngineInputs(PluginInputs(2000, 0));
        std::fill(out.begin(), out.end(), 0);
        car->GetData(out.data(), 1024, 44100);
        for (int32_t s : out) {
            heard += s != 0;
        }
    }
    EXPECT_EQ(car->GetState(), 2);
    EXPECT_GT(heard, 0);
    car.reset();
    VehicleSounds::ReleaseSharedResources();
}

}  // namespace
