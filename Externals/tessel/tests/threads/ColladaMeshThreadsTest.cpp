// Collada meshes built on several threads at once, and a mesh node's draw
// asked for on a worker thread.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "ColladaMeshFixtures.h"
#include "FileTestFolder.h"
#include "tessel/EngineTaskManagers.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaMesh.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/SBufferDesc.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/core/Thread.h"
#include "zkf/core/ThreadManager.h"
#include "zkf/task/TaskManager.h"

namespace tessel::collada {
namespace {

namespace lay = res::layout;

// The null driver, counting its buffers from any thread.
class CThreadCountingDriver : public video::CNullDriver {
public:
    CThreadCountingDriver() : video::CNullDriver(nullptr) {}
    boost::intrusive_ptr<video::IBuffer> createBuffer(const video::SBufferDesc& desc) override
    {
        ++(desc.type == video::EBT_INDEX ? indexBuffers : vertexBuffers);
        return video::CNullDriver::createBuffer(desc);
    }
    std::atomic<u32> vertexBuffers{0};
    std::atomic<u32> indexBuffers{0};
};

// Four threads build meshes of one geometry at once: one vertex buffer, one
// index buffer per group, one set of kept mesh buffers, and the block's
// ready byte set once all of them exist.
TEST(ColladaMeshThreadsTest, FourThreadsBuildMeshesOfOneGeometry)
{
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem(&folder.fs()));
    boost::intrusive_ptr<CColladaResFileManager> manager(new CColladaResFileManager(fileSystem.get()));
    boost::intrusive_ptr<CThreadCountingDriver> driver(new CThreadCountingDriver);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "quad" + std::to_string(round) + ".bdae";
        const std::vector<u8> bytes = tesseltest::geometryResource(tesseltest::quadMeshData());
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        // Every other round the blocks were read ahead, as a preload does.
        const u32 flags = round % 2 != 0 ? static_cast<u32>(CColladaResFileManager::LOAD_MESH_BLOCKS) : 0u;
        CColladaDatabase db(manager->load(name.c_str(), flags), nullptr);
        const u8* geometry = db.getArrayElement(db.getResFile()->getRoot() + lay::RootGeometries, lay::GeometrySize, 0);
        ASSERT_NE(geometry, nullptr);
        driver->vertexBuffers = 0;
        driver->indexBuffers = 0;
        std::atomic<int> waiting{4};
        std::vector<boost::intrusive_ptr<CColladaMesh>> meshes(4);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                --waiting;
                while (waiting.load() > 0) {
                    std::this_thread::yield();
                }
                meshes[t] = new CColladaMesh(db, driver.get(), geometry, {4, false, 6}, {4, false, 6}, true, 0);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(driver->vertexBuffers.load(), 1u);
        EXPECT_EQ(driver->indexBuffers.load(), 2u);
        for (const auto& mesh : meshes) {
            ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
            for (u32 i = 0; i < 2; ++i) {
                EXPECT_EQ(mesh->getMeshBuffer(i), meshes[0]->getMeshBuffer(i));
                ASSERT_NE(mesh->getMeshBuffer(i), nullptr);
                EXPECT_TRUE(mesh->getMeshBuffer(i)->getIndexStream().Buffer);
            }
        }
        const u8* fields = db.getSelfRelative(geometry + 12, lay::BlockSize);
        EXPECT_EQ(fields[lay::BlockKept], 1);
    }
}

// Records the thread each draw ran on.
class CThreadRecordingDriver final : public video::IVideoDriver {
public:
    CThreadRecordingDriver() : IVideoDriver(0xFFFFFFFFu) {}
    u32 getDriverType() const override { return 0; }
    video::IDrawCache* drawCached(const boost::intrusive_ptr<video::CVertexStreams>& /*streams*/,
                                  const video::SIndexStream& /*primitives*/, video::IDrawCache* cache,
                                  scene::CMeshBuffer* /*buffer*/) override
    {
        drawnOn.push_back(std::this_thread::get_id());
        return cache;
    }
    std::vector<std::thread::id> drawnOn;
};

// Only the main thread draws: a worker's draw is posted to the engine's
// main queue, which the test's main thread pumps, and the worker's call
// returns once the draw has run.
TEST(ColladaMeshThreadsTest, AWorkersDrawRunsOnTheMainThread)
{
    zkf::AppGlobals globals;
    zkf::ThreadManager::GetInstance()->Init();
    ASSERT_TRUE(zkf::Thread::IsMainThread());
    boost::intrusive_ptr<CThreadRecordingDriver> driver(new CThreadRecordingDriver);
    boost::intrusive_ptr<scene::CSceneManager> scenes(new scene::CSceneManager(driver.get(), nullptr));
    scenes->drawInit(driver.get());
    boost::intrusive_ptr<scene::CMesh> mesh(new scene::CMesh);
    video::SIndexStream stream;
    stream.IndexCount = 3;
    mesh->addMeshBuffer(new scene::CMeshBuffer(1u << video::EVA_POSITION, stream, 0));
    boost::intrusive_ptr<CColladaMeshSceneNode> node(new CColladaMeshSceneNode(mesh.get()));
    scenes->getRootSceneNode()->addChild(node.get());

    std::atomic<bool> finished{false};
    size_t drawsSeenByWorker = 0;
    std::thread worker([&] {
        node->render(1);
        drawsSeenByWorker = driver->drawnOn.size();
        finished = true;
    });
    zkf::TaskManager& queue = getEngineTaskManager(EETK_MAIN);
    while (!finished.load()) {
        if (!queue.RunOneTask()) {
            std::this_thread::yield();
        }
    }
    worker.join();
    EXPECT_EQ(drawsSeenByWorker, 1u);
    ASSERT_EQ(driver->drawnOn.size(), 1u);
    EXPECT_EQ(driver->drawnOn[0], std::this_thread::get_id());

    // On the main thread the draw happens at once.
    node->render(1);
    EXPECT_EQ(driver->drawnOn.size(), 2u);
    zkf::ThreadManager::GetInstance()->Shutdown();
}

}  // namespace
}  // namespace tessel::collada
