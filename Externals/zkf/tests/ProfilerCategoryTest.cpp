#include <gtest/gtest.h>

#include "zkf/core/ProfilerCategory.h"
#include "zkf/debugger/DebugAlloc.h"
#include "zkf/debugger/Profiler.h"

namespace {

using zkf::debugger::Profiler;
using zkf::debugger::ProfilerCategory;

// The profiler keeps pointers to its categories for the whole run, as it
// does for the process-wide categories of the framework; the tests' own are
// process-wide too.
ProfilerCategory sSharedFirst("test/Category/Shared", true);
ProfilerCategory sSharedSecond("test/Category/Shared", false);
ProfilerCategory sDistinctA("test/Category/A", false);
ProfilerCategory sDistinctB("test/Category/B", false);
ProfilerCategory sDistinctC("test/Category/C", false);
ProfilerCategory sSwitchFirst("test/Category/Switch", false);
ProfilerCategory sSwitchSecond("test/Category/Switch", true);

TEST(ProfilerCategory, NamesakesShareIdAndEnabledState)
{
    EXPECT_EQ(sSharedFirst.GetId(), sSharedSecond.GetId());
    EXPECT_TRUE(sSharedFirst.IsEnabled());
    EXPECT_TRUE(sSharedSecond.IsEnabled());
    EXPECT_STREQ(sSharedSecond.GetName(), "test/Category/Shared");
    EXPECT_NE(sSharedSecond.GetName(), sSharedFirst.GetName());
}

TEST(ProfilerCategory, DistinctNamesTakeTheNextIds)
{
    EXPECT_EQ(sDistinctB.GetId(), sDistinctA.GetId() + 1);
    EXPECT_EQ(sDistinctC.GetId(), sDistinctA.GetId() + 2);
    EXPECT_FALSE(sDistinctA.IsEnabled());
    Profiler* profiler = Profiler::GetInstance();
    EXPECT_EQ(profiler->GetCategory(sDistinctB.GetId()), &sDistinctB);
    EXPECT_GT(profiler->GetCategoryCount(), sDistinctC.GetId());
}

TEST(ProfilerCategory, IdsCountDistinctNamesInRegistrationOrder)
{
    // A profiler of its own, so the ids do not depend on which other
    // categories this program holds.
    Profiler profiler;
    // A new profiler owes the tool its list.
    EXPECT_TRUE(profiler.TakeCategoriesChanged());
    EXPECT_FALSE(profiler.TakeCategoriesChanged());
    profiler.RegisterCategory(&sDistinctB);
    profiler.RegisterCategory(&sSharedFirst);
    profiler.RegisterCategory(&sSharedSecond);
    profiler.RegisterCategory(&sDistinctA);
    EXPECT_EQ(sDistinctB.GetId(), 0);
    EXPECT_EQ(sSharedFirst.GetId(), 1);
    EXPECT_EQ(sSharedSecond.GetId(), 1);
    EXPECT_EQ(sDistinctA.GetId(), 2);
    EXPECT_EQ(profiler.GetCategoryCount(), 3);
    EXPECT_TRUE(profiler.TakeCategoriesChanged());
    EXPECT_FALSE(profiler.TakeCategoriesChanged());

    // Give the process-wide profiler's ids back for the other tests.
    Profiler* global = Profiler::GetInstance();
    for (int32_t id = 0; id < global->GetCategoryCount(); ++id) {
        global->GetCategory(id)->SetId(id);
    }
    sSharedSecond.SetId(sSharedFirst.GetId());
}

TEST(ProfilerCategory, SwitchingAnIdReachesEveryNamesake)
{
    Profiler* profiler = Profiler::GetInstance();
    // The later namesake took the first one's state, not its own flag.
    EXPECT_FALSE(sSwitchSecond.IsEnabled());
    EXPECT_TRUE(profiler->SetCategoryEnabled(sSwitchFirst.GetId(), true));
    EXPECT_TRUE(sSwitchFirst.IsEnabled());
    EXPECT_TRUE(sSwitchSecond.IsEnabled());
    EXPECT_TRUE(profiler->SetCategoryEnabled(sSwitchFirst.GetId(), false));
    EXPECT_FALSE(sSwitchFirst.IsEnabled());
    EXPECT_FALSE(sSwitchSecond.IsEnabled());
    EXPECT_FALSE(sDistinctA.IsEnabled());

    EXPECT_FALSE(profiler->SetCategoryEnabled(-1, true));
    EXPECT_FALSE(profiler->SetCategoryEnabled(profiler->GetCategoryCount(), true));
    EXPECT_EQ(profiler->GetCategory(-1), nullptr);
}

TEST(ProfilerCategory, NameIsACopyInDebuggerMemory)
{
    char name[] = "test/Category/Copied";
    uint64_t count = zkf::debugger::GetAllocCount();
    static ProfilerCategory category(name, false);
    name[0] = 'X';
    EXPECT_STREQ(category.GetName(), "test/Category/Copied");
    EXPECT_GT(zkf::debugger::GetAllocCount(), count);
    EXPECT_FALSE(category.IsEnabled());
}

}  // namespace
