#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "../VehiclePluginFixtures.h"
#include "aulo/core/AuloThread.h"
#include "aulo/engine/MiniBusManager.h"
#include "aulo/vs/VehicleSounds.h"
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

}  // namespace
