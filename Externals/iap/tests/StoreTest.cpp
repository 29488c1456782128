#include <gtest/gtest.h>

#include <string>

#include "iap/Store.h"

namespace {

TEST(StoreTest, TheStorePollsEveryThirtySecondsOfItsUpdates)
{
    iap::Store store;
    store.Update(29999);
    EXPECT_EQ(store.GetPollCount(), 0);
    store.Update(1);
    EXPECT_EQ(store.GetPollCount(), 1);
    store.Update(-5);  // time never runs back
    store.Update(29999);
    EXPECT_EQ(store.GetPollCount(), 1);
    store.Update(60001);
    EXPECT_EQ(store.GetPollCount(), 2);  // one poll an update at most
    std::string text = "kept";
    EXPECT_NE(store.PopTransaction(text), 0);
    EXPECT_EQ(text, "kept");
}

}  // namespace
