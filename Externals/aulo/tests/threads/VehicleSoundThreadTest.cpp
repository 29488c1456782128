#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "../VehicleSoundFixtures.h"
#include "aulo/vs/VSBufferPool.h"
#include "aulo/vs/VSSound.h"
#include "aulo/vs/VehicleSoundsInternal.h"
#include "zktest/TempFolder.h"

namespace {

using aulo::vs::VSSound;

// The update thread refills a voice's ring while the mixer renders it and,
// halfway, switches it to another segment and codec: the two sides meet
// only on the buffers' refill flags and the decoder lock.
TEST(VehicleSoundThreadTest, RefillRunsWhileTheMixerRendersAndSwitchesSegments)
{
    VSSound::SetOutputFormat(44100, 380);
    zktest::TempFolder folder("aulo-alvs-threads");
    aulo::vs::VehicleSoundsInternal plugin;
    ASSERT_TRUE(plugin.SetConfigurationName("Configuration0"));
    ASSERT_TRUE(plugin.ParseSoundPackage(aulotest::PlaybackPackage(folder, 1).c_str()));
    auto record = [&](int32_t id) {
        aulo::vs::VSSoundRecord r;
        r.loop = true;
        r.kind = 0;
        r.stream = plugin.GetStream();
        for (int32_t i = 0; i < plugin.GetSegments().Count(); ++i) {
            if (plugin.GetSegments()[i].id == id) {
                r.segment = plugin.GetSegments()[i];
            }
        }
        return r;
    };
    VSSound voice(record(3));
    VSSound other(record(11));
    voice.Init();
    other.Init();
    // The first buffer is filled before the race starts, so that a loaded
    // machine that schedules the refill thread late still hears something.
    voice.Refill();

    std::atomic<bool> done{false};
    std::atomic<int> refills{0};
    std::thread update([&] {
        while (!done.load()) {
            voice.Refill();
            ++refills;
            std::this_thread::yield();
        }
    });
    // On a loaded machine the update thread may start late: the mixer
    // starts once it has filled a buffer, so that something is heard.
    while (refills.load() == 0) {
        std::this_thread::yield();
    }
    std::vector<int32_t> out(1024);
    int64_t heard = 0;
    for (int block = 0; block < 400; ++block) {
        if (block == 200) {
            voice.SetSegment(other);
        }
        std::fill(out.begin(), out.end(), 0);
        VSSound::MixRecord mix;
        mix.state = 1;
        mix.gain = 1.0f;
        mix.out = out.data();
        mix.frames = int32_t(out.size());
        voice.Mix(mix);
        for (int32_t s : out) {
            heard += s != 0;
        }
        std::this_thread::yield();
    }
    done = true;
    update.join();
    EXPECT_GT(heard, 0);
    VSSound::ReleaseWorkBuffer();
    aulo::vs::VSBufferPool::DestroyInstance();
}

}  // namespace
