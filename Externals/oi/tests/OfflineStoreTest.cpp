#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oi/OfflineStore.h"

TEST(OfflineStoreTest, OneStoreUntilDestroyedAndEveryCallLogged)
{
    oi::CallLog().clear();
    oi::OfflineStore* store = oi::OfflineStore::GetInstance();
    EXPECT_EQ(store, oi::OfflineStore::GetInstance());
    EXPECT_TRUE(store->Init("feed"));
    oi::OfflineStore::DestroyInstance();
    oi::OfflineStore::DestroyInstance();
    const std::vector<std::string> expected = {"OfflineStore::OfflineStore", "OfflineStore::Init 4",
                                               "OfflineStore::~OfflineStore"};
    EXPECT_EQ(oi::CallLog(), expected);
}
