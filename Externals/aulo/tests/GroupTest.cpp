/*
 * Tests the group tree in two layers. The first tests use a GroupManager on its own and check its
 * gains, names, parents and fades. The others go through the engine in manual-tick mode, where
 * callers address groups by name and gains are clamped, and also follow bus routing changes:
 * SetRoutingVolume queues them, and a later ApplyBusRoutingChanges or emitter tick hands them to
 * the driver in order. Those tests attach a local recording driver, which has to outlive its use
 * by the engine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/BusRoutingChange.h"
#include "aulo/engine/DriverCallbackInterface.h"
#include "aulo/engine/Group.h"
#include "aulo/engine/GroupManager.h"
#include "aulo/engine/GroupParams.h"
#include "aulo/engine/MiniAuxBus.h"
#include "aulo/engine/MiniBusManager.h"

namespace {

// Parent 0 is the master group, so by default a group sits directly below it at full gain.
aulo::GroupParams GroupParamsFor(const char* name, int parent = 0, float gain = 1.0f)
{
    aulo::GroupParams params;
    params.name = name;
    params.parent = parent;
    params.gain = gain;
    return params;
}

TEST(GroupManagerTest, GainsMultiplyUpTheTreeAndStopAtTwo)
{
    aulo::GroupManager groups;
    // The master exists from the start with ID 0, so it is changed with SetGroup and not added.
    ASSERT_TRUE(groups.SetGroup(0, GroupParamsFor("master", 0, 1.5f)));
    const int music = groups.AddGroup(GroupParamsFor("MUSIC", 0, 1.5f));
    const int quiet = groups.AddGroup(GroupParamsFor("quiet", music, 0.5f));
    struct Row {
        const char* name;
        int id;
        float gain;
    };
    // The limit of 2 applies to the finished product and not at each level. `quiet` gives 0.5 *
    // 1.5 * 1.5 = 1.125; had its parent's 2.25 been cut to 2 first, it would be 1. An ID outside
    // the table counts as a neutral 1.
    const Row rows[] = {
        {"1.5 under 1.5 gives 2, not 2.25", music, 2.0f},
        {"0.5 under 1.5 under 1.5", quiet, 1.125f},
        {"master alone", 0, 1.5f},
        {"outside the table", 600, 1.0f},
    };
    for (const Row& row : rows) {
        EXPECT_FLOAT_EQ(groups.GetEffectiveGain(row.id), row.gain) << row.name;
    }
    EXPECT_FLOAT_EQ(groups.GetEffectivePitch(quiet), 1.0f);
}

TEST(GroupManagerTest, AddingAndFindingGroups)
{
    aulo::GroupManager groups;
    EXPECT_EQ(groups.GetGroupId("Master"), 0);
    EXPECT_EQ(groups.AddGroup(GroupParamsFor(nullptr)), -1);
    // ID 5 is not in use yet, and a group can only be added below an existing parent.
    EXPECT_EQ(groups.AddGroup(GroupParamsFor("orphan", 5)), -1);
    const int music = groups.AddGroup(GroupParamsFor("MUSIC"));
    EXPECT_EQ(music, 1);
    EXPECT_EQ(groups.GetGroupId("Music"), music);
    EXPECT_EQ(groups.GetGroupId(nullptr), -1);
    EXPECT_EQ(groups.GetGroupId("none"), -1);

    const std::string longName(40, 'x');
    const int cut = groups.AddGroup(GroupParamsFor(longName.c_str()));
    EXPECT_EQ(std::string(groups.GetGroup(cut)->GetName()), std::string(31, 'x'));
    // Lookup ignores case and compares as many characters as a stored name can hold, so a longer
    // name still finds the group whose name was cut.
    EXPECT_EQ(groups.GetGroupId((std::string(31, 'X') + "anything").c_str()), cut) << "the first 31 characters count";

    // The count includes the master, so the IDs run from 0 to 500. Repeating "filler" is accepted,
    // as names need not be unique. The ASSERT also ends the loop if adding fails early.
    while (groups.GetGroupCount() < aulo::GroupManager::kMaxGroupId + 1) {
        ASSERT_NE(groups.AddGroup(GroupParamsFor("filler")), -1);
    }
    EXPECT_EQ(groups.AddGroup(GroupParamsFor("one too many")), -1) << "the 502nd group";
    EXPECT_EQ(groups.GetGroupCount(), 501);
}

TEST(GroupManagerTest, ReparentingRefusesCyclesAfterApplyingTheValues)
{
    aulo::GroupManager groups;
    const int a = groups.AddGroup(GroupParamsFor("a"));
    const int b = groups.AddGroup(GroupParamsFor("b", a));
    const int c = groups.AddGroup(GroupParamsFor("c", b));
    struct Row {
        const char* name;
        int group;
        int parent;
        bool accepted;
    };
    // The tree starts as master, a, b, c, one below the other. Rows are applied to the same
    // manager in order, and the last one moves c from b to directly under a, which the checks
    // after the loop rely on.
    const Row rows[] = {
        {"to its own grandchild", a, c, false}, {"to its own child", a, b, false},   {"to itself", b, b, false},
        {"the master to a group", 0, a, false}, {"outside the table", c, -1, false}, {"the same parent", c, b, true},
        {"the master to itself", 0, 0, true},   {"a sideways move", c, a, true},
    };
    for (const Row& row : rows) {
        aulo::GroupParams params = GroupParamsFor("renamed", row.parent, 0.25f);
        // The result speaks only for the parent. Name and gain are taken over even when the move
        // is refused, so a false does not mean that nothing changed.
        EXPECT_EQ(groups.SetGroup(row.group, params), row.accepted) << row.name;
        EXPECT_FLOAT_EQ(groups.GetGroup(row.group)->GetStoredGain(), 0.25f) << row.name;
        EXPECT_STREQ(groups.GetGroup(row.group)->GetName(), "renamed") << row.name;
    }
    EXPECT_EQ(groups.GetGroup(c)->GetParent(), a);
    // The master has no parent: giving it itself is accepted but still stored as -1.
    EXPECT_EQ(groups.GetGroup(0)->GetParent(), -1);
    EXPECT_TRUE(groups.IsAncestor(c, a));
    EXPECT_FALSE(groups.IsAncestor(a, c));
    // ID 77 lies inside the table but holds no group, and SetGroup does not create one.
    EXPECT_FALSE(groups.SetGroup(77, GroupParamsFor("free")));
}

TEST(GroupManagerTest, FadesRunWithTheTicks)
{
    struct Row {
        const char* name;
        float disableFade;
        float firstStep;
        float enableFade;
        float secondStep;
        float value;
    };
    // The new fade starts from the value already reached: 1 falls to 0.5 in the first step, then
    // half of the remaining 0.5 comes back, giving 0.75. A fade of 0 takes effect without time
    // passing, and the last row climbs from 0 to 0.25.
    const Row rows[] = {
        // Half-way down, then half of the way back from 0.5.
        {"re-enabled half-way", 1.0f, 0.5f, 1.0f, 0.5f, 0.75f},
        {"re-enabled at once", 1.0f, 0.5f, 0.0f, 0.0f, 1.0f},
        {"fully faded out, then back", 1.0f, 1.0f, 1.0f, 0.25f, 0.25f},
    };
    for (const Row& row : rows) {
        aulo::GroupManager groups;
        const int id = groups.AddGroup(GroupParamsFor("fx"));
        // GetGroup hands out a const group, but SetEnabled changes it.
        aulo::Group& group = const_cast<aulo::Group&>(*groups.GetGroup(id));
        group.SetEnabled(false, row.disableFade);
        groups.Update(row.firstStep);
        group.SetEnabled(true, row.enableFade);
        groups.Update(row.secondStep);
        EXPECT_NEAR(groups.GetEffectiveGain(id), row.value, 1e-6) << row.name;
        // Enabling is a separate factor on top of the stored gain, which therefore stays at 1
        // through the fades.
        EXPECT_FLOAT_EQ(group.GetStoredGain(), 1.0f) << row.name;
    }
}

class EngineGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the engine is created, so that time moves only when a test ticks it.
        aulo::AuloEngine::SetManualTicks(true);
        mEngine = aulo::AuloEngine::GetAuloEngine();
        mEngine->Initialize();
        mInternal = aulo::AuloEngineInternal::GetInstance();
    }
    void TearDown() override
    {
        aulo::AuloEngine::DestroyAuloEngine();
        aulo::AuloEngine::SetManualTicks(false);
    }

    // Both point to objects the engine layer owns. A test that destroys the engine must fetch them
    // again before using them.
    aulo::AuloEngine* mEngine = nullptr;
    aulo::AuloEngineInternal* mInternal = nullptr;
};

TEST_F(EngineGroupTest, TheFacadeClampsGroupGainsToOne)
{
    const int music = mEngine->AddGroup(GroupParamsFor("Music"));
    // 1.7 is stored as 1 and -1 as 0. GroupManager itself has no such limit on a stored gain, as
    // the 1.5 in the first test shows. The unknown name in the next call is ignored.
    mEngine->SetGroupGain("MUSIC", 1.7f, 0.0f);
    mEngine->SetGroupGain("nothing", 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(mInternal->GetGroupManager().GetGroup(music)->GetStoredGain(), 1.0f);
    mEngine->SetGroupGain("music", -1.0f, 0.0f);
    EXPECT_FLOAT_EQ(mInternal->GetGroupManager().GetGroup(music)->GetStoredGain(), 0.0f);
    EXPECT_EQ(mEngine->GetGroupId("mUsIc"), music);
    EXPECT_FALSE(mEngine->SetGroup(0, GroupParamsFor("master", music)));
}

// Keeps the changes the engine hands over, then lets the mixer's driver
// apply them.
class RecordingDriver : public aulo::DriverCallbackInterface {
public:
    void Shutdown() override {}
    void ApplyBusRoutingChange(int flag, const aulo::BusRoutingChange& change) override
    {
        // Copies the names and values, because the engine frees a change once it has been handled
        // and the test reads them later.
        changes.push_back(
            {change.sourceBus, change.destinationBus, change.mode, change.dry, change.wet, change.fadeSeconds});
        // Forwarding to the base class is what makes the change reach the buses; without it the
        // volume checks on AUX1 would fail.
        aulo::DriverCallbackInterface::ApplyBusRoutingChange(flag, change);
    }

    struct Change {
        std::string source;
        std::string destination;
        int mode;
        float dry;
        float wet;
        float fade;
    };
    std::vector<Change> changes;
};

TEST_F(EngineGroupTest, RoutingChangesReachTheMinibusInOrder)
{
    // The mixer has to exist before the changes are applied, or there are no buses for them to
    // reach.
    aulo::MiniBusManager* mixer = aulo::MiniBusManager::CreateInstance();
    ASSERT_NE(mixer, nullptr);
    RecordingDriver driver;
    mInternal->SetDriver(&driver);
    mEngine->SetRoutingVolume("AUX1", "master", 2, 0.25f, 0.5f);
    mEngine->SetRoutingVolume("AUX2", "master", 1, 0.0f, 0.75f);
    mEngine->SetRoutingVolume("AUX1", nullptr, 2, 0.0f, 0.0f);
    mEngine->SetRoutingVolume("", "master", 2, 0.0f, 0.0f);
    // Four calls but two entries: a null destination and an empty source are refused before
    // anything is queued.
    EXPECT_EQ(mInternal->CountPendingRoutingChanges(), 2) << "a missing bus name does nothing";

    mInternal->ApplyBusRoutingChanges();
    EXPECT_EQ(mInternal->CountPendingRoutingChanges(), 0);
    ASSERT_EQ(driver.changes.size(), 2u);
    EXPECT_EQ(driver.changes[0].source, "AUX1");
    EXPECT_EQ(driver.changes[0].destination, "master");
    EXPECT_EQ(driver.changes[0].mode, 2);
    EXPECT_FLOAT_EQ(driver.changes[0].fade, aulo::AuloEngine::kRoutingFadeSeconds);
    EXPECT_EQ(driver.changes[1].source, "AUX2");

    aulo::MiniAuxBus* aux1 = mixer->GetAuxBus(0);
    // One update as long as the routing fade finishes it. Bus volumes are integers with 16384 as
    // full scale, so 0.25 becomes 4096 and 0.5 becomes 8192.
    aux1->Update(aulo::AuloEngine::kRoutingFadeSeconds);
    EXPECT_EQ(aux1->GetDryVolume(), 4096) << "dry and wet move with one fade";
    EXPECT_EQ(aux1->GetWetVolume(), 8192);
    // The driver is a local and the engine lives until TearDown, so it must be detached before it
    // goes out of scope.
    mInternal->SetDriver(nullptr);
}

TEST_F(EngineGroupTest, TheEmitterTickAppliesRoutingAndFadesGroups)
{
    RecordingDriver driver;
    mInternal->SetDriver(&driver);
    const int music = mEngine->AddGroup(GroupParamsFor("music"));
    mEngine->SetGroupGain("music", 0.0f, 1.0f);
    mEngine->SetRoutingVolume("AUX2", "master", 0, 0.5f, 0.0f);
    // One emitter tick does both jobs without a call to ApplyBusRoutingChanges. The group has gone
    // 0.05 s into a 1 s fade from 1 to 0, hence 0.95.
    mInternal->UpdateEmitters(0.05);
    EXPECT_EQ(driver.changes.size(), 1u);
    EXPECT_NEAR(mInternal->GetGroupManager().GetEffectiveGain(music), 0.95f, 1e-6);
    mInternal->SetDriver(nullptr);
}

TEST_F(EngineGroupTest, PendingRoutingChangesAreDroppedWithTheEngine)
{
    RecordingDriver driver;
    mInternal->SetDriver(&driver);
    mEngine->SetRoutingVolume("AUX1", "master", 2, 0.25f, 0.5f);
    // The driver is still attached here, so a change applied during shutdown would show up in its
    // list.
    aulo::AuloEngine::DestroyAuloEngine();
    EXPECT_TRUE(driver.changes.empty());

    // Without a driver the changes are freed unapplied.
    mEngine = aulo::AuloEngine::GetAuloEngine();
    // The old pointers died with the first engine. This second engine has no driver attached, and
    // TearDown destroys it.
    mInternal = aulo::AuloEngineInternal::GetInstance();
    mEngine->SetRoutingVolume("AUX1", "master", 0, 0.25f, 0.5f);
    mInternal->ApplyBusRoutingChanges();
    EXPECT_EQ(mInternal->CountPendingRoutingChanges(), 0);
}

}  // namespace
