// The shared particle buffers on a recording null driver: frame sizing with
// its growth and delayed shrink, the resize state the statistics read, the
// batching decision over frame scripts of billboard systems, the draw of one
// batch, slots renumbered when a pool goes, and the systems refused past
// what 16-bit indices reach.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "MaterialFixtures.h"
#include "RecordingLogger.h"
#include "tessel/collada/ps/CParticleSystemBufferManager.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/collada/ps/IParticleSystemBaker.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/CNullTexture.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"

namespace particlebuffermanagertest {

using tessel::f32;
using tessel::s32;
using tessel::u16;
using tessel::u32;
using tessel::collada::ps::CParticleBufferSet;
using tessel::collada::ps::CParticleSystemBufferManager;
using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::IColladaParticleSystem;
using tessel::collada::ps::SParticle;
using tessel::collada::ps::SParticleBufferPool;
using tessel::core::matrix4;
using tessel::core::vector3df;
namespace video = tessel::video;

constexpr u32 kBillboardMask = 0x10003u;  // Position | TexCoord0 | Color0: 24 bytes
constexpr u32 kNormalBit = 1u << 15;      // the centre-vertex billboard: 36 bytes
constexpr u32 kCustomBit = 1u << 28;

// A null driver that notes every draw reaching its back end, with the state
// the draw ran under.
class CBatchRecordingDriver final : public video::CNullDriver {
public:
    // One draw as the back end received it. The pointers are borrowed from the driver's current
    // state, offset is in bytes, and endVertex is one past the last vertex used.
    struct SDraw {
        video::CMaterial* material;
        video::ITexture* texture;
        u32 stride;
        u32 offset;
        u32 count;
        u32 firstVertex;
        u32 endVertex;
        bool identityWorld;
        bool dynamicBatching;
    };

    CBatchRecordingDriver() : video::CNullDriver(nullptr) {}
    ~CBatchRecordingDriver() override { releaseResources(); }

    std::vector<SDraw> draws;

protected:
    // Runs inside the manager's draw call, so it sees the transform, option and texture in force
    // at that moment. The manager puts them back afterwards, and a check made after the call could
    // not see them.
    bool drawImpl(const boost::intrusive_ptr<video::CVertexStreams>& streams, const video::SIndexStream& primitives,
                  u32 argument) override
    {
        video::CMaterial* material = getCurrentMaterial();
        video::ITexture* texture = nullptr;
        if (material != nullptr) {
            // The texture is looked up through the material at draw time, which shows a region's
            // parent texture while it stands in for the region.
            const u16 id = material->getMaterialRenderer()->getParameterIDBySemantic(video::ESPS_TEXTURE, 0, false);
            material->getParameter(id, 0, texture);
        }
        draws.push_back({material, texture, streams ? streams->getStreams()[0].Stride : 0u, primitives.Offset,
                         primitives.IndexCount, primitives.FirstVertex, primitives.EndVertex,
                         getTransform(video::ETS_WORLD) == matrix4(), getOption(video::EDO_DYNAMIC_BATCHING)});
        return IVideoDriver::drawImpl(streams, primitives, argument);
    }
};

// A manager of the test's own, installed for its life.
class SManagerScope {
public:
    // The manager member is declared before m_previous and so is already built when its address is
    // installed here. The destructor puts the earlier instance back before the member goes away.
    SManagerScope() : m_previous(CParticleSystemBufferManager::setInstance(&manager)) {}
    ~SManagerScope() { CParticleSystemBufferManager::setInstance(m_previous); }
    SManagerScope(const SManagerScope&) = delete;
    SManagerScope& operator=(const SManagerScope&) = delete;

    // Systems made in a test must be declared after this scope. They are then destroyed first and
    // give up their slots while this manager is still the installed one.
    CParticleSystemBufferManager manager;

private:
    CParticleSystemBufferManager* m_previous;
};

// Materials on one textured renderer of the driver.
class SMaterials {
public:
    explicit SMaterials(video::IVideoDriver* driver)
        : m_renderer({tesseltest::parameter("Map", video::ESPS_TEXTURE, video::ESPT_SAMPLER2D)}, 7, driver)
    {
        // A texture of their own gives materials 0 and 1 keys of their own;
        // material 2 binds the texture of 0, so their keys are equal.
        for (size_t i = 0; i < 3; ++i) {
            // The loop runs upwards, so textures[0] is already set when index 2 borrows it.
            textures[i] = i < 2 ? tesseltest::makeTexture() : textures[0];
            materials[i] = new video::CMaterial(m_renderer.renderer.get());
            materials[i]->setParameterTexture(textureParameter(), 0, textures[i]);
        }
    }
    video::CMaterial* get(int index) const { return materials[static_cast<size_t>(index)].get(); }
    // Compares addresses and not sort keys, because materials 0 and 2 have equal keys and the
    // scripts need to tell which of them was drawn. A material from elsewhere gives -1.
    int indexOf(const video::CMaterial* material) const
    {
        for (size_t i = 0; i < 3; ++i) {
            if (materials[i].get() == material) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    u16 textureParameter() const
    {
        return m_renderer.renderer->getParameterIDBySemantic(video::ESPS_TEXTURE, 0, false);
    }

    boost::intrusive_ptr<video::ITexture> textures[3];
    boost::intrusive_ptr<video::CMaterial> materials[3];

private:
    tesseltest::SSinglePassRenderer m_renderer;
};

// A batching billboard system of the particle manager, removed at the end.
class SSharedSystem {
public:
    // After construction the system holds a slot of the installed manager. If it is the first of
    // its vertex format, its maxParticles has also sized the new pool, so that field and the
    // sharing flag are set before initialize() and onCapacityChanged().
    SSharedSystem(u32 mask, video::CMaterial* material, s32 maxParticles)
        : system(CParticleSystemManager::getInstance().create(0, mask))
    {
        // The system keeps a pointer into this object, which is one reason the class cannot be
        // copied; the other is that the destructor deletes the system.
        system->viewMatrix = &m_view;
        system->shareProcessBuffer = true;
        system->material = material;
        system->maxParticles = maxParticles;
        system->initialize();
        system->onCapacityChanged();
    }
    ~SSharedSystem()
    {
        // The particles go back to the manager that allocated them and the list is emptied before
        // the system is removed and deleted, so no list is left with freed particles in it.
        for (SParticle* p : system->particles) {
            CParticleSystemManager::getInstance().freeParticle(p);
        }
        system->particles.clear();
        CParticleSystemManager::getInstance().remove(system);
        delete system;
    }
    SSharedSystem(const SSharedSystem&) = delete;
    SSharedSystem& operator=(const SSharedSystem&) = delete;
    IColladaParticleSystem* operator->() const { return system; }

    // With alpha 0 the particles exist and are counted, but the bake writes nothing for them and
    // returns false. The scripts use this for their invisible systems.
    void add(u32 count, u32 alpha = 255)
    {
        for (u32 i = 0; i < count; ++i) {
            SParticle* p = CParticleSystemManager::getInstance().allocateParticle();
            p->position = vector3df(static_cast<f32>(i), 0, 5);
            p->color.setAlpha(alpha);
            p->size = vector3df(1, 1, 1);
            system->particles.push_back(p);
        }
    }
    // What the node does at registration.
    void registerForFrame()
    {
        // All systems of a frame pass through here before manager.update(), which sizes the
        // buffers from what was reserved. Baking comes after that, when the room is there.
        system->sharedKind = 0;
        CParticleSystemBufferManager::getInstance().registerSystem(system->sharedSlot, system->sharedKind);
        system->reserveSharedSpace();
    }

    IColladaParticleSystem* system;

private:
    matrix4 m_view;
};

// ---- Sizing ----

struct SSizingFrame {
    // One particle takes 4 * 24 = 96 vertex bytes and 6 * 2 = 12 index bytes, so 200 particles
    // reserve 19200 and 2400.
    s32 particles;  // reserved this frame, 4 vertices and 6 indices each
    f32 ms;
    // Both capacities are in bytes and are those expected after this frame's update.
    u32 vertexCapacity;
    u32 indexCapacity;
    s32 state;  // lastResizeState afterwards; 9 = untouched
};

// The first capacities are checked before a frame has run. With 160 particles, 15360 vertex bytes
// exceed 14400 and give 21600, while 1920 index bytes exceed 1800 and give 2700.
struct SSizingScript {
    const char* what;
    s32 maxParticles;  // of the first system, which sizes the new pool
    u32 firstVertexCapacity;
    u32 firstIndexCapacity;
    std::vector<SSizingFrame> frames;
};

constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
constexpr f32 kInfinity = std::numeric_limits<f32>::infinity();

// 600 particles need 57600 vertex bytes: 14400, 21600, 32400, 48600, 72900;
// and 7200 index bytes: 1800, 2700, 4050, 6075, 9112.
const SSizingScript kSizingScripts[] = {
    {"a first system of 600 sizes its new pool in four steps each", 600, 72900, 9112, {{600, 16, 72900, 9112, 9}}},
    {"a reservation that does not fit grows at once", 1, 14400, 1800, {{600, 16, 72900, 9112, 2}}},
    {"a third of the capacity shrinks only after 10000 ms, to 2/3",
     600,
     72900,
     9112,
     {{200, 4000, 72900, 9112, 9},
      {200, 4000, 72900, 9112, 9},
      {200, 4000, 72900, 9112, 9},
      {200, 16, 48600, 6074, 0},
      {200, 16, 48600, 6074, 0},
      {600, 16, 72900, 9111, 2}}},
    {"never below the first sizes",
     160,
     21600,
     2700,
     {{1, 10000, 21600, 2700, 9}, {1, 16, 14400, 1800, 0}, {1, 10000, 14400, 1800, 0}, {1, 16, 14400, 1800, 0}}},
    {"a frame time that is not a finite positive number counts as 0",
     600,
     72900,
     9112,
     {{200, kNaN, 72900, 9112, 9},
      {200, kInfinity, 72900, 9112, 9},
      {200, -20000, 72900, 9112, 9},
      {200, 9999, 72900, 9112, 9},
      {200, 1, 72900, 9112, 9},
      {200, 1, 48600, 6074, 0}}},
    {"half the vertex buffer in use keeps the size and the timer",
     600,
     72900,
     9112,
     {{380, 20000, 72900, 9112, 9}, {200, 16, 72900, 9112, 9}}},
};

// Growth multiplies a capacity by 1.5 until the request fits, and a shrink takes two thirds,
// rounded down: 72900 becomes 48600 and 9112 becomes 6074. Growing again from 6074 gives 9111, not
// 9112. The shrink depends on time gathered in earlier frames: after three frames of 4000 ms the
// fourth one shrinks, and after 9999 + 1 ms the next one does.
TEST(ParticleBufferManagerTest, FramesGrowAtOnceAndShrinkLate)
{
    for (const SSizingScript& script : kSizingScripts) {
        SCOPED_TRACE(script.what);
        // Everything is rebuilt for each script, so capacities and shrink timer start afresh.
        CBatchRecordingDriver driver;
        SMaterials materials(&driver);
        SManagerScope scope;
        CParticleSystemBufferManager& manager = scope.manager;
        SSharedSystem system(kBillboardMask, materials.get(0), script.maxParticles);
        const s32 slot = system->sharedSlot;
        ASSERT_EQ(slot, 0);
        // These references are kept over all frames of the script, which works because no pool is
        // added or erased in the meantime.
        const SParticleBufferPool& pool = *manager.getPool(slot);
        const CParticleBufferSet& set = *manager.getBufferSet(slot);
        EXPECT_EQ(set.vertexStride, 24);
        EXPECT_EQ(pool.vertexCapacity, script.firstVertexCapacity);
        EXPECT_EQ(pool.indexCapacity, script.firstIndexCapacity);
        // 9 is not a state the update sets in these scripts, so reading it back shows that the
        // update left the state alone. Shrinking writes 0 and growing writes 2.
        manager.setLastResizeState(9);
        int frame = 0;
        for (const SSizingFrame& f : script.frames) {
            SCOPED_TRACE(frame++);
            // The space is reserved directly, without registering the system, so a script can ask
            // for any number of particles without creating them.
            manager.reserve(slot, f.particles, 4, 6);
            manager.update(f.ms);
            EXPECT_EQ(pool.vertexCapacity, f.vertexCapacity);
            EXPECT_EQ(pool.indexCapacity, f.indexCapacity);
            EXPECT_EQ(manager.getLastResizeState(), f.state);
            // A NaN added to the timer would stay there, and as comparisons with NaN are false the
            // pool would no longer shrink.
            EXPECT_FALSE(std::isnan(pool.shrinkTimer));
            // Both halves hold the capacities.
            for (u32 h = 0; h < 2; ++h) {
                // Both halves are resized together, because the next frame writes to the other one
                // and expects the same room.
                EXPECT_EQ(set.vertexStreams[h]->getStreams()[0].Buffer->getSize(), f.vertexCapacity);
                EXPECT_EQ(set.indexStreams[h].Buffer->getSize(), f.indexCapacity);
            }
            // No system registered: the frame ends at once.
            manager.finishFrameIfDone(slot, 0);
            EXPECT_EQ(pool.requestedVertices, 0u);
        }
    }
}

// Three ways to read the state are compared: getBufferResize and getLastResizeState leave it as it
// is, while readLastResizeState returns it and resets it to ResizeNone. Hence the second read in a
// row no longer reports the growth.
TEST(ParticleBufferManagerTest, TheResizeStateIsReadAndSetBackToOne)
{
    CBatchRecordingDriver driver;
    SMaterials materials(&driver);
    SManagerScope scope;
    CParticleSystemBufferManager& manager = scope.manager;
    SSharedSystem system(kBillboardMask, materials.get(0), 1);
    EXPECT_EQ(manager.getLastResizeState(), CParticleSystemBufferManager::ResizeNone);
    // The pool was sized for one particle and has 14400 vertex bytes. 600 particles need 57600, so
    // the update has to grow it.
    manager.reserve(system->sharedSlot, 600, 4, 6);
    manager.update(16);
    // The particle manager's value is the buffer manager's.
    CParticleSystemManager& particles = CParticleSystemManager::getInstance();
    EXPECT_EQ(particles.getBufferResize(), CParticleSystemBufferManager::ResizeGrew);
    EXPECT_EQ(manager.readLastResizeState(), CParticleSystemBufferManager::ResizeGrew);
    EXPECT_EQ(manager.readLastResizeState(), CParticleSystemBufferManager::ResizeNone);
    // Writing through the particle manager lands in the same value, which the buffer manager then
    // reports.
    particles.setBufferResize(0);
    EXPECT_EQ(manager.getLastResizeState(), 0);
}

// ---- Batching ----

struct SScriptSystem {
    // The mask decides the pool, since systems of equal vertex format share one.
    u32 mask;
    int material;
    u32 particles;  // written unless invisible
    bool invisible;
    // Passed to finishSharedBake, where it ends the batch at this system even if the next one
    // could have joined it.
    bool close;  // the close flag the node presets
};

// draws has one list per system, in drawing order. An empty list means the system's draw call drew
// nothing, usually because its particles are part of a batch that a later system draws.
struct SBatchScript {
    const char* what;
    std::vector<SScriptSystem> systems;
    // Per system, the batches its draw call drew: pool letter (A 24-byte
    // vertices, B 36-byte), material, vertex range and index range (byte
    // offset, count).
    std::vector<std::vector<std::string>> draws;
};

constexpr u32 A = kBillboardMask;
// Particles in this pool take 5 vertices and 12 indices instead of 4 and 6, so one of them reads
// as v0-4 n12.
constexpr u32 B = kBillboardMask | kNormalBit;

// In the case of different keys, the first system writes 2 quads: vertices 0 to 7 and 12 indices.
// The second batch therefore starts at vertex 8 and at byte 12 * 2 = 24, and its 3 quads give
// vertices 8 to 19 and 18 indices. Both batches are drawn by the second system, because the first
// batch is cut only when the second system bakes.
const SBatchScript kBatchScripts[] = {
    {"equal keys: one batch, drawn by the last",
     {{A, 0, 2, false, false}, {A, 0, 3, false, false}},
     {{}, {"A m0 v0-19 o0 n30"}}},
    {"two materials of equal keys: one batch",
     {{A, 0, 2, false, false}, {A, 2, 3, false, false}},
     {{}, {"A m2 v0-19 o0 n30"}}},
    {"different keys: two batches with the two materials",
     {{A, 0, 2, false, false}, {A, 1, 3, false, false}},
     {{}, {"A m0 v0-7 o0 n12", "A m1 v8-19 o24 n18"}}},
    {"a key change inside a run of three",
     {{A, 0, 1, false, false}, {A, 0, 1, false, false}, {A, 1, 1, false, false}},
     {{}, {}, {"A m0 v0-7 o0 n12", "A m1 v8-11 o24 n6"}}},
    {"two pools interleaved cut at every change of pool",
     {{A, 0, 1, false, false}, {B, 0, 1, false, false}, {A, 0, 1, false, false}, {B, 0, 1, false, false}},
     {{}, {"A m0 v0-3 o0 n6"}, {"B m0 v0-4 o0 n12", "A m0 v4-7 o12 n6"}, {"B m0 v5-9 o24 n12"}}},
    {"a preset close flag closes the batch",
     {{A, 0, 1, false, true}, {A, 0, 1, false, false}},
     {{"A m0 v0-3 o0 n6"}, {"A m0 v4-7 o12 n6"}}},
    {"the last system wrote nothing: it draws the open batch",
     {{A, 0, 1, false, false}, {A, 0, 1, true, false}},
     {{}, {"A m0 v0-3 o0 n6"}}},
    {"the first system wrote nothing", {{A, 0, 1, true, false}, {A, 0, 1, false, false}}, {{}, {"A m0 v0-3 o0 n6"}}},
    {"nothing written with a close flag while another pool is open",
     {{A, 0, 1, false, false}, {B, 0, 1, true, true}, {A, 1, 1, false, false}},
     {{}, {"A m0 v0-3 o0 n6"}, {"A m1 v4-7 o12 n6"}}},
    {"no system wrote anything", {{A, 0, 1, true, false}, {A, 0, 1, true, true}}, {{}, {}}},
};

std::string describe(const CBatchRecordingDriver::SDraw& d, const SMaterials& materials)
{
    // The stride is enough to name the pool, as the scripts use just these two formats. A question
    // mark makes another stride fail the comparison visibly.
    std::string text = d.stride == 24 ? "A" : d.stride == 36 ? "B" : "?";
    text += " m" + std::to_string(materials.indexOf(d.material));
    // endVertex is exclusive and the scripts write inclusive ranges: 8 and 20 become v8-19.
    text += " v" + std::to_string(d.firstVertex) + "-" + std::to_string(d.endVertex - 1);
    text += " o" + std::to_string(d.offset) + " n" + std::to_string(d.count);
    return text;
}

TEST(ParticleBufferManagerTest, FrameScriptsCutBatchesWhereTheStateChanges)
{
    for (const SBatchScript& script : kBatchScripts) {
        SCOPED_TRACE(script.what);
        CBatchRecordingDriver driver;
        SMaterials materials(&driver);
        SManagerScope scope;
        CParticleSystemBufferManager& manager = scope.manager;
        // Held by pointer because a shared system can be neither copied nor moved; its particle
        // system points at the view matrix inside it.
        std::vector<std::unique_ptr<SSharedSystem>> systems;
        for (const SScriptSystem& s : script.systems) {
            systems.push_back(std::make_unique<SSharedSystem>(s.mask, materials.get(s.material), 100));
            systems.back()->add(s.particles, s.invisible ? 0 : 255);
        }
        // Two frames: the second runs on the other halves.
        for (u32 frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(frame);
            for (auto& s : systems) {
                s->registerForFrame();
            }
            manager.update(16);
            // Counts the bakes still to come for each slot. Two entries suffice, since a script
            // has at most the pools A and B.
            std::vector<s32> toBake(2, 0);
            for (auto& s : systems) {
                ++toBake[static_cast<size_t>(s->system->sharedSlot)];
            }
            // The batched bake, in drawing order.
            driver.draws.clear();
            // The whole frame is baked before the first draw, as the last system of a pool decides
            // where its final batch ends.
            for (size_t i = 0; i < systems.size(); ++i) {
                SCOPED_TRACE(i);
                IColladaParticleSystem& system = *systems[i]->system;
                const s32 slot = system.sharedSlot;
                const bool wrote = system.bake();
                EXPECT_EQ(wrote, !script.systems[i].invisible);
                // Called even when nothing was written. The system still counts as processed, and
                // if it is the last one it has to close the batch that earlier systems left open.
                system.finishSharedBake(script.systems[i].close, wrote);
                // The pool's last bake leaves it unmapped, its counter ready
                // for the draws.
                const CParticleBufferSet& set = *manager.getBufferSet(slot);
                if (--toBake[static_cast<size_t>(slot)] == 0) {
                    EXPECT_FALSE(set.mapped[set.current]);
                    EXPECT_EQ(manager.getProcessedCount(slot, 0), 0);
                }
            }
            // Baking only fills buffers and cuts batches; a draw at this point would come too
            // early.
            EXPECT_TRUE(driver.draws.empty());
            // The draws, in the same order.
            for (size_t i = 0; i < systems.size(); ++i) {
                SCOPED_TRACE(i);
                IColladaParticleSystem& system = *systems[i]->system;
                // Cleared for each system, so a batch is credited to the very draw call that
                // issued it.
                driver.draws.clear();
                ASSERT_EQ(system.beginRender(), 4u);
                system.drawSharedBatches();
                std::vector<std::string> drawn;
                for (const CBatchRecordingDriver::SDraw& d : driver.draws) {
                    drawn.push_back(describe(d, materials));
                    EXPECT_TRUE(d.identityWorld);
                    EXPECT_FALSE(d.dynamicBatching);
                }
                EXPECT_EQ(drawn, script.draws[i]);
            }
            // Every pool drew all its systems: counters reset, halves flipped.
            for (s32 slot = 0; slot < manager.getSlotCount(); ++slot) {
                const SParticleBufferPool& pool = *manager.getPool(slot);
                const CParticleBufferSet& set = *manager.getBufferSet(slot);
                EXPECT_EQ(pool.registeredCount, 0);
                EXPECT_EQ(pool.processedCount, 0);
                EXPECT_EQ(pool.batchesDrawn, 0);
                EXPECT_TRUE(pool.batchLastVertex.empty());
                EXPECT_EQ(pool.requestedVertices, 0u);
                // The halves alternate: the first frame writes half 0 and leaves 1 current, the
                // second leaves 0 current again. The new current half must be empty, or old
                // vertices would be counted into the next frame.
                EXPECT_EQ(set.current, 1 - frame);
                EXPECT_FALSE(set.mapped[0] || set.mapped[1]);
                EXPECT_EQ(set.vertexStreams[set.current]->getVertexCount(), 0u);
                EXPECT_EQ(set.indexStreams[set.current].IndexCount, 0u);
            }
            // A pool left pending would carry an open batch over into the next frame.
            EXPECT_EQ(manager.getPendingPool(), -1);
        }
    }
}

// An atlas entry: a region of its parent texture.
class CRegionTexture final : public video::CNullTexture {
public:
    explicit CRegionTexture(const boost::intrusive_ptr<video::ITexture>& atlas)
        : video::CNullTexture("region", nullptr, description())
    {
        setParent(atlas);
    }
    // Static because it is called to build the base class, when the object itself does not exist
    // yet.
    static video::STextureDesc description()
    {
        video::STextureDesc desc;
        desc.width = 4;
        desc.height = 4;
        return desc;
    }
};

// drawNextBatch is called directly instead of through the systems. The pool is then not reset
// after its last draw, and the batch count and stream ranges can still be inspected.
TEST(ParticleBufferManagerTest, ABatchDrawsItsRangeWithTheParentTextureAndNoDynamicBatching)
{
    CBatchRecordingDriver driver;
    SMaterials materials(&driver);
    const boost::intrusive_ptr<video::ITexture> atlas = tesseltest::makeTexture();
    const boost::intrusive_ptr<video::ITexture> region(new CRegionTexture(atlas));
    video::CMaterial* material = materials.get(1);
    ASSERT_TRUE(material->setParameterTexture(materials.textureParameter(), 0, region));
    SManagerScope scope;
    CParticleSystemBufferManager& manager = scope.manager;
    SSharedSystem first(kBillboardMask, materials.get(0), 10);
    SSharedSystem second(kBillboardMask, material, 10);
    first.add(2);
    second.add(3);
    first.registerForFrame();
    second.registerForFrame();
    manager.update(16);
    ASSERT_TRUE(first->bake());
    first->finishSharedBake(false, true);
    ASSERT_TRUE(second->bake());
    second->finishSharedBake(false, true);
    // The second system closed the run, so it is the one that has to draw, beginning with batch 0.
    ASSERT_EQ(second->batchToDraw, 0);
    ASSERT_TRUE(second->closeBatch);

    // The option and the world transform are set to the opposite of what a batch needs. The draw
    // must override them, and the option must be found switched on again afterwards.
    driver.setOption(video::EDO_DYNAMIC_BATCHING, true);
    matrix4 moved;
    moved.setTranslation(vector3df(5, 6, 7));
    driver.setTransform(video::ETS_WORLD, moved);
    const CParticleBufferSet& set = *manager.getBufferSet(0);
    const video::SIndexStream& indices = set.indexStreams[set.current];
    manager.drawNextBatch(0);
    manager.drawNextBatch(0);
    ASSERT_EQ(driver.draws.size(), 2u);
    // The first batch belongs to material 0; the second is the one with the region texture.
    const CBatchRecordingDriver::SDraw& drawn = driver.draws[1];
    EXPECT_EQ(drawn.material, material);
    EXPECT_EQ(drawn.texture, atlas.get());
    // The first system's 2 particles lie in front: 2 * 6 indices of 2 bytes make 24 bytes, and 2 *
    // 4 vertices make 8. The second system's 3 particles add 18 indices and 12 vertices, which
    // ends the range at 20.
    EXPECT_EQ(drawn.offset, 2u * 12);
    EXPECT_EQ(drawn.count, 18u);
    EXPECT_EQ(drawn.firstVertex, 8u);
    EXPECT_EQ(drawn.endVertex, 20u);
    EXPECT_TRUE(drawn.identityWorld);
    EXPECT_FALSE(drawn.dynamicBatching);
    EXPECT_EQ(driver.draws[0].texture, materials.textures[0].get());
    // Everything is back: the region, the option and the stream's range.
    video::ITexture* bound = nullptr;
    ASSERT_TRUE(material->getParameter(materials.textureParameter(), 0, bound));
    EXPECT_EQ(bound, region.get());
    EXPECT_TRUE(driver.getOption(video::EDO_DYNAMIC_BATCHING));
    EXPECT_EQ(indices.Offset, 0u);
    // The stream covers the whole pool again, (2 + 3) * 6 = 30 indices, and not just the batch
    // drawn last.
    EXPECT_EQ(indices.IndexCount, 30u);
    EXPECT_EQ(indices.FirstVertex, 0u);
    EXPECT_EQ(indices.EndVertex, 0u);
    EXPECT_EQ(manager.getPool(0)->batchesDrawn, 2);
    // A draw past the batches cut draws nothing.
    manager.drawNextBatch(0);
    EXPECT_EQ(driver.draws.size(), 2u);
}

// Two materials of one two-pass renderer that differ only in their texture
// hash alike (every technique of several passes does), yet draw apart: two
// systems using them draw twice, each with its own texture.
TEST(ParticleBufferManagerTest, MultiPassMaterialsThatDifferInTextureDrawApart)
{
    CBatchRecordingDriver driver;
    std::vector<video::SShaderParameterDef> parameters{
        tesseltest::parameter("Map", video::ESPS_TEXTURE, video::ESPT_SAMPLER2D)};
    const u32 size = tesseltest::layOut(parameters);
    std::vector<video::SShaderParameterDef> bound{
        tesseltest::parameter("world", video::ESPS_NONE, video::ESPT_FLOAT4X4), parameters[0]};
    bound[1].index = -1;
    video::CMaterialRenderer::SPassDefinition passes[2];
    for (video::CMaterialRenderer::SPassDefinition& pass : passes) {
        pass.program = new tesseltest::CPlaceholderProgram(7, {}, 0, bound, 1);
        pass.hasBindingIds = true;
    }
    const video::CMaterialRenderer::STechnique technique{"main", 2, passes};
    const u16 ids[] = {0, 0};  // each pass binds the texture
    const boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        video::CMaterialRenderer::create(&driver, video::CMaterialRenderer::INVALID_ID, "two", 0, nullptr, 1,
                                         &technique, 1, parameters.data(), size, 2, ids);
    ASSERT_TRUE(renderer);
    const u16 map = renderer->getParameterIDBySemantic(video::ESPS_TEXTURE, 0, false);
    const boost::intrusive_ptr<video::ITexture> textures[2] = {tesseltest::makeTexture(), tesseltest::makeTexture()};
    boost::intrusive_ptr<video::CMaterial> materials[2];
    for (size_t i = 0; i < 2; ++i) {
        materials[i] = new video::CMaterial(renderer.get());
        ASSERT_TRUE(materials[i]->setParameterTexture(map, 0, textures[i]));
    }
    // The test rests on this: if the keys differed, the batches would be cut for that reason and
    // the texture would prove nothing.
    ASSERT_EQ(tessel::scene::CSceneManager::getMaterialSortKey(materials[0].get(), 0),
              tessel::scene::CSceneManager::getMaterialSortKey(materials[1].get(), 0));

    SManagerScope scope;
    CParticleSystemBufferManager& manager = scope.manager;
    SSharedSystem first(kBillboardMask, materials[0].get(), 10);
    SSharedSystem second(kBillboardMask, materials[1].get(), 10);
    first.add(2);
    second.add(3);
    first.registerForFrame();
    second.registerForFrame();
    manager.update(16);
    // Both systems bake before either draws, and the close flag is preset on the second alone. A
    // cut between the two must therefore come from the materials.
    for (SSharedSystem* s : {&first, &second}) {
        const bool wrote = (*s)->bake();
        ASSERT_TRUE(wrote);
        (*s)->finishSharedBake(s == &second, wrote);
    }
    for (SSharedSystem* s : {&first, &second}) {
        ASSERT_EQ((*s)->beginRender(), 4u);
        (*s)->drawSharedBatches();
    }
    std::vector<std::pair<video::CMaterial*, u32>> drawn;  // material, index count
    for (const CBatchRecordingDriver::SDraw& d : driver.draws) {
        EXPECT_EQ(d.texture, d.material == materials[0].get() ? textures[0].get() : textures[1].get());
        // With two passes the driver may record a batch more than once in a row. Neighbouring
        // records of one material are folded into one entry, so the list shows batches and not
        // passes.
        if (drawn.empty() || drawn.back().first != d.material) {
            drawn.emplace_back(d.material, d.count);
        }
    }
    // 2 particles give 12 indices and 3 give 18; a merged batch would show up as a single entry of
    // 30.
    const std::vector<std::pair<video::CMaterial*, u32>> expected{{materials[0].get(), 12u}, {materials[1].get(), 18u}};
    EXPECT_EQ(drawn, expected);
}

// ---- Slots ----

TEST(ParticleBufferManagerTest, ErasingPoolZeroRenumbersTheOthers)
{
    CBatchRecordingDriver driver;
    SMaterials materials(&driver);
    SManagerScope scope;
    CParticleSystemBufferManager& manager = scope.manager;
    // The two holders of slot 0 are held by pointer so that they can be destroyed in the middle of
    // the test, one at a time.
    auto first = std::make_unique<SSharedSystem>(kBillboardMask, materials.get(0), 10);
    auto firstAgain = std::make_unique<SSharedSystem>(kBillboardMask, materials.get(0), 10);
    SSharedSystem second(kBillboardMask | kCustomBit, materials.get(0), 10);
    SSharedSystem third(kBillboardMask | kNormalBit, materials.get(0), 10);
    EXPECT_EQ(first->system->sharedSlot, 0);
    EXPECT_EQ(firstAgain->system->sharedSlot, 0);
    EXPECT_EQ(second->sharedSlot, 1);
    EXPECT_EQ(third->sharedSlot, 2);
    EXPECT_EQ(manager.getSlotHolders(0), 2);
    // The custom attribute adds 16 bytes to the plain 24 and the normal adds 12, so the strides
    // tell the sets apart after they have moved.
    EXPECT_EQ(manager.getBufferSet(1)->vertexStride, 40);
    EXPECT_EQ(manager.getBufferSet(2)->vertexStride, 36);
    EXPECT_EQ(manager.getDriver(), &driver);

    // One holder less keeps the pool.
    firstAgain.reset();
    EXPECT_EQ(manager.getSlotCount(), 3);
    EXPECT_EQ(second->sharedSlot, 1);
    // The last holder erases pool 0 and set 0; the others move down.
    first.reset();
    ASSERT_EQ(manager.getSlotCount(), 2);
    // The slot number stored in each remaining system is rewritten when a pool goes. A copy of a
    // slot number kept elsewhere would now name the wrong pool.
    EXPECT_EQ(second->sharedSlot, 0);
    EXPECT_EQ(third->sharedSlot, 1);
    EXPECT_TRUE(manager.slotMatchesFormat(kBillboardMask | kCustomBit, 0));
    EXPECT_TRUE(manager.slotMatchesFormat(kBillboardMask | kNormalBit, 1));
    // Slot 2 is past the end by now, and the query answers false for it.
    EXPECT_FALSE(manager.slotMatchesFormat(kBillboardMask, 2));
    EXPECT_EQ(manager.getBufferSet(0)->vertexStride, 40);
    EXPECT_EQ(manager.getBufferSet(1)->vertexStride, 36);
    // The moved pools still draw.
    third.add(1);
    third.registerForFrame();
    manager.update(16);
    ASSERT_TRUE(third->bake());
    third->finishSharedBake(false, true);
    third->drawSharedBatches();
    ASSERT_EQ(driver.draws.size(), 1u);
    // The stride of 36 shows that the draw used the buffer set that moved along with the pool, and
    // not its neighbour with 40.
    EXPECT_EQ(driver.draws[0].stride, 36u);
}

// ---- Past what 16-bit indices reach ----

TEST(ParticleBufferManagerTest, ASystemPastVertex65535IsNotBakedAndSaysSoOnce)
{
    // Declared first so that it outlives the manager and the systems and catches what they log
    // throughout.
    tesseltest::RecordingLogger logger;
    CBatchRecordingDriver driver;
    SMaterials materials(&driver);
    SManagerScope scope;
    CParticleSystemBufferManager& manager = scope.manager;
    // 16384 quads fill vertices 0 to 65535; one more quad would wrap.
    SSharedSystem full(kBillboardMask, materials.get(0), 16384);
    // Its quad would need vertices 65536 to 65539, and a 16-bit index ends at 65535.
    SSharedSystem extra(kBillboardMask, materials.get(0), 1);
    full.add(16384);
    extra.add(1);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        driver.draws.clear();
        full.registerForFrame();
        extra.registerForFrame();
        manager.update(16);
        ASSERT_TRUE(full->bake());
        full->finishSharedBake(false, true);
        EXPECT_FALSE(extra->bake());
        // The refused system still reports its bake. It is the last one registered, so this call
        // is also what closes the batch of the full system.
        extra->finishSharedBake(false, false);
        full->drawSharedBatches();
        extra->drawSharedBatches();
        ASSERT_EQ(driver.draws.size(), 1u);
        // The end is exclusive, so 65536 means that vertex 65535 is still used and the limit is
        // reached exactly.
        EXPECT_EQ(driver.draws[0].endVertex, 65536u);
        EXPECT_EQ(driver.draws[0].count, 16384u * 6);
    }
    // Counted over both frames: the system is refused in each of them, but the message may appear
    // just once.
    size_t warnings = 0;
    for (const auto& m : logger.messages) {
        warnings += m.text.find("particle system not drawn") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(warnings, 1u);
}

}  // namespace particlebuffermanagertest
