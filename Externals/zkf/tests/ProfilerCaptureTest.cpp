/*
 * Records captures with the process-wide profiler and checks which events are kept, how deep they
 * nest and how their times enclose each other. Scopes and direct begin and end calls feed the
 * calling thread's slot; once a thread manager runs, the main thread's events go to one list per
 * frame instead. A test starts a capture, produces events, stops, and then reads the lists, which
 * stay until a reset, a new capture or a later frame step drops them. Several tests cover the
 * edges: scopes that cross a start, a stop or a frame, lack of memory and nesting that is too
 * deep.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zkf/core/Assert.h"
#include "zkf/core/ProfilerCategory.h"
#include "zkf/core/ProfilerScope.h"
#include "zkf/core/Thread.h"
#include "zkf/core/ThreadManager.h"
#include "zkf/debugger/DebugAlloc.h"
#include "zkf/debugger/Profiler.h"
#include "zktest/AssertRecorder.h"

namespace {

using zkf::debugger::Profiler;
using zkf::debugger::ProfilerCategory;
using zkf::debugger::ProfilerEvent;
using zkf::debugger::ProfilerEventList;
using zkf::debugger::ProfilerScope;

ProfilerCategory sOn("test/Capture/On", true);
ProfilerCategory sOff("test/Capture/Off", false);

// Thread ids count from 1 and slots from 0. The reference is to the live list, so its count
// changes as events are added or a capture is dropped.
const ProfilerEventList& CallerEvents()
{
    uint32_t id = zkf::Thread::GetSequentialId();
    return Profiler::GetInstance()->GetThread(id - 1)->GetEvents();
}

// The copies are shallow: label and detail still point at the original text, so they have to be
// read before the capture is dropped.
std::vector<ProfilerEvent> CallerEventCopies()
{
    const ProfilerEventList& list = CallerEvents();
    std::vector<ProfilerEvent> events;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        events.push_back(*list.Get(i));
    }
    return events;
}

using AssertCounter = zktest::AssertRecorder;

// Leaves the process-wide profiler idle and empty whatever the test did.
class ProfilerCapture : public ::testing::Test {
protected:
    // The limit is lifted first, in case a test left early with it set. Stopping comes before
    // Reset(), which refuses while a capture runs.
    void TearDown() override
    {
        zkf::debugger::SetAllocLimit(0);
        profiler->StopRecording();
        profiler->Reset();
    }

    Profiler* profiler = Profiler::GetInstance();
};

TEST_F(ProfilerCapture, NestedScopesGiveDepthsAndEnclosedTimes)
{
    // CallerEvents() subtracts 1 from this id, so 0 would give a slot that does not exist.
    ASSERT_NE(zkf::Thread::GetSequentialId(), 0u);
    ASSERT_TRUE(profiler->StartCapture());
    EXPECT_TRUE(profiler->IsCapturing());
    {
        ProfilerScope a("A", nullptr, sOn);
        {
            ProfilerScope b("B", nullptr, sOn);
        }
        {
            ProfilerScope c("C", "detail of C", sOn);
            // D is declared after C in the same block, so it begins inside C and is destroyed
            // first, which makes it C's child.
            ProfilerScope d("D", nullptr, sOn);
        }
    }
    ASSERT_TRUE(profiler->StopRecording());
    EXPECT_FALSE(profiler->IsCapturing());
    EXPECT_TRUE(profiler->HasCapture());

    std::vector<ProfilerEvent> events = CallerEventCopies();
    ASSERT_EQ(events.size(), 4u);
    // Events are listed in the order they began, so a parent comes before its children. `parents`
    // holds indexes into this list: D's parent is 2, which is C.
    const char* labels[] = {"A", "B", "C", "D"};
    const int32_t depths[] = {0, 1, 1, 2};
    const int parents[] = {-1, 0, 0, 2};
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(events[i].label, labels[i]);  // kept as given, not copied
        EXPECT_EQ(events[i].depth, depths[i]);
        EXPECT_EQ(events[i].flags, 0);
        // Clock readings may be equal for scopes this short, so the comparisons allow it.
        EXPECT_LE(events[i].begin, events[i].end);
        if (parents[i] >= 0) {
            const ProfilerEvent& parent = events[size_t(parents[i])];
            EXPECT_LE(parent.begin, events[i].begin);
            EXPECT_LE(events[i].end, parent.end);
        }
    }
    EXPECT_STREQ(events[2].detail, "detail of C");
    EXPECT_EQ(events[0].detail, nullptr);
    // Nothing recorded without a ThreadManager goes to the frame lists.
    ASSERT_EQ(profiler->GetFrameCount(), 1u);
    // The first frame's record exists from the start of a capture, though it is empty here.
    EXPECT_EQ(profiler->GetFrameEvents(0)->GetCount(), 0u);
}

TEST_F(ProfilerCapture, DisabledCategoryRecordsNothing)
{
    ASSERT_TRUE(profiler->StartCapture());
    {
        ProfilerScope off("off", "x", sOff);
        ProfilerScope on("on", nullptr, sOn);
    }
    ASSERT_TRUE(profiler->StopRecording());
    std::vector<ProfilerEvent> events = CallerEventCopies();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_STREQ(events[0].label, "on");
    // The disabled scope opened no event, so the other one is at the top.
    EXPECT_EQ(events[0].depth, 0);
}

TEST_F(ProfilerCapture, NothingIsRecordedOutsideACapture)
{
    {
        // The scope opens and closes with no capture running, so its begin and end still pair up
        // and do not disturb the depth of "during".
        ProfilerScope before("before", nullptr, sOn);
    }
    ASSERT_TRUE(profiler->StartCapture());
    {
        ProfilerScope during("during", nullptr, sOn);
    }
    ASSERT_TRUE(profiler->StopRecording());
    {
        ProfilerScope after("after", nullptr, sOn);
    }
    std::vector<ProfilerEvent> events = CallerEventCopies();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_STREQ(events[0].label, "during");
}

TEST_F(ProfilerCapture, EventsAcrossTheCaptureEdgesStayConsistent)
{
    // Points into the profiler's list, so it can be read again after the scope has closed. That
    // works because nothing drops the capture in between.
    const ProfilerEvent* open = nullptr;
    {
        // Opens before the capture, so its begin is missed but its end falls inside.
        ProfilerScope outside("outside", nullptr, sOn);
        ASSERT_TRUE(profiler->StartCapture());
        {
            // Its parent was not recorded: a placeholder stands for it.
            ProfilerScope inside("inside", nullptr, sOn);
        }
    }
    {
        ProfilerScope straddling("straddling", nullptr, sOn);
        // Placeholder, "inside" and "straddling" make three, which puts the open event at index 2.
        ASSERT_EQ(CallerEvents().GetCount(), 3u);
        open = CallerEvents().Get(2);
        ASSERT_TRUE(profiler->StopRecording());
    }
    std::vector<ProfilerEvent> events = CallerEventCopies();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_STREQ(events[0].label, Profiler::kPlaceholderLabel);
    EXPECT_EQ(events[0].depth, 0);
    EXPECT_STREQ(events[1].label, "inside");
    EXPECT_EQ(events[1].depth, 1);
    // The outer scope's end closed the placeholder.
    EXPECT_GE(events[0].end, events[1].end);
    EXPECT_STREQ(events[2].label, "straddling");
    EXPECT_EQ(events[2].depth, 0);
    // Still open when the capture stopped: closing it later writes nothing.
    EXPECT_EQ(open->end, open->begin);
}

TEST_F(ProfilerCapture, CopiedLabelAndDetailOutliveTheCallersText)
{
    char label[] = "label";
    char detail[] = "0x1234";
    ASSERT_TRUE(profiler->StartCapture());
    // The last argument asks for copies of both texts; the pair after it passes false for a
    // literal, which needs none.
    profiler->BeginEvent(label, detail, 7, true);
    profiler->EndEvent();
    profiler->BeginEvent("literal", nullptr, 0, false);
    profiler->EndEvent();
    ASSERT_TRUE(profiler->StopRecording());
    // Overwrites the text but leaves the terminator, so a pointer kept by mistake would read as
    // '#' characters and not run past the array.
    std::memset(label, '#', sizeof(label) - 1);
    std::memset(detail, '#', sizeof(detail) - 1);

    std::vector<ProfilerEvent> events = CallerEventCopies();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_STREQ(events[0].label, "label");
    EXPECT_STREQ(events[0].detail, "0x1234");
    EXPECT_EQ(events[0].flags, 7);
    EXPECT_STREQ(events[1].label, "literal");
}

TEST_F(ProfilerCapture, EveryFrameStepSamplesTheHeldSlots)
{
    uint32_t slot = zkf::Thread::GetSequentialId() - 1;
    ASSERT_TRUE(profiler->StartCapture());
    {
        // The slot must be taken before the steps below, as they sample only slots that a thread
        // holds.
        ProfilerScope scope("first event takes the slot", nullptr, sOn);
    }
    // Two steps give two samples but three frames, because the capture already began with one.
    profiler->Update();
    profiler->Update();
    ASSERT_TRUE(profiler->StopRecording());

    const auto& samples = profiler->GetThread(slot)->GetSamples();
    ASSERT_EQ(samples.GetCount(), 2u);  // one per frame step
    for (uint32_t i = 1; i < samples.GetCount(); ++i) {
        // Neither time nor cycles may run backwards between samples; equal values are allowed.
        EXPECT_GE(samples[i].time, samples[i - 1].time);
        EXPECT_GE(samples[i].cycles, samples[i - 1].cycles);
        EXPECT_EQ(samples[i].reserved, 0u);
    }
    EXPECT_EQ(profiler->GetFrameCount(), 3u);
    // Slots that no thread took are not sampled.
    uint32_t other = slot == 31 ? 0 : 31;
    EXPECT_EQ(profiler->GetThread(other)->GetSamples().GetCount(), 0u);

    // The step after the stop samples once more and, with no tool to send
    // it to, drops the capture.
    profiler->Update();
    EXPECT_EQ(profiler->GetFrameCount(), 0u);
    EXPECT_EQ(profiler->GetThread(slot)->GetSamples().GetCount(), 0u);
    // Dropping the capture also gives the slot back, so it no longer holds a thread handle.
    EXPECT_EQ(profiler->GetThread(slot)->GetHandle(), nullptr);
}

TEST_F(ProfilerCapture, CaptureStateChangesOnlyWhenTheyMakeSense)
{
    // With no capture running there is nothing to stop.
    EXPECT_FALSE(profiler->StopRecording());
    ASSERT_TRUE(profiler->StartCapture());
    // While a capture runs, a second start and a reset are both refused, and the capture goes on:
    // the event recorded after them is still found.
    EXPECT_FALSE(profiler->StartCapture());
    EXPECT_FALSE(profiler->Reset());
    {
        ProfilerScope scope("kept", nullptr, sOn);
    }
    ASSERT_TRUE(profiler->StopRecording());
    EXPECT_EQ(CallerEvents().GetCount(), 1u);

    // A new capture drops the previous one.
    ASSERT_TRUE(profiler->StartCapture());
    EXPECT_EQ(CallerEvents().GetCount(), 0u);
    // HasCapture() turns true at the stop, not at the start.
    EXPECT_FALSE(profiler->HasCapture());
    ASSERT_TRUE(profiler->StopRecording());

    // Taken before the reset, which must hand debugger memory back and so lower the count.
    uint64_t count = zkf::debugger::GetAllocCount();
    EXPECT_TRUE(profiler->Reset());
    EXPECT_FALSE(profiler->HasCapture());
    EXPECT_EQ(profiler->GetFrameCount(), 0u);
    EXPECT_LT(zkf::debugger::GetAllocCount(), count);
}

TEST_F(ProfilerCapture, NoDebuggerMemoryDropsEventsAndReportsOnce)
{
    AssertCounter reports;
    ASSERT_TRUE(profiler->StartCapture());
    // The limit is set relative to the memory in use after the start, leaving 1024 bytes. That is
    // too little for the block the detail texts are copied into.
    zkf::debugger::SetAllocLimit(zkf::debugger::GetAllocSize() + 1024);
    {
        ProfilerScope a("A", "needs a label block", sOn);
        ProfilerScope b("B", "needs a label block", sOn);
    }
    // Both events are lost, but the failure is reported once and not for each event.
    EXPECT_EQ(profiler->GetDroppedEventCount(), 2u);
    EXPECT_EQ(reports.count, 1);
    zkf::debugger::SetAllocLimit(0);
    {
        ProfilerScope c("C", nullptr, sOn);
    }
    ASSERT_TRUE(profiler->StopRecording());
    std::vector<ProfilerEvent> events = CallerEventCopies();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_STREQ(events[0].label, "C");
    // The dropped events left no open level behind, so C starts at the top.
    EXPECT_EQ(events[0].depth, 0);
}

TEST_F(ProfilerCapture, AnEndWithoutABeginIsReported)
{
    AssertCounter reports;
    // Nothing is open at this point, so this end has no partner.
    profiler->EndEvent();
    EXPECT_EQ(reports.count, 1);
    // The thread's count went below 0 with it; one begin outside a capture
    // evens it out for the tests after this one.
    profiler->BeginEvent("rebalance", nullptr, 0, false);
    // Pairing is unharmed afterwards.
    ASSERT_TRUE(profiler->StartCapture());
    {
        ProfilerScope a("A", nullptr, sOn);
        ProfilerScope b("B", nullptr, sOn);
    }
    ASSERT_TRUE(profiler->StopRecording());
    std::vector<ProfilerEvent> events = CallerEventCopies();
    ASSERT_EQ(events.size(), 2u);
    // Had the count stayed off balance, A and B would not come out at depths 0 and 1.
    EXPECT_EQ(events[1].depth, 1);
    EXPECT_LE(events[1].end, events[0].end);
}

TEST_F(ProfilerCapture, TheMainThreadRecordsOneListPerFrame)
{
    // With the manager initialised the calling thread counts as the main thread, which moves its
    // events from the slot's list to the frame lists.
    zkf::ThreadManager manager;
    manager.Init();
    ASSERT_TRUE(zkf::Thread::IsMainThread());
    uint32_t slot = zkf::Thread::GetSequentialId() - 1;

    ASSERT_TRUE(profiler->StartCapture());
    {
        ProfilerScope first("frame 0", "copied into the slot's store", sOn);
    }
    // Closes the record of frame 0 and begins the next one.
    profiler->Update();
    {
        ProfilerScope spanning("frame 1", nullptr, sOn);
        // The step happens while "frame 1" is still open, so the scope begins in one record and
        // ends in another.
        profiler->Update();
        ProfilerScope inner("frame 2", nullptr, sOn);
    }
    ASSERT_TRUE(profiler->StopRecording());

    ASSERT_EQ(profiler->GetFrameCount(), 3u);
    struct Expected {
        const char* label;
        int32_t depth;
    };
    // Every frame record starts with no open event: the scope that spans the
    // step gets a placeholder in the next record, and its end closes that.
    const std::vector<Expected> frames[] = {
        {{"frame 0", 0}}, {{"frame 1", 0}}, {{Profiler::kPlaceholderLabel, 0}, {"frame 2", 1}}};
    for (uint32_t frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const ProfilerEventList* list = profiler->GetFrameEvents(frame);
        ASSERT_NE(list, nullptr);
        // The sizes must match before the loop, which uses the same index on the expected list.
        ASSERT_EQ(list->GetCount(), frames[frame].size());
        for (uint32_t i = 0; i < list->GetCount(); ++i) {
            EXPECT_STREQ(list->Get(i)->label, frames[frame][i].label);
            EXPECT_EQ(list->Get(i)->depth, frames[frame][i].depth);
            EXPECT_LE(list->Get(i)->begin, list->Get(i)->end);
        }
    }
    // The spanning event's end went to its placeholder.
    const ProfilerEvent* spanning = profiler->GetFrameEvents(1)->Get(0);
    // In its own record the event looks unfinished, with end equal to begin.
    EXPECT_EQ(spanning->end, spanning->begin);
    EXPECT_LE(profiler->GetFrameEvents(2)->Get(1)->end, profiler->GetFrameEvents(2)->Get(0)->end);
    // Three records were made, so index 3 is out of range and answers null.
    EXPECT_EQ(profiler->GetFrameEvents(3), nullptr);

    const zkf::debugger::ProfilerThread* thread = profiler->GetThread(slot);
    // The slot's own event list stays empty, yet the slot still stores the copied detail text, in
    // one block, and the samples of the two steps.
    EXPECT_EQ(thread->GetEvents().GetCount(), 0u);
    EXPECT_EQ(thread->GetLabels().GetBlockCount(), 1u);
    EXPECT_EQ(thread->GetSamples().GetCount(), 2u);
    // Shut down while the manager still exists; the fixture's TearDown() runs after it is gone.
    manager.Shutdown();
}

TEST_F(ProfilerCapture, NestingPastTheOpenArrayIsCountedNotRecorded)
{
    // 44 levels more than can be open at once, so the surplus begins are counted but get no event.
    constexpr int kDepth = zkf::debugger::ProfilerEventList::kMaxOpenEvents + 44;
    ASSERT_TRUE(profiler->StartCapture());
    for (int i = 0; i < kDepth; ++i) {
        profiler->BeginEvent("deep", nullptr, 0, false);
    }
    // Ends pair with the deepest begins first; those were never recorded.
    for (int i = 0; i < kDepth; ++i) {
        profiler->EndEvent();
    }
    {
        ProfilerScope after("after", nullptr, sOn);
    }
    ASSERT_TRUE(profiler->StopRecording());
    std::vector<ProfilerEvent> events = CallerEventCopies();
    // The recorded levels plus "after". If the surplus ends had closed recorded events, the
    // pairing would be off and "after" would not be at depth 0.
    ASSERT_EQ(events.size(), size_t(zkf::debugger::ProfilerEventList::kMaxOpenEvents) + 1);
    EXPECT_EQ(events[255].depth, 255);
    EXPECT_STREQ(events.back().label, "after");
    EXPECT_EQ(events.back().depth, 0);
    // The outermost recorded events were closed by their own ends.
    EXPECT_GE(events[0].end, events[255].end);
}

TEST_F(ProfilerCapture, FormattedLabelsNeedATool)
{
    ASSERT_TRUE(profiler->StartCapture());
    // No tool has been seen by a frame step: the label stays empty.
    profiler->BeginEventF("frame %d of %s", 7, "town");
    profiler->EndEvent();
    ASSERT_TRUE(profiler->StopRecording());
    std::vector<ProfilerEvent> events = CallerEventCopies();
    ASSERT_EQ(events.size(), 1u);
    // The event itself is still recorded; only the text is left out.
    EXPECT_STREQ(events[0].label, "");
}

TEST_F(ProfilerCapture, AllCategoriesSwitchAtOnce)
{
    // Static, so the objects last as long as the process-wide list that refers to them. The two
    // share a name on purpose: both must be switched, not just the first one found.
    static ProfilerCategory first("test/Capture/All", false);
    static ProfilerCategory namesake("test/Capture/All", true);
    // Every category's state, given back afterwards for the other tests.
    std::vector<bool> before;
    // Runs after the two statics above are registered, so their states are saved as well. The
    // index in `before` is the category id.
    for (int32_t id = 0; id < profiler->GetCategoryCount(); ++id) {
        before.push_back(profiler->GetCategory(id)->IsEnabled());
    }
    profiler->SetAllCategoriesEnabled(true);
    EXPECT_TRUE(first.IsEnabled());
    EXPECT_TRUE(namesake.IsEnabled());
    EXPECT_TRUE(sOff.IsEnabled());
    profiler->SetAllCategoriesEnabled(false);
    EXPECT_FALSE(first.IsEnabled());
    EXPECT_FALSE(namesake.IsEnabled());
    EXPECT_FALSE(sOn.IsEnabled());
    for (size_t id = 0; id < before.size(); ++id) {
        // Restored by id, since names may be shared and would not tell two categories apart.
        profiler->SetCategoryEnabled(int32_t(id), before[id]);
    }
    // The other tests record through sOn, so leaving it off would make them find no events.
    EXPECT_TRUE(sOn.IsEnabled());
}

}  // namespace
