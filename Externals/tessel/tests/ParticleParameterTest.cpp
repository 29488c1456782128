// Particle-system parameters by id: the chain over the components, the
// process-wide offset table built from the first system, and the colour
// component's fields.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "tessel/collada/ps/IColladaParticleSystem.h"

namespace {

using tessel::f32;
using tessel::s32;
using tessel::u32;
using tessel::u8;
using tessel::collada::ps::CParticleColorComponent;
using tessel::collada::ps::IColladaParticleSystem;

constexpr u32 kParticleIds = IColladaParticleSystem::ParameterCount;

// Compares two ways to a parameter: asking the components in turn, and adding a stored offset to
// the system's address. Both must lead to the same field.
TEST(ParticleParameters, EveryIdAnswersThroughTheChainAndTheTable)
{
    auto first = std::make_unique<IColladaParticleSystem>();
    auto second = std::make_unique<IColladaParticleSystem>();
    std::array<std::uintptr_t, kParticleIds> chain{};
    // The table lives as long as the process, so another test may have built it already. Only when
    // it was empty do the pointers collected below come from the chain, which is why the last
    // comparison depends on this flag.
    const bool fresh = IColladaParticleSystem::getParameterOffsets().empty();
    for (u32 id = 0; id < kParticleIds; ++id) {
        chain[id] = reinterpret_cast<std::uintptr_t>(second->getParameterPointer(id));
        EXPECT_NE(chain[id], 0u) << id;
    }
    // A set drops duplicates, so a full size means that no two ids share a field.
    EXPECT_EQ(std::set<std::uintptr_t>(chain.begin(), chain.end()).size(), kParticleIds);

    // Built from the first system but checked on the second, which shows that the table holds
    // distances within an object and not addresses.
    IColladaParticleSystem::buildParameterOffsets(*first);
    const std::vector<s32>& offsets = IColladaParticleSystem::getParameterOffsets();
    ASSERT_EQ(offsets.size(), kParticleIds);
    EXPECT_EQ(std::count(offsets.begin(), offsets.end(), -1), 0);
    // A second build leaves the table as it is.
    const std::vector<s32> built = offsets;
    IColladaParticleSystem::buildParameterOffsets(*second);
    EXPECT_EQ(IColladaParticleSystem::getParameterOffsets(), built);
    if (fresh) {
        for (u32 id = 0; id < kParticleIds; ++id) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second->getParameterPointer(id)), chain[id]) << id;
        }
    }
    // The diffuse colour source: the colour component's field, by either way.
    EXPECT_EQ(second->getParameterPointer(25),
              static_cast<CParticleColorComponent&>(*second).getComponentParameterPointer(25));
}

// Ids 0 and 99 are answered by the system itself, 1 by another component and 25 by the colour
// component. A part returns null for an id that is not its own.
TEST(ParticleParameters, WhoAnswersWhat)
{
    IColladaParticleSystem system;
    CParticleColorComponent& colour = system;
    EXPECT_EQ(system.getParameterPointer(99), system.getOwnParameterPointer(99));
    EXPECT_EQ(system.getParameterPointer(0), system.getOwnParameterPointer(0));
    EXPECT_EQ(system.getParameterPointer(1),
              static_cast<tessel::collada::ps::CParticleId1Component&>(system).getComponentParameterPointer(1));
    EXPECT_EQ(system.getOwnParameterPointer(23), nullptr);
    EXPECT_EQ(system.getOwnParameterPointer(1), nullptr);
    EXPECT_EQ(colour.getComponentParameterPointer(22), nullptr);
    EXPECT_EQ(colour.getComponentParameterPointer(38), nullptr);
    EXPECT_EQ(system.getParameterPointer(108), nullptr);
    // The largest u32 would be -1 if it were taken as signed, so this also covers a range check
    // that ignores the sign.
    EXPECT_EQ(system.getParameterPointer(0xffffffffu), nullptr);
    // Every part answers through the shared state as well.
    tessel::collada::ps::CParticleSystemState& state = colour;
    EXPECT_EQ(state.getParameterPointer(25), colour.getComponentParameterPointer(25));
    EXPECT_EQ(state.getParticleSystem(), &system);

    // Initial values.
    u8 rgba[4];
    std::memcpy(rgba, system.getParameterPointer(27), 4);
    EXPECT_EQ(std::vector<u8>(rgba, rgba + 4), (std::vector<u8>{255, 255, 255, 255}));
    f32 floats[4];
    std::memcpy(floats, system.getParameterPointer(30), 16);
    EXPECT_EQ(std::vector<f32>(floats, floats + 4), (std::vector<f32>{1, 1, 1, 1}));
    EXPECT_EQ(*static_cast<s32*>(system.getParameterPointer(33)), 1);
    EXPECT_EQ(*static_cast<s32*>(system.getParameterPointer(34)), 1);
    EXPECT_EQ(*static_cast<f32*>(system.getParameterPointer(104)), 0.5f);
    EXPECT_EQ(*static_cast<f32*>(system.getParameterPointer(98)), 50.0f);
    // The parameter is itself a pointer: its address is valid, and the value stored there starts
    // as null.
    EXPECT_EQ(*static_cast<void**>(system.getParameterPointer(99)), nullptr);
}

// Cells of a 3 x 2 grid one after the other, from the first after a restart.
TEST(ParticleParameters, RestartsHandOutTilesFromTheFirst)
{
    IColladaParticleSystem system;
    *static_cast<s32*>(system.getParameterPointer(33)) = 3;
    *static_cast<s32*>(system.getParameterPointer(34)) = 2;
    std::vector<s32> tiles;
    for (int i = 0; i < 8; ++i) {
        tiles.push_back(system.nextTile());
    }
    // Three columns times two rows give six tiles, so the seventh call wraps to 0. The counter
    // does not wrap with them and stands at 8.
    EXPECT_EQ(tiles, (std::vector<s32>{0, 1, 2, 3, 4, 5, 0, 1}));
    EXPECT_EQ(system.getTileCounter(), 8);
    system.reset();
    EXPECT_EQ(system.getTileCounter(), 0);
    EXPECT_EQ(system.nextTile(), 0);
    *static_cast<s32*>(system.getParameterPointer(33)) = 0;
    *static_cast<s32*>(system.getParameterPointer(34)) = -4;
    // A grid of 0 by -4 has no tiles to take a remainder by; the answer must still be tile 0.
    EXPECT_EQ(system.nextTile(), 0);
}

}  // namespace
