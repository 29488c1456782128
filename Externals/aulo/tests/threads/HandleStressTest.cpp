#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EmitterFixtures.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/engine/TrackParams.h"
#include "aulo/io/StreamMemoryBuffer.h"

namespace {

// Several threads copy, resolve and release handles and load and drop
// sources while another runs the source tick, which merges, loads and
// deletes them. Sources that fail to load are shared between the threads:
// the tick deletes them while copies of their handles are still resolved, so
// a cached pointer that outlived its object would be used here. The thread
// sanitizer sees every access to the store.
TEST(HandleStressTest, HandlesStayConsistentWhileTheSourceTickDeletes)
{
    aulo::AuloEngine::SetManualTicks(true);
    aulo::AuloEngine* engine = aulo::AuloEngine::GetAuloEngine();
    ASSERT_NE(engine, nullptr);
    engine->Initialize();
    aulo::AuloEngineInternal* internal = aulo::AuloEngineInternal::GetInstance();

    const std::string pcm(400, '\x11');
    aulo::TrackParams format;
    format.channels = 1;
    format.sampleRate = 8000;
    format.bitsPerSample = 16;
    format.frames = 200;
    aulo::MemoryBufferDesc desc;
    desc.data = pcm.data();
    desc.size = int32_t(pcm.size());
    desc.copy = true;
    const aulo::TrackParams noChannels;
    auto params = [&](int flags, int userId, const aulo::TrackParams* track = nullptr) {
        aulo::DataSourceParams made;
        made.streamType = aulo::AuloEngine::kStreamMemoryBuffer;
        made.streamArgument = &desc;
        made.decoderType = aulo::AuloEngine::kDecoderRaw;
        made.decoderArgument = const_cast<aulo::TrackParams*>(track ? track : &format);
        made.loadingFlags = flags;
        made.userId = userId;
        return made;
    };

    // Read-only seeds that every thread copies from.
    std::vector<aulo::DataHandle> seeds;
    for (int i = 0; i < 8; ++i) {
        seeds.push_back(engine->LoadDataSource(params(0, i)));
    }

    constexpr int kThreads = 4;
    constexpr int kRounds = 1000;
    const int flagCycle[] = {0, 0x10000, 0x10001, 0x10002, 2, 3};
    // One failing source per thread, replaced now and then and copied by all.
    std::mutex failingMutex;
    aulo::DataHandle failing[kThreads];
    std::atomic<int> running{kThreads};
    std::atomic<int> wrongUserIds{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            std::vector<aulo::DataHandle> mine;
            for (int round = 0; round < kRounds; ++round) {
                const aulo::DataHandle& seed = seeds[size_t((round + t) % 8)];
                aulo::DataHandle copy = seed;
                if (engine->GetDataSourceUserId(copy) != (round + t) % 8) {
                    ++wrongUserIds;
                }
                mine.push_back(copy);
                mine.push_back(engine->LoadDataSource(params(flagCycle[(round + t) % 6], 100 + t)));
                engine->IsDataSourceValid(mine.back());
                if (round % 16 == 0) {
                    aulo::DataHandle fresh = engine->LoadDataSource(params(0x10000, -1, &noChannels));
                    std::lock_guard<std::mutex> lock(failingMutex);
                    failing[t] = fresh;
                }
                aulo::DataHandle shared;
                {
                    std::lock_guard<std::mutex> lock(failingMutex);
                    shared = failing[(t + round) % kThreads];
                }
                engine->IsDataSourceValid(shared);
                engine->GetDataSourceUserId(shared);
                if (mine.size() > 6) {
                    // Dropping the oldest releases sources the tick may delete.
                    mine.erase(mine.begin(), mine.begin() + 3);
                }
            }
            --running;
        });
    }
    while (running.load() > 0) {
        internal->UpdateSources();
        std::this_thread::yield();
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrongUserIds.load(), 0);
    for (aulo::DataHandle& handle : failing) {
        handle = aulo::DataHandle();
    }
    internal->UpdateSources();
    internal->UpdateSources();
    EXPECT_EQ(internal->CountDataObjs(), 8) << "only the seeds are left";
    seeds.clear();
    internal->UpdateSources();
    EXPECT_EQ(internal->CountDataObjs(), 0);
    aulo::AuloEngine::DestroyAuloEngine();
    aulo::AuloEngine::SetManualTicks(false);
}

// A game keeps one handle per sound and uses it from whichever thread wants
// the sound: here four threads play, stop, query and copy the same handle
// objects while the ticks delete throwaway emitters and sources. Each
// deletion retires its cache slot, so the shared handles fall back to their
// lookup on several threads at once; the thread sanitizer sees every access.
TEST(HandleStressTest, SharedHandlesPlayAndStopFromFourThreads)
{
    // The mixer's own voices (the recording driver's log is the test's),
    // made first so that it outlives the engine, which deletes their voices.
    mixertest::ManualDriver driver;
    emittertest::EngineFixture fixture;
    driver.Init(nullptr);
    fixture.internal->SetDriver(&driver);
    aulo::AuloEngine* engine = fixture.engine;
    const aulo::DataHandle data = fixture.LoadRaw(emittertest::Level(2048, 1, 1000), 1);
    fixture.internal->UpdateSources();
    const auto tick = [&] {
        fixture.internal->UpdateEmitters(emittertest::EngineFixture::kTick);
        std::vector<int16_t> block(emittertest::EngineFixture::kBlockFrames * 2);
        driver.FillBuffer(block.data(), emittertest::EngineFixture::kBlockFrames);
        fixture.internal->UpdateSources();
    };

    const std::string pcm(400, '\x11');
    aulo::TrackParams format;
    format.channels = 1;
    format.sampleRate = 8000;
    format.bitsPerSample = 16;
    format.frames = 200;
    aulo::MemoryBufferDesc desc;
    desc.data = pcm.data();
    desc.size = int32_t(pcm.size());
    aulo::DataSourceParams throwaway;
    throwaway.streamType = aulo::AuloEngine::kStreamMemoryBuffer;
    throwaway.streamArgument = &desc;
    throwaway.decoderType = aulo::AuloEngine::kDecoderRaw;
    throwaway.decoderArgument = &format;

    constexpr int kShared = 8;
    std::vector<aulo::EmitterHandle> shared;
    for (int i = 0; i < kShared; ++i) {
        shared.push_back(engine->CreateEmitter(data, aulo::EmitterParams()));
        ASSERT_TRUE(shared.back().IsValid());
    }
    const std::vector<aulo::EmitterHandle>& handles = shared;

    constexpr int kThreads = 4;
    constexpr int kRounds = 1500;
    std::atomic<int> running{kThreads};
    std::atomic<int> lost{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const aulo::EmitterHandle& handle = handles[size_t((round + t) % kShared)];
                switch ((round + t) % 4) {
                case 0:
                    engine->Play(handle);
                    break;
                case 1:
                    engine->Stop(handle, 0.0f);
                    break;
                case 2:
                    engine->SetGain(handle, 0.5f);
                    engine->IsPlaying(handle);
                    break;
                default: {
                    const aulo::EmitterHandle copy = handle;
                    engine->IsPlaying(copy);
                    break;
                }
                }
                if (!engine->IsDataSourceValid(data)) {
                    ++lost;
                }
                if (round % 8 == 0) {
                    // Dropped at once: the next ticks delete both.
                    const aulo::DataHandle source = engine->LoadDataSource(throwaway);
                    engine->CreateEmitter(source, aulo::EmitterParams());
                }
            }
            --running;
        });
    }
    while (running.load() > 0) {
        tick();
        std::this_thread::yield();
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(lost.load(), 0);
    for (const aulo::EmitterHandle& handle : handles) {
        engine->Stop(handle, 0.0f);
    }
    for (int i = 0; i < 4; ++i) {
        tick();
    }
    EXPECT_EQ(fixture.internal->CountEmitters(), kShared) << "only the shared ones are left";
    EXPECT_EQ(fixture.internal->CountDataObjs(), 1);
    for (const aulo::EmitterHandle& handle : handles) {
        int32_t count = -1;
        EXPECT_TRUE(fixture.Inspect(handle, [&](aulo::EmitterObj& emitter) { count = emitter.GetHandleCount(); }));
        EXPECT_EQ(count, 1) << "every copy gave its reference back";
    }
}

}  // namespace
