/*
 * Two particle systems go through twenty frames, each split into a worker phase and a rendering
 * phase. Workers only call update and note whether it left render work pending. After they are
 * joined, the test thread applies that work, then begins, bakes and ends the render of each system
 * that is ready. A driver that records the calling thread of its create calls shows at the end
 * that buffers and vertex processors were made on the test thread alone.
 */
#include <array>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/ps/CParticleSystemBufferManager.h"
#include "tessel/collada/ps/CParticleSystemManager.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/IBuffer.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/core/Thread.h"
#include "zkf/core/ThreadManager.h"

namespace particlerenderthreadstest {

using tessel::u32;
using tessel::collada::ps::CParticleRenderDataModel;
using tessel::collada::ps::CParticleSystemBufferManager;
using tessel::collada::ps::CParticleSystemManager;
using tessel::collada::ps::IColladaParticleSystem;

// Notes the thread that makes every buffer and vertex processor.
class CBufferThreadDriver final : public tessel::video::CNullDriver {
public:
    CBufferThreadDriver() : tessel::video::CNullDriver(nullptr) {}
    // Runs while madeOn and the base driver still exist, as a derived destructor's body comes
    // before their destruction.
    ~CBufferThreadDriver() override { releaseResources(); }
    boost::intrusive_ptr<tessel::video::IBuffer> createBuffer(const tessel::video::SBufferDesc& desc) override
    {
        // Noted before the base call, so the attempt is recorded whatever the base returns.
        madeOn.push_back(std::this_thread::get_id());
        return tessel::video::CNullDriver::createBuffer(desc);
    }
    boost::intrusive_ptr<tessel::video::CVertexProcessor> createVertexProcessor() override
    {
        madeOn.push_back(std::this_thread::get_id());
        return tessel::video::CNullDriver::createVertexProcessor();
    }
    std::vector<std::thread::id> madeOn;
};

// Systems update on two workers, whose bookings change their capacity; the
// rendering thread then registers and draws them. The buffer work of a
// capacity change waits for the rendering thread.
TEST(ParticleRenderThreadsTest, UpdatesOnWorkersLeaveBufferWorkToTheRenderingThread)
{
    zkf::AppGlobals globals;
    zkf::ThreadManager::GetInstance()->Init();
    ASSERT_TRUE(CParticleSystemBufferManager::isRenderingThread());
    {
        // The inner block ends the driver's life before the thread manager is shut down.
        CBufferThreadDriver driver;
        CParticleSystemManager& manager = CParticleSystemManager::getInstance();
        const tessel::core::matrix4 view;
        std::array<IColladaParticleSystem*, 2> systems{};
        for (IColladaParticleSystem*& system : systems) {
            system = manager.create(0, 0x10003u);
            system->shareProcessBuffer = false;
            system->processingFlag = true;
            system->maxParticles = 16;
            system->emissionRate = 100.0f;
            // Twenty steps of 0.033 add up to 0.66, far below this lifetime, so particles born
            // early are still there to draw in later frames.
            system->lifeTimeValue = 10.0f;
            // Both systems keep the address of the one matrix, which must therefore outlive them.
            system->viewMatrix = &view;
            system->initialize();
            system->driver = &driver;
        }
        u32 drawn = 0;
        for (int frame = 0; frame < 20; ++frame) {
            std::vector<std::thread> workers;
            // Each worker writes its own element, and the test thread reads them only after the
            // joins.
            bool pendingSeen[2] = {false, false};
            for (size_t i = 0; i < systems.size(); ++i) {
                workers.emplace_back([&, i] {
                    EXPECT_FALSE(CParticleSystemBufferManager::isRenderingThread());
                    systems[i]->update(0.033f);
                    pendingSeen[i] = systems[i]->hasPendingRenderWork();
                });
            }
            for (std::thread& worker : workers) {
                worker.join();
            }
            // Later frames go unchecked, since an update that leaves the capacity alone need not
            // leave any work.
            if (frame == 0) {
                EXPECT_TRUE(pendingSeen[0]);
                EXPECT_TRUE(pendingSeen[1]);
            }
            for (IColladaParticleSystem* system : systems) {
                // Must come before beginRender, so that the buffers match the capacity the last
                // update settled on.
                system->applyPendingRenderWork();
                // A system that is not ready is skipped whole: endRender is paired only with a
                // beginRender that returned RenderReady.
                if (system->beginRender() != CParticleRenderDataModel::RenderReady) {
                    continue;
                }
                drawn += system->bake() ? 1 : 0;
                system->endRender();
            }
        }
        EXPECT_GT(drawn, 0u);
        // With an empty list the loop below would pass without checking a thing.
        ASSERT_FALSE(driver.madeOn.empty());
        for (const std::thread::id& id : driver.madeOn) {
            EXPECT_EQ(id, std::this_thread::get_id());
        }
        // The systems hold the driver's raw address, so they go before it does at the end of this
        // block. Each is taken off the manager before it is deleted.
        for (IColladaParticleSystem* system : systems) {
            manager.remove(system);
            delete system;
        }
    }
    zkf::ThreadManager::GetInstance()->Shutdown();
}

}  // namespace particlerenderthreadstest
