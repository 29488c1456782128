// Handles on the blocks of one clip taken and dropped from several threads
// while another plays across block boundaries.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AnimationSceneFixtures.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"

namespace {

using namespace tessel;
using collada::CAnimationBlock;
using collada::CColladaAnimationStreamingManager;
using collada::SAnimationBlockRequest;

// Five threads share one manager, and each handle must pin a block that covers the time it asked
// for. The four threads below take and drop one block per pass, while the fifth keeps a single
// handle and moves it along the clip. The block count is read after the joins, when no thread can
// still hold a handle.
TEST(AnimationStreamingThreads, SharedBlocksComeBackToIdleAndGo)
{
    tesseltest::AnimationFilesFixture files;
    bdae::Animation animation = tesseltest::animationOf({{"n", 1}}, 0, 799);
    animation.clips = {{"run", 0, 799}};
    animation.blocks = bdae::cutClipBlocks(animation.clips, 100, [](int32_t start, int32_t) {
        return std::vector<uint32_t>{2, 0, static_cast<uint32_t>(start)};
    });
    animation.streamed = true;
    const collada::CColladaDatabase db = files.writeAnimation("threads.bdae", animation);
    CColladaAnimationStreamingManager manager;

    // Gathers failures from all five threads and is judged once, after the joins.
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                CAnimationBlock* handle = nullptr;
                // The modulus keeps times inside the clip, 0 to 799, and the thread offset spreads
                // the threads out: pass 30 asks for 1110 % 800 = 310 on thread 0 and 411 on thread
                // 1.
                const f32 time = static_cast<f32>((i * 37 + t * 101) % 800);
                manager.acquire(SAnimationBlockRequest::make(db, 0, time), handle);
                // The block's own words: the writer put its first key time third.
                if (handle == nullptr || handle->getUseCount() < 2 || !handle->getData() ||
                    handle->getData()->getWords()[0] != 2u ||
                    handle->getData()->getWords()[2] != static_cast<u32>(handle->getFirstKeyTime()) ||
                    time < static_cast<f32>(handle->getFirstKeyTime()) ||
                    time > static_cast<f32>(handle->getLastKeyTime())) {
                    wrong = true;
                }
                manager.release(handle);
            }
        });
    }
    threads.emplace_back([&] {
        CAnimationBlock* handle = nullptr;
        for (int i = 0; i < 2000; ++i) {
            // The handle goes back in still holding the previous block, with no release between
            // passes, so acquire itself has to give that block up or the final count would not
            // reach 0. Pass 14 asks for time 98 and pass 15 for 105.
            manager.acquire(SAnimationBlockRequest::make(db, 0, static_cast<f32>((i * 7) % 800)), handle);
            if (handle == nullptr) {
                wrong = true;
            }
        }
        manager.release(handle);
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(wrong.load());
    EXPECT_EQ(manager.getBlockCount(), 0u) << "every block idle again, and gone";
}

}  // namespace
