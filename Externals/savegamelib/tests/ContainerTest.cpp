/*
 * Checks the save container through the manager's public calls: byte layout, damaged files,
 * rotation, open and close rules, keys and worker starts. SaveTexts writes a container, and
 * LoadTexts returns the codes of BeginLoad, the reads and EndLoad. LaidOut takes the file apart
 * separately, so that an error shared by writer and reader would still show. Rotation is stopped
 * step by step through the manager's hook, which a test must clear again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ContainerTestKit.h"
#include "savegamelib/Crc32.h"
#include "zkwebtools/Thread.h"

namespace {

using savegamelib::SaveGameManager;
using savegamelib::test::ContainerTest;
using savegamelib::test::FileThere;
using savegamelib::test::LaidOutObject;
using savegamelib::test::PatchWord;
using savegamelib::test::ReadFileBytes;
using savegamelib::test::WordAt;
using savegamelib::test::WriteFileBytes;

constexpr const char* kLedger = "#cash:0#coins:10000#fuel:0#0#\n";

TEST(Crc32Test, MatchesZlib)
{
    // The run of 0xFF bytes would expose a CRC that reads its input as signed characters, and the
    // empty text covers a length of 0.
    const std::string texts[] = {"", "a", "123456789", std::string(1000, '\xff'), kLedger};
    for (const std::string& text : texts) {
        EXPECT_EQ(savegamelib::Crc32(text.data(), text.size()),
                  static_cast<uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()))));
    }
    // The well-known CRC-32 check value for these nine digits, a fixed answer that does not depend
    // on the linked zlib.
    EXPECT_EQ(savegamelib::Crc32("123456789", 9), 0xCBF43926u);
}

TEST_F(ContainerTest, TheLedgerRoundTripsInItsLayout)
{
    ASSERT_EQ(SaveTexts("iap.lsf", {kLedger}), 0);

    // An independent reading: three size fields, a block of a multiple of
    // 4 under the device key, a zlib stream and zlib's CRC, the count last.
    const std::vector<LaidOutObject> objects = LaidOut("iap.lsf");
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].size, std::string(kLedger).size());
    EXPECT_EQ(objects[0].text, kLedger);
    EXPECT_TRUE(objects[0].crcMatches);
    EXPECT_EQ(objects[0].plain[0], 0x78);  // a zlib header at the default level
    EXPECT_EQ(objects[0].plain[1], 0x9C);
    // Three size fields of 4 bytes each, the block, and the 4-byte count: nothing else is in the
    // file.
    EXPECT_EQ(ReadFileBytes(folder / "iap.lsf").size(), 12 + objects[0].block + 4);

    std::vector<std::string> texts;
    // The three codes are those of BeginLoad, one LoadObject and EndLoad.
    EXPECT_EQ(LoadTexts("iap.lsf", 1, texts), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(texts, std::vector<std::string>{kLedger});
    // Only the container is left: the first save has nothing to back up.
    EXPECT_FALSE(FileThere(folder / "tempSaveFile.dat"));
    EXPECT_FALSE(FileThere(folder / "backupSaveFile.dat"));
}

// One container case: the texts saved, then a change to the file, then how
// many objects are read and the codes of BeginLoad, each LoadObject and
// EndLoad.
struct ContainerCase {
    const char* name;
    std::vector<std::string> texts;
    // Null leaves the container as saved, and then the texts read back are compared too.
    std::function<void(const std::string& path)> damage;
    // Fewer reads than objects, or a read past the last one, must make EndLoad return -18.
    int reads;
    // Written as plain numbers, so a changed constant fails here: -6 for the block fields and the
    // cipher, -7 for inflating and the other sizes, -10 for the CRC, -16 for not open, -18 for the
    // count.
    std::vector<int32_t> codes;
};

TEST_F(ContainerTest, ContainerCases)
{
    // Six bytes long, so the patched sizes 5 and 7 are one short and one long. With 5 the stream
    // does not fit and zlib reports an error; with 7 zlib succeeds but yields 6 bytes, which
    // ReadObject rejects by comparing the lengths.
    const std::string one = "ledger";
    // A one-object container: fields at 0, 4, 8, the block at 12; its
    // block length is read from the file.
    const auto blockOf = [](const std::string& path) { return WordAt(ReadFileBytes(path), 8); };
    // Each patch is chosen to reach one check. 0x7FFFFFF0 and the true block length plus 4 are
    // both multiples of 4, so they pass the remainder test and fail on the room left in the file.
    // The second of them would take in exactly the 4 bytes of the count. Sealed lengths of 2 and
    // of block plus 1 lie just outside the allowed range of 4 to block.
    const ContainerCase cases[] = {
        {"an object of 0 bytes", {""}, nullptr, 1, {0, 0, 0}},
        {"no object", {}, nullptr, 0, {0, 0}},
        {"three objects read twice", {"a", "b", "c"}, nullptr, 2, {0, 0, 0, -18}},
        {"a flipped block byte",
         {one},
         [](const std::string& path) {
             std::vector<uint8_t> bytes = ReadFileBytes(path);
             // The block starts at 12, so this changes its third byte. The deciphered data comes
             // out wrong, and whether zlib or the CRC notices first depends on the bytes.
             bytes[14] ^= 0x40;
             WriteFileBytes(path, bytes);
         },
         1,
         {0, 0, -18}},  // checked apart below: -7 or -10
        {"a block length not a multiple of 4",
         {one},
         [](const std::string& p) { PatchWord(p, 8, 18); },
         1,
         {0, -6, -18}},
        {"a file of 3 bytes",
         {},
         [](const std::string& p) {
             // Too short for the count, so BeginLoad itself fails and LoadTexts returns that
             // single code.
             WriteFileBytes(p, {0, 0, 0});
         },
         1,
         {-16}},
        {"a count of 5 in a one-object file",
         {one},
         [](const std::string& p) { PatchWord(p, ReadFileBytes(p).size() - 4, 5); },
         2,
         {0, 0, -6, -18}},
        {"a block length of 0", {one}, [](const std::string& p) { PatchWord(p, 8, 0); }, 1, {0, -6, -18}},
        {"a block length past the file",
         {one},
         [](const std::string& p) { PatchWord(p, 8, 0x7FFFFFF0); },
         1,
         {0, -6, -18}},
        {"a block length into the count",
         {one},
         [&](const std::string& p) { PatchWord(p, 8, blockOf(p) + 4); },
         1,
         {0, -6, -18}},
        {"a sealed length of 2", {one}, [](const std::string& p) { PatchWord(p, 4, 2); }, 1, {0, -7, -18}},
        {"a sealed length past the block",
         {one},
         [&](const std::string& p) { PatchWord(p, 4, blockOf(p) + 1); },
         1,
         {0, -7, -18}},
        {"an object size of 0xFFFFFFFF",
         {one},
         [](const std::string& p) { PatchWord(p, 0, 0xFFFFFFFFu); },
         1,
         {0, -7, -18}},
        {"an object size one short", {one}, [](const std::string& p) { PatchWord(p, 0, 5); }, 1, {0, -7, -18}},
        {"an object size one long", {one}, [](const std::string& p) { PatchWord(p, 0, 7); }, 1, {0, -7, -18}},
    };
    for (const ContainerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / "case.lsf";
        // Every case reuses one file name, so this save also replaces the container damaged by the
        // case before.
        ASSERT_EQ(SaveTexts("case.lsf", c.texts), 0);
        if (c.damage) {
            c.damage(path);
        }
        std::vector<std::string> texts;
        std::vector<int32_t> codes = LoadTexts("case.lsf", c.reads, texts);
        if (std::string(c.name) == "a flipped block byte") {
            ASSERT_EQ(codes.size(), 3u);
            // Either code is right here; it is then set to the table's 0 so that the comparison
            // below still checks the other two.
            EXPECT_TRUE(codes[1] == -7 || codes[1] == -10) << codes[1];
            codes[1] = 0;
        }
        EXPECT_EQ(codes, c.codes);
        if (c.damage == nullptr) {
            // Only as many texts as were read: the case with three objects and two reads compares
            // "a" and "b".
            EXPECT_EQ(texts, std::vector<std::string>(c.texts.begin(), c.texts.begin() + c.reads));
        }
        // Holds for the damaged files too: EndLoad closes the file even when the count is wrong,
        // and a failed BeginLoad leaves nothing open.
        EXPECT_FALSE(manager->IsLoadOpen());
    }
    // The empty container is its count alone.
    ASSERT_EQ(SaveTexts("empty.lsf", {}), 0);
    EXPECT_EQ(ReadFileBytes(folder / "empty.lsf"), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(ContainerTest, BlocksArePaddedToFourBytes)
{
    // One byte packs into a 9-byte zlib stream (sealed 13, block 16), no
    // bytes into 8 (sealed 12, block 12).
    ASSERT_EQ(SaveTexts("pad.lsf", {"a", ""}), 0);
    const std::vector<LaidOutObject> objects = LaidOut("pad.lsf");
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].sealed, 13u);
    EXPECT_EQ(objects[0].block, 16u);
    // Sealed 13 in a block of 16 leaves bytes 13 to 15 as padding, which must be zero.
    EXPECT_EQ(std::vector<uint8_t>(objects[0].plain.begin() + 13, objects[0].plain.end()),
              (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(objects[1].sealed, 12u);
    EXPECT_EQ(objects[1].block, 12u);
    EXPECT_TRUE(objects[0].crcMatches && objects[1].crcMatches);
}

TEST_F(ContainerTest, SavesRotateThroughTheBackup)
{
    ASSERT_EQ(SaveTexts("iap.lsf", {"old"}), 0);
    EXPECT_FALSE(FileThere(folder / "backupSaveFile.dat"));
    // Read before the second save, because that save replaces the target. The backup must then
    // match these bytes exactly, not just hold the same text.
    const std::vector<uint8_t> old = ReadFileBytes(folder / "iap.lsf");
    ASSERT_EQ(SaveTexts("iap.lsf", {"new"}), 0);
    EXPECT_EQ(ReadFileBytes(folder / "backupSaveFile.dat"), old);
    EXPECT_FALSE(FileThere(folder / "tempSaveFile.dat"));
    std::vector<std::string> texts;
    EXPECT_EQ(LoadTexts("iap.lsf", 1, texts), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(texts, std::vector<std::string>{"new"});
}

TEST_F(ContainerTest, TheTargetAlwaysHoldsAWholeContainer)
{
    using Step = SaveGameManager::RotationStep;
    const Step steps[] = {Step::kTempClosed, Step::kBackupRemoved, Step::kBackupLinked, Step::kTargetReplaced};
    // One round for each place where the rotation can be stopped.
    for (const Step stop : steps) {
        SCOPED_TRACE(static_cast<int>(stop));
        // Puts the target back to "old", since the round before may have left "new" or a stopped
        // save's temporary file. It needs the hook cleared, or this save would be stopped as well.
        ASSERT_EQ(SaveTexts("iap.lsf", {"old"}), 0);
        std::vector<Step> seen;
        // The hook holds references to seen and stop, which end with this round, so it is removed
        // right after the save.
        SaveGameManager::SetRotationHook([&](Step step) {
            // Whenever the process could stop, the target is a whole
            // container: the old one, or after the rename the new one.
            std::vector<LaidOutObject> objects = LaidOut("iap.lsf");
            EXPECT_EQ(objects.size(), 1u);
            if (!objects.empty()) {
                EXPECT_EQ(objects[0].text, step == Step::kTargetReplaced ? "new" : "old");
            }
            seen.push_back(step);
            return step != stop;
        });
        const int32_t saved = SaveTexts("iap.lsf", {"new"});
        SaveGameManager::SetRotationHook(nullptr);
        // No step may follow the one that was refused.
        EXPECT_EQ(seen.back(), stop);
        std::vector<std::string> texts;
        LoadTexts("iap.lsf", 1, texts);
        // By the last step the rename has happened, so a stop there can no longer fail the save.
        if (stop == Step::kTargetReplaced) {
            EXPECT_EQ(saved, 0);
            EXPECT_EQ(texts, std::vector<std::string>{"new"});
            continue;
        }
        // Stopped before the rename: the save fails, the old container stays
        // and the save is closed.
        EXPECT_EQ(saved, SaveGameManager::kResultRenameFailed);
        EXPECT_EQ(texts, std::vector<std::string>{"old"});
        // The failed EndSave has closed the save, so a further object is refused rather than
        // written to a closed descriptor.
        EXPECT_EQ(manager->SaveObject("x", 1), SaveGameManager::kResultNotOpen);
        EXPECT_FALSE(manager->IsSaveOpen());
    }
}

TEST_F(ContainerTest, OpenAndCloseRules)
{
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    // Nothing open.
    EXPECT_EQ(manager->SaveObject("x", 1), SaveGameManager::kResultNotOpen);
    EXPECT_EQ(manager->EndSave("", false, nullptr, nullptr), SaveGameManager::kResultNotOpen);
    EXPECT_EQ(manager->LoadObject(&bytes, &size), SaveGameManager::kResultNotOpen);
    EXPECT_EQ(manager->EndLoad(), SaveGameManager::kResultNotOpen);
    EXPECT_EQ(manager->BeginLoad("missing.lsf"), SaveGameManager::kResultNotOpen);

    // A second BeginSave starts over: the objects before it are gone.
    ASSERT_EQ(manager->BeginSave("again.lsf"), 0);
    ASSERT_EQ(manager->SaveObject("first", 5), 0);
    ASSERT_EQ(manager->BeginSave("again.lsf"), 0);
    ASSERT_EQ(manager->SaveObject("second", 6), 0);
    ASSERT_EQ(manager->EndSave("", false, nullptr, nullptr), 0);
    std::vector<std::string> texts;
    EXPECT_EQ(LoadTexts("again.lsf", 1, texts), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(texts, std::vector<std::string>{"second"});

    // A second BeginLoad closes the first and starts at the beginning.
    ASSERT_EQ(manager->BeginLoad("again.lsf"), 0);
    ASSERT_EQ(manager->LoadObject(&bytes, &size), 0);
    // LoadObject hands out memory from malloc, so it is released with free.
    std::free(bytes);
    ASSERT_EQ(manager->BeginLoad("again.lsf"), 0);
    ASSERT_EQ(manager->LoadObject(&bytes, &size), 0);
    // Had the second BeginLoad kept the old read position, this read would be at the end of the
    // objects and fail.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), "second");
    std::free(bytes);
    // Succeeds only if the object read before the second BeginLoad is no longer counted: the
    // container holds one object, and two would not match.
    EXPECT_EQ(manager->EndLoad(), 0);

    // Relative names live in the manager's folder, absolute ones where they say.
    const std::string absolute = folder / "sub";
    folder.MakeDir("sub");
    ASSERT_EQ(SaveTexts((absolute + "/abs.lsf").c_str(), {"abs"}), 0);
    EXPECT_TRUE(FileThere(absolute + "/abs.lsf"));
    ASSERT_EQ(SaveTexts((absolute + "/abs.lsf").c_str(), {"abs2"}), 0);
    // The second save makes a backup, and it must lie beside the target in "sub", not in the
    // manager's own folder.
    EXPECT_TRUE(FileThere(absolute + "/backupSaveFile.dat"));
}

TEST_F(ContainerTest, ObjectsUnderAnotherKeyDoNotRead)
{
    ASSERT_EQ(SaveTexts("iap.lsf", {kLedger}), 0);
    tolmar::ClientRecord other = deviceKey;
    // One flipped bit in the key is enough to make the block unreadable.
    other.numbers[0] ^= 1;
    ASSERT_EQ(manager->BeginLoad("iap.lsf"), 0);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    // ReadObject takes the key as an argument, whereas LoadObject would fetch the device's own.
    const int32_t read = manager->ReadObject(&bytes, &size, other);
    EXPECT_TRUE(read == -7 || read == -10) << read;
    // A failed read hands out no buffer, so there is nothing to free.
    EXPECT_EQ(bytes, nullptr);
    // The failed object was not counted, so 0 objects read stand against a stored count of 1.
    EXPECT_EQ(manager->EndLoad(), SaveGameManager::kResultObjectCount);
}

}  // namespace

namespace {

int RefuseWorkerThread()
{
    return 11;  // EAGAIN
}

// Runs on the worker thread, which is why the result goes through an atomic.
void HearWorkerResult(int32_t /*operation*/, std::vector<savegamelib::CloudSave*>& /*results*/, int32_t result,
                      void* userData)
{
    static_cast<std::atomic<int32_t>*>(userData)->store(result);
}

TEST_F(ContainerTest, AWorkerTheSystemRefusesLeavesItsSlotFree)
{
    // The refused thread never runs its request: the start fails with -14
    // and the next call finds the slot free.
    zkwebtools::Thread::SetStartHook(&RefuseWorkerThread);
    // 1 stands for "no result yet", which the loop below waits to see replaced.
    std::atomic<int32_t> heard{1};
    EXPECT_EQ(manager->GetCloudSaves(nullptr, nullptr, true, &HearWorkerResult, &heard),
              SaveGameManager::kResultThreadNotMade);
    zkwebtools::Thread::SetStartHook(nullptr);
    EXPECT_EQ(manager->GetCloudSaves(nullptr, nullptr, true, &HearWorkerResult, &heard), 0);
    // The callback writes to a local variable, so the test must not return before it has run.
    while (heard.load() == 1) {
        std::this_thread::yield();
    }
    // The online client was never started.
    EXPECT_EQ(heard.load(), tolmar::Tolmar::kResultNotInitialized);
}

TEST_F(ContainerTest, AnObjectTheReaderWouldRefuseIsNotWritten)
{
    ASSERT_EQ(SaveTexts("iap.lsf", {"kept"}), 0);
    // Zeros would compress to very little, which shows that the limit applies to the object's own
    // size and not to the packed one.
    const std::vector<uint8_t> large(SaveGameManager::kMaxObjectSize + 1u, 0);
    ASSERT_EQ(manager->BeginSave("iap.lsf"), 0);
    EXPECT_EQ(manager->SaveObject(large.data(), static_cast<uint32_t>(large.size())),
              SaveGameManager::kResultCompressFailed);
    EXPECT_FALSE(manager->IsSaveOpen());
    // The refused object ends the whole save, and its temporary file goes with it.
    EXPECT_FALSE(FileThere(folder / "tempSaveFile.dat"));
    std::vector<std::string> texts;
    // The target was never touched, so the earlier container still loads in full.
    EXPECT_EQ(LoadTexts("iap.lsf", 1, texts), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(texts, std::vector<std::string>{"kept"});
}

}  // namespace
