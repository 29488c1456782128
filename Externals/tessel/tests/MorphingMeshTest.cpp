#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "ColladaMeshFixtures.h"
#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "bdae/MeshData.h"
#include "bdae/ParticleRecords.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CMorphingMesh.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "zktest/AssertRecorder.h"

namespace {

using namespace tessel;
using collada::CColladaDatabase;
using collada::CColladaResFileManager;
using collada::CMorphingMesh;

namespace lay = collada::res::layout;

// The null driver, counting the processed-vertex requests of the blend.
class CMorphCountingDriver : public video::CNullDriver {
public:
    CMorphCountingDriver() : video::CNullDriver(nullptr) {}
};

// Geometry "g<i>": a quad whose four positions are the corners of the unit
// square scaled by `scale` and moved by `offset` along x.
bdae::Geometry morphQuad(const std::string& id, float scale, float offset)
{
    bdae::Geometry geometry;
    geometry.id = id;
    geometry.mesh = tesseltest::quadMeshData(0.0f, 1);
    std::vector<float> values(12);
    std::memcpy(values.data(), geometry.mesh.vertices.data(), 48);
    for (size_t v = 0; v < 4; ++v) {
        values[v * 3] = values[v * 3] * scale + offset;
        values[v * 3 + 1] *= scale;
    }
    std::memcpy(geometry.mesh.vertices.data(), values.data(), 48);
    return geometry;
}

class MorphingMeshTest : public ::testing::Test {
protected:
    MorphingMeshTest()
        : fileSystem(new io::CFileSystem(&folder.fs())),
          manager(new CColladaResFileManager(fileSystem.get())),
          driver(new CMorphCountingDriver)
    {
    }

    // A file with the base quad "base" (x from 0 to 1), targets "t1"
    // (moved by 4 along x) and "t2" (scaled by 2), a line geometry "line"
    // and the morph controllers given.
    CColladaDatabase open(const std::vector<bdae::MorphController>& morphs)
    {
        bdae::Writer writer;
        writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
        bdae::Geometry line = morphQuad("line", 1.0f, 0.0f);
        line.nonTriangle = 1;
        bdae::putGeometries(
            writer, {morphQuad("base", 1.0f, 0.0f), morphQuad("t1", 1.0f, 4.0f), morphQuad("t2", 2.0f, 0.0f), line});
        bdae::putMorphControllers(writer, morphs);
        const std::vector<u8> bytes = writer.finish();
        const std::string name = "morph" + std::to_string(++files) + ".bdae";
        folder.write(name, std::string(bytes.begin(), bytes.end()));
        return CColladaDatabase(manager->load(name.c_str(), 0), nullptr);
    }

    boost::intrusive_ptr<CMorphingMesh> build(const CColladaDatabase& db, const char* id)
    {
        boost::intrusive_ptr<CMorphingMesh> morph(new CMorphingMesh(db, driver.get(), db.getController(id), nullptr));
        morph->prepareProcessBuffers(driver.get(), false, {4, 1, true}, {4, 2, false});
        return morph;
    }

    // The x of the four blended positions of buffer 0 (blended first).
    static std::array<float, 4> blendedX(CMorphingMesh& morph, video::IVideoDriver* driver)
    {
        morph.getBufferState(0, driver, 0);
        std::array<float, 4> xs{};
        const video::CVertexStreams* streams = morph.getMeshBuffer(0)->getVertexStreams();
        const video::SVertexStream* position = streams->getStream(video::EVA_POSITION);
        const auto* bytes = static_cast<const u8*>(position->Buffer->getClientData());
        for (u32 v = 0; v < 4; ++v) {
            std::memcpy(&xs[v], bytes + position->Offset + v * position->Stride, 4);
        }
        return xs;
    }

    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<CColladaResFileManager> manager;
    boost::intrusive_ptr<CMorphCountingDriver> driver;
    int files = 0;
};

// Base corners' x are 0, 1, 1, 0; t1 moves them by 4; t2 doubles them.
TEST_F(MorphingMeshTest, BlendsPositionsByMethodAndWeights)
{
    const struct {
        const char* name;
        u32 method;
        std::vector<float> weights;
        std::vector<u32> targets;
        std::array<float, 4> x;
    } cases[] = {
        // 0.25 base + 0.25 t1 + 0.5 t2.
        {"normalised", 0, {0.25f, 0.5f}, {1, 2}, {1.0f, 2.5f, 2.5f, 1.0f}},
        {"relative", 1, {0.5f}, {1}, {2.0f, 3.5f, 3.5f, 2.0f}},
        {"all zero", 0, {0.0f, 0.0f}, {1, 2}, {0.0f, 1.0f, 1.0f, 0.0f}},
        // Relative: the base is first, so the tiny weight is still added.
        {"tiny weight not first", 1, {1e-7f}, {1}, {4e-7f, 1.0f + 5e-7f, 1.0f + 5e-7f, 4e-7f}},
        // The base weighs 0 and the first target 1e-7: the search skips
        // both and t2 alone gives the result.
        {"tiny weight first",
         0,
         {1e-7f, 1.0f - 1e-7f},
         {1, 2},
         {0.0f, 2.0f * (1.0f - 1e-7f), 2.0f * (1.0f - 1e-7f), 0.0f}},
        // A target that is not a triangle mesh has no mesh and is skipped.
        {"line target", 1, {0.5f, 0.5f}, {3, 1}, {2.0f, 3.5f, 3.5f, 2.0f}},
    };
    std::vector<bdae::MorphController> morphs;
    for (const auto& c : cases) {
        bdae::MorphController morph;
        morph.id = c.name;
        morph.weights = c.weights;
        morph.targets = c.targets;
        morph.method = c.method;
        morph.source = "#base";
        morphs.push_back(morph);
    }
    const CColladaDatabase db = open(morphs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boost::intrusive_ptr<CMorphingMesh> morph = build(db, c.name);
        ASSERT_TRUE(morph->isValid());
        ASSERT_EQ(morph->getMeshBufferCount(), 1u);
        const std::array<float, 4> x = blendedX(*morph, driver.get());
        for (u32 v = 0; v < 4; ++v) {
            EXPECT_NEAR(x[v], c.x[v], 1e-7f) << v;
        }
    }
}

// Blending is lazy: a buffer is blended again only once a weight changed,
// and a weight set to the value it holds changes nothing.
TEST_F(MorphingMeshTest, BlendsAgainOnlyAfterAWeightChanged)
{
    bdae::MorphController controller;
    controller.id = "m";
    controller.weights = {0.5f};
    controller.targets = {1};
    controller.method = 1;
    controller.source = "#base";
    const CColladaDatabase db = open({controller});
    boost::intrusive_ptr<CMorphingMesh> morph = build(db, "m");
    EXPECT_EQ(morph->getDirtyMask(), 0xFFFFFFFFu);
    EXPECT_EQ(blendedX(*morph, driver.get())[1], 3.5f);
    EXPECT_EQ(morph->getDirtyMask() & 1u, 0u);

    morph->setWeight(0, 0.5f);
    EXPECT_EQ(morph->getDirtyMask() & 1u, 0u);
    // Writing through the reference marks nothing either: the next
    // registration keeps the old blend.
    morph->getWeightRef(1) = 1.0f;
    EXPECT_EQ(blendedX(*morph, driver.get())[1], 3.5f);

    morph->setWeight(0, 0.25f);
    EXPECT_EQ(morph->getDirtyMask(), 0xFFFFFFFFu);
    EXPECT_EQ(blendedX(*morph, driver.get())[1], 2.25f);
}

// Indices past the targets report and answer the dummy, the base, 0.
TEST_F(MorphingMeshTest, IndicesPastTheTargetsReport)
{
    CMorphingMesh morph({0.25f, 0.5f}, "face", "file.bdae");
    zktest::AssertRecorder asserts;
    f32& dummy = morph.getWeightRef(3);
    EXPECT_EQ(asserts.Count(), 1);
    EXPECT_NE(asserts.Last().find("CMorphingMesh::getWeightRef(3) failed\n ObjectID: face\n Filename: file.bdae"),
              std::string::npos);
    EXPECT_EQ(&morph.getWeightRef(-1), &dummy);
    EXPECT_EQ(&morph.getWeightRef(0), &morph.getWeightRef(0));
    EXPECT_NE(&morph.getWeightRef(2), &dummy);
    EXPECT_EQ(morph.getWeightRef(2), 0.5f);
    EXPECT_EQ(&morph.getMesh(7), &morph.getMesh(0));
    EXPECT_NE(asserts.Last().find("CMorphingMesh::getMesh(7) failed"), std::string::npos);
    EXPECT_EQ(morph.getWeight(2), 0.0f);
    EXPECT_EQ(morph.getTargetCount(), 3);
}

// Every count and offset of the morph block is checked; a target entry
// that names no geometry gives no target and a log line.
TEST_F(MorphingMeshTest, BadRecordsBuildNoTargetsAndLog)
{
    bdae::MorphController tooManyTargets;
    tooManyTargets.id = "surplus";
    tooManyTargets.weights = {0.5f};
    tooManyTargets.targets = {1, 2};
    tooManyTargets.source = "#base";
    bdae::MorphController badIndex;
    badIndex.id = "badindex";
    badIndex.weights = {0.5f, 0.5f};
    badIndex.targets = {9, 1};
    badIndex.method = 1;
    badIndex.source = "#base";
    bdae::MorphController noBase;
    noBase.id = "nobase";
    noBase.weights = {0.5f};
    noBase.targets = {1};
    noBase.source = "#missing";
    const CColladaDatabase db = open({tooManyTargets, badIndex, noBase});
    const std::string path = db.getFileName();
    tesseltest::RecordingLogger logger;

    boost::intrusive_ptr<CMorphingMesh> surplus = build(db, "surplus");
    EXPECT_FALSE(surplus->isValid());
    EXPECT_EQ(surplus->getMeshBufferCount(), 0u);
    EXPECT_EQ(surplus->getWeight(0), 0.5f);

    boost::intrusive_ptr<CMorphingMesh> bad = build(db, "badindex");
    EXPECT_TRUE(bad->isValid());
    EXPECT_FALSE(bad->getMesh(1).mesh);
    EXPECT_TRUE(bad->getMesh(2).mesh);
    EXPECT_EQ(blendedX(*bad, driver.get())[1], 3.5f);

    boost::intrusive_ptr<CMorphingMesh> orphan = build(db, "nobase");
    EXPECT_EQ(orphan->getMeshBufferCount(), 0u);
    EXPECT_EQ(orphan->getBufferState(0, driver.get(), 0), 16u);

    std::vector<std::string> texts;
    for (const auto& message : logger.messages) {
        texts.push_back(message.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "database " + path + ": morph surplus: its target entries do not fit its block or its weights",
                         "database " + path + ": morph badindex: target 0 names geometry 9 of 4",
                         "database " + path + ": morph nobase: its source \"#missing\" builds no mesh",
                     }));
}

}  // namespace
