// Whole updates of systems built from the sample recipes, with every stage
// and their curves: equal systems stay equal, the level of detail skips
// updates and simulates the time it saved up, and systems made and dropped
// over many frames give every record back.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PsRecipe.h"
#include "tessel/collada/ps/CParticleSystemManager.h"

namespace psrecipe_update_test {

using tessel::f32;
using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::IColladaParticleSystem;
using tessel::collada::ps::SParticle;
using tessel::core::matrix4;
using tessel::core::vector3df;

// The system reads its curves only while its curve data is set; no block is
// read, so any address stands for the one an effect is bound with.
const tessel::collada::CAnimationBlock* boundBlock()
{
    static const tessel::u64 storage = 0;
    return reinterpret_cast<const tessel::collada::CAnimationBlock*>(&storage);
}

// A system of the manager made from a sample recipe, its curves bound, placed
// by `node` and seen through `view`.
struct SEffect {
    SEffect(const std::string& name, tessel::u32 seed, const matrix4* node, const matrix4* view)
    {
        psrecipe::SRecipe recipe;
        std::string error;
        loaded = psrecipe::load(std::string(PSRECIPE_DIR) + "/" + name + ".psr", recipe, error);
        EXPECT_TRUE(loaded) << error;
        system = CParticleSystemManager::getInstance().createParticleSystem();
        loaded = loaded && psrecipe::apply(recipe, *system, curves, error);
        EXPECT_TRUE(loaded) << error;
        system->curveData = boundBlock();
        system->nodeMatrix = node;
        system->viewMatrix = view;
        system->setSeed(seed);
        system->reinitialize();
    }
    ~SEffect()
    {
        CParticleSystemManager::getInstance().removeParticleSystem(system);
        delete system;
    }
    SEffect(const SEffect&) = delete;
    SEffect& operator=(const SEffect&) = delete;

    psrecipe::CRecipeCurves curves;
    IColladaParticleSystem* system = nullptr;
    bool loaded = false;
};

TEST(PsRecipeUpdate, EqualSystemsStayByteIdentical)
{
    matrix4 node;
    node.setTranslation(vector3df(1, 2, 3));
    const matrix4 view;
    for (const char* name : {"dust", "smoke", "sparkle"}) {
        SCOPED_TRACE(name);
        SEffect a(name, 4242, &node, &view);
        SEffect b(name, 4242, &node, &view);
        ASSERT_TRUE(a.loaded && b.loaded);
        size_t most = 0;
        for (int step = 0; step < 300; ++step) {
            // The emitter moves, so the motion-dependent stages have work.
            node.setTranslation(vector3df(1.0f + 0.01f * static_cast<f32>(step), 2, 3));
            a.system->update(1.0f / 60.0f);
            b.system->update(1.0f / 60.0f);
            ASSERT_EQ(a.system->particles.size(), b.system->particles.size()) << step;
            most = std::max(most, a.system->particles.size());
            for (size_t i = 0; i < a.system->particles.size(); ++i) {
                ASSERT_EQ(std::memcmp(a.system->particles[i], b.system->particles[i], sizeof(SParticle)), 0)
                    << "step " << step << " particle " << i;
            }
        }
        EXPECT_GT(most, 0u);
        EXPECT_EQ(a.system->getRandomState(), b.system->getRandomState());
    }
}

// The recipe's update interval curve gives about 0.07 s at this distance:
// steps of 1/60 s run every fifth call with the five steps' time at once,
// while the system's clock advances by the frames' own time only.
TEST(PsRecipeUpdate, LevelOfDetailSkipsUpdatesAndSimulatesTheSavedTime)
{
    const matrix4 view;  // the camera at the origin
    const struct {
        f32 distance;
        int runs;  // of 20 calls
        bool off;
    } rows[] = {{0.0f, 20, false}, {272.7273f, 4, false}, {1000.0f, 0, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.distance);
        matrix4 node;
        node.setTranslation(vector3df(row.distance, 0, 0));
        SEffect effect("lod", 77, &node, &view);
        ASSERT_TRUE(effect.loaded);
        IColladaParticleSystem& system = *effect.system;
        const f32 dt = 1.0f / 60.0f;
        int runs = 0;
        f32 simulated = 0.0f;
        for (int call = 0; call < 20; ++call) {
            const f32 before = system.time;
            system.update(dt);
            if (system.time != before) {
                ++runs;
                simulated += system.timeStep;
                EXPECT_NEAR(system.timeStep, dt * 20.0f / static_cast<f32>(row.runs), 1e-5f);
                EXPECT_NEAR(system.time - before, dt, 1e-6f);
            }
        }
        EXPECT_EQ(runs, row.runs);
        EXPECT_EQ(system.particles.empty(), row.off);
        EXPECT_EQ(system.active, !row.off);
        if (row.off) {
            continue;
        }
        EXPECT_NEAR(simulated, 20.0f * dt, 1e-4f);
        // The oldest particle was born in the first run and has lived the
        // time of every run since, its own in part.
        f32 oldest = 0.0f;
        for (const SParticle* p : system.particles) {
            oldest = std::max(oldest, p->age * p->lifeTime);
        }
        const f32 step = 20.0f * dt / static_cast<f32>(row.runs);
        EXPECT_LE(oldest, simulated + 1e-4f);
        EXPECT_GT(oldest, simulated - step - 1e-4f);
    }
}

// Ten thousand frames of effects made, updated and dropped leave the pool
// with no live record.
TEST(PsRecipeUpdate, SystemsMadeAndDroppedOverManyFramesReturnEveryRecord)
{
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    const matrix4 view;
    matrix4 node;
    const char* names[] = {"dust", "smoke", "sparkle", "lod", "debris", "trail"};
    std::vector<std::unique_ptr<SEffect>> live;
    size_t mostRecords = 0;
    for (int frame = 0; frame < 10000; ++frame) {
        if (frame % 37 == 0) {
            live.push_back(
                std::make_unique<SEffect>(names[(frame / 37) % 6], static_cast<tessel::u32>(frame + 1), &node, &view));
        }
        // The oldest effect goes after about three seconds; now and then one
        // from the middle, while it still has particles.
        if (live.size() > 5 || (frame % 101 == 0 && live.size() > 2)) {
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(frame % 101 == 0 ? live.size() / 2 : 0));
        }
        node.setTranslation(vector3df(static_cast<f32>(frame % 200), 0, 0));
        for (const std::unique_ptr<SEffect>& effect : live) {
            effect->system->update(1.0f / 60.0f);
        }
        mostRecords = std::max(mostRecords, manager.getLiveRecordCount());
    }
    EXPECT_GT(mostRecords, 0u);
    live.clear();
    EXPECT_EQ(manager.getLiveRecordCount(), 0u);
    EXPECT_EQ(manager.getBookedTotal(), 0);
}

}  // namespace psrecipe_update_test
