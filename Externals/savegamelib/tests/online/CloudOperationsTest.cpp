/*
 * Drives the save manager's cloud operations against loopback services and checks both what it
 * returns and what the storage then holds. A container goes from a file in the case's home folder
 * to Base64 text under one of two slot keys, while a JSON table of contents records its date,
 * description and device key. Restoring takes the opposite path and writes the objects again under
 * this device's key. Cases seed the storage and the quota directly, then call the manager. Calls
 * that run in place return their result, while those with a worker report through a CloudReport,
 * which must be waited for before it is read or goes out of scope.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CloudTestKit.h"
#include "ContainerTestKit.h"
#include "zktest/RunProgram.h"
#include "zkwebtools/Base64.h"

namespace {

using savegamelib::CloudSave;
using savegamelib::SaveGameManager;
using savegamelib::test::CloudReport;
using savegamelib::test::CloudTest;

// The two slots' storage keys, in the order uploads fill them. Their order also matters when
// listing and when dates are equal.
constexpr const char* kKey1 = "$savegamelib.objects.key1";
constexpr const char* kKey2 = "$savegamelib.objects.key2";
// Another device's key for the fixtures lsftool writes: its bytes in hex
// and the Base64 text that tables and messages carry.
constexpr const char* kOtherKeyHex = "f0e0d0c0b0a090807060504030201000";
// Has to spell the same 16 bytes as the hex above: the tool enciphers with the hex, and the
// restore takes its key from this text, so changing one alone makes the fixtures undecipherable.
constexpr const char* kOtherKeyText = "8ODQwLCgkIBwYFBAMCAQAA==";

std::string Base64Text(const std::vector<uint8_t>& bytes)
{
    std::string text;
    zkwebtools::Base64Encode(bytes.data(), bytes.size(), text);
    return text;
}

// Lays the four key words out low byte first, then encodes the 16 bytes as the table's "ZKUID"
// does. Byte 5, for example, is numbers[1] >> 8. Copying the words' memory instead would tie the
// text to the machine's byte order.
std::string KeyText(const tolmar::ClientRecord& record)
{
    uint8_t bytes[16];
    for (size_t i = 0; i < 16; ++i) {
        bytes[i] = static_cast<uint8_t>(record.numbers[i / 4] >> (8 * (i % 4)));
    }
    std::string text;
    zkwebtools::Base64Encode(bytes, sizeof(bytes), text);
    return text;
}

TEST_F(CloudTest, InitKeepsTheClientFromShuttingDown)
{
    EXPECT_FALSE(core->CanShutdown());
    EXPECT_TRUE(manager->Init("game"));  // a second call changes nothing
    // Drops the manager while the client is still up, to show that it was the manager holding the
    // client open. TearDown resets once more, so the reset has to bear being repeated.
    SaveGameManager::ResetForTesting();
    EXPECT_TRUE(core->CanShutdown());
}

TEST_F(CloudTest, UploadsFillTwoSlotsThenReplaceTheOldest)
{
    SetQuota(2, 2, 0);
    const char* dates[] = {"Mon, 14 Dec 2026 06:00:00 GMT", "Mon, 14 Dec 2026 07:00:00 GMT",
                           "Mon, 14 Dec 2026 08:00:00 GMT"};
    // The third upload returns to the first key because 06:00 is the oldest date in the table by
    // then.
    const char* expectedKeys[] = {kKey1, kKey2, kKey1};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ScriptDate(dates[i]);
        // A new report for each upload: `done` is not set back, so a reused one would let Wait
        // return before the next upload had finished. Its result starts at 1, so a 0 can only come
        // from the callback.
        CloudReport report;
        const std::string description = "save " + std::to_string(i);
        ASSERT_EQ(SaveAndUpload("iap.lsf", {"ledger " + std::to_string(i)}, description.c_str(), report), 0);
        EXPECT_EQ(report.result, 0);
        EXPECT_EQ(report.operation, 2);
        ASSERT_EQ(report.saves.size(), 1u);
        EXPECT_EQ(report.saves[0].storageKeys, std::vector<std::string>{expectedKeys[i]});

        // The container as uploaded is the file's bytes, in Base64.
        const std::vector<uint8_t> file = savegamelib::test::ReadFileBytes(home / "iap.lsf");
        EXPECT_EQ(Stored(expectedKeys[i]), Base64Text(file));
        const Json::Value entry = StoredToc()["TOC"][expectedKeys[i]];
        // Member names come back sorted, so the expected list is alphabetical. Comparing the whole
        // list also catches a member added to the entry.
        EXPECT_EQ(entry.getMemberNames(),
                  (std::vector<std::string>{"Date", "Description", "MivvelFileKey", "Version", "ZKUID"}));
        // The first date is 1797228000 in Unix seconds and each later one adds an hour, so the
        // third entry holds 1797228000 + 7200 = 1797235200. It is stored as text, not as a number.
        EXPECT_EQ(entry["Date"].asString(), std::to_string(1797228000 + 3600 * i));
        EXPECT_EQ(entry["Description"].asString(), description);
        EXPECT_EQ(entry["MivvelFileKey"].asString(), expectedKeys[i]);
        EXPECT_EQ(entry["Version"].asString(), "1");
        EXPECT_EQ(entry["ZKUID"].asString(), KeyText(deviceKey));
    }
    // The third upload replaced an entry rather than adding one.
    EXPECT_EQ(StoredToc()["TOC"].size(), 2u);

    // Listing gives both, dated and keyed.
    int32_t count = 0;
    std::vector<CloudSave*> saves;
    ASSERT_EQ(manager->GetCloudSaves(&count, &saves, false, nullptr, nullptr), 0);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(saves.size(), 2u);
    // The listing follows the key names, not the dates: the first slot comes first although it now
    // holds the newest save, "save 2".
    EXPECT_EQ(saves[0]->storageKeys, std::vector<std::string>{kKey1});
    EXPECT_EQ(saves[0]->date, 1797235200u);
    EXPECT_EQ(saves[0]->description, "save 2");
    EXPECT_EQ(saves[0]->keyRecord.numbers, deviceKey.numbers);
    EXPECT_EQ(saves[1]->date, 1797231600u);
    // A listing that runs in place hands its records to the caller, who has to free them.
    for (CloudSave* save : saves) {
        delete save;
    }
}

TEST_F(CloudTest, EqualDatesReplaceTheLastByName)
{
    SetQuota(2, 2, 0);
    for (int i = 0; i < 3; ++i) {
        CloudReport report;
        ASSERT_EQ(SaveAndUpload("iap.lsf", {"ledger " + std::to_string(i)}, "same", report), 0);
        EXPECT_EQ(report.result, 0);
        ASSERT_EQ(report.saves.size(), 1u);
        // The third upload goes to the second key. Were the first entry older, the first key would
        // be replaced, as in the case above; on a tie the later name gives way.
        EXPECT_EQ(report.saves[0].storageKeys.back(), i == 0 ? kKey1 : kKey2);
    }
}

TEST_F(CloudTest, QuotaDecidesWhetherAnEntryIsAdded)
{
    CloudSave save;
    // Four zero bytes form the shortest container: no objects, just the closing count of 0. In
    // Base64 they are the "AAAAAA==" expected below.
    save.containerBytes = {0, 0, 0, 0};
    save.date = 5;
    // No entry and nothing left: refused before anything is stored.
    SetQuota(2, 0, 2);
    EXPECT_EQ(manager->UploadSaveToCloud(save), SaveGameManager::kResultNoQuota);
    EXPECT_EQ(Stored(kKey1), "");

    // One entry and nothing left: that entry is overwritten.
    Json::Value toc;
    toc["TOC"][kKey2]["MivvelFileKey"] = kKey2;
    // Newer than the save's date of 5, to show that the entry is overwritten even by an older
    // save. The first key stays unused although it is free, since nothing remains to add an entry
    // with.
    toc["TOC"][kKey2]["Date"] = "9";
    Store(SaveGameManager::kTableOfContentsKey, CompactText(toc));
    ASSERT_EQ(manager->UploadSaveToCloud(save), 0);
    EXPECT_EQ(save.storageKeys.back(), kKey2);
    EXPECT_EQ(Stored(kKey2), "AAAAAA==");
    EXPECT_EQ(StoredToc()["TOC"][kKey2]["Date"].asString(), "5");

    // A quota without an integer "remaining".
    Json::Value profile;
    // Text where a number is expected makes the quota unreadable, which is an error, unlike a
    // missing quota, which reads as -1 in the next case.
    profile["@quota"]["@savegamelib"]["remaining"] = "lots";
    ASSERT_EQ(core->StorageSetProfile(kAnon, profile, 3, "me", "", "", false, nullptr, nullptr), 0);
    int32_t max = 0;
    int32_t remaining = 0;
    int32_t total = 0;
    EXPECT_EQ(manager->GetQuota(&max, &remaining, &total), SaveGameManager::kResultNoQuota);
}

TEST_F(CloudTest, AnAccountWithoutProfileOrTableStartsEmpty)
{
    // No profile: an empty one is stored (visibility 3) and read again.
    int32_t max = 0;
    int32_t remaining = 0;
    int32_t total = 0;
    EXPECT_EQ(manager->GetQuota(&max, &remaining, &total), 0);
    EXPECT_EQ(max, -1);
    EXPECT_EQ(remaining, -1);
    EXPECT_EQ(total, -1);
    const std::vector<Json::Value> writes = LoggedUnder("/storage/profiles/me/myprofile");
    // Three requests: the read that finds nothing, the write of the empty profile and the second
    // read.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[1]["method"].asString(), "POST");
    // Visibility 3 is the one the service hears as no visibility at all.
    EXPECT_NE(writes[1]["form"].asString().find("&object="), std::string::npos);
    EXPECT_EQ(writes[1]["form"].asString().find("&visibility="), std::string::npos);
    EXPECT_EQ(writes[2]["method"].asString(), "GET");

    // No table of contents: listing passes the 404 on.
    int32_t count = 7;
    std::vector<CloudSave*> saves;
    EXPECT_EQ(manager->GetCloudSaves(&count, &saves, false, nullptr, nullptr), 404);
    // The count started at 7, so 0 shows that a failed listing still writes it.
    EXPECT_EQ(count, 0);

    // Uploading takes it as empty, but without a quota nothing is stored
    // (remaining -1 is below 1)...
    CloudSave save;
    save.containerBytes = {0, 0, 0, 0};
    EXPECT_EQ(manager->UploadSaveToCloud(save), SaveGameManager::kResultNoQuota);
    // ...while with room the first slot is taken.
    SetQuota(2, 2, 0);
    EXPECT_EQ(manager->UploadSaveToCloud(save), 0);
    EXPECT_EQ(save.storageKeys, std::vector<std::string>{kKey1});
    // With one entry and remaining -1 (not 0) the second slot is added.
    ASSERT_EQ(core->StorageSetProfile(kAnon, Json::Value(Json::objectValue), 3, "me", "", "", false, nullptr, nullptr),
              0);
    // Only a remaining value of exactly 0 forces the existing entry to be reused; the same -1 was
    // refused above because the table was empty then.
    EXPECT_EQ(manager->UploadSaveToCloud(save), 0);
    EXPECT_EQ(save.storageKeys.back(), kKey2);
}

TEST_F(CloudTest, ListingCountsEntriesWithoutAKeyButSkipsThem)
{
    Json::Value toc;
    toc["TOC"][kKey1]["MivvelFileKey"] = kKey1;
    toc["TOC"][kKey1]["ZKUID"] = kOtherKeyText;
    // The number is read up to the first character that is not a digit, giving 12 instead of
    // rejecting the entry.
    toc["TOC"][kKey1]["Date"] = "12abc";
    // Has no "ZKUID", so no key to decipher it with: it counts towards the 2 but yields no record.
    toc["TOC"][kKey2]["MivvelFileKey"] = kKey2;
    Store(SaveGameManager::kTableOfContentsKey, CompactText(toc));
    int32_t count = 0;
    std::vector<CloudSave*> saves;
    ASSERT_EQ(manager->GetCloudSaves(&count, &saves, false, nullptr, nullptr), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]->date, 12u);
    // The key's first bytes F0 E0 D0 C0 read low byte first.
    EXPECT_EQ(saves[0]->keyRecord.numbers[0], 0xC0D0E0F0u);
    delete saves[0];

    // A table that is not one.
    Store(SaveGameManager::kTableOfContentsKey, "{\"toc\": 1}");
    std::vector<CloudSave*> none;
    EXPECT_EQ(manager->GetCloudSaves(&count, &none, false, nullptr, nullptr),
              SaveGameManager::kResultBadTableOfContents);
}

// A container another device wrote, placed in the storage with its table.
class RestoreTest : public CloudTest {
protected:
    // `storedCount`, when given, replaces the count at the file's end.
    void PlaceForeignContainer(const char* key, const std::string& extraArguments, int64_t storedCount = -1)
    {
        const std::string file = home / "foreign.lsf";
        const std::string command = std::string(LSFTOOL_PATH) + " write " + file + " " + kOtherKeyHex + " " +
                                    extraArguments + " '#cash:5#coins:20#fuel:1#0#' second";
        ASSERT_EQ(zktest::RunCommand(command).exitCode, 0);
        if (storedCount >= 0) {
            // The count is the container's last four bytes. The parameter is 64 bits wide so that
            // -1 can mean "leave it" while 0xFFFFFFFF remains a value to write.
            savegamelib::test::PatchWord(file, savegamelib::test::ReadFileBytes(file).size() - 4,
                                         static_cast<uint32_t>(storedCount));
        }
        Store(key, Base64Text(savegamelib::test::ReadFileBytes(file)));
        Json::Value toc;
        toc["TOC"][key]["MivvelFileKey"] = key;
        toc["TOC"][key]["ZKUID"] = kOtherKeyText;
        toc["TOC"][key]["Date"] = "1";
        toc["TOC"][key]["Version"] = "1";
        // Replaces the whole table, so `key` is its only entry afterwards.
        Store(SaveGameManager::kTableOfContentsKey, CompactText(toc));
    }
    // A message that restores successfully after PlaceForeignContainer has filled the first slot;
    // the refused cases each spoil one thing in it.
    Json::Value Message()
    {
        Json::Value message;
        message["type"] = "MandatoryRestoreSave";
        message["version"] = "1";
        message["token"] = "token-game";
        message["mivvelSaveKey"] = kKey1;
        message["key"] = kOtherKeyText;
        return message;
    }
};

TEST_F(RestoreTest, AForeignContainerRestoresUnderThisDevicesKey)
{
    PlaceForeignContainer(kKey1, "");
    ASSERT_EQ(manager->RestoreCloudSaveByKey("restored.lsf", kAnon, kKey1, false, nullptr, nullptr), 0);
    // The loader stops at the first object that fails and gives an empty list if the file does not
    // open, so both texts prove that the whole container was enciphered anew.
    EXPECT_EQ(LoadWithDeviceKey("restored.lsf"), (std::vector<std::string>{"#cash:5#coins:20#fuel:1#0#", "second"}));
    EXPECT_FALSE(savegamelib::test::FileThere(home / "tempSaveFile"));
    // The same through the listing's record.
    int32_t count = 0;
    std::vector<CloudSave*> saves;
    ASSERT_EQ(manager->GetCloudSaves(&count, &saves, false, nullptr, nullptr), 0);
    ASSERT_EQ(saves.size(), 1u);
    // The record carries the storage key and the other device's key, so it must not be deleted
    // before the restore is done.
    EXPECT_EQ(manager->RestoreCloudSave("listed.lsf", *saves[0], false, nullptr, nullptr), 0);
    delete saves[0];
    EXPECT_EQ(LoadWithDeviceKey("listed.lsf").size(), 2u);
    // A key the table does not list.
    EXPECT_EQ(manager->RestoreCloudSaveByKey("x.lsf", kAnon, kKey2, false, nullptr, nullptr),
              SaveGameManager::kResultBadTableOfContents);
}

TEST_F(RestoreTest, ADamagedDownloadLeavesTheTargetAlone)
{
    PlaceForeignContainer(kKey1, "--bad-crc 1");
    // Gives the target contents of its own, so that the comparison below can tell an untouched
    // file from a replaced one.
    ASSERT_EQ(manager->BeginSave("restored.lsf"), 0);
    ASSERT_EQ(manager->SaveObject("mine", 4), 0);
    ASSERT_EQ(manager->EndSave("", false, nullptr, nullptr), 0);
    const std::vector<uint8_t> before = savegamelib::test::ReadFileBytes(home / "restored.lsf");
    EXPECT_EQ(manager->RestoreCloudSaveByKey("restored.lsf", kAnon, kKey1, false, nullptr, nullptr),
              SaveGameManager::kResultCrcMismatch);
    EXPECT_EQ(savegamelib::test::ReadFileBytes(home / "restored.lsf"), before);
    EXPECT_FALSE(savegamelib::test::FileThere(home / "tempSaveFile.dat"));
    // A failed restore must also close the load and the save it works through, or the manager
    // would be left in the middle of an operation.
    EXPECT_FALSE(manager->IsSaveOpen());
    EXPECT_FALSE(manager->IsLoadOpen());

    // A negative count does not replace the target by an empty container.
    PlaceForeignContainer(kKey1, "", 0xFFFFFFFFu);
    // 0xFFFFFFFF is -1 as a signed number. A loop up to that count would copy nothing and end
    // without an error, so the count itself has to be refused.
    EXPECT_EQ(manager->RestoreCloudSaveByKey("restored.lsf", kAnon, kKey1, false, nullptr, nullptr),
              SaveGameManager::kResultObjectCount);
    EXPECT_EQ(savegamelib::test::ReadFileBytes(home / "restored.lsf"), before);
}

TEST_F(RestoreTest, RestoreMessages)
{
    PlaceForeignContainer(kKey1, "");
    struct MessageCase {
        const char* name;
        void (*change)(Json::Value& message);
        int32_t result;
    };
    const MessageCase cases[] = {
        {"version 2", [](Json::Value& m) { m["version"] = "2"; }, SaveGameManager::kResultBadMessageVersion},
        {"version as a number", [](Json::Value& m) { m["version"] = 1; }, SaveGameManager::kResultBadMessageVersion},
        {"no key", [](Json::Value& m) { m.removeMember("key"); }, SaveGameManager::kResultBadMessage},
        {"no type", [](Json::Value& m) { m.removeMember("type"); }, SaveGameManager::kResultBadMessage},
        {"no token", [](Json::Value& m) { m.removeMember("token"); }, SaveGameManager::kResultBadMessage},
        {"not an object", [](Json::Value& m) { m = Json::Value("text"); }, SaveGameManager::kResultBadMessage},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value message = Message();
        c.change(message);
        std::string name;
        EXPECT_EQ(manager->RestoreFromMessage(&message, &name, false, nullptr, nullptr), c.result);
        // The target's name is given even when the message is refused.
        EXPECT_EQ(name, "tempCCSave.dat");
        // A refused message must not block saving; only the good one further down does.
        EXPECT_EQ(manager->BeginSave("after.lsf"), 0);
    }
    std::string name;
    EXPECT_EQ(manager->RestoreFromMessage(nullptr, &name, false, nullptr, nullptr), SaveGameManager::kResultBadMessage);

    // A good one restores into "tempCCSave.dat" and blocks every later save.
    const Json::Value message = Message();
    ASSERT_EQ(manager->RestoreFromMessage(&message, &name, false, nullptr, nullptr), 0);
    EXPECT_EQ(LoadWithDeviceKey("tempCCSave.dat").size(), 2u);
    EXPECT_EQ(manager->BeginSave("iap.lsf"), SaveGameManager::kResultSavingBlocked);
    EXPECT_EQ(manager->BeginSave("other.lsf"), SaveGameManager::kResultSavingBlocked);
}

TEST_F(CloudTest, AnUploadWithoutServerTimeFails)
{
    SetQuota(2, 2, 0);
    ScriptDate("Mon, 14 Dec 2026 06:00:00 GMT", 500);
    CloudReport report;
    // The 0 only says that the file was saved and the worker started. The missing time shows up in
    // the report, which still carries the save's record.
    ASSERT_EQ(SaveAndUpload("iap.lsf", {"ledger"}, "", report), 0);
    EXPECT_EQ(report.result, SaveGameManager::kResultNoServerTime);
    EXPECT_EQ(report.saves.size(), 1u);
    EXPECT_EQ(Stored(kKey1), "");
}

TEST_F(CloudTest, OneWorkerPerSlotAtATime)
{
    SetQuota(2, 2, 0);
    // The table of contents answers slowly, so the first worker is still
    // waiting when the second call comes.
    ScriptRoute("GET", "/storage/data/me/" + Encoded(SaveGameManager::kTableOfContentsKey), 404, {"{}"}, 400);
    CloudReport first;
    ASSERT_EQ(manager->GetCloudSaves(nullptr, nullptr, true, &CloudReport::Hear, &first), 0);
    CloudReport second;
    EXPECT_EQ(manager->GetCloudSaves(nullptr, nullptr, true, &CloudReport::Hear, &second),
              SaveGameManager::kResultWorkerBusy);
    first.Wait();
    EXPECT_EQ(first.result, 404);
    EXPECT_EQ(first.operation, 1);
    // The finished worker makes room for the next.
    CloudReport third;
    // Wait returns as soon as the callback has set `done`, so the slot has to be free for a new
    // call from that moment.
    ASSERT_EQ(manager->GetCloudSaves(nullptr, nullptr, true, &CloudReport::Hear, &third), 0);
    third.Wait();
    // A refused call does not reach its callback, so waiting on `second` would never end.
    EXPECT_FALSE(second.done.load());

    // An upload while the previous one runs: the files are rotated first.
    CloudReport upload;
    ASSERT_EQ(manager->BeginSave("iap.lsf"), 0);
    ASSERT_EQ(manager->SaveObject("one", 3), 0);
    ASSERT_EQ(manager->EndSave("", true, &CloudReport::Hear, &upload), 0);
    ASSERT_EQ(manager->BeginSave("iap.lsf"), 0);
    ASSERT_EQ(manager->SaveObject("two", 3), 0);
    // Only the upload is refused: the save is closed and its file is in place, which is why the
    // load below finds "two".
    EXPECT_EQ(manager->EndSave("", true, &CloudReport::Hear, &upload), SaveGameManager::kResultWorkerBusy);
    EXPECT_FALSE(manager->IsSaveOpen());
    // Also keeps `upload` in scope until the first worker has reported into it.
    upload.Wait();
    EXPECT_EQ(LoadWithDeviceKey("iap.lsf"), std::vector<std::string>{"two"});
}

}  // namespace
