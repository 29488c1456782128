/*
 * Checks the profile scopes the GPU debugger opens in the profiler: their names, when they open,
 * how they nest and what a wrong close does. Scopes open only while a tool is connected and
 * recording isn't suspended, so where they should appear a Tool is connected first and a local
 * CGPUDebugger built after it. Scopes opened inside captured() come back as the calling thread's
 * list of labels and depths, which is compared along with the debugger's own counters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "zkf/core/Assert.h"
#include "zkf/core/Thread.h"
#include "zkf/debugger/Profiler.h"
#include "zktest/AssertRecorder.h"

#include "ToolConnection.h"

namespace {

using tessel::debugger::CGPUDebugger;
using tessel::debugger::CScopedProfileEvent;
using zkf::debugger::Profiler;

using AssertCounter = zktest::AssertRecorder;

struct RecordedEvent {
    std::string label;
    int32_t depth;
    bool operator==(const RecordedEvent&) const = default;
};

// Runs `body` inside a profiler capture and returns what the calling thread
// recorded.
template <typename Body>
std::vector<RecordedEvent> captured(Body body)
{
    Profiler* profiler = Profiler::GetInstance();
    EXPECT_TRUE(profiler->StartCapture());
    body();
    EXPECT_TRUE(profiler->StopRecording());
    std::vector<RecordedEvent> events;
    const uint32_t id = zkf::Thread::GetSequentialId();
    // Sequential ids count from 1 while the profiler's threads are indexed from 0, hence the id -
    // 1 below. An id of 0 has no slot to read and leaves the result empty.
    if (id != 0) {
        const zkf::debugger::ProfilerEventList& list = profiler->GetThread(id - 1)->GetEvents();
        for (uint32_t i = 0; i < list.GetCount(); ++i) {
            // The label is copied into a std::string, so the result doesn't depend on the event
            // list once Reset has run.
            events.push_back({list.Get(i)->label, list.Get(i)->depth});
        }
    }
    profiler->Reset();
    return events;
}

TEST(ProfileScopeTest, ScopeIdsNameTheEngineSteps)
{
    static const char* const kExpected[] = {
        "[Tessel] scope",
        "[Tessel] run",
        "[Tessel] clear",
        "[Tessel] clear impl",
        "[Tessel] swap",
        "[Tessel] draw",
        "[Tessel] drawImpl",
        "[Tessel] redraw",
        "[Tessel] texBind",
        "[Tessel] texLock",
        "[Tessel] texUnlock",
        "[Tessel] mapImpl",
        "[Tessel] unmapImpl",
        "[Tessel] flushMappedRangeImpl",
        "[Tessel] pushRenderTarget",
        "[Tessel] popRenderTarget",
        "[Tessel] bind render target",
        "[Tessel] beginQuery",
        "[Tessel] endQuery",
        "[Tessel] pushSync",
        "[Tessel] skin",
        "[Tessel] morph",
        "[Tessel] ps - applyPForces",
    };
    // kExpected is indexed by id, so a changed count, or a shift of either id checked here, breaks
    // the build instead of comparing the wrong names.
    static_assert(tessel::debugger::EPS_COUNT == 23);
    static_assert(tessel::debugger::EPS_MORPH == 21 && tessel::debugger::EPS_BIND_RENDER_TARGET == 16);
    for (uint32_t id = 0; id < 23; ++id) {
        EXPECT_STREQ(CScopedProfileEvent::getScopeName(id), kExpected[id]) << id;
    }
    EXPECT_STREQ(CScopedProfileEvent::getScopeName(23), "unknown");
    EXPECT_STREQ(CScopedProfileEvent::getScopeName(tessel::debugger::EPS_NONE), "unknown");
}

TEST(ProfileScopeTest, WithoutDebuggerNothingOpens)
{
    ASSERT_EQ(CGPUDebugger::getInstance(), nullptr);
    const auto events = captured([] {
        CScopedProfileEvent scope(tessel::debugger::EPS_RUN);
        EXPECT_EQ(scope.getId(), tessel::debugger::EPS_NONE);
    });
    EXPECT_TRUE(events.empty());
}

TEST(ProfileScopeTest, EitherSwitchOffKeepsScopesClosed)
{
    struct Case {
        bool connected;
        bool suspended;
    };
    // The one combination left out, connected and not suspended, is the one in which scopes do
    // open; the tests below cover it.
    for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << c.connected << c.suspended);
        debuggertest::Tool tool;
        if (c.connected) {
            ASSERT_TRUE(tool.connect());
        }
        CGPUDebugger debugger;
        debugger.setDevice(nullptr);
        debugger.setSuspended(c.suspended);
        EXPECT_FALSE(debugger.isScopeRecordingEnabled());
        const auto events = captured([&] {
            CScopedProfileEvent scope(tessel::debugger::EPS_DRAW);
            EXPECT_EQ(scope.getId(), tessel::debugger::EPS_NONE);
            EXPECT_EQ(debugger.getOpenScopeCount(), 0u);
        });
        EXPECT_TRUE(events.empty());
        EXPECT_EQ(debugger.getOpenedScopeTotal(), 0u);
    }
}

TEST(ProfileScopeTest, NestedScopesReachTheProfilerAndCloseInnermostFirst)
{
    debuggertest::Tool tool;
    ASSERT_TRUE(tool.connect());
    CGPUDebugger debugger;
    debugger.setDevice(nullptr);
    EXPECT_EQ(CGPUDebugger::getInstance(), &debugger);
    const auto events = captured([&] {
        CScopedProfileEvent run(tessel::debugger::EPS_RUN);
        EXPECT_EQ(run.getId(), tessel::debugger::EPS_RUN);
        {
            // Locals are destroyed in reverse order, so bind closes before draw and run is left as
            // the innermost open scope.
            CScopedProfileEvent draw(tessel::debugger::EPS_DRAW);
            CScopedProfileEvent bind(tessel::debugger::EPS_TEX_BIND);
            EXPECT_EQ(debugger.getOpenScopeCount(), 3u);
            EXPECT_EQ(debugger.getCurrentScopeId(), tessel::debugger::EPS_TEX_BIND);
        }
        EXPECT_EQ(debugger.getCurrentScopeId(), tessel::debugger::EPS_RUN);
        CScopedProfileEvent swap(tessel::debugger::EPS_SWAP);
        EXPECT_EQ(debugger.getCurrentScopeId(), tessel::debugger::EPS_SWAP);
    });
    EXPECT_EQ(debugger.getOpenScopeCount(), 0u);
    EXPECT_EQ(debugger.getCurrentScopeId(), tessel::debugger::EPS_NONE);
    // Closing doesn't lower the total: run, draw, bind and swap make 4 although none is open any
    // more.
    EXPECT_EQ(debugger.getOpenedScopeTotal(), 4u);
    // Events come in opening order, and depth is the number of scopes already open: draw sees run
    // (1), bind sees run and draw (2), and swap opens after both have closed, so it is back at 1.
    const std::vector<RecordedEvent> expected = {
        {"[Tessel] run", 0}, {"[Tessel] draw", 1}, {"[Tessel] texBind", 2}, {"[Tessel] swap", 1}};
    EXPECT_EQ(events, expected);
}

TEST(ProfileScopeTest, ScopeOpenedBeforeRecordingStopsStillCloses)
{
    debuggertest::Tool tool;
    ASSERT_TRUE(tool.connect());
    CGPUDebugger debugger;
    debugger.setDevice(nullptr);
    const auto events = captured([&] {
        {
            CScopedProfileEvent outer(tessel::debugger::EPS_MAP_IMPL);
            // Suspending stops new scopes only. The outer one is already open and still has to
            // close normally.
            debugger.setSuspended(true);
            CScopedProfileEvent inner(tessel::debugger::EPS_UNMAP_IMPL);
            EXPECT_EQ(inner.getId(), tessel::debugger::EPS_NONE);
            EXPECT_EQ(debugger.getOpenScopeCount(), 1u);
        }
        EXPECT_EQ(debugger.getOpenScopeCount(), 0u);
        debugger.setSuspended(false);
        CScopedProfileEvent after(tessel::debugger::EPS_SKIN);
    });
    // skin at depth 0 proves that mapImpl was closed in the profiler too; left open, it would have
    // pushed skin to depth 1.
    const std::vector<RecordedEvent> expected = {{"[Tessel] mapImpl", 0}, {"[Tessel] skin", 0}};
    EXPECT_EQ(events, expected);
}

TEST(ProfileScopeTest, UnknownIdsOpenUnderTheUnknownNameAndTheNoScopeIdOpensNothing)
{
    debuggertest::Tool tool;
    ASSERT_TRUE(tool.connect());
    CGPUDebugger debugger;
    debugger.setDevice(nullptr);
    const auto events = captured([&] {
        CScopedProfileEvent none(tessel::debugger::EPS_NONE);
        EXPECT_EQ(debugger.getOpenScopeCount(), 0u);
        // 40 lies past the 23 named ids. The scope still opens and keeps its id; only the label
        // falls back.
        CScopedProfileEvent unknown(40);
        EXPECT_EQ(unknown.getId(), 40u);
        EXPECT_EQ(debugger.getCurrentScopeId(), 40u);
    });
    const std::vector<RecordedEvent> expected = {{"unknown", 0}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(debugger.getOpenScopeCount(), 0u);
}

TEST(ProfileScopeTest, MisorderedCloseIsReportedAndStillClosesTheInnermost)
{
    debuggertest::Tool tool;
    ASSERT_TRUE(tool.connect());
    CGPUDebugger debugger;
    debugger.setDevice(nullptr);
    AssertCounter asserts;
    // beginScope and endScope are called directly because CScopedProfileEvent locals close in the
    // right order by themselves.
    const tessel::debugger::SScopeRecord record = {tessel::debugger::EPS_MORPH, "[Tessel] morph", 0, 0, 0, -1};
    debugger.beginScope(record);
    debugger.endScope(tessel::debugger::EPS_SKIN);
    EXPECT_EQ(asserts.count, 1);
    EXPECT_EQ(debugger.getOpenScopeCount(), 0u);
    // Nothing is open now, so this is reported as well, and the count must stay at 0 rather than
    // wrap below it.
    debugger.endScope(tessel::debugger::EPS_SKIN);
    EXPECT_EQ(asserts.count, 2);
    EXPECT_EQ(debugger.getOpenScopeCount(), 0u);
}

TEST(ProfileScopeTest, SecondDebuggerIsReportedAndTheFirstStays)
{
    CGPUDebugger first;
    AssertCounter asserts;
    {
        CGPUDebugger second;
        EXPECT_EQ(asserts.count, 1);
        EXPECT_EQ(CGPUDebugger::getInstance(), &first);
    }
    // The second one's destructor must leave the instance pointer alone, since it still refers to
    // the first.
    EXPECT_EQ(CGPUDebugger::getInstance(), &first);
}

}  // namespace
