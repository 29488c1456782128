// Particle emission: births and their timing, the eight emitter shapes and
// the sphere's direction table, and the initialisers of the newborn.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "AnimationFixtures.h"
#include "RecordingLogger.h"
#include "tessel/collada/CAnimationBlock.h"
#include "tessel/collada/animation/CTimeline.h"
#include "tessel/collada/ps/CParticleEmitterShapes.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/ParticleColorHsva.h"
#include "tessel/core/EngineStatics.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CPrimitiveMeshBuilder.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CNullBuffer.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IVideoDriver.h"

namespace particleemission {

using tessel::f32;
using tessel::s32;
using tessel::u16;
using tessel::u32;
using tessel::collada::CAnimationBlock;
using tessel::collada::CTimeline;
using tessel::collada::ps::CMeshEmitterShape;
using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::CPointEmitterShape;
using tessel::collada::ps::IColladaParticleSystem;
using tessel::collada::ps::IParticleEmitterShape;
using tessel::collada::ps::SEmitterShapeSizes;
using tessel::collada::ps::SParticle;
using tessel::collada::ps::SParticleHsva;
using tessel::collada::ps::SRandomGenerator;
using tessel::core::matrix4;
using tessel::core::vector3df;
using tessel::video::SColor;
using tesseltest::ChannelFixture;
using tesseltest::ChannelSpec;

constexpr f32 TwoPi = 6.2831855f;

// Any non-null block: curves are read only while the curve data is set.
const CAnimationBlock* anyBlock()
{
    // The cast only supplies an address: storage holds no real block, so nothing may read through
    // this pointer as a CAnimationBlock. Being static, it stays a valid address after the call
    // returns.
    static const tessel::u64 storage = 0;
    return reinterpret_cast<const CAnimationBlock*>(&storage);
}

// Times and values pair up by index, so both lists need the same length. The values are turned
// into raw key bytes, which is the form in which ChannelSpec takes its keys.
ChannelFixture floatTrack(std::vector<s32> times, std::vector<f32> values)
{
    ChannelSpec spec;
    spec.type = 14;
    spec.timeType = 4;
    spec.times = std::move(times);
    spec.keys = tesseltest::asBytes(values);
    return ChannelFixture(spec);
}

// A listed system, removed and deleted with the fixture; the pool's live
// count is back where it was afterwards.
class ParticleEmissionTest : public ::testing::Test {
protected:
    // The manager is shared by the whole process, so the tests compare against this starting count
    // and not against zero.
    void SetUp() override { liveBefore = manager.getLiveRecordCount(); }
    void TearDown() override
    {
        // Each system leaves the manager's list before it is deleted, so the list does not keep a
        // pointer to a dead object. The count is compared only after the loop, because records
        // still held by a system are live until it is gone. This runs after the test body's locals
        // are destroyed, which is why tests detach the matrices and timelines they lent to a
        // system.
        for (IColladaParticleSystem* system : made) {
            manager.removeParticleSystem(system);
            delete system;
        }
        EXPECT_EQ(manager.getLiveRecordCount(), liveBefore);
    }
    // The fixture owns the system and the reference stays valid until TearDown. The life time of
    // 100 is far longer than the steps most tests take, so particles do not die of age unless a
    // test lowers it.
    IColladaParticleSystem& make()
    {
        IColladaParticleSystem* system = manager.createParticleSystem();
        made.push_back(system);
        system->lifeTimeValue = 100.0f;
        system->maxParticles = 100;
        return *system;
    }
    // `count` blank records as the newborn of a step of `step` seconds
    // ending at `time`.
    static void addNewborns(IColladaParticleSystem& system, u32 count, f32 step = 0.1f, f32 time = 1.0f)
    {
        // The records come from the manager's pool, so they count as live until the system gives
        // them back. The count must be above 0, since the birth interval divides by it: 10
        // newborns in a step of 0.1 s are 0.01 s apart. On a fresh system the newborn range starts
        // at index 0, the value the tests then pass to the initialisers.
        for (u32 i = 0; i < count; ++i) {
            system.particles.push_back(CParticleSystemManager::getInstance().allocateParticle());
        }
        system.timeStep = step;
        system.time = time;
        system.birthInterval = step / static_cast<f32>(count);
    }

    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    std::vector<IColladaParticleSystem*> made;
    size_t liveBefore = 0;
};

// Births ------------------------------------------------------------------

struct SBirthRow {
    const char* name;
    std::function<void(IColladaParticleSystem&)> setUp;
    // Before step i (0 first).
    std::function<void(IColladaParticleSystem&, size_t)> beforeStep;
    f32 step;
    // Its length also sets how many steps the row runs, so a beforeStep that indexes an array by
    // step needs as many entries.
    std::vector<u32> newborn;  // per step
    f32 carry;                 // after the last step
    size_t live;               // after the last step
};

TEST_F(ParticleEmissionTest, BirthsFollowRateCarryTimelineAndBooking)
{
    ChannelFixture everyHundredMs =
        floatTrack({0, 100, 200, 300, 400, 500, 600, 700, 800, 900}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    boost::intrusive_ptr<CTimeline> timeline(new CTimeline);
    // The range matches the track: ten keys 100 ms apart, from 0 to 900, in a loop of 1000 ms.
    // Without looping the last step of the wrap row could not reach back from 50 ms to 800 ms.
    timeline->setRange(0.0f, 1000.0f, true);
    timeline->setLooping(true);
    const auto followTrack = [&](IColladaParticleSystem& s) {
        s.curveData = anyBlock();
        s.emissionTrack = &everyHundredMs.track();
        s.syncToTimeline = 1;
        // One birth for each key crossed in a step of 0.25 s.
        s.emissionRate = 4.0f;
    };
    // Births per step are rate times step plus the carry. In the first row 10 * 0.05 gives 0.5, so
    // step 0 bears none and carries 0.5, step 1 reaches 1.0 and bears one, and the pattern repeats
    // with nothing carried after step 3.
    const SBirthRow rows[] = {
        {"the carry alternates",
         [](IColladaParticleSystem& s) { s.emissionRate = 10.0f; },
         nullptr,
         0.05f,
         {0, 1, 0, 1},
         0.0f,
         2},
        {"a full list gives an empty range",
         [](IColladaParticleSystem& s) {
             // 100 * 0.05 asks for five births, exactly the maximum, so the first step fills the
             // list. The second step has no room and drops its five births, leaving the carry at
             // 0.
             s.emissionRate = 100.0f;
             s.maxParticles = 5;
         },
         nullptr,
         0.05f,
         {5, 0},
         0.0f,
         5},
        {"a lower maximum frees the surplus",
         [](IColladaParticleSystem& s) { s.emissionRate = 100.0f; },
         [](IColladaParticleSystem& s, size_t step) { s.maxParticles = step == 1 ? 3 : s.maxParticles; },
         0.05f,
         {5, 0},
         0.0f,
         3},
        {"a track without a timeline emits nothing",
         [&](IColladaParticleSystem& s) {
             followTrack(s);
             // A carry that is not zero shows that the steps leave it alone: it is still 0.75
             // after both, neither added to nor spent.
             s.emissionCarry = 0.75f;
         },
         nullptr,
         0.25f,
         {0, 0},
         0.75f,
         0},
        {"the timeline's keys crossed are summed, across the wrap too",
         [&](IColladaParticleSystem& s) {
             followTrack(s);
             s.timeline = timeline.get();
         },
         [&](IColladaParticleSystem&, size_t step) {
             // 0 -> 250 ms counts keys 0, 100 and 200; 800 -> 50 wraps and counts
             // 800 (where the step starts), 900 and 0.
             const f32 now[] = {250.0f, 50.0f};
             // The start of the step comes from its length, not from the time set before it. For
             // 50 ms it is 50 - 250 = -200, which wraps to 800. Counting on from the earlier 250
             // ms would cross eight keys instead of three.
             timeline->setCurrentTime(now[step]);
         },
         0.25f,
         {3, 3},
         0.0f,
         6},
        {"births stop at the booking and are not carried",
         [](IColladaParticleSystem& s) {
             // 90 * 0.05 asks for 4.5 births but only four places are booked, so four are born and
             // the remaining half is dropped as well. Raising the maximum to 100 before step 1
             // does not add places: the booking made for four still holds and no particle is born.
             s.emissionRate = 90.0f;
             s.maxParticles = 4;
         },
         [](IColladaParticleSystem& s, size_t step) { s.maxParticles = step == 1 ? 100 : s.maxParticles; },
         0.05f,
         {4, 0},
         0.0f,
         4},
        {"no limit of its own books the whole budget",
         [](IColladaParticleSystem& s) {
             s.emissionRate = 100.0f;
             s.maxParticles = 0;
         },
         nullptr,
         0.05f,
         {5},
         0.0f,
         5},
    };
    for (const SBirthRow& row : rows) {
        SCOPED_TRACE(row.name);
        IColladaParticleSystem& system = make();
        row.setUp(system);
        for (size_t i = 0; i < row.newborn.size(); ++i) {
            if (row.beforeStep) {
                row.beforeStep(system, i);
            }
            // generateParticles is called directly here, without update, so the step and the
            // running time have to be set by hand before each call.
            system.timeStep = row.step;
            system.time += row.step;
            const size_t before = system.particles.size();
            // The result is the index of the first newborn, so the newborn are the entries from
            // there to the end of the list. A full list returns its own size, which makes the
            // range empty.
            const u32 first = system.generateParticles();
            EXPECT_EQ(system.particles.size() - first, row.newborn[i]) << "step " << i;
            // The newborn range may start below the old size, because surplus particles are freed
            // first. With the maximum lowered from 5 to 3 the old size is 5 and the range starts
            // at 3.
            EXPECT_LE(first, before);
        }
        EXPECT_NEAR(system.emissionCarry, row.carry, 1e-5f);
        EXPECT_EQ(system.particles.size(), row.live);
        // The list has to stay within the storage it booked, whatever the rate asks for.
        EXPECT_LE(system.particles.size(), system.particles.capacity());
        // The system lives on until TearDown, while the track and the timeline are locals of this
        // test, so it must let go of them here.
        system.curveData = nullptr;
        system.timeline = nullptr;
    }
    // The unlimited system booked the budget, which it also reports.
    EXPECT_EQ(made.back()->particles.capacity(), static_cast<size_t>(manager.getParticleBudget()));
    EXPECT_EQ(made.back()->getEffectiveMaxParticles(), manager.getParticleBudget());
}

// Newborns are spread over the step: their ages and their places along the
// emitter's movement follow their rank.
TEST_F(ParticleEmissionTest, NewbornsAreSpreadOverTheStep)
{
    IColladaParticleSystem& system = make();
    matrix4 node;
    system.nodeMatrix = &node;
    // Type 3 emits exactly at the node's translation, so the positions checked below show the
    // movement of the emitter alone, with no random offset.
    system.shapeType = 3;
    system.emissionRate = 40.0f;
    system.lifeTimeValue = 10.0f;
    // Keep the update order: the default sorts the list by distance.
    system.sortMode = 0;
    // The shape is rebuilt here, so shapeType has to be set before this call.
    system.reinitialize();
    // 40 births a second over 0.1 s make four particles at the origin. This update also gives the
    // next one a starting place for the emitter, from which the move to x = 10 is measured.
    system.update(0.1f);
    ASSERT_EQ(system.particles.size(), 4u);
    node.setTranslation(vector3df(10.0f, 0.0f, 0.0f));
    system.update(0.1f);
    ASSERT_EQ(system.particles.size(), 8u);
    for (u32 i = 0; i < 4; ++i) {
        // Entries 4 to 7 are the newborn of the second update. Age is a fraction of the life time,
        // so age * lifeTime is the time lived in seconds: 0.025, 0.05, 0.075 and 0.1. The places
        // are 2.5, 5, 7.5 and 10 along the move from 0 to 10.
        const SParticle& p = *system.particles[4 + i];
        EXPECT_NEAR(p.age * p.lifeTime, 0.025f * static_cast<f32>(i + 1), 1e-6f) << i;
        EXPECT_NEAR(p.position.X, 2.5f * static_cast<f32>(i + 1), 1e-5f) << i;
    }
    system.nodeMatrix = nullptr;
}

// A particle born without life stays dead whatever the step: a long step
// must not bring its age back below 1.
TEST_F(ParticleEmissionTest, BornDeadStaysDeadOverLongSteps)
{
    IColladaParticleSystem& system = make();
    system.lifeTimeValue = 0.0f;
    addNewborns(system, 2);
    system.initPLife(0);
    // The step is chosen to expose a plain age + step / lifeTime. With a life time of -1 that
    // would turn an age of 2 into 2 - 3 = -1, and the dead particle would count as alive again.
    system.timeStep = 3.0f;
    system.applyPLife();
    for (const SParticle* p : system.particles) {
        EXPECT_EQ(p->lifeTime, -1.0f);
        EXPECT_EQ(p->age, 2.0f);
    }
    // A rate of 1 over 3 s asks for more births, and these are born without life too. The list
    // must still end up empty, so both the old dead and the new ones have to be swept in the same
    // update.
    system.emissionRate = 1.0f;
    system.update(3.0f);
    EXPECT_TRUE(system.particles.empty());
}

// Dead records go back in one batch; what the pool did not hand out, null
// entries and repeats are skipped.
TEST_F(ParticleEmissionTest, RecordsGoBackInOneBatch)
{
    std::vector<SParticle*> records;
    for (int i = 0; i < 300; ++i) {
        records.push_back(manager.allocateParticle());
    }
    EXPECT_EQ(manager.getLiveRecordCount(), liveBefore + 300);
    SParticle foreign;
    // The age is a marker: this record lives on the stack and not in the pool, and the check after
    // the call shows that freeing left it untouched.
    foreign.age = 0.5f;
    records.push_back(nullptr);
    records.push_back(&foreign);
    // This repeats a record already in the batch. It has to be counted once, or the live count
    // would fall below where it began.
    records.push_back(records[17]);
    // Only the first half is reversed, so the batch is neither in the order of allocation nor
    // fully backwards, and freeing may not rely on either order.
    std::reverse(records.begin(), records.begin() + 150);
    manager.freeParticles(records.data(), records.size());
    EXPECT_EQ(manager.getLiveRecordCount(), liveBefore);
    EXPECT_EQ(foreign.age, 0.5f);
    // The pool hands them out again.
    SParticle* again = manager.allocateParticle();
    EXPECT_EQ(manager.getLiveRecordCount(), liveBefore + 1);
    EXPECT_TRUE(manager.freeParticle(again));
}

// Shapes ------------------------------------------------------------------

struct SShapeRow {
    s32 type;
    const char* name;
    // The sizes are the very array the shape was given pointers to, so a check can change a size
    // while the shape exists and see when the shape takes it up.
    std::function<void(IParticleEmitterShape&, f32* sizes, SRandomGenerator&)> check;
};

matrix4 translated(const vector3df& at, f32 scale = 1.0f)
{
    matrix4 m;
    // These are the diagonal entries, so the scale is the same along all three axes and there is
    // no rotation.
    m[0] = m[5] = m[10] = scale;
    m.setTranslation(at);
    return m;
}

// Both bounds are included, and all three coordinates must lie between them.
bool within(const vector3df& p, f32 low, f32 high)
{
    return p.X >= low && p.X <= high && p.Y >= low && p.Y <= high && p.Z >= low && p.Z <= high;
}

TEST(ParticleEmitterShapes, EveryShapeEmitsInsideItsForm)
{
    // The sphere reads the directions the manager fills.
    CParticleSystemManager::getInstance();
    const vector3df centre(3.0f, -1.0f, 2.0f);
    const SShapeRow rows[] = {
        {0, "the default box at the identity",
         [](IParticleEmitterShape& shape, f32*, SRandomGenerator& random) {
             for (int i = 0; i < 500; ++i) {
                 ASSERT_TRUE(within(shape.point(random), -1.0f, 1.0f));
             }
         }},
        {0, "a box size change waits for the next transform",
         [](IParticleEmitterShape& shape, f32* sizes, SRandomGenerator& random) {
             // The shape keeps the extents it took at the last transform, so the first 200 points
             // stay within 1. After setTransform the 10 applies along x, and points reach up to
             // half of it, 5, on either side.
             sizes[1] = 10.0f;
             f32 widest = 0.0f;
             for (int i = 0; i < 200; ++i) {
                 ASSERT_TRUE(within(shape.point(random), -1.0f, 1.0f));
             }
             shape.setTransform(matrix4());
             for (int i = 0; i < 200; ++i) {
                 widest = std::max(widest, std::fabs(shape.point(random).X));
             }
             EXPECT_GT(widest, 4.0f);
             EXPECT_LE(widest, 5.0f);
         }},
        {1, "a sphere under scale 2 reaches 2 from its centre",
         [&](IParticleEmitterShape& shape, f32* sizes, SRandomGenerator& random) {
             // Radius 1 under scale 2 allows distances up to 2. A farthest point beyond 1.5 shows
             // that the scale is applied, since an unscaled sphere would stop at 1. pointBetween
             // at 1.0 uses the newest transform in full, so the same limit holds for it.
             sizes[0] = 1.0f;
             shape.setTransform(translated(centre, 2.0f));
             f32 farthest = 0.0f;
             for (int i = 0; i < 500; ++i) {
                 const f32 d = shape.point(random).getDistanceFrom(centre);
                 const f32 between = shape.pointBetween(random, 1.0f).getDistanceFrom(centre);
                 ASSERT_LE(d, 2.0f + 1e-5f);
                 ASSERT_LE(between, 2.0f + 1e-5f);
                 farthest = std::max(farthest, d);
             }
             EXPECT_GT(farthest, 1.5f);
         }},
        {2, "a cylinder keeps to its radius and height",
         [](IParticleEmitterShape& shape, f32* sizes, SRandomGenerator& random) {
             // The first size is the radius around the y axis and the third is the height, centred
             // on the origin: a height of 4 gives y from -2 to 2.
             sizes[0] = 0.5f;
             sizes[2] = 4.0f;
             shape.setTransform(matrix4());
             for (int i = 0; i < 500; ++i) {
                 const vector3df p = shape.point(random);
                 ASSERT_LE(std::sqrt(p.X * p.X + p.Z * p.Z), 0.5f + 1e-5f);
                 ASSERT_LE(std::fabs(p.Y), 2.0f + 1e-5f);
             }
         }},
        {3, "a point is its translation",
         [&](IParticleEmitterShape& shape, f32*, SRandomGenerator& random) {
             shape.setTransform(translated(centre));
             EXPECT_EQ(shape.point(random), centre);
             // pointBetween blends from the transform before to the current one. The shape began
             // at the origin, so half the way to (3, -1, 2) is (1.5, -0.5, 1).
             EXPECT_EQ(shape.pointBetween(random, 0.5f), centre * 0.5f);
         }},
        {4, "a Gaussian of deviation 0 emits at its centre, a new deviation at the next birth",
         [&](IParticleEmitterShape& shape, f32* sizes, SRandomGenerator& random) {
             // The deviation is read at each birth, unlike the box extents, so changing it to 1
             // below needs no new setTransform. With deviation 0 there is no offset for the scale
             // of 3 to enlarge, hence the exact comparison.
             sizes[0] = 0.0f;
             shape.setTransform(translated(centre, 3.0f));
             EXPECT_EQ(shape.point(random), centre);
             sizes[0] = 1.0f;
             EXPECT_NE(shape.point(random), centre);
         }},
        {5, "a cone of equal radii emits on its surface",
         [](IParticleEmitterShape& shape, f32* sizes, SRandomGenerator& random) {
             // With both radii equal there is no room between them, so each point lies on the
             // surface. The radius narrows with height: 1.5 at y = 0, 0.75 at y = 1.5 and 0 at the
             // tip, y = 3.
             sizes[0] = sizes[1] = 1.5f;
             sizes[2] = 3.0f;
             shape.setTransform(matrix4());
             for (int i = 0; i < 500; ++i) {
                 const vector3df p = shape.point(random);
                 const f32 d = (3.0f - p.Y) / 3.0f;
                 ASSERT_NEAR(std::sqrt(p.X * p.X + p.Z * p.Z), 1.5f * d, 1e-4f);
             }
         }},
        {6, "a line runs along z from its start",
         [&](IParticleEmitterShape& shape, f32* sizes, SRandomGenerator& random) {
             sizes[0] = 5.0f;
             shape.setTransform(translated(centre));
             for (int i = 0; i < 100; ++i) {
                 const vector3df p = shape.point(random) - centre;
                 ASSERT_EQ(p.X, 0.0f);
                 ASSERT_EQ(p.Y, 0.0f);
                 ASSERT_TRUE(p.Z >= 0.0f && p.Z <= 5.0f);
             }
         }},
        {7, "a mesh shape without a mesh emits at its translation",
         [&](IParticleEmitterShape& shape, f32*, SRandomGenerator& random) {
             shape.setTransform(translated(centre));
             shape.begin();
             EXPECT_EQ(shape.point(random), centre);
             EXPECT_EQ(shape.pointBetween(random, 0.0f), vector3df(0.0f, 0.0f, 0.0f));
             shape.end();
         }},
    };
    std::set<s32> types;
    for (const SShapeRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets fresh sizes, so a change made by one check does not reach the next. The
        // array is declared before the shape that points into it and therefore outlives it.
        f32 sizes[3] = {2.0f, 2.0f, 2.0f};
        std::unique_ptr<IParticleEmitterShape> shape =
            tessel::collada::ps::createEmitterShape(row.type, SEmitterShapeSizes{&sizes[0], &sizes[1], &sizes[2]});
        ASSERT_TRUE(shape);
        // A fixed seed gives each run the same points, so the checks on the farthest or widest
        // point do not vary between runs.
        SRandomGenerator random(77);
        row.check(*shape, sizes, random);
        types.insert(row.type);
    }
    // Several rows may share a type, so the set counts distinct types and catches a type dropped
    // from the table. Type 8, the first past the range, yields no shape at all.
    EXPECT_EQ(types.size(), 8u);
    EXPECT_FALSE(tessel::collada::ps::createEmitterShape(8, {}));
}

TEST_F(ParticleEmissionTest, AnUnknownShapeIsAPointWithOneWarningPerRebuild)
{
    IColladaParticleSystem& system = make();
    system.shapeType = 9;
    tesseltest::RecordingLogger log;
    for (int rebuild = 1; rebuild <= 2; ++rebuild) {
        system.reinitialize();
        // The log is not cleared between rebuilds, so its size must be 1 and then 2: one warning
        // for each rebuild.
        ASSERT_EQ(log.messages.size(), static_cast<size_t>(rebuild));
        EXPECT_EQ(log.messages.back().text, "unknown emitter shape, using point emitter.");
        EXPECT_EQ(log.messages.back().level, tessel::ELL_WARNING);
        EXPECT_NE(dynamic_cast<CPointEmitterShape*>(system.getShape()), nullptr);
    }
}

TEST(ParticleEmitterShapes, TheDirectionTableHoldsUnitVectorsInEveryOctant)
{
    CParticleSystemManager::getInstance();
    const vector3df* table = tessel::core::getEmissionDirections();
    std::set<int> octants;
    for (u32 i = 0; i < tessel::core::EMISSION_DIRECTION_COUNT; ++i) {
        ASSERT_NEAR(table[i].getLength(), 1.0f, 1e-5f) << i;
        // Each positive coordinate sets one bit, so (+, -, +) gives 1 + 4 = 5. Eight different
        // values mean that every octant holds at least one direction.
        octants.insert((table[i].X > 0.0f ? 1 : 0) | (table[i].Y > 0.0f ? 2 : 0) | (table[i].Z > 0.0f ? 4 : 0));
    }
    EXPECT_EQ(octants.size(), 8u);
    // The list of the emitters exists, empty, for the whole process.
    EXPECT_TRUE(tessel::core::getParticleEmitters().empty());
}

// Mesh emitters read the first buffer of a mesh from the geometry creator.
class CShapeMeshDriver final : public tessel::video::IVideoDriver {
public:
    CShapeMeshDriver() : IVideoDriver(0xFFFFFFFFu) {}
    u32 getDriverType() const override { return 0; }
    boost::intrusive_ptr<tessel::video::IBuffer> createBuffer(const tessel::video::SBufferDesc& desc) override
    {
        return tessel::video::createNullBuffer(this, desc);
    }
};

boost::intrusive_ptr<tessel::scene::IMesh> cubeOfSide(f32 side)
{
    // The buffers are created with this driver, so it is shared and static to remain alive for the
    // meshes handed out.
    static boost::intrusive_ptr<CShapeMeshDriver> driver(new CShapeMeshDriver);
    return tessel::scene::CPrimitiveMeshBuilder::buildCubeMesh(1u << tessel::video::EVA_POSITION, driver.get(),
                                                               vector3df(side, side, side), vector3df(0.0f, 0.0f, 0.0f),
                                                               tessel::video::EBU_STATIC, SColor(255, 255, 255, 255));
}

// A mesh over another buffer's geometry with `flag` and `indexCount`.
boost::intrusive_ptr<tessel::scene::IMesh> remade(const tessel::scene::IMesh& source, tessel::u8 flag, u32 indexCount)
{
    const tessel::scene::CMeshBuffer& buffer = *source.getMeshBuffer(0);
    // This is a copy, so changing its index count leaves the source mesh as it was. The index
    // buffer and the vertex streams themselves are shared between both meshes.
    tessel::video::SIndexStream indices = buffer.getIndexStream();
    indices.IndexCount = indexCount;
    boost::intrusive_ptr<tessel::video::CVertexStreams> streams(buffer.getVertexStreams());
    boost::intrusive_ptr<tessel::scene::CMesh> mesh(new tessel::scene::CMesh);
    mesh->addMeshBuffer(new tessel::scene::CMeshBuffer(streams, indices, flag));
    return mesh;
}

TEST(ParticleEmitterShapes, MeshPointsLieOnItsTrianglesAndUnreadableMeshesAreDropped)
{
    tesseltest::RecordingLogger log;
    CMeshEmitterShape shape;
    shape.setMesh(cubeOfSide(2.0f));
    ASSERT_NE(shape.getMesh(), nullptr);
    EXPECT_TRUE(log.messages.empty());
    const vector3df centre(0.0f, 5.0f, 0.0f);
    shape.setTransform(translated(centre));
    SRandomGenerator random(5);
    // For a mesh shape, points are drawn between begin and end. The mesh is replaced only after
    // end.
    shape.begin();
    for (int i = 0; i < 300; ++i) {
        const vector3df p = shape.point(random) - centre;
        ASSERT_TRUE(within(p, -1.0f - 1e-5f, 1.0f + 1e-5f));
        // On a face: one coordinate at the surface.
        const f32 outer = std::max({std::fabs(p.X), std::fabs(p.Y), std::fabs(p.Z)});
        // A cube of side 2 has its faces at distance 1 from the centre, so the largest coordinate
        // of a surface point is 1. A point inside the cube would pass the range check above but
        // fail here.
        ASSERT_NEAR(outer, 1.0f, 1e-5f);
    }
    shape.end();

    const boost::intrusive_ptr<tessel::scene::IMesh> cube = cubeOfSide(2.0f);
    // A whole cube has 36 indices, two triangles on each of six faces. 35 indices leave 11 whole
    // triangles, so 33 are used, and 2 make no triangle, so the mesh is refused. A null message
    // means that the text is not checked.
    const struct {
        const char* name;
        boost::intrusive_ptr<tessel::scene::IMesh> mesh;
        bool kept;
        u32 indices;
        const char* message;
    } rows[] = {
        {"not owning its geometry", remade(*cube, 1, 36), false, 0, CMeshEmitterShape::NotOwnedMessage},
        {"no whole triangle", remade(*cube, 0, 2), false, 0, nullptr},
        {"a partial triangle is left out", remade(*cube, 0, 35), true, 33, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        log.messages.clear();
        // The same shape is used throughout, so a refused mesh must also clear the one set before
        // it: the first row replaces the good cube and has to leave no mesh.
        shape.setMesh(row.mesh);
        EXPECT_EQ(shape.getMesh() != nullptr, row.kept);
        EXPECT_EQ(shape.getIndexCount(), row.indices);
        // A mesh that is kept logs nothing, even when a partial triangle is left out. One that is
        // refused logs an error.
        EXPECT_EQ(log.messages.empty(), row.kept);
        if (!row.kept) {
            EXPECT_EQ(log.messages.back().level, tessel::ELL_ERROR);
        }
        if (row.message != nullptr) {
            EXPECT_EQ(log.messages.back().text, row.message);
        }
    }
    // An index past the vertices, as a damaged file could hold.
    const boost::intrusive_ptr<tessel::scene::IMesh> damaged = cubeOfSide(2.0f);
    // This writes into the mesh's own index memory before the shape sees it. The cast relies on
    // the cube using 16-bit indices.
    auto* indices = static_cast<u16*>(damaged->getMeshBuffer(0)->getIndexStream().Buffer->getClientData());
    indices[7] = 24;
    log.messages.clear();
    shape.setMesh(damaged);
    EXPECT_EQ(shape.getMesh(), nullptr);
    EXPECT_EQ(log.messages.size(), 1u);
}

// Initialisers -------------------------------------------------------------

TEST_F(ParticleEmissionTest, AtlasFramesRunInModeAndFlip)
{
    IColladaParticleSystem& system = make();
    system.atlasColumns = 4;
    system.atlasRows = 2;
    // Ten newborns on an atlas of eight frames make the last two wrap round to frames 0 and 1.
    addNewborns(system, 10);
    system.initPColor(0);
    for (u32 k = 0; k < 10; ++k) {
        const f32* rect = system.particles[k]->textureRect;
        const u32 column = k % 4;
        const u32 row = k / 4 % 2;
        EXPECT_FLOAT_EQ(rect[0], static_cast<f32>(column) / 4.0f) << k;
        EXPECT_FLOAT_EQ(rect[1], static_cast<f32>(row) / 2.0f) << k;
    }
    // Particle 5 is at column 1, row 1. The rectangle is left, top, right, bottom, so it runs from
    // 0.25 to 0.5 in u and from 0.5 to 1 in v.
    const f32* five = system.particles[5]->textureRect;
    EXPECT_EQ(std::vector<f32>(five, five + 4), (std::vector<f32>{0.25f, 0.5f, 0.5f, 1.0f}));

    const struct {
        s32 mode;
        s32 columns;
        s32 rows;
        s32 flipU;
        s32 flipV;
    } modes[] = {{-1, 4, 2, 0, 0}, {1, 4, 2, 0, 0}, {1, 1, 3, 0, 0}, {7, 4, 2, 1, 0}, {0, 0, -2, 0, -1}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        system.atlasFrameMode = m.mode;
        system.atlasColumns = m.columns;
        system.atlasRows = m.rows;
        system.flipUMode = m.flipU;
        system.flipVMode = m.flipV;
        // The frame counter runs on across calls. Without the reset the next mode would start
        // after the ten frames already handed out, and the checks that expect k = 0 at the first
        // frame would fail.
        system.resetTileCounter();
        // Blanking the records keeps a rectangle left by the mode before from passing the checks
        // of this one.
        for (SParticle* p : system.particles) {
            *p = SParticle();
        }
        system.initPColor(0);
        std::set<f32> lefts;
        u32 flippedV = 0;
        for (u32 k = 0; k < 10; ++k) {
            const f32* rect = system.particles[k]->textureRect;
            if (m.mode == 1 && m.columns > 1) {
                // Along the first line, past the atlas's end.
                EXPECT_FLOAT_EQ(rect[0], static_cast<f32>(k) / 4.0f);
                EXPECT_EQ(rect[1], 0.0f);
            } else if (m.mode == 1) {
                // With a single column the strip runs downwards instead, one third of the height
                // for each frame, and also goes past the end: particle 9 starts at 3.0.
                EXPECT_FLOAT_EQ(rect[1], static_cast<f32>(k) / 3.0f);
            } else if (m.mode == 7) {
                // Frame 0, mirrored in u.
                EXPECT_EQ(std::vector<f32>(rect, rect + 4), (std::vector<f32>{0.25f, 0.0f, 0.0f, 0.5f}));
            } else if (m.mode == -1) {
                EXPECT_TRUE(rect[0] >= 0.0f && rect[2] <= 1.0f && rect[3] <= 1.0f);
                EXPECT_FLOAT_EQ(rect[2] - rect[0], 0.25f);
            }
            lefts.insert(rect[0]);
            // A flip swaps the two edges, so a top greater than the bottom marks a rectangle
            // mirrored in v.
            flippedV += rect[1] > rect[3] ? 1 : 0;
        }
        if (m.mode == -1) {
            EXPECT_GT(lefts.size(), 1u);
        }
        if (m.flipV == -1) {
            // Counts below 1 read as 1 (and stay so); a random flip each.
            EXPECT_EQ(system.atlasColumns, 1);
            EXPECT_EQ(system.atlasRows, 1);
            EXPECT_GT(flippedV, 0u);
            EXPECT_LT(flippedV, 10u);
        }
    }
}

TEST(ParticleColorHsva, ColoursGoThereAndBack)
{
    // For (51, 102, 204) the value is 204 / 255 = 0.8, the saturation (204 - 51) / 204 = 0.75 and
    // the hue 240 - 60 * 51 / 153 = 220. Greys and black have no hue of their own and read as 0.
    const struct {
        SColor color;
        f32 hue;
        f32 saturation;
        f32 value;
    } rows[] = {
        {SColor(255, 255, 0, 0), 0.0f, 1.0f, 1.0f},       {SColor(128, 0, 255, 0), 120.0f, 1.0f, 1.0f},
        {SColor(255, 0, 0, 255), 240.0f, 1.0f, 1.0f},     {SColor(255, 255, 0, 255), 300.0f, 1.0f, 1.0f},
        {SColor(0, 128, 128, 128), 0.0f, 0.0f, 0.502f},   {SColor(255, 0, 0, 0), 0.0f, 0.0f, 0.0f},
        {SColor(200, 51, 102, 204), 220.0f, 0.75f, 0.8f}, {SColor(255, 255, 0, 42), 350.1f, 1.0f, 1.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.color.color);
        const SParticleHsva hsva = tessel::collada::ps::particleColorToHsva(row.color);
        EXPECT_NEAR(hsva.hue, row.hue, 0.05f);
        EXPECT_NEAR(hsva.saturation, row.saturation, 1e-3f);
        EXPECT_NEAR(hsva.value, row.value, 1e-3f);
        const SColor back = tessel::collada::ps::particleHsvaToColor(hsva);
        // This walks the four 8-bit channels, alpha included. A difference of 1 is allowed for
        // rounding on the way through floats.
        for (u32 shift = 0; shift < 32; shift += 8) {
            const int a = static_cast<int>(row.color.color >> shift & 0xFF);
            const int b = static_cast<int>(back.color >> shift & 0xFF);
            EXPECT_LE(std::abs(a - b), 1) << shift;
        }
    }
    // A hue of 360 reads as 0: red.
    EXPECT_EQ(tessel::collada::ps::particleHsvaToColor({360.0f, 1.0f, 1.0f, 1.0f}), SColor(255, 255, 0, 0));
}

TEST_F(ParticleEmissionTest, HueVariationClampsAtTheEndsOfTheCircle)
{
    IColladaParticleSystem& system = make();
    system.baseColor = SColor(255, 255, 0, 42);  // hue 350
    // The variation is so large that a random offset lands far outside the circle on one side or
    // the other. If the hue wrapped instead of clamping, the particles would show scattered
    // colours.
    system.hsvaVariation[0] = 1.0e6f;
    addNewborns(system, 20);
    system.initPColor(0);
    for (const SParticle* p : system.particles) {
        // 0 or 360, both red.
        EXPECT_EQ(p->color, SColor(255, 255, 0, 0));
        EXPECT_EQ(p->customAttribute[0], 1.0f);
    }
}

TEST_F(ParticleEmissionTest, RotationsByMode)
{
    const struct {
        s32 mode;
        f32 startAngle;
        f32 low;
        f32 high;  // rotation in [low, high)
        bool exact;
    } rows[] = {{0, 45.0f, 0.0f, TwoPi, false},
                {1, -90.0f, -1.5707964f, -1.5707964f, true},
                {1, 450.0f, 1.5707964f, 1.5707964f, true},
                {7, 30.0f, 0.0f, 0.0f, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        IColladaParticleSystem& system = make();
        system.rotationMode = row.mode;
        system.startAngle = row.startAngle;
        addNewborns(system, 50);
        for (SParticle* p : system.particles) {
            // A value no initialiser would be expected to give, so that the zero checked for mode
            // 7 must have been written by initPSpin.
            p->baseRotation = 9.0f;
        }
        system.initPSpin(0);
        for (const SParticle* p : system.particles) {
            if (row.exact) {
                EXPECT_NEAR(p->rotation, row.low, 1e-5f);
            } else {
                EXPECT_GE(p->rotation, row.low);
                EXPECT_LT(p->rotation, row.high);
            }
            if (row.mode == 7) {
                EXPECT_EQ(p->baseRotation, 0.0f);
            }
        }
    }
}

// With neither a direction nor a variation, directions come from the unit
// cube, normalised and never turned by the node; with a direction they
// are.
TEST_F(ParticleEmissionTest, DirectionsFromTheCubeAreNotTurned)
{
    matrix4 turn;
    turn.setRotationDegrees(vector3df(0.0f, 90.0f, 0.0f));
    std::vector<vector3df> directions[2];
    for (int turned = 0; turned < 2; ++turned) {
        IColladaParticleSystem& system = make();
        // Both systems draw the same random numbers, so the two lists can differ only through the
        // node's turn. That is what allows the exact comparison at the end.
        system.setSeed(31);
        system.nodeMatrix = turned != 0 ? &turn : nullptr;
        addNewborns(system, 20);
        system.initPMotion(0);
        for (const SParticle* p : system.particles) {
            EXPECT_NEAR(p->direction.getLength(), 1.0f, 1e-5f);
            directions[turned].push_back(p->direction);
        }
        system.emitDirection = vector3df(1.0f, 0.0f, 0.0f);
        system.emitSpeed = 2.0f;
        // The same records are initialised again, now with a direction. No variation is set, so
        // the first particle must follow the direction exactly.
        system.initPMotion(0);
        vector3df expected(1.0f, 0.0f, 0.0f);
        if (turned != 0) {
            turn.rotateVectInPlace(expected);
            // This makes sure the matrix really moves the x axis: a quarter turn carries it a
            // distance of about 1.41. Otherwise the comparison below would hold even if the
            // direction were not turned.
            ASSERT_GT(expected.getDistanceFrom(vector3df(1.0f, 0.0f, 0.0f)), 1.0f);
        }
        EXPECT_NEAR(system.particles[0]->direction.getDistanceFrom(expected), 0.0f, 1e-5f);
        system.nodeMatrix = nullptr;
    }
    EXPECT_EQ(directions[0], directions[1]);
}

TEST_F(ParticleEmissionTest, NewbornsInheritTheEmittersVelocity)
{
    IColladaParticleSystem& system = make();
    matrix4 node;
    node.setTranslation(vector3df(0.5f, 0.0f, 0.0f));
    system.nodeMatrix = &node;  // moved 0.5 since the last snapshot
    system.inheritEmitterVelocity = 0.5f;
    system.emitDirection = vector3df(0.0f, 1.0f, 0.0f);
    system.emitSpeed = 3.0f;
    // The helper sets a step of 0.1 s, but the inherited velocity does not use it: 0.5 / 0.1 would
    // be 5 units a second, and half of that 2.5 instead of the 7.5 expected below.
    addNewborns(system, 3);
    system.initPMotion(0);
    // 0.5 in a thirtieth of a second is 15 units a second; half of it joins
    // the emission speed.
    for (const SParticle* p : system.particles) {
        EXPECT_NEAR(p->velocity.X, 7.5f, 1e-3f);
        EXPECT_NEAR(p->velocity.Y, 3.0f, 1e-5f);
        // The direction stays a unit vector although the velocity, (7.5, 3, 0), is about 8.08
        // long.
        EXPECT_NEAR(p->direction.getLength(), 1.0f, 1e-5f);
    }
    system.nodeMatrix = nullptr;
}

}  // namespace particleemission
