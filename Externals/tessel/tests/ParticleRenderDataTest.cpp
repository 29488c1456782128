// Particle render data and the billboard baker on a recording null driver:
// distances, fade, box and sort; billboard corners, texture coordinates,
// normals and layouts; the shared index-buffer registry; the own-buffer
// draw path and the shared slots through a recording buffer manager.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "RecordingBufferManager.h"
#include "tessel/collada/ps/CParticleSystemBillboardBaker.h"
#include "tessel/collada/ps/CParticleSystemBufferManager.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SMappedVertexStream.h"

namespace particlerenderdatatest {

using tessel::f32;
using tessel::s32;
using tessel::u16;
using tessel::u32;
using tessel::u8;
using tessel::collada::ps::CParticleRenderDataModel;
using tessel::collada::ps::CParticleSystemBillboardBaker;
using tessel::collada::ps::CParticleSystemBufferManager;
using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::IColladaParticleSystem;
using tessel::collada::ps::IParticleSystemBaker;
using tessel::collada::ps::SParticle;
using tessel::core::matrix4;
using tessel::core::vector3df;
namespace video = tessel::video;

// Runs particle systems through the steps that lead to a draw and compares the resulting particle
// lists, vertex bytes, index buffers and slots with hand-worked values. An SSystemScope owns one
// system registered with the particle manager, and its particles come from that manager's pool.
// For baking alone, SBakeTarget supplies a vertex buffer in client memory, the baker writes
// through its cursors, and the test reads the vertices back by stream offset and stride. The later
// tests let a system make its own buffers or take a slot of a shared manager, where initialize,
// onCapacityChanged, bake and release follow in that order. The manager and the index-buffer
// registry are shared by all systems, so each test gives back what it took.
constexpr u32 kBillboardMask = 0x10003u;  // Position | TexCoord0 | Color0
// Added to the billboard mask this gives 0x18003 and puts 12 more bytes into each vertex.
constexpr u32 kNormalBit = 1u << 15;
// Adds 16 bytes to a vertex: the billboard stride grows from 24 to 40 when this bit is set.
constexpr u32 kCustomBit = 1u << 28;
// As a fade-out start and end this stands for no fade-out in the cases below, and initialize falls
// back to it for values out of range.
constexpr f32 kMax = CParticleRenderDataModel::MaxDistance;

// A null driver that notes which thread made each buffer and processor and
// every draw that reaches its back end.
class CParticleRecordingDriver final : public video::CNullDriver {
public:
    CParticleRecordingDriver() : video::CNullDriver(nullptr) {}
    // The resources are released here, while the object is still a whole recording driver and not
    // just its base.
    ~CParticleRecordingDriver() override { releaseResources(); }

    boost::intrusive_ptr<video::IBuffer> createBuffer(const video::SBufferDesc& desc) override
    {
        bufferThreads.push_back(std::this_thread::get_id());
        return video::CNullDriver::createBuffer(desc);
    }
    boost::intrusive_ptr<video::CVertexProcessor> createVertexProcessor() override
    {
        bufferThreads.push_back(std::this_thread::get_id());
        return video::CNullDriver::createVertexProcessor();
    }

    std::vector<std::thread::id> bufferThreads;
    std::vector<std::string> draws;

protected:
    bool drawImpl(const boost::intrusive_ptr<video::CVertexStreams>& streams, const video::SIndexStream& primitives,
                  u32 argument) override
    {
        // The vertex count is EndVertex minus FirstVertex, so EndVertex is one past the last
        // vertex. Three quads would read "18 indices 12 vertices".
        draws.push_back(std::to_string(primitives.IndexCount) + " indices " +
                        std::to_string(primitives.EndVertex - primitives.FirstVertex) + " vertices");
        // The qualified name calls that class's version directly; a plain drawImpl call would come
        // straight back into this override.
        return IVideoDriver::drawImpl(streams, primitives, argument);
    }
};

// One system of the manager, removed again at the end.
class SSystemScope {
public:
    SSystemScope(u32 kind, u32 mask) : system(CParticleSystemManager::getInstance().create(kind, mask)) {}
    // Removal comes before the delete, so the manager does not go on listing a freed system.
    ~SSystemScope()
    {
        CParticleSystemManager::getInstance().remove(system);
        delete system;
    }
    // The destructor deletes the system, so a copied scope would delete the same one twice.
    SSystemScope(const SSystemScope&) = delete;
    SSystemScope& operator=(const SSystemScope&) = delete;
    IColladaParticleSystem* operator->() const { return system; }
    IColladaParticleSystem& operator*() const { return *system; }

    // Takes a particle from the manager's pool and appends it to the system's list. The returned
    // pointer stays usable after a sort, because sorting moves the pointers in the list and not
    // the particles. Fields other than position, alpha and size are left for the caller to set.
    SParticle* add(const vector3df& position, u32 alpha = 255)
    {
        SParticle* p = CParticleSystemManager::getInstance().allocateParticle();
        p->position = position;
        p->color.setAlpha(alpha);
        p->size = vector3df(1.0f, 1.0f, 1.0f);
        system->particles.push_back(p);
        return p;
    }

    IColladaParticleSystem* system;
};

// ---- applyRenderData ----

struct SApplyParticle {
    // Particles are placed on the x axis with the camera at the origin, so x is also the distance
    // to the camera.
    f32 x;
    u32 alpha;
    f32 age;
};

struct SApplyCase {
    const char* what;
    f32 fadeInStart, fadeInEnd, fadeOutStart, fadeOutEnd;
    s32 sortMode;
    std::vector<SApplyParticle> particles;
    // Input indices in their order afterwards, and their alphas.
    std::vector<int> order;
    // Indexed by the place after sorting, not by the input index: alphas[i] belongs to the
    // particle that order[i] names.
    std::vector<u32> alphas;
};

// The expected alphas follow from squared distances, not plain ones. Fade-in from 10 to 20 at 15
// gives (225 - 100) / (400 - 100) = 0.4167, and 200 times that is 83 after truncation; a linear
// fade would give 100. Fade-out from 30 to 40 at 35 gives (1600 - 1225) / (1600 - 900) = 0.5357,
// so 107. Outside the range the alpha is 0. In the first case distances 1, 3, 2 become 3, 2, 1,
// which is input order 1, 2, 0.
const SApplyCase kApplyCases[] = {
    {"defaults sort farthest first",
     0,
     0,
     kMax,
     kMax,
     1,
     {{1, 200, 0}, {3, 200, 0}, {2, 200, 0}},
     {1, 2, 0},
     {200, 200, 200}},
    {"fade-in from 10 to 20 at 15", 10, 20, kMax, kMax, 1, {{15, 200, 0}}, {0}, {83}},
    {"nearer than the fade-in start", 10, 20, kMax, kMax, 1, {{5, 200, 0}}, {0}, {0}},
    {"fade-out from 30 to 40 at 35", 0, 0, 30, 40, 1, {{35, 200, 0}}, {0}, {107}},
    {"farther than the fade-out end", 0, 0, 30, 40, 1, {{50, 200, 0}}, {0}, {0}},
    {"age sort puts the oldest first", 0, 0, kMax, kMax, 2, {{1, 9, 0.1f}, {2, 9, 0.9f}}, {1, 0}, {9, 9}},
    {"mode 0 keeps the update order", 0, 0, kMax, kMax, 0, {{1, 9, 0.1f}, {3, 9, 0.9f}}, {0, 1}, {9, 9}},
    {"mode 3 keeps the update order", 0, 0, kMax, kMax, 3, {{1, 9, 0.1f}, {3, 9, 0.9f}}, {0, 1}, {9, 9}},
};

TEST(ParticleRenderDataTest, ApplyRenderDataFadesBoxesAndSorts)
{
    const matrix4 view;  // camera at the origin
    for (const SApplyCase& c : kApplyCases) {
        SCOPED_TRACE(c.what);
        // A new system for each case, so no particles or fade values carry over from the one
        // before.
        SSystemScope system(0, kBillboardMask);
        system->viewMatrix = &view;
        system->fadeInStart = c.fadeInStart;
        system->fadeInEnd = c.fadeInEnd;
        system->fadeOutStart = c.fadeOutStart;
        system->fadeOutEnd = c.fadeOutEnd;
        system->sortMode = c.sortMode;
        // Keeps the particles in input order, since applyRenderData reorders the system's own list
        // and the expected order is given as input indices.
        std::vector<SParticle*> made;
        for (const SApplyParticle& p : c.particles) {
            made.push_back(system.add(vector3df(p.x, 0, 0), p.alpha));
            made.back()->age = p.age;
        }
        system->applyRenderData();
        // Fatal on a mismatch, because the loop below indexes the list up to the expected size.
        ASSERT_EQ(system->particles.size(), c.order.size());
        for (size_t i = 0; i < c.order.size(); ++i) {
            EXPECT_EQ(system->particles[i], made[static_cast<size_t>(c.order[i])]) << i;
            EXPECT_EQ(system->particles[i]->color.getAlpha(), c.alphas[i]) << i;
        }
        // The squared distance is compared only for the distance sort; at x = 15 it is 225.
        if (c.sortMode == 1) {
            EXPECT_FLOAT_EQ(made[0]->distanceSq, c.particles[0].x * c.particles[0].x);
        }
    }
}

TEST(ParticleRenderDataTest, BoxEmptyListAndNodeSpace)
{
    const matrix4 view;
    SSystemScope system(0, kBillboardMask);
    system->viewMatrix = &view;
    // Six different values, so a change to any one edge shows. With no particles applyRenderData
    // must leave the box alone and not reset it to something empty.
    const tessel::core::aabbox3df before(1, 2, 3, 4, 5, 6);
    system->boundingBox = before;
    system->applyRenderData();
    EXPECT_EQ(system->boundingBox.MinEdge, before.MinEdge);
    EXPECT_EQ(system->boundingBox.MaxEdge, before.MaxEdge);

    // In node space the camera sits at -100 on x; the box moves with the node.
    matrix4 node;
    // The particle at x = 1 in node space is 101 away from a camera at -100, hence the squared
    // distance of 101 * 101 below.
    node.setTranslation(vector3df(100, 0, 0));
    system->nodeMatrix = &node;
    system->localSpace = true;
    SParticle* p = system.add(vector3df(1, 0, 0));
    // The box reaches half the size to each side: (1, 0, 0) with halves (1, 2, 3) spans (0, -2,
    // -3) to (2, 2, 3). Moving it by the node's 100 on x gives the expected edges.
    p->size = vector3df(2, 4, 6);
    system->applyRenderData();
    EXPECT_FLOAT_EQ(p->distanceSq, 101.0f * 101.0f);
    EXPECT_EQ(system->boundingBox.MinEdge, vector3df(100, -2, -3));
    EXPECT_EQ(system->boundingBox.MaxEdge, vector3df(102, 2, 3));
}

TEST(ParticleRenderDataTest, InitializeClampsTheFarFadeAndPicksTheBaker)
{
    const struct {
        const char* what;
        u32 kind;
        u32 mask;
        f32 outStart, outEnd;
        bool baker;
        bool sharing;
    } cases[] = {
        {"negative start", 0, kBillboardMask, -1.0f, 5.0f, true, true},
        {"beyond the far limit", 0, kBillboardMask, 1e30f, 1e30f, true, true},
        {"mesh particles", 1, kBillboardMask, 5.0f, 6.0f, true, true},
        {"strips never share", 2, kBillboardMask, 5.0f, 6.0f, true, false},
        {"an unknown kind has no baker", 3, kBillboardMask, 5.0f, 6.0f, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SSystemScope system(c.kind, c.mask);
        // Sharing is asked for in each case, so a false afterwards was set by initialize itself,
        // as it is for kind 2.
        system->shareProcessBuffer = true;
        system->fadeOutStart = c.outStart;
        system->fadeOutEnd = c.outEnd;
        system->initialize();
        EXPECT_EQ(system->baker != nullptr, c.baker);
        EXPECT_EQ(system->shareProcessBuffer, c.sharing);
        // Start and end are limited separately: with -1 and 5 the start becomes kMax while the end
        // stays 5. Values from 0 up to kMax are kept as they are.
        EXPECT_EQ(system->fadeOutStart, c.outStart < 0 || c.outStart > kMax ? kMax : c.outStart);
        EXPECT_EQ(system->fadeOutEnd, c.outEnd < 0 || c.outEnd > kMax ? kMax : c.outEnd);
    }
}

// ---- The billboard baker ----

// A stream set of `mask` over one client-memory buffer, with a cursor per
// attribute the baker writes.
class SBakeTarget {
public:
    // Builds the buffer in two steps: the stride is known only once the streams are laid out, so
    // the buffer starts at size 0 and receives its memory afterwards.
    SBakeTarget(video::IVideoDriver& driver, u32 mask, u32 vertices)
    {
        // A non-fatal check, since the ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(video::createVertexStreams(streams, mask));
        buffer = driver.createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_STATIC, 0));
        stride = streams->setInterleavedStreams(buffer, mask, false, false);
        // The parentheses after new zero the memory, so bytes the baker does not write read back
        // as 0 and not as leftovers.
        buffer->reset(stride * vertices, new u8[stride * vertices](), true);
        // Makes a cursor only for an attribute that the mask contains and gives null for the
        // others. With the plain billboard mask the baker therefore receives null for normal and
        // custom.
        auto cursor = [&](u32 attribute) -> video::SMappedVertexStream* {
            const video::SVertexStream* s = streams->getStream(attribute);
            if (s == streams->getStreamsEnd()) {
                return nullptr;
            }
            // Each cursor is a separate heap object, so the raw pointers handed out stay valid
            // when the vector grows.
            cursors.push_back(std::make_unique<video::SMappedVertexStream>(*s, 1));
            return cursors.back().get();
        };
        position = cursor(video::EVA_POSITION);
        texCoord = cursor(video::EVA_TEXCOORD0);
        color = cursor(video::EVA_COLOR0);
        normal = cursor(video::EVA_NORMAL);
        custom = cursor(video::EVA_CUSTOM);
    }
    // Returns the number of particles written, so one that is skipped as invisible is not counted.
    s32 bake(IParticleSystemBaker& baker, IColladaParticleSystem& system)
    {
        return baker.bake(system, nullptr, *streams, system.material, 0, position, texCoord, color, normal, custom);
    }
    template <class T>
    T read(u32 vertex, u32 attribute, u32 component) const
    {
        // The attribute must be in the target's mask: a missing one would give the end position
        // here, and there is no check for it.
        const video::SVertexStream* s = streams->getStream(attribute);
        T value{};
        // The byte address is stream offset + vertex * stride + component size. For the second
        // texture coordinate of vertex 2 at stride 24 that is 12 + 48 + 4 = 64. Copying the bytes
        // avoids reading the buffer through a pointer of another type.
        std::memcpy(
            &value,
            static_cast<const u8*>(buffer->getClientData()) + s->Offset + vertex * stride + component * sizeof(T),
            sizeof value);
        return value;
    }
    vector3df vec(u32 vertex, u32 attribute) const
    {
        return vector3df(read<f32>(vertex, attribute, 0), read<f32>(vertex, attribute, 1),
                         read<f32>(vertex, attribute, 2));
    }

    boost::intrusive_ptr<video::CVertexStreams> streams;
    boost::intrusive_ptr<video::IBuffer> buffer;
    u16 stride = 0;
    std::vector<std::unique_ptr<video::SMappedVertexStream>> cursors;
    // This and the four pointers below borrow from `cursors` and are null for attributes outside
    // the mask.
    video::SMappedVertexStream* position = nullptr;
    video::SMappedVertexStream* texCoord = nullptr;
    video::SMappedVertexStream* color = nullptr;
    video::SMappedVertexStream* normal = nullptr;
    video::SMappedVertexStream* custom = nullptr;
};

// Compares with a tolerance because normalised axes and the quarter-turn angle are rounded floats:
// the cosine of 1.5707964f is tiny but not 0.
void expectNear(const vector3df& actual, const vector3df& expected, const char* what)
{
    EXPECT_NEAR(actual.X, expected.X, 1e-5f) << what;
    EXPECT_NEAR(actual.Y, expected.Y, 1e-5f) << what;
    EXPECT_NEAR(actual.Z, expected.Z, 1e-5f) << what;
}

struct SCornerCase {
    const char* what;
    s32 mode;
    bool axesLocal;
    vector3df axisA, axisB, velocity;
    f32 rotation;
    // Only the sign matters in the cases: it picks the direction in which `rotation` turns the
    // quad.
    f32 spinX;
    vector3df position, size;
    // In the order of the vertices: -right +up, -right -up, +right -up, +right +up, each by half
    // the size.
    vector3df corners[4];
};

// Mode 0 at (5, 5, 5) with size (2, 4) has halves 1 and 2, so corner 1 is (4, 7, 5). In mode 1 the
// axis (0, 2, 0) is normalised, so its length does not stretch the quad; up becomes (-1, 0, 0) and
// corner 1 is (-1, -1, 0). A quarter turn with positive spin takes (x, y) to (-y, x), so (-1, 1)
// goes to (-1, -1); negative spin takes it to (1, 1).
const SCornerCase kCornerCases[] = {
    {"mode 0 camera-facing, size (2, 4)",
     0,
     false,
     {},
     {},
     {},
     0,
     1,
     {5, 5, 5},
     {2, 4, 1},
     {{4, 7, 5}, {4, 3, 5}, {6, 3, 5}, {6, 7, 5}}},
    {"mode 1 right axis given, up from the view",
     1,
     false,
     {0, 2, 0},
     {},
     {},
     0,
     1,
     {0, 0, 0},
     {2, 2, 1},
     {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}},
    {"mode 2 up axis given, right from the view",
     2,
     false,
     {},
     {1, 0, 0},
     {},
     0,
     1,
     {0, 0, 0},
     {2, 2, 1},
     {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}}},
    {"mode 3 both axes given",
     3,
     false,
     {0, 0, 1},
     {0, 1, 0},
     {},
     0,
     1,
     {0, 0, 0},
     {2, 2, 1},
     {{0, 1, -1}, {0, -1, -1}, {0, -1, 1}, {0, 1, 1}}},
    {"mode 3 axes turned by the node",
     3,
     true,
     {1, 0, 0},
     {0, 1, 0},
     {},
     0,
     1,
     {0, 0, 0},
     {2, 2, 1},
     {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}},
    {"mode 5 velocity as up",
     5,
     false,
     {1, 0, 0},
     {},
     {0, 0, 3},
     0,
     1,
     {0, 0, 0},
     {2, 2, 1},
     {{-1, 0, 1}, {-1, 0, -1}, {1, 0, -1}, {1, 0, 1}}},
    {"mode 4 without velocity stands up",
     4,
     false,
     {},
     {},
     {0, 0, 0},
     0,
     1,
     {5, 5, 5},
     {2, 4, 1},
     {{4, 7, 5}, {4, 3, 5}, {6, 3, 5}, {6, 7, 5}}},
    {"mode 6 gives zero-size quads",
     6,
     false,
     {},
     {},
     {},
     0,
     1,
     {1, 2, 3},
     {2, 2, 1},
     {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
    {"rotation a quarter turn, positive spin",
     0,
     false,
     {},
     {},
     {},
     1.5707964f,
     1,
     {0, 0, 0},
     {2, 2, 1},
     {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}},
    {"rotation a quarter turn, negative spin",
     0,
     false,
     {},
     {},
     {},
     1.5707964f,
     -1,
     {0, 0, 0},
     {2, 2, 1},
     {{1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}}},
};

TEST(ParticleRenderDataTest, BillboardCornersByMode)
{
    CParticleRecordingDriver driver;
    const matrix4 view;
    matrix4 node;  // a quarter turn about z: x becomes y
    // Elements 0 and 1 say where x goes, (0, 1), and elements 4 and 5 where y goes, (-1, 0).
    node[0] = 0;
    node[1] = 1;
    node[4] = -1;
    node[5] = 0;
    for (const SCornerCase& c : kCornerCases) {
        SCOPED_TRACE(c.what);
        SSystemScope system(0, kBillboardMask);
        system->viewMatrix = &view;
        // Set for each case, though only the case with local axes has them turned by it. There
        // right (1, 0, 0) becomes (0, 1, 0) and up (0, 1, 0) becomes (-1, 0, 0).
        system->nodeMatrix = &node;
        system->billboardMode = c.mode;
        system->billboardAxesLocal = c.axesLocal;
        system->billboardAxisA = c.axisA;
        system->billboardAxisB = c.axisB;
        SParticle* p = system.add(c.position);
        p->velocity = c.velocity;
        p->rotation = c.rotation;
        p->spinAxis = vector3df(c.spinX, 0, 0);
        p->size = c.size;
        CParticleSystemBillboardBaker baker(*system, false);
        SBakeTarget target(driver, kBillboardMask, 4);
        ASSERT_EQ(target.bake(baker, *system), 1);
        for (u32 k = 0; k < 4; ++k) {
            expectNear(target.vec(k, video::EVA_POSITION), c.corners[k], ("corner " + std::to_string(k + 1)).c_str());
        }
    }
}

TEST(ParticleRenderDataTest, BillboardTextureColourVisibilityAndLayouts)
{
    CParticleRecordingDriver driver;
    const matrix4 view;
    SSystemScope system(0, kBillboardMask);
    system->viewMatrix = &view;
    SParticle* p = system.add(vector3df(0, 0, 0), 0x80);
    // Replaces the whole colour, alpha included. The top byte is 0x80, so this particle still
    // counts as visible.
    p->color.color = 0x80112233u;
    system.add(vector3df(0, 0, 0), 0);
    CParticleSystemBillboardBaker baker(*system, false);
    {
        SBakeTarget target(driver, kBillboardMask, 8);
        // Position takes 12 bytes, the texture coordinates 8 and the colour 4, which also gives
        // the offsets 12 and 20.
        EXPECT_EQ(target.stride, 24);
        EXPECT_EQ(target.streams->getStream(video::EVA_TEXCOORD0)->Offset, 12u);
        EXPECT_EQ(target.streams->getStream(video::EVA_COLOR0)->Offset, 20u);
        // The invisible particle is skipped, then written.
        EXPECT_EQ(target.bake(baker, *system), 1);
        // Stays off for the rest of the test, so the later bakes also write two particles.
        system->skipInvisible = false;
        EXPECT_EQ(target.bake(baker, *system), 2);
        // In corner order: v is 0 on the upper edge and 1 on the lower one.
        const f32 uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_EQ(target.read<f32>(k, video::EVA_TEXCOORD0, 0), uv[k][0]) << k;
            EXPECT_EQ(target.read<f32>(k, video::EVA_TEXCOORD0, 1), uv[k][1]) << k;
            EXPECT_EQ(target.read<u32>(k, video::EVA_COLOR0, 0), 0x80112233u) << k;
        }
    }
    // A texture region scales and moves the coordinates into the atlas.
    baker.hasTextureRegion = true;
    baker.textureRegionScale = vector3df(0.5f, 0.25f, 1);
    baker.textureRegionOffset = vector3df(0.5f, 0.75f, 0);
    f32 u = 0, v = 0;
    // The corner (0, 0) lands on the region's offset, (0.5, 0.75), since the scale has nothing to
    // act on there.
    baker.applyTextureRegion(u, v);
    EXPECT_EQ(u, 0.5f);
    EXPECT_EQ(v, 0.75f);

    // The centre vertex: five vertices, twelve indices and bent normals.
    CParticleSystemBillboardBaker centred(*system, true);
    centred.buildIndexPattern(nullptr);
    EXPECT_EQ(centred.verticesPerParticle(), 5);
    EXPECT_EQ(centred.indicesPerParticle(), 12);
    // Vertex 0 is the centre and each triangle joins it to two neighbouring corners; the last one
    // closes the ring from corner 4 back to corner 1.
    const u16 fan[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    EXPECT_TRUE(std::equal(std::begin(fan), std::end(fan), centred.getIndexPattern()));
    // Ten vertices hold two particles of five. The normal sits between texture coordinates and
    // colour, so the colour moves from 20 to 32 and the stride to 36.
    SBakeTarget lit(driver, kBillboardMask | kNormalBit, 10);
    EXPECT_EQ(lit.stride, 36);
    EXPECT_EQ(lit.streams->getStream(video::EVA_NORMAL)->Offset, 20u);
    EXPECT_EQ(lit.streams->getStream(video::EVA_COLOR0)->Offset, 32u);
    ASSERT_EQ(lit.bake(centred, *system), 2);
    const f32 h = std::sqrt(0.5f);
    // The centre normal points along +z, towards the viewer; the corner normals lie in the plane
    // of the quad and point outwards along its diagonals, each with length 1.
    const vector3df normals[5] = {{0, 0, 1}, {-h, h, 0}, {-h, -h, 0}, {h, -h, 0}, {h, h, 0}};
    for (u32 k = 0; k < 5; ++k) {
        expectNear(lit.vec(k, video::EVA_NORMAL), normals[k], "normal");
    }
    EXPECT_EQ(lit.read<f32>(0, video::EVA_TEXCOORD0, 0), 0.5f);

    // The Custom attribute, when the format has it.
    p->customAttribute[2] = 7.5f;
    SBakeTarget customised(driver, kBillboardMask | kCustomBit, 8);
    EXPECT_EQ(customised.stride, 40);
    ASSERT_EQ(customised.bake(baker, *system), 2);
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(customised.read<f32>(k, video::EVA_CUSTOM, 2), 7.5f) << k;
    }
}

// ---- The shared index-buffer registry ----

TEST(ParticleRenderDataTest, SharedIndexBufferFollowsTheLargestMaximum)
{
    CParticleRecordingDriver driver;
    SSystemScope small(0, kBillboardMask);
    SSystemScope large(0, kBillboardMask);
    small->maxParticles = 100;
    large->maxParticles = 300;
    small->driver = &driver;
    large->driver = &driver;
    video::SIndexStream smallStream, largeStream;
    // Held by pointer so that each baker can be destroyed at a chosen moment; a baker's end is
    // what gives up its share of the index buffer.
    auto smallBaker = std::make_unique<CParticleSystemBillboardBaker>(*small, false);
    auto largeBaker = std::make_unique<CParticleSystemBillboardBaker>(*large, false);
    smallBaker->buildIndexPattern(nullptr);
    largeBaker->buildIndexPattern(nullptr);
    smallBaker->setup(*small, nullptr, smallStream);
    largeBaker->setup(*large, nullptr, largeStream);
    ASSERT_TRUE(smallStream.Buffer);
    EXPECT_EQ(smallStream.Buffer, largeStream.Buffer);
    // 300 particles * 6 indices * 2 bytes: the larger maximum decides, although the smaller system
    // set up first.
    EXPECT_EQ(smallStream.Buffer->getSize(), 3600u);
    const auto* indices = static_cast<const u16*>(smallStream.Buffer->getClientData());
    // The last index of the last particle: entry 1799 holds 1199, the fourth vertex of quad 299.
    EXPECT_EQ(indices[6 * 299 + 5], 4 * 299 + 3);

    // With the larger holder gone the buffer shrinks to 100 * 6 * 2 = 1200 bytes, and the
    // remaining stream sees it through the same buffer object.
    largeBaker.reset();
    largeStream = video::SIndexStream();
    EXPECT_EQ(smallStream.Buffer->getSize(), 1200u);
    EXPECT_EQ(IParticleSystemBaker::getSharedHolderCount(IParticleSystemBaker::KindQuad), 1u);
    smallBaker.reset();
    // The registry lets go with its last baker, even though smallStream still holds a reference to
    // the buffer.
    EXPECT_FALSE(IParticleSystemBaker::getSharedIndexBuffer(IParticleSystemBaker::KindQuad));
    EXPECT_EQ(IParticleSystemBaker::getSharedHolderCount(IParticleSystemBaker::KindQuad), 0u);
}

// 16-bit indices reach 65536 vertices: a larger maximum is clamped, the
// last index stays in range and no more particles are baked.
TEST(ParticleRenderDataTest, SixteenBitIndicesClampTheMaximum)
{
    CParticleRecordingDriver driver;
    const struct {
        bool centre;
        // 65536 / 4 = 16384 quads, and 65536 / 5 = 13107 particles with a centre vertex, rounded
        // down. The maximum of 20000 is above both.
        s32 limit;
    } cases[] = {{false, 16384}, {true, 13107}};
    for (const auto& c : cases) {
        SSystemScope system(0, kBillboardMask);
        system->maxParticles = 20000;
        system->driver = &driver;
        video::SIndexStream stream;
        {
            CParticleSystemBillboardBaker baker(*system, c.centre);
            baker.buildIndexPattern(nullptr);
            EXPECT_EQ(baker.getParticleLimit(), c.limit);
            baker.setup(*system, nullptr, stream);
            ASSERT_TRUE(stream.Buffer);
            const u32 indices = static_cast<u32>(c.limit * baker.indicesPerParticle());
            EXPECT_EQ(stream.Buffer->getSize(), indices * 2);
            const auto* data = static_cast<const u16*>(stream.Buffer->getClientData());
            // The highest index is 16384 * 4 - 1 = 65535 without the centre and 13107 * 5 - 1 =
            // 65534 with it, so both fit into 16 bits without wrapping.
            EXPECT_EQ(*std::max_element(data, data + indices),
                      static_cast<u16>(c.limit * baker.verticesPerParticle() - 1));
        }
        // Drops the stream's reference to this case's buffer before the next case asks for one.
        stream = video::SIndexStream();
    }
}

// ---- The own-buffer path and the shared slots ----

TEST(ParticleRenderDataTest, OwnBufferPathPreparesBakesAndReleases)
{
    CParticleRecordingDriver driver;
    const matrix4 view;
    SSystemScope system(0, kBillboardMask);
    system->viewMatrix = &view;
    system->shareProcessBuffer = false;
    system->processingFlag = true;  // client memory: the null driver maps nothing else
    system->maxParticles = 10;
    system->initialize();
    system->driver = &driver;
    // Makes the vertex processor and index buffer from the maximum and the driver, so both are set
    // before it: 10 particles * 4 vertices give the capacity of 40.
    system->onCapacityChanged();
    ASSERT_NE(system->getVertexProcessor(), nullptr);
    EXPECT_EQ(system->getVertexProcessor()->getVertexCapacity(), 40u);
    EXPECT_TRUE(system->getPrimitiveStream().Buffer);

    for (int i = 0; i < 3; ++i) {
        system.add(vector3df(static_cast<f32>(i), 0, 0));
    }
    EXPECT_EQ(system->beginRender(), CParticleRenderDataModel::RenderReady);
    ASSERT_TRUE(system->bake());
    // Only live particles count, not the capacity: 3 particles give 12 vertices and 18 indices,
    // and the draw range ends one past the last vertex.
    EXPECT_EQ(system->getVertexStreams()->getVertexCount(), 12u);
    const video::SIndexStream& drawn = system->getPrimitiveStream();
    EXPECT_EQ(drawn.Offset, 0u);
    EXPECT_EQ(drawn.IndexCount, 18u);
    EXPECT_EQ(drawn.FirstVertex, 0u);
    EXPECT_EQ(drawn.EndVertex, 12u);
    system->endRender();
    system->releaseBuffers();
    EXPECT_EQ(system->getVertexProcessor(), nullptr);
}

TEST(ParticleRenderDataTest, SharedSlotsAreAcquiredRenumberedAndReleased)
{
    // Lives outside the inner block, so it is still there when the systems are destroyed and give
    // back their slots.
    tesseltest::CRecordingBufferManager stand;
    {
        // Three different vertex masks, so each system needs a pool of its own and they take slots
        // 0, 1 and 2 in turn.
        SSystemScope first(0, kBillboardMask);
        SSystemScope second(0, kBillboardMask | kCustomBit);
        SSystemScope third(0, kBillboardMask | kNormalBit);
        for (IColladaParticleSystem* s : {first.system, second.system, third.system}) {
            s->shareProcessBuffer = true;
            s->initialize();
            s->onCapacityChanged();
        }
        EXPECT_EQ(first->sharedSlot, 0);
        EXPECT_EQ(second->sharedSlot, 1);
        EXPECT_EQ(third->sharedSlot, 2);
        EXPECT_EQ(stand.getCalls().front(), "acquireSlot 0");

        // Erasing pool 1 moves pool 2 down and leaves pool 0 alone.
        second->releaseBuffers();
        // -1 means that the system holds no slot.
        EXPECT_EQ(second->sharedSlot, -1);
        EXPECT_EQ(first->sharedSlot, 0);
        EXPECT_EQ(third->sharedSlot, 1);
        EXPECT_EQ(stand.getSlotCount(), 2);

        // A registration that finds live particles hands them back to the
        // pool before taking its slot.
        const size_t live = CParticleSystemManager::getInstance().getLiveRecordCount();
        second.add(vector3df(0, 0, 0));
        second->particles.reserve(4);
        second->acquireSharedSlot();
        EXPECT_EQ(CParticleSystemManager::getInstance().getLiveRecordCount(), live);
        EXPECT_TRUE(second->particles.empty());
        // A newly taken slot goes at the end: two pools are left, so the index is 2 and not the
        // earlier 1.
        EXPECT_EQ(second->sharedSlot, 2);
        stand.clearCalls();
        second->reserveSharedSpace();
        second->sharedKind = 0;
        // Without a material there is no driver, so the pool has no buffers:
        // nothing is written, and a close with no open batch draws nothing.
        EXPECT_FALSE(second->bake());
        second->finishSharedBake(true, false);
        second->drawSharedBatches();
        // The first number of each entry is the slot. The draw is counted and the frame's end is
        // checked even when nothing was written.
        const std::vector<std::string> calls = {"reserve 2 1 4 6", "mapBuffers 2 1", "endSystemBake 2 0 1 0",
                                                "countDrawn 2 0", "finishFrameIfDone 2 0"};
        EXPECT_EQ(stand.getCalls(), calls);
    }
    // The systems gave back their slots as their scopes ended, so no pool is left.
    EXPECT_EQ(stand.getSlotCount(), 0);
}

}  // namespace particlerenderdatatest
