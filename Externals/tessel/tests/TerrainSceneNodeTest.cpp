/*
 * Exercises the terrain node from heightmap to draw call. A small Python script writes greyscale
 * PNGs, the node turns them into a vertex grid split into square patches, and registering the node
 * picks a detail level for each patch in view and writes its indices. The fixture owns the scene,
 * a driver that records draws, and readers for the vertex and index buffers. A terrain must be
 * loaded and a camera active before registering, and rendering draws what the last registration
 * wrote.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "RecordingLogger.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CStreamReadFile.h"
#include "tessel/io/IReadFile.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/CTerrainSceneNode.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IBuffer.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace tessel::scene {
namespace {

// Writes an 8-bit greyscale PNG whose pixel (x, y) is the Python
// expression given, modulo 256.
constexpr const char* kHeightmapWriter = R"(import struct, sys, zlib
w, h = int(sys.argv[1]), int(sys.argv[2])
value = eval('lambda x, y: ' + sys.argv[3])
raw = b''.join(b'\0' + bytes(value(x, y) % 256 for x in range(w)) for y in range(h))
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
with open(sys.argv[4], 'wb') as out:
    out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0))
              + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
)";

// Vertex attributes are chosen by a mask with one bit per attribute.
constexpr u32 kPositionOnly = 1u << video::EVA_POSITION;

// Notes the index count and world matrix of each mesh buffer it draws.
class CTerrainDrawDriver final : public video::CNullDriver {
public:
    CTerrainDrawDriver() : CNullDriver(nullptr) {}
    // Nothing is drawn: the override records the index count and the world matrix in force at the
    // call, and hands the cache back unchanged.
    video::IDrawCache* drawCached(const boost::intrusive_ptr<video::CVertexStreams>& /*streams*/,
                                  const video::SIndexStream& primitives, video::IDrawCache* cache,
                                  CMeshBuffer* /*buffer*/) override
    {
        drawnIndexCounts.push_back(primitives.IndexCount);
        worlds.push_back(getTransform(video::ETS_WORLD));
        return cache;
    }
    std::vector<u32> drawnIndexCounts;
    std::vector<core::matrix4> worlds;
};

// Members are built in declaration order and destroyed in reverse. The driver therefore exists
// before the manager that is built from it, and the temporary folder goes last.
class TerrainSceneNodeTest : public ::testing::Test {
protected:
    TerrainSceneNodeTest() { m_folder.Write("heightmap.py", kHeightmapWriter); }

    // Makes a square PNG from a Python expression in x and y and opens it. The script runs inside
    // the temporary folder, which is why plain file names are enough.
    boost::intrusive_ptr<io::IReadFile> heightmap(u32 size, const char* expression)
    {
        // Each heightmap gets a new name, so a file still held by an earlier terrain is not
        // overwritten.
        const std::string name = "hm" + std::to_string(m_written++) + ".png";
        // EXPECT is used because ASSERT returns without a value and can't stand in a function that
        // returns one.
        EXPECT_EQ(zktest::RunProgram(
                      {"python3", "heightmap.py", std::to_string(size), std::to_string(size), expression, name},
                      m_folder.Path()),
                  0);
        return io::createReadFile((m_folder / name).c_str());
    }

    boost::intrusive_ptr<CTerrainSceneNode> addTerrain(u32 maxLOD, u32 patchSize, u32 mask = kPositionOnly)
    {
        boost::intrusive_ptr<CTerrainSceneNode> terrain(new CTerrainSceneNode(nullptr, -1, mask, maxLOD, patchSize));
        m_manager->getRootSceneNode()->addChild(terrain.get());
        return terrain;
    }

    // Places a camera and makes it the active one. No frame loop runs here, so the absolute
    // position and the view are updated by hand, in that order and after the far value is set;
    // registering a terrain then culls against this view.
    boost::intrusive_ptr<CCameraSceneNode> addCamera(const core::vector3df& position, const core::vector3df& target,
                                                     f32 far = 3000.0f)
    {
        boost::intrusive_ptr<CCameraSceneNode> camera(new CCameraSceneNode(-1, position, target));
        m_manager->getRootSceneNode()->addChild(camera.get());
        camera->setFarValue(far);
        camera->updateAbsolutePosition();
        camera->updateView();
        m_manager->setActiveCamera(camera.get());
        return camera;
    }

    // Reads back the indices of the last build. The buffer has room for full detail everywhere, so
    // only the first getIndexCount entries are meaningful. Both index widths are widened to 32
    // bits.
    static std::vector<u32> writtenIndices(const CTerrainSceneNode& terrain)
    {
        const video::SIndexStream& stream = terrain.getRenderBuffer()->getIndexStream();
        std::vector<u32> indices(terrain.getIndexCount());
        for (u32 i = 0; i < indices.size(); ++i) {
            const u8* data = static_cast<const u8*>(stream.Buffer->getClientData());
            if (stream.IndexType == video::EIT_32BIT) {
                std::memcpy(&indices[i], data + i * 4, 4);
            } else {
                u16 index = 0;
                std::memcpy(&index, data + i * 2, 2);
                indices[i] = index;
            }
        }
        return indices;
    }

    // A patch of 16 quads a side at level 2 has 16 >> 2 = 4 quads a side, so 4 * 4 * 6 = 96
    // indices. A negative level means the patch is out of view and writes none.
    static u32 indicesOf(s32 lod, u32 quads) { return lod < 0 ? 0 : (quads >> lod) * (quads >> lod) * 6; }

    // Takes the first stream as the positions, which holds for terrains made with kPositionOnly.
    // The copy starts at X and covers all three floats.
    static core::vector3df gridPosition(const CTerrainSceneNode& terrain, u32 vertex)
    {
        const video::SVertexStream& stream = terrain.getMesh()->getMeshBuffer(0)->getVertexStreams()->getStreams()[0];
        core::vector3df p;
        std::memcpy(&p.X,
                    static_cast<const u8*>(stream.Buffer->getClientData()) + stream.Offset + vertex * stream.Stride,
                    sizeof p);
        return p;
    }

    zktest::TempFolder m_folder{"terrain"};
    tesseltest::RecordingLogger m_logger;
    boost::intrusive_ptr<CTerrainDrawDriver> m_driver = new CTerrainDrawDriver;
    boost::intrusive_ptr<CSceneManager> m_manager = new CSceneManager(m_driver.get(), nullptr);
    u32 m_written = 0;
};

TEST_F(TerrainSceneNodeTest, HeightmapsBecomePatchedGrids)
{
    struct SCase {
        u32 size;
        u32 patchSize;
        u32 maxLOD;
        u32 patches;
        u32 cappedLOD;
        u16 indexType;
    };
    // Patches share their border vertices, so 129 samples with patches of 17 give 128 / 16 = 8
    // patches a side. At 255 the division 254 / 16 leaves a remainder, and only 15 whole patches
    // are made. The 65025 vertices of that map still use 16-bit indices, while the 65536 of the
    // next size switch to 32-bit.
    const SCase cases[] = {
        {129, 17, 6, 8, 4, video::EIT_16BIT},
        {17, 17, 2, 1, 2, video::EIT_16BIT},
        {129, 9, 8, 16, 3, video::EIT_16BIT},
        // Sizes without a listed cap stop where a step would pass the patch.
        {17, 5, 9, 4, 3, video::EIT_16BIT},
        {17, 3, 9, 8, 2, video::EIT_16BIT},
        {255, 17, 4, 15, 4, video::EIT_16BIT},
        {256, 17, 4, 15, 4, video::EIT_32BIT},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " by patches of " << c.patchSize);
        boost::intrusive_ptr<CTerrainSceneNode> terrain = addTerrain(c.maxLOD, c.patchSize);
        ASSERT_TRUE(terrain->loadHeightMap(heightmap(c.size, "0").get()));
        const STerrainData& data = terrain->getTerrainData();
        EXPECT_EQ(data.size, c.size);
        EXPECT_EQ(data.patchCount, c.patches);
        EXPECT_EQ(data.patches.size(), c.patches * c.patches);
        EXPECT_EQ(data.maxLOD, c.cappedLOD);
        const video::SIndexStream& stream = terrain->getRenderBuffer()->getIndexStream();
        EXPECT_EQ(stream.IndexType, c.indexType);
        // The stream is sized for all patches at full detail: 16 * 16 * 8 * 8 * 6 = 98304 for the
        // first case. The index width follows the vertex count, not this number.
        EXPECT_EQ(stream.IndexCount, (c.patchSize - 1) * (c.patchSize - 1) * c.patches * c.patches * 6);
        EXPECT_EQ(stream.EndVertex, c.size * c.size);
        // Takes the node out of the scene so that the next case starts without it.
        terrain->remove();
    }
}

TEST_F(TerrainSceneNodeTest, RowsTakeTheImageColumnsFromTheLast)
{
    boost::intrusive_ptr<CTerrainSceneNode> terrain = addTerrain(4, 17);
    // The different slopes 13 and 7 make swapped or mirrored axes visible in the heights.
    ASSERT_TRUE(terrain->loadHeightMap(heightmap(17, "x * 13 + y * 7").get()));
    for (u32 x = 0; x < 17; ++x) {
        for (u32 z = 0; z < 17; ++z) {
            // Image columns run against the grid's x. Vertex x = 2, z = 16 reads column 14 and row
            // 16: 14 * 13 + 16 * 7 = 294, which the writer stored modulo 256 as 38.
            const u32 column = 16 - x;
            const core::vector3df p = gridPosition(*terrain, x * 17 + z);
            ASSERT_EQ(p.X, static_cast<f32>(x));
            ASSERT_EQ(p.Z, static_cast<f32>(z));
            ASSERT_NEAR(p.Y, static_cast<f32>((column * 13 + z * 7) % 256), 1e-3f) << x << " " << z;
        }
    }
    terrain->setPosition(core::vector3df(100, 0, 0));
    // The box follows the node's position without an explicit call to updateAbsolutePosition.
    EXPECT_EQ(terrain->getBoundingBox().MinEdge.X, 100.0f);
    EXPECT_TRUE(terrain->getBoundingBox().isValid());
}

TEST_F(TerrainSceneNodeTest, UnusableHeightmapsAndPatchSizesAreRefused)
{
    struct SCase {
        const char* what;
        u32 patchSize;
        bool garbage;
        u32 mask;
    };
    // The sizes accepted elsewhere, 3, 5, 9 and 17, are one more than a power of two, so the quads
    // can be halved for each level. A size of 1 leaves no quads, and 0 would wrap when one is
    // subtracted. The last two masks lack positions, without which there is no grid to build.
    const SCase cases[] = {
        {"patch size 1", 1, false, kPositionOnly}, {"patch size 0", 0, false, kPositionOnly},
        {"patch size 6", 6, false, kPositionOnly}, {"patch size 16", 16, false, kPositionOnly},
        {"not an image", 17, true, kPositionOnly}, {"no positions", 17, false, 1u << video::EVA_NORMAL},
        {"no attributes at all", 17, false, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The logger belongs to the fixture, so messages of the previous case would otherwise
        // satisfy the check below.
        m_logger.messages.clear();
        boost::intrusive_ptr<CTerrainSceneNode> terrain = addTerrain(4, c.patchSize, c.mask);
        boost::intrusive_ptr<io::IReadFile> file;
        if (c.garbage) {
            m_folder.Write("garbage.png", "not a picture");
            file = io::createReadFile((m_folder / "garbage.png").c_str());
        } else {
            file = heightmap(17, "0");
        }
        EXPECT_FALSE(terrain->loadHeightMap(file.get()));
        EXPECT_FALSE(m_logger.messages.empty());
        EXPECT_EQ(terrain->getTerrainData().size, 0u);
        addCamera(core::vector3df(8, 50, -20), core::vector3df(8, 0, 8));
        // A terrain that failed to load stays in the scene as an empty node: registering succeeds
        // and simply writes no indices.
        EXPECT_TRUE(terrain->onRegisterSceneNode(0));
        EXPECT_EQ(terrain->getIndexCount(), 0u);
        terrain->remove();
    }
    // A null file is refused with a plain false, which covers a heightmap that could not be
    // opened.
    EXPECT_FALSE(addTerrain(4, 17)->loadHeightMap(nullptr));
}

TEST_F(TerrainSceneNodeTest, PatchesOutsideTheViewWriteNothing)
{
    boost::intrusive_ptr<CTerrainSceneNode> terrain = addTerrain(4, 17);
    ASSERT_TRUE(terrain->loadHeightMap(heightmap(129, "0").get()));
    // The view's box spans about x 25 to 103 and z -10 to 30.
    addCamera(core::vector3df(64, 10, -10), core::vector3df(64, 10, 100), 40.0f);
    ASSERT_TRUE(terrain->onRegisterSceneNode(0));
    const STerrainData& data = terrain->getTerrainData();
    u32 expectedIndices = 0;
    for (u32 px = 0; px < 8; ++px) {
        for (u32 pz = 0; pz < 8; ++pz) {
            const s32 lod = data.patches[px * 8 + pz].currentLOD;
            // Patches are 16 units wide. The x range 25 to 103 touches patch 1, from 16 to 32, up
            // to patch 6, from 96 to 112. The z range reaches 30, which covers patches 0 and 1.
            const bool seen = px >= 1 && px <= 6 && pz <= 1;
            EXPECT_EQ(lod >= 0, seen) << px << " " << pz;
            expectedIndices += indicesOf(lod, 16);
        }
    }
    EXPECT_EQ(terrain->getIndexCount(), expectedIndices);
    // The sum leaves open which of the two passes the node picks, but it must be registered
    // exactly once.
    EXPECT_EQ(m_manager->getRenderList(ESNRP_AUTOMATIC).size() + m_manager->getRenderList(ESNRP_SOLID).size(), 1u);

    // Drawn in world space with the indices of the last build only.
    terrain->setPosition(core::vector3df(1, 2, 3));
    terrain->updateAbsolutePosition();
    terrain->render(1);
    ASSERT_EQ(m_driver->drawnIndexCounts, std::vector<u32>{expectedIndices});
    // The world matrix is the identity although the node stands at (1, 2, 3): the draw must not
    // apply the node's transform a second time.
    EXPECT_EQ(m_driver->worlds[0], core::matrix4());
    // Drawing with fewer indices must not shrink the stored stream, whose count remains the full
    // capacity.
    EXPECT_EQ(terrain->getRenderBuffer()->getIndexStream().IndexCount, 16u * 16u * 64u * 6u);
    terrain->setVisible(false);
    terrain->render(1);
    // An invisible terrain ignores render, so the count stays at the one earlier draw.
    EXPECT_EQ(m_driver->drawnIndexCounts.size(), 1u);
}

TEST_F(TerrainSceneNodeTest, AStillCameraKeepsTheLevelsButTheIndicesAreRebuilt)
{
    boost::intrusive_ptr<CTerrainSceneNode> terrain = addTerrain(4, 17);
    ASSERT_TRUE(terrain->loadHeightMap(heightmap(129, "0").get()));
    boost::intrusive_ptr<CCameraSceneNode> camera = addCamera(core::vector3df(0, 10, 0), core::vector3df(128, 0, 128));
    ASSERT_TRUE(terrain->onRegisterSceneNode(0));
    // Levels are copied out, because registering again writes to the same patches.
    std::vector<s32> levels;
    for (const SPatch& patch : terrain->getTerrainData().patches) {
        levels.push_back(patch.currentLOD);
    }
    const std::vector<u32> first = writtenIndices(*terrain);
    ASSERT_FALSE(first.empty());

    // Moved less than the movement delta: the levels stay even though the
    // nearest patch would change level.
    camera->setPosition(core::vector3df(5, 10, 5));
    camera->updateAbsolutePosition();
    camera->updateView();
    video::IBuffer& indexBuffer = *terrain->getRenderBuffer()->getIndexStream().Buffer;
    // Wiping the buffer makes the next check meaningful: equal indices can then only come from a
    // rebuild, not from leftovers of the first one.
    std::memset(indexBuffer.getClientData(), 0, indexBuffer.getSize());
    ASSERT_TRUE(terrain->onRegisterSceneNode(0));
    for (u32 i = 0; i < levels.size(); ++i) {
        EXPECT_EQ(terrain->getTerrainData().patches[i].currentLOD, levels[i]) << i;
    }
    EXPECT_EQ(writtenIndices(*terrain), first);

    // A new transform forces new levels at once.
    terrain->setScale(core::vector3df(1, 1, 1));
    // The camera jumps to the opposite corner and looks back, so patch 0 goes from nearest to
    // farthest and its level has to differ.
    camera->setPosition(core::vector3df(128, 10, 128));
    camera->setTarget(core::vector3df(0, 0, 0));
    camera->updateAbsolutePosition();
    camera->updateView();
    ASSERT_TRUE(terrain->onRegisterSceneNode(0));
    EXPECT_NE(terrain->getTerrainData().patches[0].currentLOD, levels[0]);
}

// Every vertex a patch uses on a border it shares with a visible neighbour
// is a vertex the neighbour uses on it too.
TEST_F(TerrainSceneNodeTest, BordersSnapToTheCoarserNeighbour)
{
    boost::intrusive_ptr<CTerrainSceneNode> terrain = addTerrain(4, 17);
    // Uneven heights are used, though the comparison below works on vertex indices and not on
    // heights.
    ASSERT_TRUE(terrain->loadHeightMap(heightmap(129, "(x * y) % 7").get()));
    addCamera(core::vector3df(0, 10, 0), core::vector3df(128, 0, 128));
    ASSERT_TRUE(terrain->onRegisterSceneNode(0));
    const STerrainData& data = terrain->getTerrainData();
    const std::vector<u32> indices = writtenIndices(*terrain);

    // The indices come patch by patch; gather what each patch uses.
    std::map<u32, std::set<u32>> used;
    std::set<s32> levelsSeen;
    size_t next = 0;
    for (u32 patch = 0; patch < data.patches.size(); ++patch) {
        const s32 lod = data.patches[patch].currentLOD;
        levelsSeen.insert(lod);
        // Snapping a border moves indices onto other vertices but doesn't remove any, so the count
        // still follows from the level alone. The check after the loop that everything was
        // consumed relies on this.
        const u32 count = indicesOf(lod, 16);
        // Guards the iterators below, which must not pass the end of the vector.
        ASSERT_LE(next + count, indices.size());
        used[patch].insert(indices.begin() + static_cast<std::ptrdiff_t>(next),
                           indices.begin() + static_cast<std::ptrdiff_t>(next + count));
        next += count;
    }
    ASSERT_EQ(next, indices.size());
    // If all patches had the same level, their borders would agree without any snapping and the
    // comparison would prove nothing.
    EXPECT_GE(levelsSeen.size(), 3u) << "the view should mix levels";

    // Picks the vertices on one grid line. A vertex index is x * 129 + z, so 2080 divides into x =
    // 16 and z = 16; alongX selects by x, otherwise by z.
    auto onLine = [](const std::set<u32>& vertices, bool alongX, u32 line) {
        std::set<u32> out;
        for (u32 v : vertices) {
            if ((alongX ? v / 129 : v % 129) == line) {
                out.insert(v);
            }
        }
        return out;
    };
    u32 borders = 0;
    for (u32 px = 0; px < 8; ++px) {
        for (u32 pz = 0; pz < 8; ++pz) {
            const u32 patch = px * 8 + pz;
            if (data.patches[patch].currentLOD < 0) {
                continue;
            }
            // The next patch in x is 8 entries on. The range test comes first, since for px = 7
            // that entry lies past the end of the vector.
            if (px + 1 < 8 && data.patches[patch + 8].currentLOD >= 0) {
                EXPECT_EQ(onLine(used[patch], true, (px + 1) * 16), onLine(used[patch + 8], true, (px + 1) * 16))
                    << px << " " << pz << " and the next x";
                ++borders;
            }
            // The next patch in z is the next entry. Without the range test, pz = 7 would be
            // paired with the first patch of the following row, which is not a neighbour.
            if (pz + 1 < 8 && data.patches[patch + 1].currentLOD >= 0) {
                EXPECT_EQ(onLine(used[patch], false, (pz + 1) * 16), onLine(used[patch + 1], false, (pz + 1) * 16))
                    << px << " " << pz << " and the next z";
                ++borders;
            }
        }
    }
    // Makes sure enough visible pairs were compared, since a view with hardly any neighbours would
    // pass without testing much.
    EXPECT_GT(borders, 10u);
}

TEST_F(TerrainSceneNodeTest, AttributesReadAZeroTextureScaleAsOne)
{
    // Texture coordinates are requested as well, so the terrain has something for the texture
    // scales to act on.
    const u32 mask = kPositionOnly | (1u << video::EVA_TEXCOORD0);
    boost::intrusive_ptr<CTerrainSceneNode> terrain = addTerrain(4, 17, mask);
    ASSERT_TRUE(terrain->loadHeightMap(heightmap(17, "0").get()));
    struct SCase {
        f32 scale1;
        f32 scale2;
        f32 expected1;
        f32 expected2;
    };
    // Each scale is replaced on its own, and the other keeps its value. The third row shows that
    // zero is judged with a tolerance: 0.0000001 is also read as 1.
    const SCase cases[] = {
        {0.0f, 2.0f, 1.0f, 2.0f},
        {3.0f, 0.0f, 3.0f, 1.0f},
        {0.0000001f, 4.0f, 1.0f, 4.0f},
    };
    for (const SCase& c : cases) {
        boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes);
        // Serialising first fills in all the other attributes with current values, so that only
        // the two scales differ when they are read back.
        terrain->serializeAttributes(attributes.get());
        attributes->setFloat("TextureScale1", c.scale1);
        attributes->setFloat("TextureScale2", c.scale2);
        terrain->deserializeAttributes(attributes.get());
        EXPECT_EQ(terrain->getTextureScale1(), c.expected1);
        EXPECT_EQ(terrain->getTextureScale2(), c.expected2);
    }
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes);
    terrain->serializeAttributes(attributes.get());
    EXPECT_EQ(attributes->getString("Heightmap"), terrain->getHeightMapFileName());
    // Two empty names would also compare equal, so the name is checked to be present.
    EXPECT_FALSE(terrain->getHeightMapFileName().empty());
}

}  // namespace
}  // namespace tessel::scene
