#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tessel/core/CProcessBufferHeap.h"
#include "tessel/core/CRandom48.h"
#include "tessel/core/EngineThreadState.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/os/ILogger.h"
#include "tessel/os/Printer.h"
#include "tessel/os/Timer.h"
#include "zkf/core/Thread.h"
#include "zkf/core/ThreadManager.h"

namespace {

using namespace tessel::core;

// Keeps the texts of every message from any thread; installed while it lives.
class LockedLogger : public tessel::ILogger {
public:
    LockedLogger() { tessel::os::Printer::setLogger(this); }
    ~LockedLogger() override { tessel::os::Printer::setLogger(nullptr); }

    tessel::ELogLevel getLogLevel() const override { return tessel::ELL_DEBUG; }
    void setLogLevel(tessel::ELogLevel) override {}
    void log(const char* text, const char*, tessel::ELogLevel) override { add(text); }
    void log(const char* text, tessel::ELogLevel) override { add(text); }
    void logf(tessel::ELogLevel, const char* format, va_list args) override
    {
        char buffer[256];
        vsnprintf(buffer, sizeof buffer, format, args);
        add(buffer);
    }

    std::vector<std::string> texts()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mTexts;
    }

private:
    void add(const char* text)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mTexts.push_back(text);
    }

    std::mutex mMutex;
    std::vector<std::string> mTexts;
};

// Each call answers another time, so that every thread's seed is known and
// distinct: the low 32 bits run from kFirstSeed up.
constexpr uint64_t kClockBase = 0x7700000000ULL;
constexpr uint32_t kFirstSeed = 0x00C0FFEEu;
std::atomic<uint64_t> sClockCalls{0};

uint64_t steppingClock()
{
    return kClockBase + kFirstSeed + sClockCalls.fetch_add(1);
}

std::string blockLine(const void* data, int bytes)
{
    char line[64];
    snprintf(line, sizeof line, "0x%08llx: %8d", static_cast<unsigned long long>(uintptr_t(data)), bytes);
    return line;
}

// What a framework thread finds of its engine state; read after Join.
struct Observation : zkf::Runnable {
    void Run() override
    {
        heap = getThreadProcessBufferHeap();
        randomState = getThreadRandom().getState();
        if (heap != nullptr) {
            areaAtStart = heap->getAreaSize();
            void* unsized = allocProcessBuffer(32);
            unsizedFromArea = heap->owns(unsized);
            releaseProcessBuffer(unsized);
            // Sized now, and one block left behind for the exit handler to report.
            heap->reset(4096, false);
            leaked = allocProcessBuffer(16);
            leakedFromArea = heap->owns(leaked);
        }
        // Every worker's state is alive at once, so heaps and blocks are
        // distinct: none has been freed and its memory handed to another yet.
        if (arrived != nullptr) {
            arrived->fetch_add(1);
            while (arrived->load() < expected) {
                zkf::Thread::Yield();
            }
        }
    }

    std::atomic<int>* arrived = nullptr;
    int expected = 0;

    CProcessBufferHeap* heap = nullptr;
    uint64_t randomState = 0;
    size_t areaAtStart = 1;
    bool unsizedFromArea = true;
    void* leaked = nullptr;
    bool leakedFromArea = false;
};

TEST(EngineThreadStateTest, EachFrameworkThreadGetsItsOwnStateAndExitFreesIt)
{
    LockedLogger logger;
    tessel::os::Timer::setTimeSource(&steppingClock);
    {
        zkf::ThreadManager manager;
        manager.Init();
        // The main thread started before the handlers: the engine runs the
        // start handler on it itself.
        startEngineThreadState();
        ASSERT_TRUE(initProcessBufferHeap());
        CProcessBufferHeap* mainHeap = getThreadProcessBufferHeap();
        ASSERT_TRUE(registerEngineThreadHandlers(manager));
        EXPECT_FALSE(registerEngineThreadHandlers(manager));
        EXPECT_TRUE(areEngineThreadHandlersRegistered());

        // Start handlers run again on the main thread keep its sized heap.
        manager.RunStartHandlers();
        EXPECT_EQ(getThreadProcessBufferHeap(), mainHeap);
        EXPECT_EQ(mainHeap->getAreaSize(), size_t(kProcessBufferHeapSize));

        constexpr int kThreads = 4;
        Observation seen[kThreads];
        {
            std::vector<std::unique_ptr<zkf::Thread>> threads;
            std::atomic<int> arrived{0};
            for (Observation& observation : seen) {
                observation.arrived = &arrived;
                observation.expected = kThreads;
                threads.push_back(std::make_unique<zkf::Thread>());
                if (!threads.back()->Start(&observation)) {
                    ADD_FAILURE() << "thread did not start";
                    arrived.fetch_add(1);
                }
            }
            for (auto& thread : threads) {
                thread->Join();
            }
        }

        std::set<CProcessBufferHeap*> heaps{mainHeap};
        std::set<uint64_t> seeds;
        const uint64_t callsSoFar = sClockCalls.load();
        for (const Observation& observation : seen) {
            EXPECT_NE(observation.heap, nullptr);
            heaps.insert(observation.heap);
            EXPECT_EQ(observation.areaAtStart, 0u);
            EXPECT_FALSE(observation.unsizedFromArea);
            EXPECT_TRUE(observation.leakedFromArea);
            EXPECT_EQ(observation.randomState & 0xFFFF, 0x330Eu);
            const uint64_t seed = observation.randomState >> 16;
            EXPECT_GE(seed, kFirstSeed);
            EXPECT_LT(seed, kFirstSeed + callsSoFar);
            seeds.insert(seed);
        }
        EXPECT_EQ(heaps.size(), size_t(kThreads + 1));
        EXPECT_EQ(seeds.size(), size_t(kThreads));

        // Each exit handler destroyed its thread's heap and reported the block
        // left in it.
        const std::vector<std::string> texts = logger.texts();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Destroying process buffer heap with allocated blocks:"),
                  kThreads);
        for (const Observation& observation : seen) {
            EXPECT_EQ(std::count(texts.begin(), texts.end(), blockLine(observation.leaked, 16)), 1);
        }

        EXPECT_TRUE(unregisterEngineThreadHandlers());
        EXPECT_FALSE(unregisterEngineThreadHandlers());
        Observation unregistered;
        zkf::Thread late;
        ASSERT_TRUE(late.Start(&unregistered));
        late.Join();
        EXPECT_EQ(unregistered.heap, nullptr);

        freeProcessBufferHeap();
        exitEngineThreadState();
        EXPECT_EQ(getThreadProcessBufferHeap(), nullptr);
        manager.Shutdown();
    }
    tessel::os::Timer::setTimeSource(nullptr);
}

// A thread-manager shutdown on the main thread runs the exit handler there too.
TEST(EngineThreadStateTest, ShutdownRunsTheExitHandlerOnTheMainThread)
{
    zkf::ThreadManager manager;
    manager.Init();
    ASSERT_TRUE(registerEngineThreadHandlers(manager));
    manager.RunStartHandlers();
    ASSERT_NE(getThreadProcessBufferHeap(), nullptr);
    manager.Shutdown();
    EXPECT_EQ(getThreadProcessBufferHeap(), nullptr);
    EXPECT_TRUE(unregisterEngineThreadHandlers());
}

}  // namespace
