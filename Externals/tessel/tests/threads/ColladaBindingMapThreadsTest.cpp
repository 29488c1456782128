/*
 * Writes a small file with one geometry instance and one material binding, loads it, and lets four
 * threads ask the factory for that binding's vertex attribute map. Each call gets the same record,
 * mesh and material, so the file should answer with one shared object. The results are compared by
 * pointer after the joins.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "bdae/SceneRecords.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/SIndexStream.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;

class CBindingThreadsDriver : public video::CNullDriver {
public:
    CBindingThreadsDriver() : video::CNullDriver(nullptr) {}
    u32 getDriverType() const override { return 0x10; }
};

// Threads asking for the map of one binding at once all get the one map the
// file keeps.
TEST(ColladaBindingMapThreads, ConcurrentRequestsShareTheKeptMap)
{
    // Declared first and so destroyed last, after the material, renderer and file objects below.
    const zktest::tessel::SharedStringHeapScope heap;
    // The driver outlives the file, whose kept maps hold its renderer.
    boost::intrusive_ptr<video::IVideoDriver> driver(new CBindingThreadsDriver);
    const video::CMaterialRenderer::STechnique techniques[] = {{"main", 1}};
    boost::intrusive_ptr<video::CMaterialRenderer> renderer = video::CMaterialRenderer::create(
        driver.get(), 0xFFFF, "bound", 0, nullptr, 1, techniques, 0, nullptr, 0, 0, nullptr);
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem(new io::CFileSystem(&folder.fs()));
    // Held for the whole test although nothing below names it: the database is opened by bare file
    // name, without being handed a manager.
    boost::intrusive_ptr<collada::CColladaResFileManager> manager(
        new collada::CColladaResFileManager(fileSystem.get()));
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root, "0,0,0,893");
    bdae::MaterialBinding binding("", "#m", 0);
    // The technique name matches the "main" that the renderer was created with.
    binding.programmableInputs = {{"main", {{{0, 0}}}}};
    const uint32_t instance = bdae::putGeometryInstance(writer, {"", "#geo", {binding}});
    const std::vector<uint8_t> bytes = writer.finish();
    folder.write("bound.bdae", std::string(bytes.begin(), bytes.end()));
    const collada::CColladaDatabase db("bound.bdae");
    ASSERT_TRUE(db.getResFile());
    // The writer's file offset counts 4 bytes per relocation that offsets into the loaded image do
    // not, so they are taken off: 3 relocations would move the position back by 12. The 20 bytes
    // there are the instance, and its field at byte 12 leads to the array of 60-byte bindings, of
    // which element 0 is wanted.
    const u8* record = db.getArrayElement(
        db.getResFile()->getImage().at(writer.fileOffset(instance) - 4 * writer.relocationCount(), 20) + 12, 60, 0);
    ASSERT_NE(record, nullptr);

    boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderer.get(), "m");
    boost::intrusive_ptr<scene::CMesh> mesh(new scene::CMesh);
    mesh->addMeshBuffer(new scene::CMeshBuffer(1, video::SIndexStream(), 0));

    constexpr int kThreads = 4;
    // Sized before any thread starts, so each thread writes only its own element and the vector
    // never reallocates under them.
    std::vector<boost::intrusive_ptr<video::CMaterialVertexAttributeMap>> maps(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            maps[t] = db.getFactory().createVertexAttributeMap(db, record, mesh.get(), material.get(), 0, false);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Without this check four null results would compare equal and the test would pass.
    ASSERT_TRUE(maps[0]);
    for (int t = 1; t < kThreads; ++t) {
        EXPECT_EQ(maps[t], maps[0]);
    }
}

}  // namespace
