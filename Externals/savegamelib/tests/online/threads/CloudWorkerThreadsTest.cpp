#include <gtest/gtest.h>

#include <atomic>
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

// A worker that has called back may still be returning when the caller
// hears it: the next request on that worker waits for it instead of being
// refused. A callback that asks its own worker again is refused (it cannot
// wait for itself), and one that asks another worker is served.
struct LingeringReport {
    CloudReport heard;
    std::atomic<bool> release{false};
    int32_t sameWorker = 1;
    int32_t otherWorker = 1;
    CloudReport other;

    static void Hear(int32_t operation, std::vector<savegamelib::CloudSave*>& results, int32_t result, void* userData)
    {
        auto* self = static_cast<LingeringReport*>(userData);
        SaveGameManager* manager = SaveGameManager::GetInstance();
        self->sameWorker = manager->RestoreCloudSaveByKey(nullptr, 0, nullptr, true, &CloudReport::Hear, &self->other);
        self->otherWorker = manager->GetCloudSaves(nullptr, nullptr, true, &CloudReport::Hear, &self->other);
        CloudReport::Hear(operation, results, result, &self->heard);
        while (!self->release.load()) {
            std::this_thread::yield();
        }
    }
};

TEST_F(CloudTest, ARequestAfterACallbackWaitsForItsWorkerToReturn)
{
    LingeringReport lingering;
    ASSERT_EQ(manager->RestoreCloudSaveByKey(nullptr, kAnon, nullptr, true, &LingeringReport::Hear, &lingering), 0);
    lingering.heard.Wait();
    EXPECT_EQ(lingering.sameWorker, SaveGameManager::kResultWorkerBusy);
    EXPECT_EQ(lingering.otherWorker, 0);
    // The next restore is asked while the first worker still lingers in its
    // callback; it is served once that worker returns.
    std::atomic<int32_t> next{1};
    CloudReport second;
    std::thread caller(
        [&] { next = manager->RestoreCloudSaveByKey(nullptr, kAnon, nullptr, true, &CloudReport::Hear, &second); });
    lingering.release = true;
    caller.join();
    EXPECT_EQ(next.load(), 0);
    second.Wait();
    EXPECT_EQ(second.result, SaveGameManager::kResultMissingParameter);
    lingering.other.Wait();
}

}  // namespace
