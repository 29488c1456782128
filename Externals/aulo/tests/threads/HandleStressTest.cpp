#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
