#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CloudTestKit.h"

namespace {

using savegamelib::SaveGameManager;
using savegamelib::test::CloudReport;
using savegamelib::test::CloudTest;

// Every asynchronous operation reports once, on its own worker thread,
// while the caller's thread goes on.
TEST_F(CloudTest, CallbacksArriveOnTheWorkerThreads)
{
    SetQuota(2, 2, 0);
    CloudReport upload;
    ASSERT_EQ(SaveAndUpload("iap.lsf", {"ledger"}, "worker", upload), 0);
    EXPECT_EQ(upload.result, 0);
    EXPECT_NE(upload.thread, std::this_thread::get_id());

    CloudReport listing;
    ASSERT_EQ(manager->GetCloudSaves(nullptr, nullptr, true, &CloudReport::Hear, &listing), 0);
    listing.Wait();
    EXPECT_EQ(listing.result, 0);
    ASSERT_EQ(listing.saves.size(), 1u);
    EXPECT_EQ(listing.saves[0].description, "worker");
    EXPECT_NE(listing.thread, std::this_thread::get_id());
    EXPECT_NE(listing.thread, upload.thread);

    CloudReport restore;
    ASSERT_EQ(manager->RestoreCloudSaveByKey("restored.lsf", kAnon, "$savegamelib.objects.key1", true,
                                             &CloudReport::Hear, &restore),
              0);
    restore.Wait();
    EXPECT_EQ(restore.result, 0);
    EXPECT_EQ(restore.operation, 3);
    EXPECT_EQ(LoadWithDeviceKey("restored.lsf"), std::vector<std::string>{"ledger"});

    // A request without its parameters is refused on the worker.
    CloudReport missing;
    ASSERT_EQ(manager->RestoreCloudSaveByKey(nullptr, kAnon, nullptr, true, &CloudReport::Hear, &missing), 0);
    missing.Wait();
    EXPECT_EQ(missing.result, SaveGameManager::kResultMissingParameter);

    // A restore message runs on the restore worker too.
    Json::Value message;
    message["type"] = "OptionalRestoreSave";
    message["version"] = "1";
    message["token"] = "token-game";
    message["mivvelSaveKey"] = "$savegamelib.objects.key1";
    message["key"] = "";
    CloudReport fromMessage;
    std::string name;
    ASSERT_EQ(manager->RestoreFromMessage(&message, &name, true, &CloudReport::Hear, &fromMessage), 0);
    fromMessage.Wait();
    EXPECT_EQ(fromMessage.operation, 5);
    EXPECT_NE(fromMessage.result, 0);  // an empty key does not decipher this device's container
}

}  // namespace
