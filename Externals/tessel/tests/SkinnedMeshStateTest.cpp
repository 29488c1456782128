// The skinned mesh's per-frame state, its choice of technique, and the two
// techniques' work on the buffers, over the null driver.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "MaterialFixtures.h"
#include "RecordingLogger.h"
#include "SkinFixtures.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaHardwareSkinTechnique.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CColladaSkinnedMesh.h"
#include "tessel/collada/CColladaSoftwareSkinTechnique.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/core/vector4d.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IBuffer.h"
#include "zktest/AssertRecorder.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;
using collada::CColladaDatabase;
using collada::CColladaSkinnedMesh;
using collada::ISkinnedMesh;
using tesseltest::CPlaceholderProgram;
using tesseltest::parameter;

constexpr u32 kPositionBit = 1u << video::EVA_POSITION;
constexpr u32 kNormalBit = 1u << video::EVA_NORMAL;
constexpr u32 kTangentBit = 1u << video::EVA_TANGENT0;
constexpr u32 kBinormalBit = 1u << video::EVA_BINORMAL0;
// Processed vertices kept in client data, where the tests read them.
constexpr collada::SStreamDescriptor kKeepData{4, 1, true};
constexpr u32 kSkinBits = (1u << video::EVA_SKIN_WEIGHTS) | (1u << video::EVA_SKIN_INDICES);

// A joint: a node found by its UID.
class CSkinTestJoint : public scene::CEmptySceneNode {
public:
    explicit CSkinTestJoint(std::string uid) : m_uid(std::move(uid)) {}
    const char* getUID() const override { return m_uid.c_str(); }

private:
    std::string m_uid;
};

core::matrix4 stateTestTranslation(f32 x, f32 y, f32 z)
{
    core::matrix4 m;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// A quarter turn about z, (x, y) -> (-y, x), then a move.
core::matrix4 stateTestTurn(f32 x, f32 y, f32 z)
{
    core::matrix4 m = stateTestTranslation(x, y, z);
    m[0] = 0;
    m[1] = 1;
    m[4] = -1;
    m[5] = 0;
    return m;
}

// Four vertices with the attributes of `inputs` (1 position, 2 normal,
// 3 tangent, 4 binormal) interleaved; vertex v's attribute k is
// (v + k, 2k, 1).
bdae::MeshData skinTestMesh(u32 inputs)
{
    bdae::MeshData mesh;
    const u32 stride = 12 * inputs;
    for (u32 k = 0; k < inputs; ++k) {
        mesh.inputs.push_back(bdae::MeshInput{stride, 12 * k, 6, 3});
    }
    for (u32 v = 0; v < 4; ++v) {
        for (u32 k = 0; k < inputs; ++k) {
            const f32 value[3] = {static_cast<f32>(v + k), static_cast<f32>(2 * k), 1.0f};
            const auto* bytes = reinterpret_cast<const u8*>(value);
            mesh.vertices.insert(mesh.vertices.end(), bytes, bytes + 12);
        }
    }
    bdae::MeshGroup group;
    group.normal = inputs > 1 ? 1 : -1;
    group.tangents = {static_cast<int8_t>(inputs > 2 ? 2 : -1), -1, -1, -1};
    group.binormals = {static_cast<int8_t>(inputs > 3 ? 3 : -1), -1, -1, -1};
    group.largest = 3;
    group.indexCount = 6;
    group.indices = bdae::indices16({0, 1, 2, 0, 2, 3});
    mesh.groups = {group};
    mesh.box = {0, 0, 1, 6, 6, 1};
    return mesh;
}

// Skin `id` over geometry `source`, joints "j0" and "j1" (the second bound
// one unit along x), every vertex 0.75 on j0 and 0.25 on j1.
bdae::SkinController skinTestSkin(const std::string& id, const std::string& source)
{
    bdae::SkinController skin = tesseltest::twoJointSkin();
    skin.id = id;
    skin.source = "#" + source;
    skin.inverseBindMatrices[1] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1};
    for (auto& weights : skin.influenceWeights) {
        weights = {0.75f, 0.25f};
    }
    return skin;
}

class SkinnedMeshStateTest : public ::testing::Test {
protected:
    SkinnedMeshStateTest()
        : fileSystem(new io::CFileSystem(&folder.fs())),
          manager(new collada::CColladaResFileManager(fileSystem.get())),
          driver(new video::CNullDriver(nullptr))
    {
        bdae::Writer writer;
        namespace lay = tessel::collada::res::layout;
        writer.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
        bdae::putGeometries(writer,
                            {bdae::Geometry{"plain", skinTestMesh(1), 0}, bdae::Geometry{"lit", skinTestMesh(2), 0},
                             bdae::Geometry{"full", skinTestMesh(4), 0}});
        bdae::SkinController stray = skinTestSkin("stray", "plain");
        stray.influenceJoints[2] = {7, 1, 0, 0};
        bdae::putControllers(
            writer, {skinTestSkin("plain", "plain"), skinTestSkin("lit", "lit"), skinTestSkin("full", "full"), stray},
            {});
        const std::vector<u8> bytes = writer.finish();
        folder.write("skins.bdae", std::string(bytes.begin(), bytes.end()));
        db = CColladaDatabase(manager->load("skins.bdae", 0), nullptr);
        root = new collada::CRootSceneNode(db);
        for (u32 j = 0; j < 2; ++j) {
            joints[j] = new CSkinTestJoint("j" + std::to_string(j));
            root->addChild(joints[j].get());
        }
        joints[0]->setAbsoluteTransformation(stateTestTranslation(10, 0, 0));
        joints[1]->setAbsoluteTransformation(stateTestTurn(0, 5, 0));
    }

    boost::intrusive_ptr<CColladaSkinnedMesh> mesh(const char* id, bool oncePerFrame = true)
    {
        boost::intrusive_ptr<CColladaSkinnedMesh> made(
            new CColladaSkinnedMesh(db, driver.get(), db.getController(id), root.get(), oncePerFrame));
        made->bindToRoot(root.get());
        return made;
    }

    // A renderer of one technique whose program reads `attributes`; with
    // `bones` elements of "Bone Matrices" (0: none) the program is written
    // for hardware skinning.
    boost::intrusive_ptr<video::CMaterial> material(u16 bones, u32 attributes)
    {
        std::vector<video::SShaderParameterDef>& parameters =
            parameterLists.emplace_back(std::vector<video::SShaderParameterDef>{
                parameter("bones", video::ESPS_BONE_MATRICES, video::ESPT_FLOAT4X4, 8),
                parameter("mask", video::ESPS_WEIGHT_MASK, video::ESPT_FLOAT4)});
        const u32 size = tesseltest::layOut(parameters);
        video::CMaterialRenderer::SPassDefinition pass;
        std::vector<video::SShaderParameterDef> stage;
        if (bones != 0) {
            stage.push_back(parameter("bones", video::ESPS_BONE_MATRICES, video::ESPT_FLOAT4X4, bones));
            attributes |= kSkinBits;
        }
        pass.program = new CPlaceholderProgram(9, stage, 0, {}, 0, attributes);
        const video::CMaterialRenderer::STechnique technique{"main", 1, &pass};
        renderers.push_back(video::CMaterialRenderer::create(driver.get(), video::CMaterialRenderer::INVALID_ID, "skin",
                                                             0, nullptr, 1, &technique, 2, parameters.data(), size, 0,
                                                             nullptr));
        return video::CMaterial::allocate(renderers.back().get(), "m");
    }

    // The three floats of `attribute` of vertex `v` of buffer 0's output.
    static std::vector<f32> output(CColladaSkinnedMesh& skin, u32 attribute, u32 v)
    {
        const video::CVertexStreams* streams = skin.getMeshBuffer(0)->getVertexStreams();
        const video::SVertexStream* stream = streams->getStream(attribute);
        if (stream == streams->getStreamsEnd() || !stream->hasStream()) {
            return {};
        }
        const u8* data = static_cast<const u8*>(stream->Buffer->getClientData());
        if (data == nullptr) {
            return {};
        }
        f32 value[3];
        std::memcpy(value, data + stream->Offset + static_cast<size_t>(stream->Stride) * v, 12);
        return {value[0], value[1], value[2]};
    }

    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<collada::CColladaResFileManager> manager;
    boost::intrusive_ptr<video::CNullDriver> driver;
    CColladaDatabase db{boost::intrusive_ptr<collada::CColladaResFile>()};
    boost::intrusive_ptr<collada::CRootSceneNode> root;
    boost::intrusive_ptr<CSkinTestJoint> joints[2];
    std::vector<std::vector<video::SShaderParameterDef>> parameterLists;
    std::vector<boost::intrusive_ptr<video::CMaterialRenderer>> renderers;
};

// Hardware when the first pass's "Bone Matrices" holds every joint, else
// software; a hardware shader under the software technique is reported
// once, however often the buffer is prepared.
TEST_F(SkinnedMeshStateTest, TheTechniqueFollowsTheShader)
{
    const struct {
        const char* name;
        u16 bones;
        bool hardware;
        int warnings;
    } cases[] = {
        {"plain shader", 0, false, 0},
        {"enough bones", 2, true, 0},
        {"too few bones", 1, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zktest::AssertRecorder asserts;
        boost::intrusive_ptr<CColladaSkinnedMesh> skin = mesh("plain");
        ASSERT_TRUE(skin->isValid());
        skin->setMaterial(0, material(c.bones, kPositionBit), nullptr);
        skin->prepareProcessBuffers(driver.get(), true, {2, 2, false}, {4, 2, false});
        ASSERT_NE(skin->getTechnique(0), nullptr);
        EXPECT_EQ(skin->getTechnique(0), c.hardware ? skin->getHardwareTechnique() : skin->getSoftwareTechnique());
        EXPECT_EQ(skin->isAnyBufferOnCpu(), !c.hardware);
        // Preparing again (a new material of the same kind) warns no more.
        skin->setMaterial(0, material(c.bones, kPositionBit), nullptr);
        skin->updateBuffer(0);
        EXPECT_EQ(asserts.Count(), c.warnings);
        if (c.warnings != 0) {
            EXPECT_TRUE(asserts.Saw("[Tessel] - Performance warning."));
            EXPECT_TRUE(asserts.Saw("While initializing <#plain> skin controller\nBones used: 2\n"));
            auto* software = dynamic_cast<collada::CColladaSoftwareSkinTechnique*>(skin->getSoftwareTechnique());
            EXPECT_TRUE(software->isHardwareShaderInUse());
        }
        // The output buffer reads the influence records of its vertices.
        const video::CVertexStreams* streams = skin->getMeshBuffer(0)->getVertexStreams();
        const video::SVertexStream* weights = streams->getStream(video::EVA_SKIN_WEIGHTS);
        EXPECT_EQ(weights->Buffer.get(), skin->getSkinVertexBuffer());
        EXPECT_EQ(weights->Offset, 4u);
        EXPECT_EQ(weights->Stride, 12u);
        EXPECT_EQ(weights->ComponentCount, 2u);
    }
}

// Setting a material resets both technique indices: the next update
// chooses again and prepares the buffer for the new technique.
TEST_F(SkinnedMeshStateTest, ANewMaterialChoosesAgain)
{
    boost::intrusive_ptr<CColladaSkinnedMesh> skin = mesh("plain");
    skin->setMaterial(0, material(0, kPositionBit), nullptr);
    skin->prepareProcessBuffers(driver.get(), false, kKeepData, {4, 2, false});
    EXPECT_EQ(skin->getTechnique(0), skin->getSoftwareTechnique());
    EXPECT_EQ(skin->getCpuMask(), 1u);
    EXPECT_EQ(skin->getEntry(0).appliedTechnique, 0);

    skin->setMaterial(0, material(4, kPositionBit), nullptr);
    EXPECT_EQ(skin->getEntry(0).materialTechnique, 255);
    EXPECT_EQ(skin->getEntry(0).appliedTechnique, 255);
    skin->updateBuffer(0);
    EXPECT_EQ(skin->getTechnique(0), skin->getHardwareTechnique());
    EXPECT_EQ(skin->getEntry(0).appliedTechnique, 0);
    EXPECT_EQ(skin->getCpuMask(), 0u);
    EXPECT_EQ(skin->getEntry(0).skinnedAttributes, 0u);
}

// The skin flags through onAnimate and setSkinningActive, as one table:
// flags before, whether buffer 0 is on the processor, the step, flags
// after (bits 0 software, 1 requested, 2 active, 3 locked, 4 process,
// 5 processed, 6 and 7 node matrix, 8 box updated).
TEST_F(SkinnedMeshStateTest, SkinFlagsStepEachFrame)
{
    enum Step { ANIMATE, ACTIVATE, DEACTIVATE };
    const struct {
        const char* name;
        u32 before;
        bool cpu;
        Step step;
        u32 after;
    } cases[] = {
        {"software: active and processing", 0x003, false, ANIMATE, 0x017},
        {"hardware: requested goes, nothing active", 0x002, false, ANIMATE, 0x000},
        {"hardware on the processor: node matrix again", 0x002, true, ANIMATE, 0x0D4},
        {"processed clears processing", 0x030, false, ANIMATE, 0x000},
        {"unprocessed keeps processing", 0x010, false, ANIMATE, 0x010},
        {"locked keeps active off", 0x00B, false, ANIMATE, 0x003},
        {"box flag cleared", 0x100, false, ANIMATE, 0x000},
        {"activate locks", 0x000, false, ACTIVATE, 0x00C},
        {"deactivate locks", 0x007, false, DEACTIVATE, 0x00B},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boost::intrusive_ptr<CColladaSkinnedMesh> skin = mesh("plain");
        skin->setSkinFlags(c.before);
        skin->setBufferFlags(c.cpu ? 1u : 0u);
        if (c.step == ANIMATE) {
            skin->onAnimate(0.0f);
        } else {
            skin->setSkinningActive(c.step == ACTIVATE);
        }
        EXPECT_EQ(skin->getSkinFlags(), c.after);
    }
}

// The world transform: the identity with software skinning; with buffer 0
// on the processor, the node's matrix after the inverse of the one taken
// when the box was last recomputed; otherwise after the bind-shape matrix.
TEST_F(SkinnedMeshStateTest, WorldTransformInItsThreeCases)
{
    boost::intrusive_ptr<CColladaSkinnedMesh> skin = mesh("plain");
    const core::matrix4 node = stateTestTranslation(1, 2, 3);
    core::matrix4 world = stateTestTranslation(9, 9, 9);
    skin->getWorldTransform(world, node);
    EXPECT_EQ(world, core::matrix4());

    skin->setSkinFlags(ISkinnedMesh::ESF_COPY_NODE_MATRIX | ISkinnedMesh::ESF_INVERT_NODE_MATRIX);
    skin->setBufferFlags(1);
    skin->getWorldTransform(world, node);
    EXPECT_EQ(world, core::matrix4());
    EXPECT_EQ(skin->getSkinFlags(), 0u);
    skin->getWorldTransform(world, stateTestTranslation(2, 2, 3));
    EXPECT_EQ(world, stateTestTranslation(1, 0, 0));

    skin->setBufferFlags(0);
    skin->getWorldTransform(world, node);
    EXPECT_EQ(world, node * skin->getBindShapeMatrix());
}

// Switching software skinning swaps the skinnable streams of software
// buffers for buffer-less ones and takes them back from the source.
TEST_F(SkinnedMeshStateTest, SoftwareSkinningSwapsTheStreams)
{
    boost::intrusive_ptr<CColladaSkinnedMesh> skin = mesh("full");
    skin->setMaterial(0, material(0, kPositionBit | kNormalBit | kTangentBit | kBinormalBit), nullptr);
    skin->prepareProcessBuffers(driver.get(), true, {2, 2, false}, {4, 2, false});
    const video::CVertexStreams* own = skin->getMeshBuffer(0)->getVertexStreams();
    const video::CVertexStreams* source = skin->getSourceMesh()->getMeshBuffer(0)->getVertexStreams();
    const u32 attributes[] = {video::EVA_POSITION, video::EVA_NORMAL, video::EVA_TANGENT0, video::EVA_BINORMAL0};
    skin->setSoftwareSkinning(false);
    EXPECT_FALSE(skin->isSoftwareSkinning());
    EXPECT_EQ(skin->getSkinFlags() & (ISkinnedMesh::ESF_ACTIVE | ISkinnedMesh::ESF_PROCESS), 0u);
    for (u32 a : attributes) {
        EXPECT_EQ(own->getStream(a)->Buffer, source->getStream(a)->Buffer) << a;
        EXPECT_EQ(own->getStream(a)->Offset, source->getStream(a)->Offset) << a;
    }
    skin->setSoftwareSkinning(true);
    EXPECT_TRUE(skin->isSoftwareSkinning());
    for (u32 a : attributes) {
        EXPECT_FALSE(own->getStream(a)->hasStream()) << a;
        EXPECT_EQ(own->getStream(a)->ComponentType, video::ECT_FLOAT) << a;
        EXPECT_EQ(own->getStream(a)->ComponentCount, 3u) << a;
    }
    // Unskinned streams stay the source's.
    EXPECT_EQ(own->getStream(video::EVA_SKIN_INDICES)->Buffer.get(), skin->getSkinVertexBuffer());
}

// The software technique's three paths: the widest that both the source
// and the output streams allow. Vertex v's attribute k is (v + k, 2k, 1);
// j0 moves by (10, 0, 0), j1 turns a quarter and moves by (1, 5, 0) after
// its bind move of (-1, 0, 0); the weights are 0.75 and 0.25.
TEST_F(SkinnedMeshStateTest, SoftwareSkinningTakesTheWidestPath)
{
    const auto skinned = [](u32 v, u32 k) {
        const f32 x = static_cast<f32>(v + k), y = static_cast<f32>(2 * k), z = 1.0f;
        if (k == 0) {
            // j0: (x + 10, y, z); j1: (-y, x - 1, z) + (0, 5, 0).
            return std::vector<f32>{0.75f * (x + 10) + 0.25f * -y, 0.75f * y + 0.25f * (x - 1 + 5), z};
        }
        return std::vector<f32>{0.75f * x + 0.25f * -y, 0.75f * y + 0.25f * x, z};
    };
    const struct {
        const char* id;
        u32 reads;
        std::vector<u32> written;
    } cases[] = {
        {"plain", kPositionBit | kNormalBit, {video::EVA_POSITION}},
        {"lit", kPositionBit | kNormalBit, {video::EVA_POSITION, video::EVA_NORMAL}},
        {"full",
         kPositionBit | kNormalBit | kTangentBit | kBinormalBit,
         {video::EVA_POSITION, video::EVA_NORMAL, video::EVA_TANGENT0, video::EVA_BINORMAL0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        boost::intrusive_ptr<CColladaSkinnedMesh> skin = mesh(c.id);
        skin->setMaterial(0, material(0, c.reads), nullptr);
        skin->prepareProcessBuffers(driver.get(), false, kKeepData, {4, 2, false});
        os::Timer::tick();
        EXPECT_EQ(skin->getBufferState(collada::IColladaMesh::EBP_REGISTER, driver.get(), 0),
                  video::CVertexProcessor::EVPR_DONE);
        const std::vector<u32>& written = c.written;
        for (u32 k = 0; k < written.size(); ++k) {
            for (u32 v = 0; v < 4; ++v) {
                const std::vector<f32> got = output(*skin, written[k], v);
                const std::vector<f32> expected = skinned(v, k);
                ASSERT_EQ(got.size(), 3u) << written[k];
                for (u32 i = 0; i < 3; ++i) {
                    EXPECT_NEAR(got[i], expected[i], 1e-5f) << "attribute " << written[k] << " vertex " << v;
                }
            }
        }
        // A source without normals leaves the output's normal detached.
        if (written.size() == 1) {
            EXPECT_TRUE(output(*skin, video::EVA_NORMAL, 0).empty());
        }
    }
}

// With the once-per-frame option a buffer is skinned once per frame; without
// it every request skins again. A joint without node skins with the
// identity.
TEST_F(SkinnedMeshStateTest, SkinningOncePerFrameWithTheOption)
{
    for (const bool once : {true, false}) {
        SCOPED_TRACE(once);
        joints[0]->setAbsoluteTransformation(stateTestTranslation(10, 0, 0));
        boost::intrusive_ptr<CColladaSkinnedMesh> skin = mesh("plain", once);
        skin->setMaterial(0, material(0, kPositionBit), nullptr);
        skin->prepareProcessBuffers(driver.get(), false, kKeepData, {4, 2, false});
        os::Timer::tick();
        skin->getBufferState(collada::IColladaMesh::EBP_REGISTER, driver.get(), 0);
        EXPECT_FLOAT_EQ(output(*skin, video::EVA_POSITION, 0)[0], 0.75f * 10);
        joints[0]->setAbsoluteTransformation(stateTestTranslation(20, 0, 0));
        skin->getBufferState(collada::IColladaMesh::EBP_REGISTER, driver.get(), 0);
        EXPECT_FLOAT_EQ(output(*skin, video::EVA_POSITION, 0)[0], once ? 0.75f * 10 : 0.75f * 20);
        os::Timer::tick();
        skin->getBufferState(collada::IColladaMesh::EBP_REGISTER, driver.get(), 0);
        EXPECT_FLOAT_EQ(output(*skin, video::EVA_POSITION, 0)[0], 0.75f * 20);
    }
    // Without j0 its weight moves nothing.
    root->removeChild(joints[0].get());
    boost::intrusive_ptr<CColladaSkinnedMesh> skin = mesh("plain");
    skin->setMaterial(0, material(0, kPositionBit), nullptr);
    skin->prepareProcessBuffers(driver.get(), false, kKeepData, {4, 2, false});
    os::Timer::tick();
    skin->getBufferState(collada::IColladaMesh::EBP_REGISTER, driver.get(), 0);
    EXPECT_EQ(output(*skin, video::EVA_POSITION, 1), (std::vector<f32>{0.75f, 0.25f * 5, 1}));
}

// An influence naming a joint past the skin's joints is left out, and the
// skin is logged once.
TEST_F(SkinnedMeshStateTest, AJointIndexPastTheJointsIsSkipped)
{
    tesseltest::RecordingLogger logger;
    boost::intrusive_ptr<CColladaSkinnedMesh> skin = mesh("stray");
    ASSERT_TRUE(skin->isValid());
    skin->setMaterial(0, material(0, kPositionBit), nullptr);
    skin->prepareProcessBuffers(driver.get(), false, kKeepData, {4, 2, false});
    for (int frame = 0; frame < 2; ++frame) {
        os::Timer::tick();
        skin->getBufferState(collada::IColladaMesh::EBP_REGISTER, driver.get(), 0);
    }
    // Vertex 2 (2, 0, 1): only j1's quarter of (-0, 1, 1) + (0, 5, 0).
    EXPECT_EQ(output(*skin, video::EVA_POSITION, 2), (std::vector<f32>{0, 0.25f * 6, 0.25f}));
    u32 lines = 0;
    for (const auto& message : logger.messages) {
        lines += message.text.find("past its 2 joints") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 1u);
}

// The hardware technique writes each joint's skinning matrix from the
// buffer's palette offset on and as many ones into "Weight Mask" as the
// shader blends; the software technique under a hardware shader writes
// identities and the skin's own count.
TEST_F(SkinnedMeshStateTest, BoneMatricesAndWeightMask)
{
    boost::intrusive_ptr<CColladaSkinnedMesh> hardware = mesh("plain");
    boost::intrusive_ptr<video::CMaterial> drawn = material(4, kPositionBit);
    hardware->setMaterial(0, drawn, nullptr);
    hardware->setJointPaletteOffset(0, 3);
    hardware->setWeightCountOverride(0, 1);
    hardware->prepareProcessBuffers(driver.get(), true, {2, 2, false}, {4, 2, false});
    EXPECT_EQ(hardware->getBufferState(collada::IColladaMesh::EBP_DRAW, driver.get(), 0),
              collada::IColladaMesh::EBS_DRAW);
    core::matrix4 m;
    ASSERT_TRUE(drawn->getParameter(0, 3, m));
    EXPECT_EQ(m, stateTestTranslation(10, 0, 0));
    ASSERT_TRUE(drawn->getParameter(0, 4, m));
    EXPECT_EQ(m, stateTestTurn(0, 5, 0) * stateTestTranslation(-1, 0, 0));
    core::vector4df mask;
    ASSERT_TRUE(drawn->getParameter(1, 0, mask));
    EXPECT_EQ(mask, core::vector4df(1, 0, 0, 0));

    zktest::AssertRecorder asserts;
    boost::intrusive_ptr<CColladaSkinnedMesh> software = mesh("plain");
    boost::intrusive_ptr<video::CMaterial> fed = material(1, kPositionBit);
    for (u16 e = 0; e < 8; ++e) {
        fed->setParameterMatrix(0, e, stateTestTranslation(3, 3, 3));
    }
    software->setMaterial(0, fed, nullptr);
    software->prepareProcessBuffers(driver.get(), false, kKeepData, {4, 2, false});
    os::Timer::tick();
    software->getBufferState(collada::IColladaMesh::EBP_REGISTER, driver.get(), 0);
    for (u16 e = 0; e < 8; ++e) {
        ASSERT_TRUE(fed->getParameter(0, e, m));
        EXPECT_EQ(m, core::matrix4()) << e;
    }
    ASSERT_TRUE(fed->getParameter(1, 0, mask));
    EXPECT_EQ(mask, core::vector4df(1, 1, 0, 0));
    // The skin indices read 0: the shader's blend takes only identities.
    EXPECT_FALSE(software->getMeshBuffer(0)->getVertexStreams()->getStream(video::EVA_SKIN_INDICES)->hasStream());
}

// The box: the source's while skinning is not active; the joints' once it
// is (here without joint boxes: their positions).
TEST_F(SkinnedMeshStateTest, TheBoxFollowsTheJointsWhileSkinning)
{
    boost::intrusive_ptr<CColladaSkinnedMesh> skin = mesh("plain");
    skin->setSkinFlags(0);
    EXPECT_EQ(skin->getBoundingBox().MaxEdge, core::vector3df(6, 6, 1));
    EXPECT_NE(skin->getSkinFlags() & ISkinnedMesh::ESF_BOX_UPDATED, 0u);
    skin->setSkinFlags(ISkinnedMesh::ESF_SOFTWARE);
    skin->onAnimate(0.0f);
    EXPECT_EQ(skin->getBoundingBox().MinEdge, core::vector3df(0, 0, 0));
    EXPECT_EQ(skin->getBoundingBox().MaxEdge, core::vector3df(10, 5, 0));
}

}  // namespace
