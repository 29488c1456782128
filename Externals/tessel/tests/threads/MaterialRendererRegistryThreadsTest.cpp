/*
 * Four threads work on the material renderer registry of one null driver at once. Each finishes
 * forty renderers under its own names and one under a common name, and looks up a neighbour's
 * names between insertions. finishRenderer takes a renderer through the begin, technique, pass and
 * end calls, and the handles it returns go into per-thread slots. Those slots are compared only
 * after the joins.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "MaterialFixtures.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CNullDriver.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tesseltest;

boost::intrusive_ptr<CMaterialRenderer> finishRenderer(IVideoDriver& driver, const std::string& name,
                                                       IShaderProgram* program)
{
    CMaterialRendererManager& manager = *driver.getMaterialRendererManager();
    CMaterialRendererManager::SCreationContext context;
    // A renderer returned here ends the work early, and the context is filled in only after a null
    // result. Callers must keep the handle they are given, since it may belong to a renderer
    // another thread finished.
    if (boost::intrusive_ptr<CMaterialRenderer> existing =
            manager.beginMaterialRenderer(&driver, name.c_str(), nullptr, true, context)) {
        return existing;
    }
    context.beginTechnique("main", true);
    context.beginPass(program, SRenderState());
    context.endTechnique(false, 0);
    return manager.endMaterialRenderer(context);
}

// Threads finish renderers of one shared name while others add enough names
// to rehash the registry and look names up all the while: every finisher
// gets the one registered renderer, and lookups never see a torn table.
TEST(MaterialRendererRegistryThreadsTest, ConcurrentFinishersShareOneRenderer)
{
    zktest::tessel::SharedStringHeapScope heap;
    boost::intrusive_ptr<IVideoDriver> driver = createNullDriver(nullptr);
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    boost::intrusive_ptr<IShaderProgram> program = new CPlaceholderProgram(1, {}, 0);

    constexpr int kThreads = 4;
    constexpr int kRenderersPerThread = 40;
    std::barrier start(kThreads);
    // Sized before the threads start, so each thread writes its own element and the outer vectors
    // never move.
    std::vector<boost::intrusive_ptr<CMaterialRenderer>> shared(kThreads);
    std::vector<std::vector<boost::intrusive_ptr<CMaterialRenderer>>> own(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < kRenderersPerThread; ++i) {
                own[t].push_back(
                    finishRenderer(*driver, "r" + std::to_string(t) + "_" + std::to_string(i), program.get()));
                // True once per thread, at i == 20, so the common name is contended between
                // insertions of other names.
                if (i == kRenderersPerThread / 2) {
                    shared[t] = finishRenderer(*driver, "shared", program.get());
                }
                // The neighbour wraps round, (3 + 1) % 4 = 0. It may not have registered this name
                // yet, so the result is ignored.
                manager.getRenderer(("r" + std::to_string((t + 1) % kThreads) + "_" + std::to_string(i)).c_str());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(shared[0]);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(shared[t], shared[0]);
        for (const auto& renderer : own[t]) {
            ASSERT_TRUE(renderer);
            EXPECT_EQ(manager.getRenderer(renderer->getName()), renderer);
        }
    }
    // 4 * 40 own names plus the common one make 161; a duplicate of the common name would raise
    // the count.
    EXPECT_EQ(manager.getRendererCount(), 1u + kThreads * kRenderersPerThread);
}

}  // namespace
