// The particle core: the records and their parameters by id, the random
// generator against drand48's recurrence, the noise table and curve reading,
// the manager's list, pool and budget, and the per-frame update.
#include <stdlib.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnimationFixtures.h"
#include "AnimationSceneFixtures.h"
#include "tessel/collada/CAnimationBlock.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/ps/CParticleCurve.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/core/CRandom48.h"
#include "tessel/debugger/CVideoDriverTweakable.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/core/Assert.h"

namespace {

using namespace tessel;
using tessel::collada::CAnimationBlock;
using tessel::collada::ps::CParticleCurve;
using tessel::collada::ps::CParticleNoiseTable;
using tessel::collada::ps::CParticleRenderDataModel;
using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::IColladaParticleSystem;
using tessel::collada::ps::SParticle;
using tessel::collada::ps::SRandomGenerator;
using tesseltest::asBytes;
using tesseltest::ChannelFixture;
using tesseltest::ChannelSpec;

// A float curve through (time, value) keys.
ChannelSpec floatCurve(s32 timeType, std::vector<s32> times, std::vector<f32> values)
{
    // Key times stay in the raw units of `timeType`; the reader converts them. In the tests below,
    // type 4 counts milliseconds and three steps of type 3 make 100 ms.
    ChannelSpec spec;
    spec.type = 14;
    spec.timeType = timeType;
    spec.times = std::move(times);
    spec.keys = asBytes(values);
    return spec;
}

// Any non-null block: curves are read only while the curve data is set.
const CAnimationBlock* someBlock()
{
    // Being static, the address stays valid and non-null for the whole run. There is no real block
    // behind it, so it suits only code that tests the pointer; a call that reads a block's key
    // times needs one acquired from the streaming manager, as in the streamed-curve test.
    static const u64 storage = 0;
    return reinterpret_cast<const CAnimationBlock*>(&storage);
}

// Copies the bytes out, so the parameter's declared type need not be T, but its size must cover T.
// The pointer is not checked: an id for which `getParameterPointer` returns null, such as 108,
// must not be passed here.
template <class T>
T parameterOf(IColladaParticleSystem& system, u32 id)
{
    T value;
    std::memcpy(&value, system.getParameterPointer(id), sizeof value);
    return value;
}

// The lookup of each part in turn, without the offset table.
void* partByPart(IColladaParticleSystem& s, u32 id)
{
    // The first part that knows the id wins and the system's own parameters come last. The
    // qualified calls are needed to reach each base's own lookup under the shared name. The result
    // serves as an independent reference for the offset table.
    void* found = s.CParticleEmissionModel::getComponentParameterPointer(id);
    found = found ? found : s.CParticlePositionModel::getComponentParameterPointer(id);
    found = found ? found : s.CParticleLifeModel::getComponentParameterPointer(id);
    found = found ? found : s.CParticleSizeModel::getComponentParameterPointer(id);
    found = found ? found : s.CParticleMotionModel::getComponentParameterPointer(id);
    found = found ? found : s.CParticleForceModel::getComponentParameterPointer(id);
    found = found ? found : s.CParticleSpinModel::getComponentParameterPointer(id);
    found = found ? found : s.CParticleColorModel::getComponentParameterPointer(id);
    found = found ? found : s.CParticleRenderDataModel::getComponentParameterPointer(id);
    return found ? found : s.getOwnParameterPointer(id);
}

// First proves that the slow lookup reaches a distinct address for each id, then uses that lookup
// to check the offset table, and last reads the initial values through the table. A failure early
// on makes the later value checks meaningless.
TEST(ParticleRecords, EveryIdResolvesOnceWithItsInitialValue)
{
    auto system = std::make_unique<IColladaParticleSystem>();
    // A set drops repeated addresses, so its size equals the id count only if no two ids lead to
    // the same field.
    std::set<void*> addresses;
    for (u32 id = 0; id < IColladaParticleSystem::ParameterCount; ++id) {
        void* at = partByPart(*system, id);
        ASSERT_NE(at, nullptr) << id;
        addresses.insert(at);
    }
    EXPECT_EQ(addresses.size(), IColladaParticleSystem::ParameterCount);
    // These ids are asked of the render data part directly, because `partByPart` would be just as
    // content if some other part answered for them.
    for (u32 id : {2u, 4u, 86u, 87u, 88u, 89u, 90u, 91u, 92u, 93u, 94u, 95u, 96u, 97u, 106u, 107u}) {
        EXPECT_NE(system->CParticleRenderDataModel::getComponentParameterPointer(id), nullptr) << id;
    }

    // The table is filled from the first system and a second leaves it be.
    IColladaParticleSystem::buildParameterOffsets(*system);
    // A copy, not a reference: the rebuild from `second` is compared with it, and a reference
    // would compare the table with itself.
    const std::vector<s32> table = IColladaParticleSystem::getParameterOffsets();
    ASSERT_EQ(table.size(), IColladaParticleSystem::ParameterCount);
    auto second = std::make_unique<IColladaParticleSystem>();
    IColladaParticleSystem::buildParameterOffsets(*second);
    EXPECT_EQ(IColladaParticleSystem::getParameterOffsets(), table);
    for (u32 id = 0; id < IColladaParticleSystem::ParameterCount; ++id) {
        // The offsets were measured on the first system, so this shows that they hold for another
        // object at another address.
        EXPECT_EQ(second->getParameterPointer(id), partByPart(*second, id)) << id;
    }
    // Ids past the last one must give null rather than an offset read outside the table.
    // 0xffffffff also catches a signed comparison, where it would pass as -1.
    for (u32 id : {108u, 500u, 0xffffffffu}) {
        EXPECT_EQ(second->getParameterPointer(id), nullptr) << id;
    }

    // Initial values: floats and words by id.
    const struct {
        u32 id;
        f32 value;
    } floats[] = {{8, 1},
                  {11, 1},
                  {12, 0},
                  {39, 2},
                  {40, 2},
                  {41, 2},
                  {47, 0},
                  {49, 0},
                  {55, 0},
                  {56, 0},
                  {57, 0},
                  {61, 0},
                  {63, 0},
                  {64, 0},
                  {72, 0},
                  {74, 0},
                  {77, 1},
                  {94, 0},
                  {96, 1.8446743e19f},
                  {97, 1.8446743e19f},
                  {98, 50},
                  {104, 0.5f}};
    for (const auto& f : floats) {
        EXPECT_EQ(parameterOf<f32>(*second, f.id), f.value) << f.id;
    }
    // Ids 98 and 105 each name the start of a pair of floats; index 1 reads the second of the two,
    // which has no id of its own here.
    EXPECT_EQ(static_cast<f32*>(second->getParameterPointer(98))[1], 500.0f);
    EXPECT_EQ(static_cast<f32*>(second->getParameterPointer(105))[1], 0.5f);
    const struct {
        u32 id;
        s32 value;
    } words[] = {{2, 1},  {3, 0},  {10, 0}, {14, 1}, {15, 1}, {17, 0}, {22, 1}, {33, 1}, {34, 1},  {35, 0},  {38, 0},
                 {52, 1}, {60, 1}, {62, 0}, {79, 1}, {82, 1}, {85, 1}, {91, 2}, {92, 0}, {102, 0}, {107, 10}};
    for (const auto& w : words) {
        EXPECT_EQ(parameterOf<s32>(*second, w.id), w.value) << w.id;
    }
    const struct {
        u32 id;
        // Read as single bytes: a four-byte read would take in the neighbouring fields and compare
        // more than the flag.
        u8 value;
    } bytes[] = {{4, 1}, {5, 0}, {32, 0}, {43, 1}, {54, 0}, {71, 1}, {89, 0}, {90, 1}, {103, 0}, {106, 0}};
    for (const auto& b : bytes) {
        EXPECT_EQ(parameterOf<u8>(*second, b.id), b.value) << b.id;
    }
    // Read at pointer width, so that the whole pointer is checked for null and not just its lower
    // half.
    for (u32 id : {0u, 9u, 21u, 23u, 25u, 31u, 42u, 51u, 59u, 78u, 81u, 84u, 86u, 87u, 93u, 99u, 100u, 101u}) {
        EXPECT_EQ(parameterOf<void*>(*second, id), nullptr) << id;
    }
    // All bits set, which is -1 if the word is read as signed.
    EXPECT_EQ(parameterOf<u32>(*second, 27), 0xffffffffu);
}

TEST(ParticleRecords, AFreshParticleIsOpaqueWhiteWithTheWholeTexture)
{
    // The record comes from the pool shared by the whole process, so the test has to hand it back;
    // other tests compare the count of live records.
    SParticle* p = CParticleSystemManager::getInstance().allocateParticle();
    EXPECT_EQ(p->speedScale, 1.0f);
    EXPECT_EQ(p->color.color, 0xffffffffu);
    // Two rows of three, {1, 0, 0} and {0, 1, 0}: the identity with no translation, so texture
    // coordinates pass through unchanged.
    EXPECT_EQ(std::vector<f32>(p->textureTransform, p->textureTransform + 6), (std::vector<f32>{1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(std::vector<f32>(p->textureRect, p->textureRect + 4), (std::vector<f32>{0, 0, 1, 1}));
    EXPECT_EQ(p->age, 0.0f);
    EXPECT_TRUE(CParticleSystemManager::getInstance().freeParticle(p));
    // A record from elsewhere is not taken.
    SParticle outside;
    // Returning false tells the caller that the pool did not take the record, which here lives on
    // the stack and must not end up among reusable ones.
    EXPECT_FALSE(CParticleSystemManager::getInstance().freeParticle(&outside));
}

// The 48-bit state x of drand48, and the engine state that yields `next`.
u64 stateBefore(u64 next)
{
    // One step of the recurrence is next = a * x + 0xB modulo 2^48. This function solves it for x,
    // so that a test can choose the state the engine will step into.
    constexpr u64 a = 0x5DEECE66Dull;
    constexpr u64 mask = (u64{1} << 48) - 1;
    // a is odd: Newton's iteration finds its inverse modulo 2^48.
    u64 inverse = a;
    // An odd a is its own inverse modulo 8, so the start has 3 correct bits and each round doubles
    // them: 6, 12, 24, 48. Four rounds would do for 48 bits and six leave a margin. Overflow of
    // the 64-bit product is harmless because 2^48 divides 2^64.
    for (int i = 0; i < 6; ++i) {
        inverse *= 2 - a * inverse;
    }
    // The addition is undone before the multiplication, the reverse of the forward step. If `next`
    // is below 0xB the subtraction wraps, and the mask still leaves the right residue.
    return ((next - 0xB) * inverse) & mask;
}

TEST(ParticleRandom, Next31FollowsNrand48AndTheEngineGenerator)
{
    // -5 checks that a negative seed is taken as its unsigned bit pattern, and 0x7fffffff is the
    // largest positive seed.
    for (s32 seed : {1, 123456789, -5, 0x7fffffff}) {
        SCOPED_TRACE(seed);
        SRandomGenerator generator(seed);
        core::CRandom48 landed(static_cast<u32>(seed));
        const u32 s = static_cast<u32>(seed);
        // The layout `srand48` gives its state: 0x330E in the lowest 16 bits, then the low and the
        // high half of the seed.
        unsigned short xsubi[3] = {0x330E, static_cast<unsigned short>(s & 0xffff),
                                   static_cast<unsigned short>(s >> 16)};
        for (int i = 0; i < 1000; ++i) {
            const u32 drawn = generator.next31();
            // `nrand48` advances `xsubi` in place. All three generators must therefore step
            // exactly once per round, which is why the draw is kept in `drawn` and not repeated.
            ASSERT_EQ(drawn, static_cast<u32>(nrand48(xsubi))) << i;
            ASSERT_EQ(drawn, static_cast<u32>(landed.nextNonNegative())) << i;
        }
    }
}

TEST(ParticleRandom, DrawsAndSeeds)
{
    // The largest output reads exactly 1.
    SRandomGenerator top(1);
    // The engine takes its state as decimal text from a stream. From this state the next step
    // gives 0xFFFFFFFE0000; shifted right by 17 that is 0x7fffffff, the largest 31-bit output. So
    // `uniform01` includes its upper end, and code that scales it to an index must allow for 1.
    std::istringstream(std::to_string(stateBefore(0xFFFFFFFE0000ull))) >> top.engine;
    EXPECT_EQ(top.uniform01(), 1.0f);

    // (u3, u2, u1).
    SRandomGenerator a(77);
    // The same seed keeps `b` in step with `a`, so its single draws show which draw landed in
    // which component. The first one goes to Z and the last to X; filling X first would give other
    // particles for the same seed.
    SRandomGenerator b(77);
    const f32 u1 = b.uniform01();
    const f32 u2 = b.uniform01();
    const f32 u3 = b.uniform01();
    const core::vector3df v = a.randomVector();
    EXPECT_EQ(v.X, u3);
    EXPECT_EQ(v.Y, u2);
    EXPECT_EQ(v.Z, u1);

    // Seed 0 reseeds from rand() + 1 and keeps the stored 0.
    std::srand(42);
    // The first `rand()` value is read ahead, then `srand` with the same number replays it for the
    // reseed. The match also depends on nothing else calling `rand()` in between, the constructor
    // of `zero` included.
    const int expected = std::rand() + 1;
    std::srand(42);
    SRandomGenerator zero(0);
    zero.reseed();
    // Because the stored seed stays 0, it still means "draw from `rand()`"; writing the drawn
    // value back would pin later restarts to one sequence.
    EXPECT_EQ(zero.seed, 0);
    SRandomGenerator reference(expected);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(zero.next31(), reference.next31());
    }
    EXPECT_EQ(a.uniformInt(0, 0), 0);
}

TEST(ParticleNoise, TableCellsWrapAndBlend)
{
    // The exact ends 0 and 1 are both reached, so a noise value spans the full unit range and
    // `noiseSigned` can reach both of its limits.
    const std::vector<f32>& table = CParticleNoiseTable::get();
    ASSERT_EQ(table.size(), 2000u);
    EXPECT_EQ(*std::min_element(table.begin(), table.end()), 0.0f);
    EXPECT_EQ(*std::max_element(table.begin(), table.end()), 1.0f);

    IColladaParticleSystem system;
    // With an offset of 0 and a frequency of 1 the coordinate is the table position itself, which
    // lets the cases below name their cells.
    system.setNoiseOffset(0, 4000);  // mod 2000: 0
    EXPECT_EQ(system.noiseOffsets[0], 0.0f);
    const struct {
        // Whole coordinates hit a cell and fractions blend it with the next, the last cell
        // blending into the first. Negative ones must round down: -0.5 lies in cell -1, which
        // wraps to 1999, with fraction 0.5, and -2001 + 4000 = 1999. Cutting towards zero would
        // pick cell 0 for -0.5.
        f32 c;
        f32 expected;
    } cases[] = {
        {5.0f, table[5]},
        {1999.0f, table[1999]},
        {2000.0f, table[0]},
        {1999.5f, table[1999] + (table[0] - table[1999]) * 0.5f},
        {10.25f, table[10] + (table[11] - table[10]) * 0.25f},
        {-0.5f, table[1999] + (table[0] - table[1999]) * 0.5f},
        {-2001.0f, table[1999]},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(system.noise(0, 1.0f, c.c), c.expected) << c.c;
    }
    // The value is stretched from 0..1 to -1..1 before it is scaled: a cell of 0.75 gives (1.5 -
    // 1) * 3 = 1.5.
    EXPECT_FLOAT_EQ(system.noiseSigned(0, 1.0f, 5.0f, 3.0f), (2.0f * table[5] - 1.0f) * 3.0f);
    // Negative frequencies and offsets past the list read inside the table.
    EXPECT_GE(system.noise(0, -7.0f, 3.3f), 0.0f);
    EXPECT_LE(system.noise(40, 1.0f, 3.3f), 1.0f);
    // Asking for offset 40 was a plain read: the list did not grow to hold it.
    EXPECT_EQ(system.noiseOffsets.size(), 18u);
}

TEST(ParticleCurves, SpansAndReadTimes)
{
    const struct {
        // The span is last key minus first in milliseconds, whatever the unit of the keys: {3, 6}
        // of type 3 gives 100 and {-5, 20} of type 4 gives 25. Type 1 gives 999 for 30 steps, not
        // 1000.
        s32 encoding;
        std::vector<s32> times;
        s32 span;
    } spans[] = {{1, {0, 30}, 999}, {3, {3, 6}, 100}, {4, {0, 1000}, 1000}, {4, {-5, 20}, 25}};
    IColladaParticleSystem system;
    for (const auto& c : spans) {
        ChannelFixture fixture(floatCurve(c.encoding, c.times, {0.0f, 10.0f}));
        system.curveData = someBlock();
        CParticleCurve curve(system, &fixture.track());
        EXPECT_EQ(curve.span(), c.span) << c.encoding;
        // The track is unchanged; clearing the system's curve data alone makes a curve unusable.
        system.curveData = nullptr;
        EXPECT_FALSE(CParticleCurve(system, &fixture.track()).isUsable());
    }
    // Keys at 0 and 1000 ms: a quarter of the life reads at 250 ms.
    ChannelFixture fixture(floatCurve(4, {0, 1000}, {0.0f, 1000.0f}));
    system.curveData = someBlock();
    CParticleCurve curve(system, &fixture.track());
    // A value the curve cannot produce, so that an `evaluate` that writes nothing is noticed.
    f32 value = -1.0f;
    curve.evaluate(0.25f, &value);
    EXPECT_FLOAT_EQ(value, 250.0f);
    // `keyIndex` takes a time in milliseconds, not a fraction, and gives the key at or before it:
    // 600 lies between 0 and 1000, hence key 0. Past the last key `keyValue` gives null, so
    // callers that look at the next key must check it.
    EXPECT_EQ(curve.keyIndex(600.0f), 0);
    EXPECT_EQ(*static_cast<const f32*>(curve.keyValue(1)), 1000.0f);
    EXPECT_EQ(curve.keyValue(2), nullptr);
    system.curveData = nullptr;
}

// A fraction of the span counts from the curve's first key, wherever that
// key lies: a curve that starts late reads its own keys, not the time
// before them.
TEST(ParticleCurves, FractionsCountFromTheFirstKey)
{
    // Time read = first key + fraction * span. For {500, 1500} at 0.5 that is 500 + 500 = 1000 ms,
    // halfway, so 500; without the first key it would be 500 ms and read 0. For {-200, 200} at
    // 0.25 it is -100 ms and 250, where leaving out the first key would give 750.
    const struct {
        s32 encoding;
        std::vector<s32> times;
        f32 fraction;
        f32 expected;  // values 0 and 1000 at the two keys
    } cases[] = {
        {4, {500, 1500}, 0.0f, 0.0f},    {4, {500, 1500}, 0.5f, 500.0f}, {4, {500, 1500}, 1.0f, 1000.0f},
        {4, {-200, 200}, 0.25f, 250.0f}, {3, {30, 60}, 0.5f, 500.0f},
    };
    IColladaParticleSystem system;
    system.curveData = someBlock();
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.encoding << " " << c.times[0] << " " << c.fraction);
        ChannelFixture fixture(floatCurve(c.encoding, c.times, {0.0f, 1000.0f}));
        CParticleCurve curve(system, &fixture.track());
        f32 value = -1.0f;
        curve.evaluate(c.fraction, &value);
        EXPECT_NEAR(value, c.expected, 2.0f);  // frames convert to whole milliseconds
    }
    system.curveData = nullptr;
}

// The manager's list and budget, one row per situation over systems made
// for it and removed afterwards.
class ParticleManagerTest : public ::testing::Test {
protected:
    // The manager lists plain pointers, so each system is removed before it is deleted. The budget
    // is put back because the manager outlives the test and the next one would inherit it.
    void TearDown() override
    {
        for (IColladaParticleSystem* system : made) {
            manager.removeParticleSystem(system);
            delete system;
        }
        manager.setParticleBudget(CParticleSystemManager::DefaultBudget);
    }
    // Creates a system at the front of the list and records it in `made`, which makes the fixture
    // responsible for deleting it. A booking of 0 leaves it without particle storage.
    IColladaParticleSystem* make(s32 booking, bool active)
    {
        IColladaParticleSystem* system = manager.createParticleSystem();
        made.push_back(system);
        if (booking > 0) {
            manager.reserveParticles(system, booking);
        }
        if (active) {
            manager.activate(system);
        }
        return system;
    }
    // Gives the list's size when the system is not in it, so a missing system never passes for one
    // at the front or the back.
    size_t positionOf(IColladaParticleSystem* system) const
    {
        const std::vector<IColladaParticleSystem*> list = manager.getSystems();
        return static_cast<size_t>(std::find(list.begin(), list.end(), system) - list.begin());
    }

    // One instance for the whole process: totals and counts may already be above zero when a test
    // starts, so the tests compare against values taken at their beginning.
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    std::vector<IColladaParticleSystem*> made;
};

TEST_F(ParticleManagerTest, ActivityMovesSystemsToTheFrontOrTheBack)
{
    IColladaParticleSystem* older = make(0, true);
    IColladaParticleSystem* system = make(0, false);
    // A new system goes to the front although it is inactive; only `deactivate` sends it to the
    // back, where reclaiming starts.
    EXPECT_EQ(positionOf(system), 0u);
    EXPECT_FALSE(system->active);
    manager.activate(system);
    EXPECT_EQ(positionOf(system), 0u);
    manager.deactivate(system);
    EXPECT_EQ(positionOf(system), manager.getCount() - 1);
    EXPECT_LT(positionOf(older), positionOf(system));
    // Removing twice changes nothing the second time.
    const size_t count = manager.getCount();
    manager.removeParticleSystem(system);
    manager.removeParticleSystem(system);
    EXPECT_EQ(manager.getCount(), count - 1);
}

TEST_F(ParticleManagerTest, BookingsReclaimIdleStorageFromTheBack)
{
    const struct {
        const char* name;
        // Bookings front to back after creation (negative: active).
        std::vector<s32> systems;
        // Each row starts with 1300 booked under a limit of 1500. In the first, 500 more makes
        // 1800: freeing the last 200 leaves 1600, still too much, and the next 200 leaves 1400. In
        // the second, freeing 300 lands on exactly 1500, which is enough. In the fourth, 2500
        // falls to 2400 and then 1500, so the front system keeps its storage.
        s32 needed;
        std::vector<bool> reclaimed;  // per system
    } rows[] = {
        {"idle ones at the back", {-900, 200, 200}, 500, {false, true, true}},
        {"one is enough", {-900, 100, 300}, 500, {false, false, true}},
        {"an active one stops the walk", {300, -900, 100}, 500, {false, false, true}},
        {"all idle, the front one too", {300, 900, 100}, 1200, {false, true, true}},
        {"nothing needed", {-900, 200, 200}, 200, {false, false, false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const s32 before = manager.getBookedTotal();
        // The limit is set relative to what is already booked, so the sums of the rows hold
        // whatever the manager held before.
        manager.setParticleBudget(before + 1500);
        std::vector<IColladaParticleSystem*> systems;
        // Made back to front, so that each goes in front of the last; the
        // activity flag is set in place to keep the order of the row.
        for (auto it = row.systems.rbegin(); it != row.systems.rend(); ++it) {
            systems.insert(systems.begin(), make(std::abs(*it), false));
            // `activate` would move the system to the front and spoil the order just built.
            systems.front()->active = *it < 0;
        }
        IColladaParticleSystem* fresh = make(0, false);
        manager.bookParticles(fresh, row.needed);
        s32 freed = 0;
        for (size_t i = 0; i < systems.size(); ++i) {
            // Zero capacity, not zero size, marks reclaimed storage: none of these systems holds
            // particles, so their size is 0 in any case.
            const bool gone = systems[i]->particles.capacity() == 0;
            EXPECT_EQ(gone, row.reclaimed[i]) << i;
            freed += gone ? std::abs(row.systems[i]) : 0;
        }
        EXPECT_EQ(fresh->particles.capacity(), static_cast<size_t>(row.needed));
        EXPECT_EQ(fresh->bookedParticles, row.needed);
        // Holds even where too little could be freed: in the third row the active system stops the
        // walk after 100, and the booking still goes through with 1300 - 100 + 500 = 1700, above
        // the limit of 1500.
        EXPECT_EQ(manager.getBookedTotal(), before + 1300 - freed + row.needed);
        // The pool sizes its next chunk by the booked total, so a booking that bypassed the total
        // would also leave the pool's chunks too small.
        EXPECT_EQ(manager.getNextChunkSize(), static_cast<size_t>(manager.getBookedTotal()));
        for (IColladaParticleSystem* system : made) {
            manager.removeParticleSystem(system);
            delete system;
        }
        // The systems were deleted just above; left in the list, `TearDown` would delete them a
        // second time.
        made.clear();
        EXPECT_EQ(manager.getBookedTotal(), before);
    }
}

TEST_F(ParticleManagerTest, ReclaimingNeverTouchesActiveSystems)
{
    const s32 before = manager.getBookedTotal();
    manager.setParticleBudget(before + 1500);
    IColladaParticleSystem* active = make(1300, true);
    IColladaParticleSystem* fresh = make(0, false);
    // 1300 + 500 exceeds the limit of 1500 by 300, but the only other booking is active. The
    // budget is a trigger for reclaiming and not a hard cap, so the total goes to 1800.
    manager.bookParticles(fresh, 500);
    EXPECT_EQ(active->particles.capacity(), 1300u);
    EXPECT_EQ(manager.getBookedTotal(), before + 1800);

    // A booking larger than the total leaves 0.
    IColladaParticleSystem* odd = make(0, false);
    // The count is forced far above the total to show that the subtraction stops at 0. A negative
    // total would let later bookings pass under the budget unnoticed.
    odd->bookedParticles = 0x7fffffff;
    odd->particles.reserve(1);
    manager.releaseParticleStorage(odd);
    EXPECT_EQ(manager.getBookedTotal(), 0);
}

TEST_F(ParticleManagerTest, BatchingSkipsStripsAndRestartsTheOthers)
{
    IColladaParticleSystem* billboard = make(0, false);
    IColladaParticleSystem* strip = make(0, false);
    *static_cast<s32*>(strip->getParameterPointer(3)) = 2;
    for (bool value : {false, true}) {
        SCOPED_TRACE(value);
        // Both start from the opposite flag and a running clock, so that a system the switch
        // leaves alone can be told from one it sets.
        for (IColladaParticleSystem* system : {billboard, strip}) {
            *static_cast<bool*>(system->getParameterPointer(90)) = !value;
            system->time = 3.0f;
        }
        // Sets the flag and restarts the systems it applies to, which shows as a clock back at 0.
        // Strips keep both their flag and their time.
        manager.setBatching(value);
        EXPECT_EQ(*static_cast<bool*>(billboard->getParameterPointer(90)), value);
        EXPECT_EQ(billboard->time, 0.0f);
        EXPECT_EQ(*static_cast<bool*>(strip->getParameterPointer(90)), !value);
        EXPECT_EQ(strip->time, 3.0f);
    }
    // The driver's tweakable throws the same switch.
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver = tessel::video::createNullDriver(nullptr);
    tessel::debugger::createDriverTweakable(driver.get());
    tessel::debugger::CVideoDriverTweakable* tweakable = tessel::debugger::CVideoDriverTweakable::getInstance();
    ASSERT_NE(tweakable, nullptr);
    for (bool value : {false, true}) {
        billboard->time = 3.0f;
        // Writing the field alone does nothing to the systems; the notification under this name is
        // what applies it, so the field has to be set first.
        tweakable->ParticleSystemBatching = value;
        tweakable->onVariableChanged("Particle System batching");
        EXPECT_EQ(*static_cast<bool*>(billboard->getParameterPointer(90)), value);
        EXPECT_EQ(billboard->time, 0.0f);
        // The strip still has the false left by the last round of the loop above, in both rounds
        // here.
        EXPECT_EQ(*static_cast<bool*>(strip->getParameterPointer(90)), false);
    }
    tessel::debugger::destroyDriverTweakable();
    // A system made by its kind and attributes follows the last switch.
    IColladaParticleSystem* later = manager.create(0, 5);
    made.push_back(later);
    EXPECT_TRUE(later->isBatching());
    EXPECT_EQ(later->vertexAttributes, 5u);
    // The remembered switch lives in the shared manager, so it is turned off for the tests that
    // follow.
    manager.setBatching(false);
}

// The per-frame update over a system of the manager.
class ParticleUpdateTest : public ParticleManagerTest {
protected:
    IColladaParticleSystem* system = nullptr;
    void SetUp() override { system = make(0, false); }
};

TEST_F(ParticleUpdateTest, LevelOfDetailAccumulatesOrSwitchesOff)
{
    const struct {
        // Both keys carry the same interval, so the curve reads the same at any point. Below 5
        // frames are gathered until the interval is reached, 5 itself switches the system off, and
        // a negative one runs at once.
        f32 interval;
        bool runsFirst;
        bool deactivates;
    } rows[] = {{0.03f, false, false}, {4.99f, false, false}, {5.0f, false, true}, {-1.0f, true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.interval);
        ChannelFixture fixture(floatCurve(4, {0, 1000}, {row.interval, row.interval}));
        // The rows share one system, so its clock has to return to 0 before each, or `runsFirst`
        // would see time from the row before.
        system->reset();
        system->curveData = someBlock();
        system->lodUpdateCurve = &fixture.track();
        system->lifeTimeValue = 10.0f;
        system->maxParticles = 4;
        manager.activate(system);
        system->update(0.02f);
        EXPECT_EQ(system->time > 0.0f, row.runsFirst);
        EXPECT_EQ(system->active, !row.deactivates);
        if (row.interval == 0.03f) {
            // 0.02 alone is short of 0.03; the second frame brings the sum to 0.04, and the update
            // runs with that whole step and clears the sum. The clock moves only by the frame's
            // own 0.02, so `time` and `timeStep` differ here.
            system->update(0.02f);
            EXPECT_FLOAT_EQ(system->timeStep, 0.04f);
            EXPECT_FLOAT_EQ(system->time, 0.02f);
            EXPECT_EQ(system->accumulatedTime, 0.0f);
        }
        // The fixture ends with this round while the system lives on until `TearDown`, so its
        // pointer into the track must not remain.
        system->lodUpdateCurve = nullptr;
        system->curveData = nullptr;
    }
}

// A system its level of detail switched off keeps live records; reclaiming
// its storage hands them back to the pool.
TEST_F(ParticleUpdateTest, ReclaimingASwitchedOffSystemReturnsItsRecords)
{
    const size_t before = manager.getLiveRecordCount();
    system->maxParticles = 3;
    // 40 per second over 0.1 s would be 4 births; the limit of 3 cuts them off.
    system->emissionRate = 40.0f;
    system->lifeTimeValue = 10.0f;
    system->update(0.1f);
    ASSERT_EQ(system->particles.size(), 3u);
    ChannelFixture fixture(floatCurve(4, {0, 1000}, {5.0f, 5.0f}));
    system->curveData = someBlock();
    system->lodUpdateCurve = &fixture.track();
    // The interval of 5 switches the system off before any particle ages or dies, which leaves
    // three live records in an idle system.
    system->update(0.1f);
    EXPECT_FALSE(system->active);
    EXPECT_EQ(system->particles.size(), 3u);
    // Storage goes by whole systems: asking for 1 releases all three places. The records must go
    // back to the pool first, or they would stay counted as live with nothing pointing to them.
    manager.reclaimParticleStorage(1);
    EXPECT_EQ(system->particles.capacity(), 0u);
    EXPECT_EQ(manager.getLiveRecordCount(), before);
    system->lodUpdateCurve = nullptr;
    system->curveData = nullptr;
}

TEST_F(ParticleUpdateTest, DeadParticlesGoBackToThePool)
{
    const size_t before = manager.getLiveRecordCount();
    system->maxParticles = 5;
    system->emissionRate = 10.0f;
    system->lifeTimeValue = 1.0f;
    system->interpolateEmission = false;
    // 10 per second over half a second gives exactly the 5 that fit. The update also activates the
    // system and brings it to the front.
    system->update(0.5f);
    EXPECT_EQ(system->particles.size(), 5u);
    EXPECT_TRUE(system->active);
    EXPECT_EQ(positionOf(system), 0u);
    EXPECT_EQ(manager.getLiveRecordCount(), before + 5);
    // Born through the step, the last newborn has lived the whole of it:
    // the second half of its life brings its age to exactly 1.0 and it dies
    // while the younger ones live on; the next step ends them all.
    system->emissionRate = 0.0f;
    system->update(0.5f);
    EXPECT_EQ(system->particles.size(), 4u);
    system->update(0.5f);
    EXPECT_TRUE(system->particles.empty());
    EXPECT_FALSE(system->active);
    EXPECT_EQ(manager.getLiveRecordCount(), before);
    // Running empty deactivates the system but keeps its storage for the next start; it is given
    // up only when another booking reclaims it or the system is restarted or removed.
    EXPECT_EQ(system->particles.capacity(), 5u);

    // With nothing alive after emission no stage runs: the box stays.
    const core::aabbox3df box = system->getWorldBox();
    system->update(0.1f);
    EXPECT_EQ(system->getWorldBox().MinEdge, box.MinEdge);
}

TEST_F(ParticleUpdateTest, TheNodeMatrixSnapshotFollowsEveryThirtiethOfASecond)
{
    core::matrix4 node;
    system->nodeMatrix = &node;
    // A live particle throughout: an update that ends without any takes
    // the matrix at once.
    system->emissionRate = 1000.0f;
    system->lifeTimeValue = 10.0f;
    system->update(0.01f);  // the first update takes the matrix
    node.setTranslation(core::vector3df(1, 0, 0));
    // Too soon for a new snapshot, so the old translation of 0 is still there although the node
    // has moved. The next update, 0.02 later, takes the matrix and sets the timer back to 0.
    system->update(0.01f);
    EXPECT_EQ(system->previousNodeMatrix.getTranslation().X, 0.0f);
    system->update(0.02f);
    EXPECT_EQ(system->previousNodeMatrix.getTranslation().X, 1.0f);
    EXPECT_EQ(system->snapshotTime, 0.0f);
    // `node` is a local that ends before `TearDown` removes the system, so the pointer is cleared
    // here.
    system->nodeMatrix = nullptr;
}

TEST_F(ParticleUpdateTest, RestartsKeepOrDrawTheirOffsets)
{
    // A fixed non-zero seed makes each `reinitialize` draw the same offsets; with 0 they would
    // come from `rand()` and the comparisons below could not hold.
    system->setSeed(99);
    system->reinitialize();
    const std::vector<f32> offsets = system->noiseOffsets;
    system->maxParticles = 3;
    system->emissionRate = 30.0f;
    system->lifeTimeValue = 5.0f;
    system->update(0.1f);
    const s32 booked = manager.getBookedTotal();
    // The light restart: offsets, booking and storage all stay, so the 3 places remain counted.
    system->reset();
    EXPECT_EQ(system->noiseOffsets, offsets);
    EXPECT_EQ(manager.getBookedTotal(), booked);
    EXPECT_EQ(system->particles.capacity(), 3u);
    system->update(0.1f);
    // The full restart gives the 3 places back and draws the offsets again. They come out equal
    // only because the generator is reseeded first; the update before it has already used up
    // draws.
    system->reinitialize();
    EXPECT_EQ(system->noiseOffsets, offsets);
    EXPECT_EQ(manager.getBookedTotal(), booked - 3);
    system->update(0.1f);
    system->reinitialize();
    EXPECT_EQ(system->noiseOffsets, offsets);
}

// Curves are read from one block of key data: a curve whose keys reach past
// the block it was bound with would read streamed data the system never
// loads. That is reported once, and an answer of "ignore" silences it.
namespace particlestreaming {

// `user` is the vector handed over with the hook, so it must outlive the time the hook is set.
int ignoreStreamedCurves(const zkf::AssertReport& report, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(report.message);
    return zkf::ASSERT_IGNORE;
}

class ParticleStreamedCurveTest : public ::testing::Test, public tesseltest::AnimationFilesFixture {
protected:
    // One clip from 100 to 399 ms, cut into blocks of 100 ms.
    static bdae::Animation clipInBlocks()
    {
        bdae::Animation animation = tesseltest::animationOf({{"n", 1}}, 0, 399);
        animation.clips = {{"loop", 100, 399}};
        // The cut gives blocks of 100 ms with both ends included, the first being 100 to 199. The
        // lambda supplies each block's data and writes its own start and end into it.
        animation.blocks = bdae::cutClipBlocks(animation.clips, 100, [](int32_t start, int32_t end) {
            return std::vector<uint32_t>{2, 0, static_cast<uint32_t>(start), static_cast<uint32_t>(end)};
        });
        animation.streamed = true;
        return animation;
    }

    // The base classes are built before the members, so the file fixture is ready to write the
    // clip by the time `db` opens it.
    ParticleStreamedCurveTest() : db(writeAnimation("curves.bdae", clipInBlocks())) {}

    collada::CColladaDatabase db;
    collada::CColladaAnimationStreamingManager streaming;
};

TEST_F(ParticleStreamedCurveTest, CurvesReachingPastTheirBlockAreReportedOnce)
{
    CAnimationBlock* block = nullptr;
    // 150 ms falls in the first block, 100 to 199. The acquired block has to be released again,
    // which the test does at its end.
    streaming.acquire(collada::SAnimationBlockRequest::make(db, 0, 150.0f), block);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->getFirstKeyTime(), 100);
    ASSERT_EQ(block->getLastKeyTime(), 199);

    IColladaParticleSystem system;
    // Both limits count as inside: keys exactly at 100 and 199 must stay quiet, while 99 and 200
    // are each one millisecond out.
    ChannelFixture inside(floatCurve(4, {100, 199}, {0.0f, 1.0f}));
    ChannelFixture before(floatCurve(4, {99, 150}, {0.0f, 1.0f}));
    ChannelFixture after(floatCurve(4, {100, 200}, {0.0f, 1.0f}));
    ChannelFixture empty(floatCurve(4, {}, {}));
    std::vector<std::string> reports;
    zkf::SetAssertHook(ignoreStreamedCurves, &reports);
    // The quiet cases run first. Once a report has been answered with "ignore" nothing more is
    // reported, and a false alarm among them would go unseen.
    system.checkStreamedAnimation(block, &inside.track());
    system.checkStreamedAnimation(block, &empty.track());
    system.checkStreamedAnimation(nullptr, &after.track());
    system.checkStreamedAnimation(block, nullptr);
    const size_t quiet = reports.size();
    system.checkStreamedAnimation(block, &after.track());
    const size_t reported = reports.size();
    system.checkStreamedAnimation(block, &before.track());
    system.checkStreamedAnimation(block, &after.track());
    // The hook is taken out before the results are judged, because it points at the local
    // `reports` and a failing ASSERT leaves the test at once.
    zkf::SetAssertHook(nullptr, nullptr);

    EXPECT_EQ(quiet, 0u) << "keys inside the block, or nothing to check";
    ASSERT_EQ(reported, 1u);
    EXPECT_NE(reports[0].find("It seems that animation data is streamed but this feature is not supported by "
                              "particle system :("),
              std::string::npos)
        << reports[0];
    EXPECT_EQ(reports.size(), 1u) << "silenced after the first answer";
    streaming.release(block);
}

}  // namespace particlestreaming

}  // namespace
