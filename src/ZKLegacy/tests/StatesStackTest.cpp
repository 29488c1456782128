#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/GameStates.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "ZKLegacy/GameStates/Updatable.h"
#include "zktest/AssertRecorder.h"
#include "zktest/TempFolder.h"

namespace {

using ZKLegacy::System::GAME_STATES_STACK_SIZE;
using ZKLegacy::System::gxGameState;
using ZKLegacy::System::gxStateStack;
using ZKLegacy::System::gxUpdatable;

using CallLog = std::vector<std::string>;

// A state that writes every call the stack makes on it, as "<name>.<call>".
class LoggingState : public gxGameState {
public:
    LoggingState(CallLog& log, std::string name, int createResult = 0)
        : mLog(log), mName(std::move(name)), mCreateResult(createResult)
    {
    }
    ~LoggingState() override { Log("delete"); }

    int Create() override
    {
        Log("Create");
        return mCreateResult;
    }
    void Release() override { Log("Release"); }
    void Update(int64_t) override
    {
        Log("Update");
        if (mPopInUpdate != nullptr) {
            mPopInUpdate->PopState();
            mPopInUpdate = nullptr;
        }
    }
    void Render() override {}
    void Pause() override { Log("Pause"); }
    void Resume() override { Log("Resume"); }
    bool FirstUpdate() override
    {
        Log("FirstUpdate");
        return false;
    }

    gxStateStack* mPopInUpdate = nullptr;

private:
    void Log(const char* call) { mLog.push_back(mName + "." + call); }

    CallLog& mLog;
    std::string mName;
    int mCreateResult;
};

// Runs in a fresh working directory, where the reports leave "assert.log".
class StatesStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPrevious = std::filesystem::current_path();
        std::filesystem::current_path(mFolder.Path());
    }
    void TearDown() override { std::filesystem::current_path(mPrevious); }

    LoggingState* Make(const char* name, int createResult = 0) { return new LoggingState(mLog, name, createResult); }
    // Pushes and settles each state, then forgets the log so far.
    void Fill(std::initializer_list<LoggingState*> states)
    {
        for (LoggingState* state : states) {
            mStack.PushState(state);
            mStack.Update(16);
        }
        mLog.clear();
    }
    CallLog Take()
    {
        CallLog taken;
        taken.swap(mLog);
        return taken;
    }

    zktest::TempFolder mFolder{"zklegacy_states"};
    std::filesystem::path mPrevious;
    CallLog mLog;
    gxStateStack mStack;
};

TEST_F(StatesStackTest, PushAndPopCallTheStatesInOrder)
{
    LoggingState* a = Make("a");
    LoggingState* b = Make("b");
    mStack.PushState(a);
    EXPECT_EQ(mStack.GetCurrentState(), nullptr);
    mStack.Update(16);
    EXPECT_EQ(Take(), (CallLog{"a.Create", "a.Resume", "a.FirstUpdate"}));
    mStack.Update(16);
    EXPECT_EQ(Take(), (CallLog{"a.Update"}));

    mStack.PushState(b);
    mStack.Update(16);
    EXPECT_EQ(Take(), (CallLog{"a.Pause", "b.Create", "b.Resume", "b.FirstUpdate"}));
    EXPECT_EQ(b->GetParentState(), a);
    EXPECT_TRUE(b->IsActive());

    EXPECT_EQ(mStack.PopState(), 1);
    mStack.Update(16);
    EXPECT_EQ(Take(), (CallLog{"b.Pause", "b.Release", "a.Resume", "b.delete", "a.Update"}));
    EXPECT_EQ(mStack.GetCurrentState(), a);
}

TEST_F(StatesStackTest, PendingChangesOfOneFrame)
{
    struct Case {
        const char* name;
        // Before the frame: states "a" and "b" are on the stack.
        bool pushTwo;
        bool popAndPush;
        CallLog firstUpdate;
        CallLog secondUpdate;
    };
    const Case cases[] = {
        {"two pushes become current one update apart",
         true,
         false,
         {"b.Pause", "c.Create", "c.Resume", "c.FirstUpdate"},
         {"c.Pause", "d.Create", "d.Resume", "d.FirstUpdate"}},
        {"a pop and a push apply the pop first",
         false,
         true,
         {"b.Pause", "b.Release", "a.Resume", "a.Pause", "c.Create", "c.Resume", "b.delete", "c.FirstUpdate"},
         {"c.Update"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gxStateStack stack;
        LoggingState* a = Make("a");
        LoggingState* b = Make("b");
        for (LoggingState* state : {a, b}) {
            stack.PushState(state);
            stack.Update(16);
        }
        mLog.clear();
        LoggingState* cState = Make("c");
        if (c.popAndPush) {
            stack.PopState();
        }
        stack.PushState(cState);
        LoggingState* d = nullptr;
        if (c.pushTwo) {
            d = Make("d");
            stack.PushState(d);
        }
        stack.Update(16);
        EXPECT_EQ(Take(), c.firstUpdate);
        stack.Update(16);
        EXPECT_EQ(Take(), c.secondUpdate);
        if (d != nullptr) {
            EXPECT_EQ(d->GetParentState(), cState);
        } else {
            EXPECT_EQ(cState->GetParentState(), a);
        }
    }
    mLog.clear();
}

TEST_F(StatesStackTest, AStatePoppingItselfIsDeletedAfterTheStateBelowResumed)
{
    LoggingState* a = Make("a");
    LoggingState* b = Make("b");
    Fill({a, b});
    b->mPopInUpdate = &mStack;
    mStack.Update(16);
    EXPECT_EQ(Take(), (CallLog{"b.Update"}));
    mStack.Update(16);
    EXPECT_EQ(Take(), (CallLog{"b.Pause", "b.Release", "a.Resume", "b.delete", "a.Update"}));
}

TEST_F(StatesStackTest, ReplaceStateChangesOnlyTheTop)
{
    LoggingState* a = Make("a");
    LoggingState* b = Make("b");
    LoggingState* c = Make("c");
    Fill({a, b, c});
    LoggingState* d = Make("d");
    mStack.ReplaceState(d);
    EXPECT_EQ(Take(), (CallLog{"c.Pause", "c.Release", "d.Create", "d.Resume"}));
    EXPECT_EQ(d->GetParentState(), b);
    EXPECT_EQ(mStack.GetStateIndex(), 2);
    EXPECT_FALSE(d->IsFirstUpdatePending());
    mStack.Update(16);
    EXPECT_EQ(Take(), (CallLog{"c.delete", "d.Update"}));
}

TEST_F(StatesStackTest, ChangeStateWithoutStopPopsTheWholeStack)
{
    struct Case {
        const char* name;
        bool deleteOld;
        CallLog atNextUpdate;
    };
    const Case cases[] = {
        {"deleting the old states", true, {"a.delete", "b.delete", "c.delete", "d.Update"}},
        {"keeping them for the caller", false, {"d.Update"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gxStateStack stack;
        LoggingState* states[] = {Make("a"), Make("b"), Make("c")};
        for (LoggingState* state : states) {
            stack.PushState(state);
            stack.Update(16);
        }
        mLog.clear();
        LoggingState* d = Make("d");
        stack.ChangeState(c.deleteOld, d, nullptr);
        EXPECT_EQ(Take(), (CallLog{"c.Pause", "c.Release", "b.Pause", "b.Release", "a.Pause", "a.Release", "d.Create",
                                   "d.Resume"}));
        EXPECT_EQ(stack.GetStateIndex(), 0);
        EXPECT_EQ(d->GetParentState(), nullptr);
        EXPECT_FALSE(states[0]->IsActive() && states[2]->IsActive());
        stack.Update(16);
        EXPECT_EQ(Take(), c.atNextUpdate);
        if (!c.deleteOld) {
            for (LoggingState* state : states) {
                delete state;
            }
            mLog.clear();
        }
    }
}

TEST_F(StatesStackTest, ChangeStateStopsAtTheGivenAncestor)
{
    LoggingState* a = Make("a");
    LoggingState* b = Make("b");
    LoggingState* c = Make("c");
    Fill({a, b, c});
    LoggingState* d = Make("d");
    mStack.ChangeState(true, d, a);
    EXPECT_EQ(Take(), (CallLog{"c.Pause", "c.Release", "b.Pause", "b.Release", "d.Create", "d.Resume"}));
    EXPECT_EQ(d->GetParentState(), a);
    // Only the popped top loses its active flag.
    EXPECT_TRUE(b->IsActive());
    EXPECT_FALSE(c->IsActive());
}

TEST_F(StatesStackTest, FailuresReportAndEmptyTheStack)
{
    struct Case {
        const char* name;
        int how;  // 0 push failing Create, 1 push null, 2 change to null, 3 change to failing Create
        const char* report;
    };
    const Case cases[] = {
        {"push of a state whose Create fails", 0, "Failed to create the current state!!!!"},
        {"push of a null state", 1, "Tried to add a NULL state !!!"},
        {"change to a null state", 2, "Tried to add a NULL state !!!"},
        {"change to a state whose Create fails", 3, "Failed to create the current state!!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int deleted = 0;
        {
            gxStateStack stack;
            stack.PushState(Make("a"));
            stack.Update(16);
            mLog.clear();
            // Queued behind the failure: the stack was given it, so it goes too.
            LoggingState* waiting = Make("waiting");
            zktest::AssertRecorder recorder;
            switch (c.how) {
            case 0:
                stack.PushState(Make("bad", -1));
                stack.PushState(waiting);
                stack.Update(16);
                break;
            case 1:
                stack.PushState(nullptr);
                stack.PushState(waiting);
                stack.Update(16);
                break;
            case 2:
                stack.PushState(waiting);
                stack.ChangeState(true, nullptr, nullptr);
                stack.Update(16);
                break;
            default: {
                std::vector<std::string> trace;
                ZKLegacy::Api::SetTraceSink(
                    [](const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); },
                    &trace);
                stack.PushState(waiting);
                stack.ChangeState(true, Make("bad", -1), nullptr);
                ZKLegacy::Api::SetTraceSink(nullptr, nullptr);
                EXPECT_EQ(trace, (std::vector<std::string>{" state create failed with -1 \n"}));
                stack.Update(16);
                break;
            }
            }
            EXPECT_EQ(recorder.Count(), 1);
            EXPECT_TRUE(recorder.Saw(c.report)) << recorder.Last();
            EXPECT_EQ(stack.GetStateIndex(), -1);
            EXPECT_EQ(stack.GetCurrentState(), nullptr);
            EXPECT_EQ(stack.GetPendingPushCount(), 0);
            EXPECT_EQ(stack.GetDeferredDeleteCount(), 0);
            for (const std::string& line : mLog) {
                deleted += line.ends_with(".delete") ? 1 : 0;
            }
        }
        EXPECT_EQ(deleted, c.how == 1 || c.how == 2 ? 2 : 3) << ::testing::PrintToString(mLog);
        mLog.clear();
    }
}

TEST_F(StatesStackTest, MisuseIsReportedAndChangesNothing)
{
    zktest::AssertRecorder recorder;
    EXPECT_EQ(mStack.PopState(), -1);
    mStack.ChangeState(true, nullptr, nullptr);
    EXPECT_EQ(recorder.Count(), 2);
    EXPECT_TRUE(recorder.Saw("gxStateStack::PopState"));
    EXPECT_TRUE(recorder.Saw("gxStateStack::ChangeState"));
    mStack.Update(16);
    EXPECT_TRUE(mLog.empty());
}

TEST_F(StatesStackTest, APushOntoAFullStackIsRefusedAndTheStateDeleted)
{
    for (int i = 0; i < GAME_STATES_STACK_SIZE; ++i) {
        mStack.PushState(Make("s"));
        mStack.Update(16);
    }
    ASSERT_EQ(mStack.GetStateIndex(), GAME_STATES_STACK_SIZE - 1);
    mLog.clear();
    zktest::AssertRecorder recorder;
    mStack.PushState(Make("extra"));
    mStack.Update(16);
    EXPECT_EQ(recorder.Count(), 1);
    EXPECT_EQ(Take(), (CallLog{"extra.delete", "s.Update"}));
    EXPECT_EQ(mStack.GetStateIndex(), GAME_STATES_STACK_SIZE - 1);
}

TEST_F(StatesStackTest, DeferredDeletesGrowBeyondTheStackSize)
{
    for (int i = 0; i < GAME_STATES_STACK_SIZE; ++i) {
        mStack.PushState(Make("s"));
        mStack.Update(16);
    }
    mStack.PopState();
    mStack.ChangeState(true, Make("new"), nullptr);
    // The pending pop now names a state that is already gone from the stack.
    for (int i = 0; i < 3; ++i) {
        mStack.AddDeferredDelete(Make("more"));
    }
    EXPECT_EQ(mStack.GetDeferredDeleteCount(), GAME_STATES_STACK_SIZE + 3);
    mLog.clear();
    mStack.Update(16);
    EXPECT_EQ(mStack.GetDeferredDeleteCount(), 0);
    EXPECT_EQ(mLog.size(), static_cast<size_t>(GAME_STATES_STACK_SIZE + 3 + 1));
    EXPECT_EQ(mLog.back(), "new.Update");
}

TEST_F(StatesStackTest, ClearThenDeleteDeferredEmptiesEverything)
{
    LoggingState* a = Make("a");
    Fill({a});
    mStack.PushState(Make("queued"));
    mStack.PopState();
    mStack.Clear();
    EXPECT_EQ(Take(), (CallLog{"a.Pause", "a.Release"}));
    mStack.DeleteDeferred();
    // The most recently queued first.
    EXPECT_EQ(Take(), (CallLog{"queued.delete", "a.delete"}));
    mStack.Update(16);
    EXPECT_TRUE(mLog.empty());
}

TEST_F(StatesStackTest, GetParentWalksUpTheChain)
{
    LoggingState* a = Make("a");
    LoggingState* b = Make("b");
    LoggingState* c = Make("c");
    Fill({a, b, c});
    struct Case {
        int level;
        gxGameState* expected;
        int reports;
    };
    const Case cases[] = {
        {0, b, 0}, {1, a, 0}, {2, nullptr, 0}, {GAME_STATES_STACK_SIZE, nullptr, 0}, {-1, nullptr, 1}, {13, nullptr, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.level);
        zktest::AssertRecorder recorder;
        EXPECT_EQ(gxGameState::GetParent(row.level, c), row.expected);
        EXPECT_EQ(recorder.Count(), row.reports);
        if (row.reports > 0) {
            EXPECT_TRUE(recorder.Saw("gxGameState::GetParent"));
        }
    }
    EXPECT_EQ(gxGameState::GetParent(0, nullptr), nullptr);
}

// Counts its calls; the list calls every registered object once per frame.
class CountingUpdatable : public gxUpdatable {
public:
    void Update(int64_t dt) override
    {
        ++calls;
        lastDt = dt;
    }
    int calls = 0;
    int64_t lastDt = 0;
};

TEST(UpdatableTest, UpdateAllCallsEachRegisteredObjectAndForgetsTheDestroyed)
{
    const int before = gxUpdatable::GetRegisteredCount();
    CountingUpdatable kept;
    {
        CountingUpdatable gone;
        // Listed twice: both entries go with it.
        gxUpdatable::Register(&gone);
        EXPECT_EQ(gxUpdatable::GetRegisteredCount(), before + 3);
        gxUpdatable::UpdateAll(33);
        EXPECT_EQ(gone.calls, 2);
    }
    EXPECT_EQ(gxUpdatable::GetRegisteredCount(), before + 1);
    gxUpdatable::UpdateAll(40);
    EXPECT_EQ(kept.calls, 2);
    EXPECT_EQ(kept.lastDt, 40);
}

TEST(UpdatableTest, TheStackIsUpdatedThroughTheList)
{
    CallLog log;
    auto* stack = new gxStateStack();
    stack->PushState(new LoggingState(log, "a"));
    gxUpdatable::UpdateAll(16);
    EXPECT_EQ(log, (CallLog{"a.Create", "a.Resume", "a.FirstUpdate"}));
    delete stack;
    EXPECT_EQ(log.back(), "a.delete");
}

}  // namespace
