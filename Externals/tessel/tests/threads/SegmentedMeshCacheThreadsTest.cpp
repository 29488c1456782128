// Identical segmented meshes rebuilt on two threads at once share one entry
// of the combined-buffer cache.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "ColladaMeshFixtures.h"
#include "FileTestFolder.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/CSegmentedMesh.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CSharedBatchCache.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace tessel::collada {
namespace {

// Builds a scene file with one model of three segments, takes the segmented mesh the scene made
// from it and constructs a second one from the same parts. Both are then rebuilt side by side for
// twenty rounds. After each round the cache must hold as many entries as before, with two uses of
// the common key, and both meshes must point at the same index buffer.
TEST(SegmentedMeshCacheThreadsTest, ModelsRebuiltOnTwoThreadsEndWithOneEntry)
{
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem(&folder.fs()));
    boost::intrusive_ptr<CColladaResFileManager> manager(new CColladaResFileManager(fileSystem.get()));
    boost::intrusive_ptr<video::IVideoDriver> driver = video::createNullDriver(nullptr);

    bdae::Instance model;
    model.type = 13;
    for (int s = 0; s < 3; ++s) {
        bdae::MeshSegment segment;
        // The name serves as the segment's name and as its variant's reference; without the
        // leading # it matches a geometry added below, "#part0" to "part0".
        segment.name = "#part" + std::to_string(s);
        bdae::Instance variant;
        variant.type = 3;
        variant.ref = segment.name;
        segment.variants = {variant};
        model.meshSegments.push_back(segment);
    }
    bdae::Node node;
    // The mesh is found again through this id once the scene is built.
    node.id = "n";
    node.instances = {model};
    bdae::Scene scene;
    scene.nodeLibraries = {{"lib", "Library", {node}}};
    scene.scenes = {{6, "#lib"}};
    for (int s = 0; s < 3; ++s) {
        scene.geometries.push_back(
            bdae::Geometry{"part" + std::to_string(s), tesseltest::quadMeshData(static_cast<float>(s), 1), 0});
    }
    const std::vector<u8> bytes = bdae::writePackage(bdae::buildResource(scene));
    folder.write("model.bdae", std::string(bytes.begin(), bytes.end()));
    boost::intrusive_ptr<CRootSceneNode> root = CColladaDatabase::constructScene("model.bdae", driver.get());
    ASSERT_TRUE(root);
    // A borrowed pointer: the scene under root keeps this mesh alive, so root must outlast the
    // threads.
    CSegmentedMesh* first = nullptr;
    {
        // Held only for the walk over the children and dropped with this block, before any rebuild
        // starts.
        scene::SSceneGraphReadLock lock;
        for (scene::ISceneNode& child : root->getSceneNodeFromUID("n")->getChildren()) {
            if (auto* meshNode = dynamic_cast<CColladaMeshSceneNode*>(&child)) {
                first = dynamic_cast<CSegmentedMesh*>(meshNode->getMesh().get());
            }
        }
    }
    ASSERT_NE(first, nullptr);
    // Made from the first mesh's own database, instance and descriptor, so that both meshes come
    // to the same layout key.
    const boost::intrusive_ptr<CSegmentedMesh> second(new CSegmentedMesh(
        first->getDatabase(), driver.get(), first->getInstance(), root.get(), true, first->getProcessDescriptor()));
    video::CSharedBatchCache& cache = video::CSharedBatchCache::getInstance();
    const video::SBatchKey key = first->getLayoutKey();
    // One use for each mesh: they already share the entry before any thread starts.
    ASSERT_EQ(cache.getUseCount(key), 2u);
    // A baseline rather than a fixed number, as the cache is a singleton and may hold other
    // entries.
    const u32 entries = cache.getEntryCount();

    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> threads;
        for (CSegmentedMesh* mesh : {first, second.get()}) {
            threads.emplace_back([mesh] {
                // The same descriptor fills both of the last arguments, so the layout stays as it
                // was and the key taken above still applies.
                const SStreamDescriptor descriptor = mesh->getProcessDescriptor();
                mesh->prepareProcessBuffers(nullptr, true, descriptor, descriptor);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        ASSERT_EQ(cache.getEntryCount(), entries) << round;
        // A rebuild that kept its old use as well as the new one would give 3, and one that
        // dropped a use too many would give 1.
        ASSERT_EQ(cache.getUseCount(key), 2u) << round;
        // Asserted, not just expected, because the first combined buffer of each mesh is indexed
        // next.
        ASSERT_EQ(first->getMeshBufferCount(), 1u);
        ASSERT_EQ(second->getMeshBufferCount(), 1u);
        EXPECT_EQ(first->getCombinedBuffers()[0].indexBuffer, second->getCombinedBuffers()[0].indexBuffer);
    }
}

}  // namespace
}  // namespace tessel::collada
