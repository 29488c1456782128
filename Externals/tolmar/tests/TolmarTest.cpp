#include <gtest/gtest.h>

#include <set>

#include "tolmar/Tolmar.h"

namespace {

using tolmar::Tolmar;

TEST(TolmarTest, ServiceLocksFollowTheSlots)
{
    Tolmar* core = Tolmar::GetInstance();
    // Slots without a facade of their own (and numbers beyond the slots)
    // share one lock.
    for (const int32_t slot : {8, 9, 13, 14, -1, 15}) {
        EXPECT_EQ(core->GetServiceMutex(slot), core->GetServiceMutex(3)) << slot;
    }
    std::set<zkwebtools::Mutex*> own;
    for (const int32_t slot : {0, 1, 2, 4, 5, 6, 7, 10, 11, 12}) {
        own.insert(core->GetServiceMutex(slot));
    }
    own.insert(core->GetServiceMutex(3));
    EXPECT_EQ(own.size(), 11u);
    EXPECT_TRUE(Tolmar::Shutdown());
    EXPECT_FALSE(Tolmar::Shutdown());
}

}  // namespace
