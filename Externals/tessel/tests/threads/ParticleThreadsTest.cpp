// Particle systems updated on several threads at once while another thread
// creates and removes systems: each update touches its own system, the
// manager's list (under its mutex) and the pool (under its spin lock).
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/collada/ps/CParticleSystemManager.h"

namespace {

using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::IColladaParticleSystem;

TEST(ParticleThreads, UpdatesRunBesideCreationAndRemoval)
{
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    constexpr int Threads = 8;
    constexpr int PerThread = 8;
    constexpr int Steps = 200;
    // Small enough that bookings reclaim idle systems now and then.
    manager.setParticleBudget(400);

    std::vector<IColladaParticleSystem*> systems;
    for (int i = 0; i < Threads * PerThread; ++i) {
        IColladaParticleSystem* system = manager.createParticleSystem();
        system->maxParticles = 4 + i % 16;
        system->emissionRate = 62.5f * static_cast<float>(1 + i % 3);
        system->lifeTimeValue = 0.05f + 0.01f * static_cast<float>(i % 7);
        system->lifeTimeVariation = 0.02f;
        system->setSeed(static_cast<unsigned>(i + 1));
        system->reinitialize();
        systems.push_back(system);
    }

    std::atomic<bool> done{false};
    std::thread churn([&] {
        while (!done.load()) {
            IColladaParticleSystem* system = manager.createParticleSystem();
            system->maxParticles = 8;
            system->emissionRate = 50.0f;
            system->lifeTimeValue = 0.1f;
            for (int k = 0; k < 3; ++k) {
                system->update(0.02f);
            }
            manager.removeParticleSystem(system);
            delete system;
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&, t] {
            for (int step = 0; step < Steps; ++step) {
                for (int k = 0; k < PerThread; ++k) {
                    IColladaParticleSystem* system = systems[static_cast<size_t>(t * PerThread + k)];
                    // Every other system pauses its births now and then: it
                    // goes idle and its storage may be reclaimed, then books
                    // again, reclaiming others.
                    if (k % 2 == 0) {
                        system->emissionRate = (step / 10) % 2 == 0 ? 125.0f : 0.0f;
                    }
                    system->update(0.016f);
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    done = true;
    churn.join();

    for (IColladaParticleSystem* system : systems) {
        manager.removeParticleSystem(system);
        delete system;
    }
    manager.setParticleBudget(CParticleSystemManager::DefaultBudget);
    EXPECT_EQ(manager.getLiveRecordCount(), 0u);
    EXPECT_EQ(manager.getBookedTotal(), 0);
}

}  // namespace
