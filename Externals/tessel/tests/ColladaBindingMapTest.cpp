// The vertex-attribute maps the factory makes for material bindings.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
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
#include "tessel/video/CVertexAttributeMap.h"
#include "tessel/video/SIndexStream.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;
using tessel::collada::CColladaDatabase;
using tessel::video::CVertexAttributeMap;

// The null driver under a chosen driver family.
class CFamilyNullDriver : public video::CNullDriver {
public:
    explicit CFamilyNullDriver(u32 type) : video::CNullDriver(nullptr), m_type(type) {}
    u32 getDriverType() const override { return m_type; }

private:
    u32 m_type;
};

// The attribute entries a map gives, NONE where it gives none.
std::vector<u8> bindingMapEntries(const CVertexAttributeMap* map)
{
    return map != nullptr ? std::vector<u8>(map->getEntries(), map->getEntries() + video::EVA_COUNT)
                          : std::vector<u8>{};
}

std::vector<u8> bindingMapWith(std::initializer_list<std::pair<u32, u8>> entries)
{
    std::vector<u8> all(video::EVA_COUNT, CVertexAttributeMap::NONE);
    for (const auto& e : entries) {
        all[e.first] = e.second;
    }
    return all;
}

class ColladaBindingMapTest : public ::testing::Test {
protected:
    ColladaBindingMapTest()
        : fileSystem(new io::CFileSystem(&folder.fs())), manager(new collada::CColladaResFileManager(fileSystem.get()))
    {
        // Streams in attribute order: position 0, texcoord0 1, normal 2.
        mesh->addMeshBuffer(new scene::CMeshBuffer(
            (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) | (1u << video::EVA_NORMAL),
            video::SIndexStream(), 0));
    }

    // One geometry instance with one binding; the binding record's address.
    const u8* writeBinding(const CColladaDatabase*& db, const bdae::MaterialBinding& binding)
    {
        bdae::Writer writer;
        writer.putString(bdae::Writer::Root, "0,0,0,893");
        const uint32_t instance = bdae::putGeometryInstance(writer, {"", "#geo", {binding}});
        const std::vector<uint8_t> bytes = writer.finish();
        folder.write("bound.bdae", std::string(bytes.begin(), bytes.end()));
        database.reset(new CColladaDatabase("bound.bdae"));
        db = database.get();
        if (!db->getResFile()) {
            return nullptr;
        }
        const u8* record =
            db->getResFile()->getImage().at(writer.fileOffset(instance) - 4 * writer.relocationCount(), 20);
        return db->getArrayElement(record + 12, 60, 0);
    }

    // A material of a renderer of techniques "main" (2 passes) and "other"
    // (1 pass) on a driver of family `type`.
    boost::intrusive_ptr<video::CMaterial> material(u32 type)
    {
        drivers.push_back(new CFamilyNullDriver(type));
        const video::CMaterialRenderer::STechnique techniques[] = {{"main", 2}, {"other", 1}};
        renderers.push_back(video::CMaterialRenderer::create(drivers.back().get(), 0xFFFF, "bound", 0, nullptr, 2,
                                                             techniques, 0, nullptr, 0, 0, nullptr));
        return video::CMaterial::allocate(renderers.back().get(), "m");
    }

    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<collada::CColladaResFileManager> manager;
    boost::intrusive_ptr<scene::CMesh> mesh{new scene::CMesh};
    std::vector<boost::intrusive_ptr<video::IVideoDriver>> drivers;
    std::vector<boost::intrusive_ptr<video::CMaterialRenderer>> renderers;
    std::unique_ptr<CColladaDatabase> database;
};

// Each driver family reads its own input block; a named technique's passes
// map the listed attributes to the buffer's streams, passes the block does
// not list share one map that feeds nothing, and an attribute index past
// the map is reported and left out.
TEST_F(ColladaBindingMapTest, EachDriverFamilyReadsItsOwnInputs)
{
    bdae::MaterialBinding binding;
    binding.material = "#m";
    binding.programmableInputs = {{"main", {{{0, 0}, {1, 15}, {40, 1}}, {{2, 1}}}}, {"missing", {{{0, 0}}}}};
    binding.fixedInputs = {{"main", {{{3, 0}}}}};
    binding.family60Inputs = {{"other", {{{4, 15}, {5, 16}}}}};
    binding.family100Inputs = {{"main", {{}, {{6, 0}}}}};
    const CColladaDatabase* db = nullptr;
    const u8* record = writeBinding(db, binding);
    ASSERT_NE(record, nullptr);
    const std::vector<u8> none = bindingMapWith({});

    const struct {
        u32 type;
        std::vector<u8> main0;
        std::vector<u8> main1;
        std::vector<u8> other0;
        bool warned;
    } cases[] = {
        {0x10, bindingMapWith({{0, 0}, {1, 2}}), bindingMapWith({{2, 1}}), none, true},
        {0x01, bindingMapWith({{3, 0}}), none, none, false},
        {0x40, none, none, bindingMapWith({{4, 2}}), false},
        {0x100, none, bindingMapWith({{6, 0}}), none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        boost::intrusive_ptr<video::CMaterial> m = material(c.type);
        tesseltest::RecordingLogger logger;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> maps =
            db->getFactory().createVertexAttributeMap(*db, record, mesh.get(), m.get(), 0, true);
        ASSERT_TRUE(maps);
        EXPECT_EQ(maps->getMaterialRenderer(), m->getMaterialRenderer());
        EXPECT_EQ(bindingMapEntries(maps->getPassMap(0, 0)), c.main0);
        EXPECT_EQ(bindingMapEntries(maps->getPassMap(0, 1)), c.main1);
        EXPECT_EQ(bindingMapEntries(maps->getPassMap(1, 0)), c.other0);
        const std::string warning =
            "database " + std::string(db->getFileName()) + ": vertex attribute index 40 out of range, ignored";
        EXPECT_EQ(logger.messages.size(), c.warned ? 1u : 0u);
        if (c.warned && !logger.messages.empty()) {
            EXPECT_EQ(logger.messages[0].text, warning);
            EXPECT_EQ(logger.messages[0].level, ELL_WARNING);
        }
    }
    // The unlisted passes of one map share their map.
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> fixed =
        db->getFactory().createVertexAttributeMap(*db, record, mesh.get(), material(0x02).get(), 0, true);
    EXPECT_EQ(fixed->getPassMap(0, 1), fixed->getPassMap(1, 0));
    EXPECT_FALSE(db->getFactory().createVertexAttributeMap(*db, record, mesh.get(), material(0).get(), 0, true));
    EXPECT_FALSE(db->getFactory().createVertexAttributeMap(*db, record, mesh.get(), nullptr, 0, true));
}

// The first map made for a binding stays with the file and answers later
// requests; a rebuild makes a new map without replacing it.
TEST_F(ColladaBindingMapTest, TheFirstMapIsKeptUnlessARebuildIsAsked)
{
    bdae::MaterialBinding binding;
    binding.material = "#m";
    binding.programmableInputs = {{"main", {{{0, 0}}}}};
    const CColladaDatabase* db = nullptr;
    const u8* record = writeBinding(db, binding);
    ASSERT_NE(record, nullptr);
    boost::intrusive_ptr<video::CMaterial> m = material(0x10);
    collada::CColladaFactory& factory = db->getFactory();

    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> first =
        factory.createVertexAttributeMap(*db, record, mesh.get(), m.get(), 0, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(factory.createVertexAttributeMap(*db, record, mesh.get(), m.get(), 0, false), first);
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> rebuilt =
        factory.createVertexAttributeMap(*db, record, mesh.get(), m.get(), 0, true);
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, first);
    EXPECT_EQ(factory.createVertexAttributeMap(*db, record, mesh.get(), m.get(), 0, false), first);
    // Kept by the file: the caller's reference and the file's.
    EXPECT_EQ(first->getReferenceCount(), 2);
    EXPECT_EQ(rebuilt->getReferenceCount(), 1);
    // A buffer the mesh lacks gives maps over no streams.
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> streamless =
        factory.createVertexAttributeMap(*db, record, mesh.get(), m.get(), 5, true);
    ASSERT_TRUE(streamless);
    EXPECT_EQ(bindingMapEntries(streamless->getPassMap(0, 0)), bindingMapWith({}));
}

}  // namespace
