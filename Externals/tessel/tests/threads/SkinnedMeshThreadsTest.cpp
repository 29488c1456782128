// Skinned meshes of one skin controller built on several threads at once.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "SkinFixtures.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CColladaSkinnedMesh.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/SBufferDesc.h"

namespace tessel::collada {
namespace {

// The null driver, counting its vertex buffers from any thread.
class CSkinThreadCountingDriver : public video::CNullDriver {
public:
    CSkinThreadCountingDriver() : video::CNullDriver(nullptr) {}
    boost::intrusive_ptr<video::IBuffer> createBuffer(const video::SBufferDesc& desc) override
    {
        // Buffers of other types add nothing. The counter is atomic because four mesh constructors
        // may call this at the same time.
        vertexBuffers += desc.type == video::EBT_VERTEX ? 1 : 0;
        return video::CNullDriver::createBuffer(desc);
    }
    std::atomic<u32> vertexBuffers{0};
};

// Four threads build meshes of one skin controller: one skin vertex buffer
// (and one geometry vertex buffer), shared by all four.
TEST(SkinnedMeshThreadsTest, FourThreadsBuildMeshesOfOneSkin)
{
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem(&folder.fs()));
    boost::intrusive_ptr<CColladaResFileManager> manager(new CColladaResFileManager(fileSystem.get()));
    boost::intrusive_ptr<CSkinThreadCountingDriver> driver(new CSkinThreadCountingDriver);
    // Each round writes and loads a file under a new name, so the threads meet a skin whose
    // buffers no earlier round has built.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "skin" + std::to_string(round) + ".bdae";
        const std::vector<u8> bytes = tesseltest::skinResource({tesseltest::twoJointSkin()});
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        // Declared before the meshes, so it is destroyed after them at the end of the round.
        CColladaDatabase db(manager->load(name.c_str(), 0), nullptr);
        const u8* controller = db.getController("skin");
        ASSERT_NE(controller, nullptr);
        // The driver lives through all the rounds, so the count starts again here, before any
        // thread can add to it.
        driver->vertexBuffers = 0;
        // A start gate: each thread takes one off and spins until the count reaches 0, so no
        // constructor begins before all four threads are running.
        std::atomic<int> waiting{4};
        std::vector<boost::intrusive_ptr<CColladaSkinnedMesh>> meshes(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                --waiting;
                while (waiting.load() > 0) {
                    std::this_thread::yield();
                }
                // Each thread fills its own slot of a vector already sized to four, so the slots
                // need no lock.
                meshes[t] = new CColladaSkinnedMesh(db, driver.get(), controller, nullptr);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // One skin buffer and one geometry buffer. Meshes that each built their own pair would
        // bring the count to 4 * 2 = 8.
        EXPECT_EQ(driver->vertexBuffers.load(), 2u);
        for (const auto& mesh : meshes) {
            ASSERT_TRUE(mesh->isValid());
            EXPECT_NE(mesh->getSkinVertexBuffer(), nullptr);
            // The count alone would not show who uses which buffer, so each mesh is also compared
            // with the first.
            EXPECT_EQ(mesh->getSkinVertexBuffer(), meshes[0]->getSkinVertexBuffer());
        }
    }
}

}  // namespace
}  // namespace tessel::collada
