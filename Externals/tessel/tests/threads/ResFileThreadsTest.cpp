/*
 * Both tests write a small resource with one on-demand block into a test folder, then have four
 * threads reach that block through the resource file manager. The first test races the loading of
 * the file and of the block and expects one shared result. The second loads the file once and
 * races acquire and release on the block. In both, the block is addressed by a record offset
 * worked out from the writer, and results are checked after the joins.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaOnDemandReader.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/collada/res/onDemandPointer.h"
#include "tessel/io/CFileSystem.h"

namespace {

using tessel::collada::CColladaOnDemandReader;
using tessel::collada::CColladaResFile;
using tessel::collada::CColladaResFileManager;
namespace lay = tessel::collada::res::layout;

// Each thread loads the file and then the block, storing both in its own slot. Sharing is shown by
// equal pointers, one cache entry and one published block.
TEST(ResFileThreads, ConcurrentLoadsShareOneFileAndOneBlock)
{
    // The file system is given a pointer into the folder, so the folder is declared first and
    // destroyed last.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem(new tessel::io::CFileSystem(&folder.fs()));
    boost::intrusive_ptr<CColladaResFileManager> manager(new CColladaResFileManager(fileSystem.get()));

    bdae::Writer writer;
    // The version the preload expects: it reports any other.
    writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
    const uint32_t block = writer.allocate(lay::BlockSize);
    writer.putTailBlock(block, std::vector<uint8_t>(64, 5), {}, true);
    // Stored as a package here, while UsersTakeAndDropOneBlock stores the writer's bytes directly;
    // the record offset is worked out the same way for both.
    const std::vector<uint8_t> bytes = bdae::writePackage(writer.finish());
    folder.write("shared.bdae", std::string(bytes.begin(), bytes.end()));
    // Four bytes are taken off for each relocation: with three of them the record would lie 12
    // bytes below the writer's file offset.
    const uint32_t record = writer.fileOffset(block) - 4 * writer.relocationCount();

    constexpr int kThreads = 4;
    std::vector<boost::intrusive_ptr<CColladaResFile>> files(kThreads);
    std::vector<const uint32_t*> data(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            files[t] = manager->load("shared.bdae", 0);
            // A failed load leaves data[t] at its initial null, and the test thread reports it
            // after the joins.
            if (files[t]) {
                CColladaOnDemandReader reader(files[t].get());
                data[t] = tessel::collada::res::onDemandBlock::load(*files[t], record, reader, false);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(files[0]);
    EXPECT_EQ(manager->getCacheSnapshot().size(), 1u);
    EXPECT_EQ(files[0]->getPublishedBlockCount(), 1u);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(files[t], files[0]);
        EXPECT_EQ(data[t], data[0]);
    }
    // Four null results would pass the comparisons above, so the pointer is checked by itself
    // before it is read.
    ASSERT_NE(data[0], nullptr);
    // The 64 bytes of value 5 form 16 words, so index 15 is the last word of the block's data.
    EXPECT_EQ(data[0][15], 0x05050505u);
}

// Users on several threads take and drop one block read for them: each sees
// whole data while it holds the block, and the last one to let go frees it.
TEST(ResFileThreads, UsersTakeAndDropOneBlock)
{
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem(new tessel::io::CFileSystem(&folder.fs()));
    boost::intrusive_ptr<CColladaResFileManager> manager(new CColladaResFileManager(fileSystem.get()));
    bdae::Writer writer;
    // The version the preload expects: it reports any other.
    writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
    const uint32_t block = writer.allocate(lay::BlockSize);
    writer.putTailBlock(block, std::vector<uint8_t>(256, 7), {}, true);
    const std::vector<uint8_t> bytes = writer.finish();
    folder.write("users.bdae", std::string(bytes.begin(), bytes.end()));
    const uint32_t record = writer.fileOffset(block) - 4 * writer.relocationCount();
    // This handle keeps the file alive throughout, so only the block comes and goes.
    boost::intrusive_ptr<CColladaResFile> file = manager->load("users.bdae", 0);
    ASSERT_TRUE(file);

    constexpr int kThreads = 4;
    std::vector<int> bad(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Reader and user belong to one thread; what the threads share is the file with its
            // block and use count.
            CColladaOnDemandReader reader(file.get());
            tessel::collada::res::onDemandPointer user(file.get(), record);
            for (int round = 0; round < 50; ++round) {
                const uint32_t* data = user.acquire(reader);
                // 256 bytes make 64 words, so these are the first and the last. They are read
                // before release, after which the data may be freed.
                if (data == nullptr || data[0] != 0x07070707u || data[63] != 0x07070707u) {
                    ++bad[t];
                }
                user.release();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(bad[t], 0) << t;
    }
    // Once each acquire has been matched by a release, the count in the record is back at zero and
    // the block is no longer published.
    EXPECT_EQ(file->getImage().readU32(record + lay::BlockRefCount), 0u);
    EXPECT_EQ(tessel::collada::res::onDemandBlock::get(*file, record), nullptr);
}

}  // namespace
