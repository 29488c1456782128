// The particle-system node of Collada scenes over writer-made descriptions:
// the description reaching the system's parameters, emission values and
// shape blocks, seeds, registration, boxes, updates and drawing hooks; the
// named curves and animator tracks that drive particle parameters.
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "AnimationSceneFixtures.h"
#include "FileTestFolder.h"
#include "RecordingBufferManager.h"
#include "RecordingLogger.h"
#include "TestColladaAnimator.h"
#include "bdae/Scene.h"
#include "bdae/SceneRecords.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/CAnimationTargetBinding.h"
#include "tessel/collada/animation/CAnimationTrack.h"
#include "tessel/collada/animation/CParticleSystemSceneNode.h"
#include "tessel/collada/animation/CTimeline.h"
#include "tessel/collada/animation/ParticleParameterAnimation.h"
#include "tessel/collada/ps/CParticleSystemBufferManager.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IMesh.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CVertexStreams.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using tessel::f32;
using tessel::s32;
using tessel::u32;
using tessel::u8;
using tessel::collada::CColladaDatabase;
using tessel::collada::CColladaFactory;
using tessel::collada::CParticleSystemSceneNode;
using tessel::collada::CRootSceneNode;
using tessel::collada::ps::CParticleSystemBufferManager;
using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::IColladaParticleSystem;
using tessel::core::aabbox3df;
using tessel::core::vector3df;

// Writes small scene files, loads them and checks that particle descriptions, curves and animator
// tracks arrive in the right parameters of the particle system behind each scene node.
// describedSystem fills a description with a byte pattern, the fixture writes it to a test folder,
// and the node comes either from a whole scene or straight from the factory. Parameters are then
// read by number through the system's parameter pointers. Other tests follow a node through
// registration, animation and drawing with a recording buffer manager. The last ones cover how
// named curves and animator tracks find their parameter and when they are refused.
constexpr u32 kCustomAttribute = 1u << 28;

template <class T>
T nodeParameterOf(IColladaParticleSystem& system, u32 id)
{
    // Starts as zero and stays so when the system has no storage for the parameter, so a missing
    // parameter and a stored 0 look alike here. T must not be wider than the parameter.
    T value{};
    const void* at = system.getParameterPointer(id);
    if (at != nullptr) {
        std::memcpy(&value, at, sizeof value);
    }
    return value;
}

// A description whose every byte differs from its neighbours; its switches
// are set (not 1, which a switch stores) and its emission kind is 0.
bdae::ParticleSystem describedSystem(const std::string& id, u8 type)
{
    bdae::ParticleSystem system;
    system.id = id;
    system.name = id + " name";
    system.shapeKind = type;
    // The pattern starts at byte 8 and keeps the low eight bits: byte 8 is 59, byte 9 is 66 and
    // byte 100 is 703 - 512 = 191. A field read from a neighbouring offset therefore gives another
    // value.
    for (u32 at = 8; at < bdae::ParticleSystem::Size; ++at) {
        system.description[at] = static_cast<u8>(at * 7 + 3);
    }
    system.u32(56, 0);
    // 0xF0 is -16 as a signed byte but 240 unsigned, which shows whether the sign is kept when the
    // byte is widened.
    system.u8(309, 0xF0);  // a negative signed byte
    system.u8(10, 0);      // one direct switch off
    // These values are exact in binary, so they can be compared with plain equality.
    system.emission = {1.25f, 2.5f, 3.75f};
    return system;
}

bdae::Node sceneNode(const std::string& id, std::vector<bdae::Instance> instances)
{
    bdae::Node node;
    node.id = id;
    node.name = id;
    node.instances = std::move(instances);
    return node;
}

bdae::Instance particleInstance(const std::string& ref)
{
    bdae::Instance instance;
    // The instance kind used for particle systems in these scenes; `ref` is the system's id with a
    // leading "#".
    instance.type = 9;
    instance.ref = ref;
    return instance;
}

class ParticleSystemNodeTest : public ::testing::Test {
protected:
    // The members are initialised in the order of their declaration: the file system needs the
    // folder, and the resource manager needs the file system.
    ParticleSystemNodeTest()
        : fileSystem(new tessel::io::CFileSystem(&folder.fs())),
          manager(new tessel::collada::CColladaResFileManager(fileSystem.get()))
    {
    }
    void write(const std::string& name, const bdae::Scene& scene)
    {
        // The scene is turned into a complete resource in memory first, then stored under a name
        // in the test folder, where the database finds it.
        const std::vector<uint8_t> bytes = bdae::buildResource(scene);
        folder.write(name, std::string(bytes.begin(), bytes.end()));
    }
    // The node of system `id` of the file, made by the factory (slot 53).
    boost::intrusive_ptr<CParticleSystemSceneNode> make(const CColladaDatabase& db, const char* id,
                                                        CRootSceneNode* root = nullptr)
    {
        const boost::intrusive_ptr<tessel::scene::ISceneNode> node =
            db.getFactory().createParticleSystemSceneNode(db, driver.get(), db.getParticleSystem(id), nullptr, root);
        // The result takes its own reference before the local `node` lets go of its one. It is
        // null when the factory gives nothing or a node of another type.
        return dynamic_cast<CParticleSystemSceneNode*>(node.get());
    }
    // A scene of one emitter node holding an instance of each system.
    bdae::Scene emitterScene(std::vector<bdae::ParticleSystem> systems)
    {
        bdae::Scene scene;
        std::vector<bdae::Instance> instances;
        for (const bdae::ParticleSystem& system : systems) {
            // The references are collected here because `systems` is moved into the scene at the
            // end.
            instances.push_back(particleInstance("#" + system.id));
        }
        scene.nodeLibraries = {{"lib", "Library", {sceneNode("emitter", instances)}}};
        scene.scenes = {{6, "#lib"}};
        scene.particleSystems = std::move(systems);
        return scene;
    }

    // Declared first and so destroyed last, after the files, managers and driver below it.
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> manager;
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);
};

// Every parameter slot holds its whole value: no two parameters share a
// byte, whatever their number of values.
TEST(ParticleParameterSlots, EveryParameterHoldsItsWholeValue)
{
    IColladaParticleSystem system;
    std::map<u32, u32> widths;
    for (u32 id = 0; id < IColladaParticleSystem::ParameterCount; ++id) {
        // Widths are in bytes. Four is the default, and the lists below replace it for the
        // parameters that are wider or narrower.
        widths[id] = 4;
    }
    for (u32 id : {16, 18, 19, 20, 44, 45, 46, 65, 66, 67, 70, 91, 104, 105}) {
        widths[id] = 12;
    }
    for (u32 id : {28, 29, 30}) {
        widths[id] = 16;
    }
    // Pointers and pairs of words take eight bytes; this suits a build with 64-bit pointers.
    for (u32 id : {0, 9, 21, 23, 25, 31, 51, 59, 78, 81, 84, 86, 87, 98, 99, 100, 101}) {
        widths[id] = 8;
    }
    widths[88] = sizeof(aabbox3df);
    for (u32 id : {5, 6, 7, 103}) {
        widths[id] = 1;  // switches
    }
    std::vector<std::pair<const u8*, u32>> spans;
    for (const auto& [id, width] : widths) {
        const auto* at = static_cast<const u8*>(system.getParameterPointer(id));
        ASSERT_NE(at, nullptr) << id;
        spans.emplace_back(at, id);
    }
    // Once sorted by address it is enough to check that each parameter ends at or before the start
    // of the next one.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i) {
        const auto& [previous, id] = spans[i - 1];
        EXPECT_LE(previous + widths[id], spans[i].first) << "parameter " << id << " overlaps " << spans[i].second;
    }
    // Three values written to 16 leave 17 as it was.
    *static_cast<u8*>(system.getParameterPointer(17)) = 9;
    // Twelve bytes go in at 16. If its slot held only four, the copy would run on into what lies
    // behind it.
    const u32 three[3] = {1, 2, 3};
    std::memcpy(system.getParameterPointer(16), three, sizeof three);
    EXPECT_EQ(*static_cast<u8*>(system.getParameterPointer(17)), 9);
}

// One table over the description: each field reaches its parameter as the
// description stores it, switches as 1, signed bytes widened with their
// sign, field 12 read highest byte first.
TEST_F(ParticleSystemNodeTest, EveryDescriptionFieldReachesItsParameter)
{
    const bdae::ParticleSystem described = describedSystem("smoke", 0);
    write("smoke.bdae", emitterScene({described}));
    // Goes through the whole load, from the file to the finished scene, and not through the
    // factory alone.
    const boost::intrusive_ptr<CRootSceneNode> root = CColladaDatabase::constructScene("smoke.bdae", driver.get(), 0u);
    ASSERT_TRUE(root);
    // Fatal on a mismatch, because the next line takes the first entry.
    ASSERT_EQ(root->getParticleSystems().size(), 1u);
    auto* node = dynamic_cast<CParticleSystemSceneNode*>(root->getParticleSystems()[0]);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getName(), "smoke name");
    EXPECT_STREQ(node->getUID(), "smoke");
    EXPECT_EQ(node->getID(), -1);
    EXPECT_EQ(node->getPosition(), vector3df(0, 0, 0));
    EXPECT_EQ(node->getScale(), vector3df(1, 1, 1));
    EXPECT_TRUE(node->isVisible());
    IColladaParticleSystem* system = node->getParticleSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(node->getAutomaticCulling(0), tessel::scene::EAC_FRUSTUM_BOX);

    // The bytes as they were written to the file, which serve as the expected values for the table
    // below.
    const u8* d = described.description.data();
    // How a field is stored: a switch, one byte, a byte widened without or with its sign, whole
    // words copied as they are, or one word with its highest byte first.
    enum EKind { BOOL, BYTE, BYTE_AS_32, SIGNED_AS_32, WORDS, HIGH_FIRST };
    // Offsets are into the description, and `words` is used only by WORDS. One field may feed two
    // parameters: offset 48 fills both 14 and 15.
    const struct {
        u32 offset;
        u32 id;
        EKind kind;
        u32 words;
    } fields[] = {
        {8, 4, BOOL, 0},          {12, 27, HIGH_FIRST, 1},    {16, 28, WORDS, 4},
        {32, 29, WORDS, 4},       {48, 14, WORDS, 1},         {48, 15, WORDS, 1},
        {56, 38, WORDS, 1},       {64, 8, WORDS, 1},          {68, 12, WORDS, 1},
        {72, 13, WORDS, 1},       {76, 10, WORDS, 1},         {80, 72, WORDS, 1},
        {84, 73, WORDS, 1},       {88, 74, WORDS, 1},         {100, 16, WORDS, 3},
        {112, 18, WORDS, 3},      {124, 19, WORDS, 3},        {136, 20, WORDS, 3},
        {148, 17, BYTE, 0},       {149, 22, BYTE, 0},         {152, 47, WORDS, 1},
        {156, 48, WORDS, 1},      {160, 49, WORDS, 1},        {164, 50, WORDS, 1},
        {168, 52, BYTE, 0},       {172, 44, WORDS, 3},        {184, 45, WORDS, 3},
        {196, 46, WORDS, 3},      {208, 53, WORDS, 1},        {212, 54, BOOL, 0},
        {216, 62, BYTE_AS_32, 0}, {217, 69, BYTE, 0},         {220, 61, WORDS, 1},
        {224, 63, WORDS, 1},      {228, 64, WORDS, 1},        {232, 55, WORDS, 1},
        {236, 56, WORDS, 1},      {240, 57, WORDS, 1},        {244, 58, WORDS, 1},
        {248, 60, BYTE, 0},       {253, 68, BYTE, 0},         {256, 65, WORDS, 3},
        {268, 66, WORDS, 3},      {280, 67, WORDS, 3},        {292, 70, WORDS, 3},
        {304, 71, BYTE, 0},       {308, 36, SIGNED_AS_32, 0}, {309, 37, SIGNED_AS_32, 0},
        {312, 75, WORDS, 1},      {316, 76, WORDS, 1},        {320, 77, WORDS, 1},
        {324, 80, WORDS, 1},      {328, 83, WORDS, 1},        {332, 79, BYTE, 0},
        {336, 33, BYTE, 0},       {337, 34, BYTE, 0},         {338, 35, SIGNED_AS_32, 0},
        {340, 94, WORDS, 1},      {344, 95, WORDS, 1},        {348, 96, WORDS, 1},
        {352, 97, WORDS, 1},      {360, 30, WORDS, 4},        {376, 32, BYTE, 0},
        {380, 26, WORDS, 1},      {384, 24, WORDS, 1},        {388, 2, BYTE, 0},
        {392, 98, WORDS, 2},      {400, 43, BOOL, 0},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(testing::Message() << "offset " << f.offset << ", parameter " << f.id);
        const auto* at = static_cast<const u8*>(system->getParameterPointer(f.id));
        // Stops here if there is no storage, since the checks below read through the pointer.
        ASSERT_NE(at, nullptr);
        switch (f.kind) {
        case BOOL:
            // The source byte must differ from 1, otherwise a plain copy could not be told from a
            // switch stored as 1. Byte 8 is 59 and has to arrive as 1.
            EXPECT_NE(d[f.offset], 1);
            EXPECT_EQ(at[0], 1);
            break;
        case BYTE:
            EXPECT_EQ(at[0], d[f.offset]);
            break;
        case BYTE_AS_32:
            // Widened without sign: byte 216 is 235 and must read as 235, not as -21.
            EXPECT_EQ(nodeParameterOf<u32>(*system, f.id), d[f.offset]);
            break;
        case SIGNED_AS_32:
            EXPECT_EQ(nodeParameterOf<s32>(*system, f.id), static_cast<tessel::s8>(d[f.offset]));
            break;
        case WORDS:
            // Compares bytes and not floats: the pattern can form values such as NaN, which are
            // not equal to themselves.
            EXPECT_EQ(std::memcmp(at, d + f.offset, 4 * f.words), 0);
            break;
        case HIGH_FIRST:
            // Bytes 12 to 15 are 0x57, 0x5E, 0x65 and 0x6C, so the parameter reads 0x575E656C.
            EXPECT_EQ(nodeParameterOf<u32>(*system, f.id), (u32{d[f.offset]} << 24) | (u32{d[f.offset + 1]} << 16) |
                                                               (u32{d[f.offset + 2]} << 8) | d[f.offset + 3]);
            break;
        }
    }
    // The byte 0xF0 at offset 309, spelled out as a number.
    EXPECT_EQ(nodeParameterOf<s32>(*system, 37), -16);
    EXPECT_EQ(nodeParameterOf<u32>(*system, 3), 0u);
    // The direct switches: bytes 93, 9 and 10 (off).
    EXPECT_TRUE(system->getDirectFlag(0));
    EXPECT_TRUE(system->getDirectFlag(1));
    EXPECT_FALSE(system->getDirectFlag(2));
    u32 seed = 0;
    // Copied because the bytes carry no alignment guarantee for a 32-bit read.
    std::memcpy(&seed, d + 52, 4);
    EXPECT_EQ(system->getSeed(), seed);
    // Emission kind 0 and the vertex flags of billboards with byte 356 set.
    EXPECT_EQ(nodeParameterOf<f32>(*system, 39), 1.25f);
    EXPECT_EQ(nodeParameterOf<f32>(*system, 40), 2.5f);
    EXPECT_EQ(nodeParameterOf<f32>(*system, 41), 3.75f);
    // 0x10003 is the plain billboard format. Byte 356 of the pattern is 191 and not 0, so the
    // custom bit joins it.
    EXPECT_EQ(node->getVertexFlags(), 0x10003u | kCustomAttribute);
    EXPECT_EQ(nodeParameterOf<u32>(*system, IColladaParticleSystem::ParameterVertexFlags), 0x10003u | kCustomAttribute);
    // Billboards are built from quads, so they have no mesh buffer.
    EXPECT_EQ(nodeParameterOf<void*>(*system, IColladaParticleSystem::ParameterMeshBuffer), nullptr);
    // The system follows the node, and is listed with the manager while
    // the node lives.
    EXPECT_EQ(system->getWorldMatrixReference(), &node->getAbsoluteTransformation());
    // Counted relative to now, because the first scene's system is still listed.
    const size_t listed = CParticleSystemManager::getInstance().getCount();
    boost::intrusive_ptr<CRootSceneNode> gone = CColladaDatabase::constructScene("smoke.bdae", driver.get(), 0u);
    EXPECT_EQ(CParticleSystemManager::getInstance().getCount(), listed + 1);
    // Dropping the root destroys its nodes, and the count shows that the system left the manager
    // with them.
    gone = nullptr;
    EXPECT_EQ(CParticleSystemManager::getInstance().getCount(), listed);
}

// Emission values by kind: which value lands in which of 39, 40 and 41.
TEST_F(ParticleSystemNodeTest, EmissionKindsFillTheirParameters)
{
    const struct {
        s32 kind;
        // Read for emission {1, 2, 3}. Kind 5 rotates the values to 3, 1, 2, and kind 2 puts the
        // second value in parameter 41. Kinds 7 and -1 leave all three at 0, as does kind 3.
        std::vector<f32> expected;  // parameters 39, 40, 41
    } cases[] = {
        {0, {1, 2, 3}}, {1, {1, 0, 0}}, {2, {1, 0, 2}}, {3, {0, 0, 0}},  {4, {1, 0, 0}},
        {5, {3, 1, 2}}, {6, {1, 0, 0}}, {7, {0, 0, 0}}, {-1, {0, 0, 0}},
    };
    bdae::Scene scene;
    // All kinds go into one file, told apart by ids such as "kind5" and "kind-1".
    for (const auto& c : cases) {
        bdae::ParticleSystem system = describedSystem("kind" + std::to_string(c.kind), 0);
        system.u32(56, static_cast<u32>(c.kind));
        system.emission = {1, 2, 3};
        scene.particleSystems.push_back(system);
    }
    write("kinds.bdae", scene);
    CColladaDatabase db("kinds.bdae");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const boost::intrusive_ptr<CParticleSystemSceneNode> node = make(db, ("kind" + std::to_string(c.kind)).c_str());
        ASSERT_TRUE(node);
        ASSERT_NE(node->getParticleSystem(), nullptr);
        IColladaParticleSystem& system = *node->getParticleSystem();
        EXPECT_EQ((std::vector<f32>{nodeParameterOf<f32>(system, 39), nodeParameterOf<f32>(system, 40),
                                    nodeParameterOf<f32>(system, 41)}),
                  c.expected);
        // The kind is stored as written, even for the values that fill no emission parameter.
        EXPECT_EQ(nodeParameterOf<s32>(system, 38), c.kind);
    }
}

// The three shape blocks: billboards and strips fill their parameters;
// billboards with normals and mesh particles set the vertex flags, and byte
// 356 adds the custom attribute to each. Other types make no system.
TEST_F(ParticleSystemNodeTest, ShapeBlocksAndVertexFlags)
{
    // Written piece by piece: the node "Emitter" holds an instance of the geometry "Spark", and
    // the mesh systems name that node as their shape.
    bdae::Writer writer;
    writer.putString(bdae::Writer::Root, "0,0,0,893");
    bdae::Node emitter;
    emitter.id = "Emitter";
    bdae::Instance geometry;
    geometry.type = 3;
    geometry.ref = "#Spark";
    emitter.instances.push_back(geometry);
    bdae::putNodeLibraries(writer, {{"lib", "", {emitter}}});
    bdae::putBareGeometries(writer, {{"Spark", 0}});

    bdae::ParticleSystem billboards = describedSystem("billboards", 0);
    billboards.normals = true;
    // Byte 0 goes to parameter 102, byte 1 to the switch 103 and, after two bytes of padding, six
    // little-endian words go to 104 and 105, three to each. The 5 therefore arrives as 1.
    billboards.shape = {7, 5, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0};
    bdae::ParticleSystem strips = describedSystem("strips", 2);
    // Byte 356 cleared, so the strips come without the custom attribute.
    strips.u8(356, 0);
    // 0xFE, 0xFF read lowest byte first are -2 as a signed 16-bit value, for parameter 107. Then
    // come 9 for 106, 8 for 102, the switch and three words for 104.
    strips.shape = {0xFE, 0xFF, 9, 8, 3, 0, 0, 0, 11, 0, 0, 0, 12, 0, 0, 0, 13, 0, 0, 0};
    bdae::ParticleSystem mesh = describedSystem("mesh", 1);
    mesh.shapeNode = "#Emitter";
    // Copied before the changes, so the two mesh systems differ only in id and byte 356.
    bdae::ParticleSystem plainMesh = mesh;
    plainMesh.id = "plainmesh";
    plainMesh.u8(356, 0);
    // A type beyond the three shapes, used at the end for the node without a system.
    bdae::ParticleSystem odd = describedSystem("odd", 5);
    bdae::putParticleSystems(writer, {billboards, strips, mesh, plainMesh, odd});
    const std::vector<uint8_t> bytes = writer.finish();
    folder.write("shapes.bdae", std::string(bytes.begin(), bytes.end()));
    CColladaDatabase db("shapes.bdae");

    const boost::intrusive_ptr<CParticleSystemSceneNode> lit = make(db, "billboards");
    ASSERT_NE(lit->getParticleSystem(), nullptr);
    IColladaParticleSystem& b = *lit->getParticleSystem();
    // 0x10003 with bit 15 added for the normals. The custom bit is not part of the shape flags; it
    // appears only in the vertex flags.
    EXPECT_EQ(lit->getShapeFlags(), 0x18003u);
    EXPECT_EQ(lit->getVertexFlags(), 0x18003u | kCustomAttribute);
    EXPECT_EQ(nodeParameterOf<u8>(b, 102), 7);
    EXPECT_EQ(nodeParameterOf<u8>(b, 103), 1);
    // Read as plain words, since the file holds small integers here and comparing them as floats
    // would add nothing.
    EXPECT_EQ((nodeParameterOf<std::array<u32, 3>>(b, 104)), (std::array<u32, 3>{1, 2, 3}));
    EXPECT_EQ((nodeParameterOf<std::array<u32, 3>>(b, 105)), (std::array<u32, 3>{4, 5, 6}));

    const boost::intrusive_ptr<CParticleSystemSceneNode> strip = make(db, "strips");
    ASSERT_NE(strip->getParticleSystem(), nullptr);
    IColladaParticleSystem& s = *strip->getParticleSystem();
    EXPECT_EQ(strip->getVertexFlags(), 0x10003u);
    EXPECT_EQ(nodeParameterOf<tessel::s16>(s, 107), -2);
    EXPECT_EQ(nodeParameterOf<u8>(s, 106), 9);
    EXPECT_EQ(nodeParameterOf<u8>(s, 102), 8);
    EXPECT_EQ(nodeParameterOf<u8>(s, 103), 1);
    EXPECT_EQ((nodeParameterOf<std::array<u32, 3>>(s, 104)), (std::array<u32, 3>{11, 12, 13}));
    // Parameter 3 holds the shape type, here 2 for strips.
    EXPECT_EQ(nodeParameterOf<u32>(s, 3), 2u);

    for (const char* id : {"mesh", "plainmesh"}) {
        SCOPED_TRACE(id);
        const boost::intrusive_ptr<CParticleSystemSceneNode> node = make(db, id);
        ASSERT_NE(node->getParticleSystem(), nullptr);
        tessel::scene::IMesh* particleMesh = node->getShapeMesh();
        ASSERT_NE(particleMesh, nullptr);
        // A mesh without buffers gives null here, and the expectations below then use a mask of 0
        // and a null mesh buffer.
        tessel::scene::CMeshBuffer* first =
            particleMesh->getMeshBufferCount() > 0 ? particleMesh->getMeshBuffer(0) : nullptr;
        const u32 attributes = first != nullptr && first->getVertexStreams() != nullptr
                                   ? first->getVertexStreams()->getAttributeMask()
                                   : 0;
        const bool custom = std::string(id) == "mesh";
        // Mesh particles take their vertex format from the mesh. Byte 356 alone decides the custom
        // bit: without it the bit is removed even if the mesh has it.
        EXPECT_EQ(node->getVertexFlags(), custom ? attributes | kCustomAttribute : attributes & ~kCustomAttribute);
        EXPECT_EQ(nodeParameterOf<void*>(*node->getParticleSystem(), IColladaParticleSystem::ParameterMeshBuffer),
                  static_cast<void*>(first));
    }

    // Another type: an inert node without a system, registration or box.
    const boost::intrusive_ptr<CParticleSystemSceneNode> inert = make(db, "odd");
    ASSERT_TRUE(inert);
    EXPECT_EQ(inert->getParticleSystem(), nullptr);
    EXPECT_FALSE(inert->hasEmitterShape());
    boost::intrusive_ptr<tessel::scene::CSceneManager> scene(new tessel::scene::CSceneManager(driver.get(), nullptr));
    // The node is put into a live scene, so that the registration below would reach a real render
    // list.
    scene->getRootSceneNode()->addChild(inert.get());
    inert->onAnimate(16.0f);
    // Registration still reports true, although the node adds nothing to the list.
    EXPECT_TRUE(inert->onRegisterSceneNode(0));
    EXPECT_TRUE(scene->getRenderList(tessel::scene::ESNRP_TRANSPARENT).empty());
    inert->render(0);
    EXPECT_EQ(inert->getBoundingBox(), aabbox3df(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(inert->getTransformedBoundingBox(), aabbox3df(0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(inert->isRenderBatchable());
    // The batch hook has to accept a node that has no system to pass the call to.
    inert->setRenderBatchEnd(0, true);
    EXPECT_EQ(inert->clone(), nullptr);
}

// A non-zero seed starts the generator the same way on every load; seed 0
// takes a fresh one each time.
TEST_F(ParticleSystemNodeTest, ANonZeroSeedRepeatsTheSameParticles)
{
    bdae::ParticleSystem seeded = describedSystem("seeded", 0);
    // The seed is the word at offset 52 of the description.
    seeded.u32(52, 77);
    bdae::ParticleSystem fresh = describedSystem("fresh", 0);
    fresh.u32(52, 0);
    bdae::Scene scene;
    scene.particleSystems = {seeded, fresh};
    write("seeds.bdae", scene);
    CColladaDatabase db("seeds.bdae");
    // Takes four numbers and so moves the generator on: a second call on the same system continues
    // the sequence and does not repeat it.
    auto draws = [](IColladaParticleSystem& system) {
        std::vector<f32> values;
        for (int i = 0; i < 4; ++i) {
            values.push_back(system.getRandom());
        }
        return values;
    };
    const boost::intrusive_ptr<CParticleSystemSceneNode> first = make(db, "seeded");
    const boost::intrusive_ptr<CParticleSystemSceneNode> second = make(db, "seeded");
    // A bare system seeded by hand gives the expected sequence, so no numbers need to be written
    // down here.
    IColladaParticleSystem expected;
    expected.seedRandom(77);
    const std::vector<f32> sequence = draws(expected);
    EXPECT_EQ(draws(*first->getParticleSystem()), sequence);
    EXPECT_EQ(draws(*second->getParticleSystem()), sequence);
    // A restart repeats them too.
    first->getParticleSystem()->reset();
    // The four draws above had moved the generator on; only a restart from the stored seed gives
    // the same four again.
    EXPECT_EQ(draws(*first->getParticleSystem()), sequence);

    const boost::intrusive_ptr<CParticleSystemSceneNode> one = make(db, "fresh");
    const boost::intrusive_ptr<CParticleSystemSceneNode> two = make(db, "fresh");
    // The stored seed stays 0, so the fresh value lives only in the generator's state, which is
    // what differs between the two nodes.
    EXPECT_EQ(one->getParticleSystem()->getSeed(), 0u);
    EXPECT_NE(one->getParticleSystem()->getRandomState(), two->getParticleSystem()->getRandomState());
}

// Registration in the transparent pass only while the node and its parents
// are shown and particles live; a batching system takes its shared slot,
// registers and reserves at once. Drawing goes through the render data: a
// batching system bakes into its pool and draws its batches, the last of a
// run closing its batch; the batch hook reaches only batching systems.
TEST_F(ParticleSystemNodeTest, RegistrationDrawingAndTheBatchHook)
{
    bdae::Scene scene = emitterScene({describedSystem("smoke", 0)});
    write("drawn.bdae", scene);
    boost::intrusive_ptr<tessel::scene::CSceneManager> sceneManager(
        new tessel::scene::CSceneManager(driver.get(), nullptr));
    // The scene manager is given the driver before any node registers or draws.
    sceneManager->drawInit(driver.get());
    const boost::intrusive_ptr<CRootSceneNode> root = CColladaDatabase::constructScene("drawn.bdae", driver.get(), 0u);
    ASSERT_TRUE(root);
    sceneManager->getRootSceneNode()->addChild(root.get());
    auto* node = static_cast<CParticleSystemSceneNode*>(root->getParticleSystems().at(0));
    IColladaParticleSystem& system = *node->getParticleSystem();
    tessel::scene::ISceneNode* parent = node->getParent();
    ASSERT_NE(parent, nullptr);
    // Made without a renderer, which is why the later draws find no driver.
    boost::intrusive_ptr<tessel::video::CMaterial> material(new tessel::video::CMaterial(nullptr));
    *static_cast<u8*>(system.getParameterPointer(IColladaParticleSystem::ParameterBatching)) = 0;
    // The material is set again after each change of the batching parameter in this test, so that
    // the node acts on the new value.
    node->setMaterial(material.get());
    tesseltest::CRecordingBufferManager stand;

    // The entries one registration adds.
    auto registered = [&] {
        // Measures how far the list grows, since entries of earlier registrations stay in it.
        const size_t before = sceneManager->getRenderList(tessel::scene::ESNRP_TRANSPARENT).size();
        EXPECT_TRUE(node->onRegisterSceneNode(0));
        return sceneManager->getRenderList(tessel::scene::ESNRP_TRANSPARENT).size() - before;
    };
    CParticleSystemManager& particles = CParticleSystemManager::getInstance();
    const struct {
        const char* what;
        bool visible;
        bool parentVisible;
        u32 live;
        size_t entries;
    } cases[] = {
        {"shown with particles", true, true, 2, 1},
        {"no live particles", true, true, 0, 0},
        {"hidden", false, true, 2, 0},
        {"parent hidden", true, false, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        node->setVisible(c.visible);
        parent->setVisible(c.parentVisible);
        // Live particles are made by hand; no update step runs in this test.
        for (u32 i = 0; i < c.live; ++i) {
            system.particles.push_back(particles.allocateParticle());
        }
        EXPECT_EQ(registered(), c.entries);
        for (auto* p : system.particles) {
            // The list holds plain pointers, so clearing it alone would leave the particles taken
            // from the pool.
            particles.freeParticle(p);
        }
        system.particles.clear();
    }
    node->setVisible(true);
    parent->setVisible(true);
    // A system that does not batch must not have touched the shared buffers in any of the cases.
    EXPECT_TRUE(stand.getCalls().empty());

    // A batching system: slot, registration and reservation at once.
    *static_cast<u8*>(system.getParameterPointer(IColladaParticleSystem::ParameterBatching)) = 1;
    node->setMaterial(material.get());
    system.particles.push_back(particles.allocateParticle());
    EXPECT_EQ(registered(), 1u);
    EXPECT_TRUE(node->isRenderBatchable());
    EXPECT_EQ(system.sharedKind, 0);
    // Fatal, because the slot is used as an index in the next check.
    ASSERT_GE(system.sharedSlot, 0);
    EXPECT_EQ(stand.getRegisteredCount(system.sharedSlot), 1);
    ASSERT_GE(stand.getCalls().size(), 3u);
    // rfind with position 0 matches only at the start, so this tests for a prefix and leaves the
    // numbers in the call open.
    EXPECT_EQ(stand.getCalls()[1].rfind("registerSystem", 0), 0u);
    EXPECT_EQ(stand.getCalls()[2].rfind("reserve", 0), 0u);

    // The batched bake of the last of a run bakes into the pool and asks to
    // close its batch; the draw follows. The material has no renderer, so no
    // driver made buffers: nothing is written and no batch is open to draw.
    system.particles.push_back(particles.allocateParticle());
    stand.clearCalls();
    // The true marks the node as the last of its run, which is what makes the bake ask to close
    // the batch.
    node->setRenderBatchEnd(0, true);
    node->render(0);
    // A second draw without a bake counts nothing.
    node->render(0);
    // One bake and one counted draw for two render calls: the second finds nothing newly baked and
    // adds no entry.
    const std::vector<std::string> drawn = {"mapBuffers 0 1", "endSystemBake 0 0 1 0", "countDrawn 0 0",
                                            "finishFrameIfDone 0 0"};
    EXPECT_EQ(stand.getCalls(), drawn);
    // The system leaves batching: its own draw needs a driver, which a
    // material without a renderer does not give, so nothing is drawn.
    *static_cast<u8*>(system.getParameterPointer(IColladaParticleSystem::ParameterBatching)) = 0;
    node->setMaterial(material.get());
    stand.clearCalls();
    node->setRenderBatchEnd(0, false);
    node->render(0);
    // Leaving batching may give the slot back or make no call at all. Both are accepted, but no
    // mapping or drawing may come first.
    EXPECT_TRUE(stand.getCalls().empty() || stand.getCalls().front().rfind("releaseSlot", 0) == 0);

    // The second renderable registers as part 1.
    node->onRegisterRenderable(0);
    ASSERT_FALSE(sceneManager->getRenderList(tessel::scene::ESNRP_TRANSPARENT).empty());
    // The part number tells the two renderables of one node apart in the render list.
    EXPECT_EQ(sceneManager->getRenderList(tessel::scene::ESNRP_TRANSPARENT).back().part, 1u);
    sceneManager->getRootSceneNode()->removeChild(root.get());
}

// The node's boxes: the system's world box, and the same moved by the
// node's translation, in a box of each node's own.
TEST_F(ParticleSystemNodeTest, BoxesComeFromTheSystemsWorldBox)
{
    bdae::Scene scene;
    scene.particleSystems = {describedSystem("smoke", 0)};
    write("boxes.bdae", scene);
    CColladaDatabase db("boxes.bdae");
    const boost::intrusive_ptr<CParticleSystemSceneNode> a = make(db, "smoke");
    const boost::intrusive_ptr<CParticleSystemSceneNode> b = make(db, "smoke");
    a->setPosition(vector3df(10, 0, 0));
    // Brings the new position into the absolute transformation, which the local box is worked out
    // from.
    a->updateAbsolutePosition();
    a->getParticleSystem()->setWorldBox(aabbox3df(8, -1, -1, 12, 1, 1));
    b->getParticleSystem()->setWorldBox(aabbox3df(0, 0, 0, 1, 1, 1));
    // The reference is parameter 88's own storage, so a box set on the system shows at once
    // without a copy in the node.
    EXPECT_EQ(&a->getTransformedBoundingBox(), a->getParticleSystem()->getParameterPointer(88));
    EXPECT_EQ(a->getTransformedBoundingBox(), aabbox3df(8, -1, -1, 12, 1, 1));
    // The reference is kept while b's box is asked for. If the nodes shared one box, that call
    // would overwrite it and the check of `local` would fail.
    const aabbox3df& local = a->getBoundingBox();
    EXPECT_EQ(b->getBoundingBox(), aabbox3df(0, 0, 0, 1, 1, 1));
    // The world box from 8 to 12 minus the node's 10 gives -2 to 2.
    EXPECT_EQ(local, aabbox3df(-2, -1, -1, 2, 1, 1));
    EXPECT_NE(&local, &b->getBoundingBox());
}

class CountingAnimator : public tessel::scene::ISceneNodeAnimator {
public:
    // Does nothing: the tests need only the animator's address and its timeline.
    void animateNode(tessel::scene::ISceneNode* /*node*/, f32 /*timeMs*/) override {}
};

// Each frame: the node's animators, then the system's step in seconds,
// following the node's transformation, the root's first animator and the
// active camera (an identity matrix without one).
TEST_F(ParticleSystemNodeTest, AnimationStepsTheSystem)
{
    write("step.bdae", emitterScene({describedSystem("smoke", 0)}));
    const boost::intrusive_ptr<CRootSceneNode> root = CColladaDatabase::constructScene("step.bdae", driver.get(), 0u);
    ASSERT_TRUE(root);
    auto* node = static_cast<CParticleSystemSceneNode*>(root->getParticleSystems().at(0));
    IColladaParticleSystem& system = *node->getParticleSystem();
    node->setPosition(vector3df(1, 2, 3));
    node->updateAbsolutePosition();
    // The time is given in milliseconds and the system steps in seconds, so 250 becomes 0.25.
    node->onAnimate(250.0f);
    EXPECT_EQ(system.getUpdateCount(), 1u);
    EXPECT_FLOAT_EQ(system.getTimeStep(), 0.25f);
    EXPECT_EQ(system.getWorldMatrix().getTranslation(), vector3df(1, 2, 3));
    ASSERT_NE(system.getCameraMatrix(), nullptr);
    // No scene manager is present here, so there is no active camera and the system gets the
    // identity matrix.
    EXPECT_TRUE(system.getCameraMatrix()->isIdentity());
    // The root has no animator yet; the next frame picks up the one added below.
    EXPECT_EQ(system.getAnimator(), nullptr);
    boost::intrusive_ptr<CountingAnimator> animator(new CountingAnimator);
    // The system's timeline pointer is expected to be this same object, so the animator is given
    // one before it is added.
    animator->setTimeline(new tessel::collada::CTimeline);
    root->addAnimator(animator.get());
    node->onAnimate(16.0f);
    EXPECT_EQ(system.getAnimator(), animator.get());
    // The emission track reads the time of the root's animation.
    EXPECT_EQ(system.timeline, animator->getTimeline().get());
    EXPECT_EQ(system.getUpdateCount(), 2u);
    system.setAnimator(nullptr);
    // Clearing the animator clears the timeline too, so no pointer into the animator is left
    // behind.
    EXPECT_EQ(system.timeline, nullptr);
    root->removeAnimators();
}

// The mesh the scene's completion finds for a mesh-shaped emitter reaches
// the system's emitter, whether the system came before the mesh or after.
TEST_F(ParticleSystemNodeTest, TheEmitterMeshReachesTheSystem)
{
    // A database without a file: the nodes are made by hand and nothing is loaded.
    const CColladaDatabase none{boost::intrusive_ptr<tessel::collada::CColladaResFile>()};
    boost::intrusive_ptr<CRootSceneNode> root(new CRootSceneNode(none));
    boost::intrusive_ptr<tessel::scene::IMesh> mesh(new tessel::scene::CMesh);
    boost::intrusive_ptr<tessel::collada::CColladaMeshSceneNode> car(
        new tessel::collada::CColladaMeshSceneNode(mesh.get()));
    // The emitter description below finds the mesh by this UID.
    car->setUID("Car");
    root->addChild(car.get());
    // Both orders must end in the same state: the mesh found after the system is attached, and the
    // system attached after the mesh is known.
    for (const bool systemFirst : {true, false}) {
        SCOPED_TRACE(systemFirst);
        IColladaParticleSystem system;
        system.shapeType = CParticleSystemSceneNode::SEmitterDescription::MeshShape;
        // Only the first round passes the root, since only there does the root's completion look
        // for the mesh.
        boost::intrusive_ptr<CParticleSystemSceneNode> node(
            new CParticleSystemSceneNode(none, nullptr, nullptr, systemFirst ? root.get() : nullptr));
        node->setEmitterDescription({CParticleSystemSceneNode::SEmitterDescription::MeshShape, "Car"});
        if (systemFirst) {
            node->setParticleSystem(&system);
            // Completing the root finds "Car" among its nodes and hands the mesh to the emitter.
            root->finishConstruction();
        } else {
            node->setEmitterMesh(mesh.get(), "Car");
            node->setParticleSystem(&system);
        }
        EXPECT_EQ(node->getEmitterMesh(), mesh.get());
        EXPECT_EQ(system.shapeMesh.get(), mesh.get());
        EXPECT_EQ(system.shapeMeshName, "Car");
        // The system is a local object of the loop, so the node has to let go of it before the
        // round ends.
        node->setParticleSystem(nullptr);
    }
}

// The named curves of a node's file: each found by the node's UID and its
// suffix, with the update-rate curve turning process-buffer sharing off
// (reported once) unless the factory already did.
class CSharingFactory : public CColladaFactory {
public:
    explicit CSharingFactory(bool sharing) : m_Sharing(sharing) {}
    // Ignores its arguments, so each test round fixes the answer for the whole load.
    bool getNodeSharingFlag(const CColladaDatabase& /*db*/, const u8* /*parameters*/) override { return m_Sharing; }

private:
    bool m_Sharing;
};

// The channel target type whose track gives the value a curve parameter
// reads: one float, three, five, four, or four colour bytes.
int32_t curveTargetType(u32 parameter)
{
    // The types returned here must agree with the sizes in giveCurvesKeys: 36 has three floats, 77
    // five, 88 four, 83 four bytes and 93 one float.
    switch (parameter) {
    case 21:
    case 101:
        return 36;
    case 23:
        return 77;
    case 25:
        return 83;
    case 31:
        return 88;
    default:
        return 93;
    }
}

// Two keys (0 and 1000 ms) for every named curve of `animation`, each of
// the value its target type gives, in the key data of its blocks.
void giveCurvesKeys(bdae::Animation& animation, const std::vector<int32_t>& types)
{
    // Two 32-bit times in eight bytes: the first stays 0 and the second is set to 1000.
    std::vector<uint8_t> times(8, 0);
    const int32_t second = 1000;
    std::memcpy(times.data() + 4, &second, 4);
    // Forty bytes hold two keys of the largest value, five floats of four bytes each. All samplers
    // share this buffer, so the values are all 0.
    animation.keyBuffers = {times, std::vector<uint8_t>(40, 0)};
    // Samplers are matched to the curves by position, so old ones are dropped and exactly one is
    // added for each type.
    animation.samplers.clear();
    for (const int32_t type : types) {
        bdae::AnimationSampler sampler;
        sampler.timeBuffer = 0;
        sampler.valueBuffer = 1;
        const int32_t floats = type == 36 ? 3 : type == 77 ? 5 : type == 88 ? 4 : 1;
        sampler.componentType = type == 83 ? 1 : 6;
        sampler.components = type == 83 ? 4 : floats;
        // The distance between two keys in bytes: 4 for a colour of four bytes, 12 for three
        // floats and 20 for five.
        sampler.valueStride = static_cast<uint16_t>(type == 83 ? 4 : 4 * floats);
        animation.samplers.push_back(sampler);
    }
}

TEST_F(ParticleSystemNodeTest, NamedCurvesAreFoundByUidAndSuffix)
{
    tessel::collada::CColladaAnimationStreamingManager streaming;
    bdae::Scene scene = emitterScene({describedSystem("smoke", 0)});
    scene.animation.range = {0, 1000};
    scene.animation.blocks = {{0, 1000, {0, 0, 0, 0}}};
    std::vector<int32_t> types;
    for (const tessel::collada::SParticleCurve& curve : tessel::collada::ParticleCurves) {
        // Collected in the same order as the curves are added, because the samplers are later made
        // from this list by position.
        types.push_back(curveTargetType(curve.Parameter));
        bdae::addNamedCurve(scene.animation, std::string("smoke") + curve.Suffix, types.back());
    }
    // Another system's curve, and a name the UID only begins.
    bdae::addNamedCurve(scene.animation, "fire_rate_value");
    // The extra curve needs its entry too, otherwise the list would be shorter than the curves of
    // the file.
    types.push_back(93);
    giveCurvesKeys(scene.animation, types);
    write("curves.bdae", scene);
    const std::string warning =
        "[smoke] shareProcessBuffer[true] is incompatible with update rate lod. Using shareProcessBuffer[false].";

    for (const bool sharing : {true, false}) {
        SCOPED_TRACE(sharing);
        // A new logger for each round, so the warning is counted for this load alone.
        tesseltest::RecordingLogger logger;
        // The factory's answer is the starting value of the sharing switch, which the update-rate
        // curve then overrides.
        CSharingFactory factory(sharing);
        const boost::intrusive_ptr<CRootSceneNode> root =
            CColladaDatabase::constructScene("curves.bdae", driver.get(), 0u, &factory);
        ASSERT_TRUE(root);
        auto* node = static_cast<CParticleSystemSceneNode*>(root->getParticleSystems().at(0));
        IColladaParticleSystem& system = *node->getParticleSystem();
        for (const tessel::collada::SParticleCurve& curve : tessel::collada::ParticleCurves) {
            SCOPED_TRACE(curve.Suffix);
            // The channel record in the file, found by the full name; the bound track must refer
            // to it without being it.
            const void* channel = node->getDatabase().findAnimationTrack((std::string("smoke") + curve.Suffix).c_str());
            ASSERT_NE(channel, nullptr);
            // A track over the channel and the block's keys, not the record.
            const auto* track = nodeParameterOf<const tessel::collada::CAnimationTrack*>(system, curve.Parameter);
            ASSERT_NE(track, nullptr);
            EXPECT_NE(static_cast<const void*>(track), channel);
            EXPECT_EQ(track->getChannel(), channel);
            EXPECT_TRUE(track->isValid());
            // Both keys, 0 and 1000 ms, are reached through the track.
            EXPECT_EQ(track->getKeyCount(), 2);
        }
        EXPECT_NE(node->getAnimationBlock(), nullptr);
        // Parameter 0 holds a pointer to the animation block that the node uses.
        EXPECT_EQ(nodeParameterOf<const void*>(system, 0), static_cast<const void*>(node->getAnimationBlock()));
        // Sharing ends up off in both rounds: once by the curve and once by the factory already.
        EXPECT_EQ(nodeParameterOf<u8>(system, 89), 0);
        EXPECT_EQ((nodeParameterOf<std::array<u32, 3>>(system, 91)), (std::array<u32, 3>{2, 2, 0}));
        // However many curves were bound, the changed parameters are applied once.
        EXPECT_EQ(system.getApplyCount(), 1u);
        EXPECT_EQ(std::count_if(logger.messages.begin(), logger.messages.end(),
                                [&](const auto& m) { return m.text == warning; }),
                  sharing ? 1 : 0);
    }
}

// Without a resource file only the material, the sharing switch and the
// options are set; the curves keep what the description gave them.
// A curve whose track gives another value than its parameter reads is not
// bound, and says so: a colour of one float, a size of one float, a rate of
// a colour.
TEST_F(ParticleSystemNodeTest, ACurveOfTheWrongValueIsRefused)
{
    tessel::collada::CColladaAnimationStreamingManager streaming;
    bdae::Scene scene = emitterScene({describedSystem("smoke", 0)});
    scene.animation.range = {0, 1000};
    scene.animation.blocks = {{0, 1000, {0, 0, 0, 0}}};
    // Each message names the curve, what its track gives and what the parameter takes, so the
    // whole text is compared.
    const struct {
        const char* suffix;
        u32 parameter;
        int32_t type;
        const char* message;
    } cases[] = {
        {"_diffuse_color", 25, 93,
         "[smoke] curve \"smoke_diffuse_color\" gives 1 floats, parameter 25 takes 4 colour bytes: not bound"},
        {"_particle_size_scale", 21, 93,
         "[smoke] curve \"smoke_particle_size_scale\" gives 1 floats, parameter 21 takes 3 floats: not bound"},
        {"_rate_value", 9, 83,
         "[smoke] curve \"smoke_rate_value\" gives 4 colour bytes, parameter 9 takes 1 floats: not bound"},
    };
    std::vector<int32_t> types;
    for (const auto& c : cases) {
        bdae::addNamedCurve(scene.animation, std::string("smoke") + c.suffix, c.type);
        types.push_back(c.type);
    }
    giveCurvesKeys(scene.animation, types);
    write("wrong.bdae", scene);
    tesseltest::RecordingLogger logger;
    const boost::intrusive_ptr<CRootSceneNode> root = CColladaDatabase::constructScene("wrong.bdae", driver.get(), 0u);
    ASSERT_TRUE(root);
    auto* node = static_cast<CParticleSystemSceneNode*>(root->getParticleSystems().at(0));
    IColladaParticleSystem& system = *node->getParticleSystem();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        // A refused curve leaves its parameter null and not bound to keys of the wrong size.
        EXPECT_EQ(nodeParameterOf<const void*>(system, c.parameter), nullptr);
        EXPECT_EQ(std::count_if(logger.messages.begin(), logger.messages.end(),
                                [&](const auto& m) { return m.text == c.message; }),
                  1);
    }
}

TEST_F(ParticleSystemNodeTest, ANodeWithoutAFileSetsOnlyMaterialSharingAndOptions)
{
    const CColladaDatabase none{boost::intrusive_ptr<tessel::collada::CColladaResFile>()};
    IColladaParticleSystem system;
    boost::intrusive_ptr<CParticleSystemSceneNode> node(new CParticleSystemSceneNode(none, nullptr, nullptr, nullptr));
    boost::intrusive_ptr<tessel::video::CMaterial> material(new tessel::video::CMaterial(nullptr));
    node->setMaterial(material.get());
    // The material is set before the system is attached, and the binding below still has to carry
    // it into parameter 87.
    node->setParticleSystem(&system);
    // With no file there are no curves to look up, so sharing stays as passed in and the options
    // arrive as {3, 4, 1}.
    tessel::collada::bindParticleParameterCurves(*node, true, {3, 4, true});
    EXPECT_EQ(nodeParameterOf<tessel::video::CMaterial*>(system, 87), material.get());
    EXPECT_EQ(nodeParameterOf<u8>(system, 89), 1);
    EXPECT_EQ((nodeParameterOf<std::array<u32, 3>>(system, 91)), (std::array<u32, 3>{3, 4, 1}));
    EXPECT_EQ(system.getApplyCount(), 1u);
    EXPECT_EQ(nodeParameterOf<const void*>(system, 0), nullptr);
    for (const tessel::collada::SParticleCurve& curve : tessel::collada::ParticleCurves) {
        // The system is new, so null here means that the binding wrote nothing into the curve
        // parameters.
        EXPECT_EQ(nodeParameterOf<const void*>(system, curve.Parameter), nullptr) << curve.Suffix;
    }
    // Detaches the local system from the node before either of them goes away.
    node->setParticleSystem(nullptr);
}

// Animator track types as one table: the parameter each drives and the
// parameter that must be 0 for it to be bound; 32 hands the animator over,
// 77 to 87 (and types outside the particle range) bind nothing.
TEST(ParticleTrackTargets, TypesBindTheirParameterWhileTheirConditionHolds)
{
    // A condition of -1 means that the type binds without one. Types 44 to 47, for example, drive
    // parameter 20 only while parameter 22 is 0.
    const struct {
        s32 first;
        s32 last;
        u32 parameter;
        s32 condition;
    } table[] = {
        {33, 33, 12, -1}, {34, 34, 72, -1}, {35, 35, 73, -1}, {36, 39, 16, -1}, {40, 43, 18, -1}, {44, 47, 20, 22},
        {48, 48, 47, -1}, {49, 49, 48, -1}, {50, 50, 50, 52}, {51, 54, 44, -1}, {55, 58, 45, -1}, {59, 59, 53, -1},
        {60, 60, 39, -1}, {61, 61, 40, -1}, {62, 62, 41, -1}, {63, 63, 61, -1}, {64, 64, 63, -1}, {65, 65, 55, -1},
        {66, 66, 56, -1}, {67, 67, 58, 60}, {68, 71, 70, -1}, {72, 72, 75, -1}, {73, 73, 76, -1}, {74, 74, 77, 79},
        {75, 75, 80, 82}, {76, 76, 83, 85}, {88, 92, 30, 32},
    };
    IColladaParticleSystem system;
    // A fresh system has its curves switched on; the rows start with them off.
    for (u32 id : {22u, 52u, 60u, 79u, 82u, 85u}) {
        *static_cast<s32*>(system.getParameterPointer(id)) = 0;
    }
    boost::intrusive_ptr<CountingAnimator> animator(new CountingAnimator);
    // Runs past both ends of the particle range, so that types outside it are shown to bind
    // nothing.
    for (s32 code = 0; code < 130; ++code) {
        SCOPED_TRACE(code);
        const auto* row = std::find_if(std::begin(table), std::end(table),
                                       [code](const auto& r) { return code >= r.first && code <= r.last; });
        if (row == std::end(table)) {
            // Type 32 also returns null; its effect shows only in the system's animator, which is
            // cleared again for the next type.
            EXPECT_EQ(tessel::collada::bindParticleTrack(system, code, animator.get()), nullptr);
            EXPECT_EQ(system.getAnimator(), code == 32 ? animator.get() : nullptr);
            system.setAnimator(nullptr);
            continue;
        }
        void* storage = system.getParameterPointer(row->parameter);
        // The result is the address of the parameter itself, so the track writes straight into the
        // system.
        EXPECT_EQ(tessel::collada::bindParticleTrack(system, code, animator.get()), storage);
        if (row->condition < 0) {
            continue;
        }
        auto* condition = static_cast<u32*>(system.getParameterPointer(static_cast<u32>(row->condition)));
        *condition = 1;
        // With a condition of 1 the same type must be refused; it is then set back to 0 because
        // several types share it.
        EXPECT_EQ(tessel::collada::bindParticleTrack(system, code, animator.get()), nullptr);
        *condition = 0;
    }
    // None of the types that bound a parameter may have set the animator as well.
    EXPECT_EQ(system.getAnimator(), nullptr);
}

// An animator bound to a scene resolves particle track types through the
// root's particle systems (UIDs without regard to case): the condition holds
// or not per system, type 77 binds nothing, a missing system leaves its track
// unbound and type 32 hands the animator to the system.
class ParticleTrackBindingTest : public ::testing::Test, public tesseltest::AnimationFilesFixture {
protected:
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);
};

TEST_F(ParticleTrackBindingTest, AnimatorTracksBindParticleParameters)
{
    bdae::ParticleSystem held = describedSystem("held", 0);  // its parameter 22 is not 0
    bdae::ParticleSystem open = describedSystem("open", 0);
    // Byte 149 fills parameter 22. In the pattern it is 22, which blocks type 44 for "held"; at 0
    // it lets "open" bind.
    open.u8(149, 0);
    bdae::Scene scene;
    scene.nodeLibraries = {
        {"lib", "Library", {sceneNode("emitter", {particleInstance("#held"), particleInstance("#open")})}}};
    scene.scenes = {{6, "#lib"}};
    scene.particleSystems = {held, open};
    // Two systems share type 44, one id differs only in case, and "nobody" names no system at all.
    scene.animation =
        tesseltest::animationOf({{"held", 44}, {"open", 44}, {"OPEN", 33}, {"open", 77}, {"nobody", 33}, {"open", 32}});
    writeScene("tracks.bdae", scene);
    const boost::intrusive_ptr<CRootSceneNode> root =
        CColladaDatabase::constructScene("tracks.bdae", driver.get(), 0, nullptr);
    ASSERT_TRUE(root);
    // The raw system is fetched first because the expected targets below are addresses inside it.
    IColladaParticleSystem* system = tessel::collada::ps::getNodeParticleSystem(root->findParticleSystemNode("open"));
    ASSERT_NE(system, nullptr);
    boost::intrusive_ptr<tessel::collada::CAnimationSet> set(new tessel::collada::CAnimationSet);
    set->addAnimationLibrary(CColladaDatabase("tracks.bdae"));
    // Linking follows the adding of the library and comes before the animator is built on the set.
    set->link();
    boost::intrusive_ptr<tesseltest::CTestColladaAnimator> animator(new tesseltest::CTestColladaAnimator(set));
    // Adding the animator to the root is what ties its tracks to this scene's objects; the binding
    // is checked right after.
    root->addAnimator(animator.get());
    ASSERT_NE(animator->getBinding(), nullptr);
    const tessel::collada::CAnimationTargetBinding& binding = *animator->getBinding();

    const struct {
        const char* uid;
        s32 type;
        void* target;
    } cases[] = {
        {"held", 44, nullptr},
        {"open", 44, system->getParameterPointer(20)},
        {"OPEN", 33, system->getParameterPointer(12)},
        {"open", 77, nullptr},
        {"nobody", 33, nullptr},
        {"open", 32, nullptr},
    };
    // Fatal, so a lost or doubled track is not hidden by the search in the loop.
    ASSERT_EQ(set->getTrackCount(), static_cast<s32>(std::size(cases)));
    for (s32 t = 0; t < set->getTrackCount(); ++t) {
        const tessel::collada::SAnimationTargetDescription* target = set->getTrackTarget(t);
        ASSERT_NE(target, nullptr);
        // Finds the expected row by id and type, so the order of the tracks in the set does not
        // matter. strcmp respects case and so keeps "OPEN" and "open" apart.
        const auto* c = std::find_if(std::begin(cases), std::end(cases), [&](const auto& row) {
            return std::strcmp(row.uid, target->Id) == 0 && row.type == target->Type;
        });
        ASSERT_NE(c, std::end(cases)) << target->Id << " " << target->Type;
        EXPECT_EQ(binding.getTarget(t), c->target) << c->uid << " " << c->type;
    }
    // Type 32 has no target in the table above, but it must have handed this animator to the
    // system.
    EXPECT_EQ(system->getAnimator(), animator.get());
    // Takes the animator off the root again before the locals of the test are destroyed.
    root->removeAnimators();
}

}  // namespace
