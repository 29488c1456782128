/*
 * Checks that simultaneous requests for one texture file lead to a single load. Six threads wait
 * for each other, then ask the driver's texture manager for the same name, and their results are
 * compared after the join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "TestImageLoaders.h"
#include "TestTextureDriver.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/ITexture.h"

using namespace tessel;
using namespace tessel::video;

TEST(TextureLoadingThreads, AFileAskedForByManyThreadsAtOnceIsLoadedOnce)
{
    tesseltest::FileTestFolder folder;
    folder.write("shared.txa", tesseltest::makeTestImage('A', 8, 8));
    boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem(&folder.fs()));
    boost::intrusive_ptr<tesseltest::TestTextureDriver> driver(new tesseltest::TestTextureDriver);
    driver->setFeature(EVDF_TEXTURE_2D, true);
    driver->textures.setFileSystem(fileSystem.get());
    boost::intrusive_ptr<tesseltest::TestImageLoader> loader(new tesseltest::TestImageLoader('A'));
    driver->textures.addImageLoader(loader);

    constexpr int kThreads = 6;
    std::vector<boost::intrusive_ptr<ITexture>> results(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    // The result vector already has its full size, so each thread writes its own element without a
    // lock.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Holds every thread until all six have started, so that the lookups overlap instead
            // of running one after another.
            while (ready.load() < kThreads) {
                std::this_thread::yield();
            }
            results[t] = driver->textures.getTexture("shared.txa");
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(results[0]);
    for (const auto& result : results) {
        EXPECT_EQ(result, results[0]);
    }
    // One created texture and one entry show that the later requests shared the first load.
    EXPECT_EQ(driver->created, 1);
    EXPECT_EQ(driver->textures.getEntryCount(), 1u);
}
