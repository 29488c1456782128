#include "aulo/engine/PriorityBankManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EmitterFixtures.h"
#include "aulo/engine/PriorityBank.h"
#include "aulo/engine/PriorityBankParams.h"
#include "zktest/ConsoleCapture.h"

namespace {

using emittertest::EngineFixture;
using emittertest::Level;

class PriorityBankTest : public ::testing::Test {
protected:
    int AddBank(int maxPlaybacks, int behaviour, int parent = 0, int threshold = -2147483647)
    {
        aulo::PriorityBankParams params;
        const std::string label = "bank" + std::to_string(mLabels++);
        params.label = label.c_str();
        params.maxPlaybacks = maxPlaybacks;
        params.behaviour = behaviour;
        params.parent = parent;
        params.threshold = threshold;
        return mEngine.engine->AddPriorityBank(params);
    }

    // An emitter of `bank` with `priority` at `x` on the x axis, played
    // and ticked once.
    aulo::EmitterHandle Start(int bank, int priority, float x = 0.0f)
    {
        aulo::EmitterParams params;
        params.priorityBankId = bank;
        params.priority = priority;
        params.position[0] = x;
        mEmitters.push_back(mEngine.engine->CreateEmitter(mData, params));
        mEngine.engine->Play(mEmitters.back());
        mEngine.Tick();
        return mEmitters.back();
    }

    bool Admitted(const aulo::EmitterHandle& emitter)
    {
        bool admitted = false;
        mEngine.Inspect(emitter, [&](aulo::EmitterObj& object) { admitted = object.IsAdmitted(); });
        return admitted;
    }

    // Which emitters are asked to play (a stolen one is fading out), as a
    // string of 0 and 1.
    std::string Playing()
    {
        std::string playing;
        for (const aulo::EmitterHandle& emitter : mEmitters) {
            bool requested = false;
            mEngine.Inspect(emitter, [&](aulo::EmitterObj& object) {
                requested = object.GetRequestedState() == aulo::EmitterObj::kStatePlaying;
            });
            playing += requested ? '1' : '0';
            EXPECT_EQ(requested, Admitted(emitter)) << "flag and chain agree";
        }
        return playing;
    }

    aulo::PriorityBank* Bank(int id) { return mEngine.internal->GetPriorityBankManager()->GetBank(id); }

    EngineFixture mEngine;
    aulo::DataHandle mData = mEngine.LoadRaw(Level(441000, 1, 100), 1);
    std::vector<aulo::EmitterHandle> mEmitters;
    int mLabels = 0;
};

TEST_F(PriorityBankTest, AFullBankStealsByItsBehaviour)
{
    struct Row {
        const char* what;
        int behaviour;
        std::vector<int> held;  // priorities, or x positions for the quietest
        int newcomer;
        const char* playing;  // held emitters, then the newcomer
    };
    const Row rows[] = {
        {"lowest priority", aulo::PriorityBank::kStealLowestPriority, {3, 1, 1}, 5, "1011"},
        {"lowest priority, none lower", aulo::PriorityBank::kStealLowestPriority, {5, 7}, 5, "110"},
        {"lowest or oldest", aulo::PriorityBank::kStealLowestPriorityOrOldest, {5, 6}, 5, "011"},
        {"oldest", aulo::PriorityBank::kStealOldest, {9, 9}, 0, "011"},
        {"never", aulo::PriorityBank::kNeverSteal, {1, 1}, 9, "110"},
        // Inverse model, reference 5: gains 1, 1/3 and 1/2 at 5, 15 and 10.
        {"quietest", aulo::PriorityBank::kStealQuietest, {5, 15, 10}, 5, "1011"},
    };
    mEngine.engine->Set3DGeneralParameteri(2, 1);  // inverse model
    for (const Row& row : rows) {
        mEmitters.clear();
        const bool quiet = row.behaviour == aulo::PriorityBank::kStealQuietest;
        const int bank = AddBank(static_cast<int>(row.held.size()), row.behaviour);
        for (int value : row.held) {
            Start(bank, quiet ? 0 : value, quiet ? static_cast<float>(value) : 0.0f);
        }
        Start(bank, quiet ? 0 : row.newcomer, quiet ? static_cast<float>(row.newcomer) : 0.0f);
        EXPECT_EQ(Playing(), row.playing) << row.what;
        for (const aulo::EmitterHandle& emitter : mEmitters) {
            mEngine.engine->Stop(emitter, 0.0f);
        }
        mEngine.Tick();
    }
}

TEST_F(PriorityBankTest, AStolenEmitterFadesOutOverAShortFade)
{
    const int bank = AddBank(1, aulo::PriorityBank::kStealOldest);
    const aulo::EmitterHandle first = Start(bank, 0);
    Start(bank, 0);
    int ticks = 0;
    while (mEngine.Inspect(first, [](aulo::EmitterObj&) {}) && ticks < 20) {
        int32_t state = 0;
        mEngine.Inspect(first, [&](aulo::EmitterObj& object) { state = object.GetState(); });
        if (state != aulo::EmitterObj::kStatePlaying) {
            break;
        }
        mEngine.Tick();
        ++ticks;
    }
    // 0.05 s: three ticks of fade, then the voice stops.
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, 4);
}

TEST_F(PriorityBankTest, TheDefaultBankRefusesOnceFull)
{
    for (int i = 0; i < aulo::PriorityBank::kMaxReserved; ++i) {
        Start(0, 100);
    }
    Start(0, 100);
    EXPECT_EQ(Playing(), std::string(32, '1') + "0");
    EXPECT_EQ(Bank(0)->GetCount(), 32);
}

TEST_F(PriorityBankTest, ThresholdsOfTheBankAndItsAncestorsRefuse)
{
    const int strict = AddBank(4, aulo::PriorityBank::kNeverSteal, 0, 5);
    const int child = AddBank(4, aulo::PriorityBank::kNeverSteal, strict);
    struct Row {
        int bank;
        int priority;
        bool admitted;
    };
    const Row rows[] = {{strict, 4, false}, {strict, 5, true}, {child, 4, false}, {child, 6, true}, {99, 9, false}};
    for (const Row& row : rows) {
        EXPECT_EQ(mEngine.engine->IsPlaying(Start(row.bank, row.priority)), row.admitted)
            << row.bank << " " << row.priority;
    }
    EXPECT_EQ(Bank(strict)->GetCount(), 2) << "its own and its child's";
    EXPECT_EQ(Bank(0)->GetCount(), 2);
}

TEST_F(PriorityBankTest, MaximumPlaybacks)
{
    const int none = AddBank(0, aulo::PriorityBank::kStealOldest);
    EXPECT_FALSE(mEngine.engine->IsPlaying(Start(none, 0))) << "full and nothing to steal";

    const int added = AddBank(-1, aulo::PriorityBank::kNeverSteal);
    EXPECT_EQ(Bank(added)->GetMaxPlaybacks(), 32);

    aulo::PriorityBankParams params;
    params.label = "unbounded";
    params.maxPlaybacks = -1;
    EXPECT_TRUE(mEngine.engine->SetPriorityBank(0, params));
    for (int i = 0; i < 40; ++i) {
        Start(0, 0);
    }
    EXPECT_EQ(Bank(0)->GetCount(), 40);
    EXPECT_EQ(mEngine.engine->GetPriorityBankId("UNBOUNDED"), 0);
    EXPECT_EQ(mEngine.engine->GetPriorityBankId("default"), -1);
    EXPECT_FALSE(mEngine.engine->SetPriorityBank(7, params));
    params.label = nullptr;
    EXPECT_EQ(mEngine.engine->AddPriorityBank(params), -1);
    params.label = "orphan";
    params.parent = 9;
    EXPECT_EQ(mEngine.engine->AddPriorityBank(params), -1);
}

TEST_F(PriorityBankTest, AChildWithThePriorityFlagPresentsItsOwnPriority)
{
    aulo::PriorityBankParams params;
    params.label = "flagged";
    params.maxPlaybacks = 4;
    params.priorityFlag = true;
    params.priority = 9;
    const int child = mEngine.engine->AddPriorityBank(params);
    Start(child, 1);
    Start(child, 2);
    ASSERT_EQ(Bank(0)->GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Bank(0)->GetElement(i).priority, 9);
        EXPECT_EQ(Bank(child)->GetElement(i).priority, i + 1);
    }
}

TEST_F(PriorityBankTest, ReparentingABankStopsItsEmitters)
{
    const int other = AddBank(8, aulo::PriorityBank::kNeverSteal);
    const int bank = AddBank(8, aulo::PriorityBank::kNeverSteal);
    Start(bank, 0);
    Start(bank, 0);
    aulo::PriorityBankParams params;
    params.label = "moved";
    params.maxPlaybacks = 8;
    params.parent = other;
    ASSERT_TRUE(mEngine.engine->SetPriorityBank(bank, params));
    EXPECT_EQ(Playing(), "00");
    EXPECT_EQ(Bank(bank)->GetCount(), 0);
    EXPECT_EQ(Bank(0)->GetCount(), 0);
    EXPECT_TRUE(mEngine.internal->GetPriorityBankManager()->IsAncestor(bank, other));
    // A bank never becomes its own descendant's child.
    params.parent = bank;
    ASSERT_TRUE(mEngine.engine->SetPriorityBank(other, params));
    EXPECT_EQ(Bank(other)->GetParent(), Bank(0));
}

// A refused emitter plays nothing, so the bank that refused it says so once,
// naming itself and why: a game that outgrows its banks shows in the log.
TEST_F(PriorityBankTest, ARefusalIsLoggedByTheBankThatRefused)
{
    const int full = AddBank(1, aulo::PriorityBank::kNeverSteal);           // "bank0"
    const int strict = AddBank(4, aulo::PriorityBank::kNeverSteal, 0, 5);   // "bank1"
    const int parent = AddBank(1, aulo::PriorityBank::kNeverSteal);         // "bank2"
    const int child = AddBank(4, aulo::PriorityBank::kNeverSteal, parent);  // "bank3"
    struct Row {
        const char* what;
        int bank;
        std::vector<int> priorities;  // started in turn; only the last is refused
        const char* logged;
    };
    const Row rows[] = {
        {"a full bank that never steals",
         full,
         {0, 3},
         "the priority bank \"bank0\" is full (1 of 1) and refuses an "
         "emitter of priority 3"},
        {"a priority below the threshold",
         strict,
         {4},
         "the priority bank \"bank1\" refuses an emitter of priority 4, "
         "below its threshold 5"},
        {"an ancestor that is full", child, {0, 2}, "the priority bank \"bank2\" is full (1 of 1)"},
        {"a bank id that names no bank", 99, {7}, "no priority bank 99"},
    };
    for (const Row& row : rows) {
        for (size_t i = 0; i < row.priorities.size(); ++i) {
            zktest::ConsoleCapture capture;
            const aulo::EmitterHandle emitter = Start(row.bank, row.priorities[i]);
            if (i + 1 < row.priorities.size()) {
                EXPECT_TRUE(mEngine.engine->IsPlaying(emitter)) << row.what;
                EXPECT_EQ(capture.text, "") << row.what;
                continue;
            }
            EXPECT_FALSE(mEngine.engine->IsPlaying(emitter)) << row.what;
            EXPECT_TRUE(capture.Has(row.logged)) << row.what << ": " << capture.text;
            EXPECT_EQ(capture.text.find("aulo:"), capture.text.rfind("aulo:")) << row.what << ": once";
        }
    }
}

// A steal inside a chain whose ancestor then refuses the newcomer leaves the
// victim where it was, still playing: nothing is lost for nothing.
TEST_F(PriorityBankTest, AVictimStaysWhenAnAncestorRefusesTheNewcomer)
{
    const int parent = AddBank(8, aulo::PriorityBank::kNeverSteal, 0, 5);
    const int child = AddBank(1, aulo::PriorityBank::kStealOldest, parent);
    const aulo::EmitterHandle victim = Start(child, 6);
    const aulo::EmitterHandle newcomer = Start(child, 1);
    EXPECT_EQ(Playing(), "10");
    EXPECT_EQ(Bank(child)->GetCount(), 1);
    EXPECT_EQ(Bank(parent)->GetCount(), 1);
    EXPECT_EQ(Bank(0)->GetCount(), 1);
    EXPECT_EQ(Bank(child)->GetElement(0).priority, 6);
    // A newcomer the ancestors accept takes the place.
    Start(child, 7);
    EXPECT_EQ(Playing(), "001");
    EXPECT_EQ(Bank(parent)->GetCount(), 1);
}

}  // namespace
