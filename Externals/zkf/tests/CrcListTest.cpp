/*
 * Exercises a process-wide list that maps file names to CRC-32 checksums and marks each entry as
 * static or dynamic. Static lists hold only names, while dynamic lists hold name and number pairs
 * that can be updated and written back. The fixture points an Fs at a "data" directory, where the
 * lists are loaded and saved, and empties the list around each test because its state is static.
 * The last test connects the list's verifier to the Fs, so that opening a file consults the
 * entries.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ArchiveTestSupport.h"
#include "FsTestDir.h"
#include "zkf/io/CrcList.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace zkf {
namespace {

uint32_t CrcOf(const std::string& bytes)
{
    return CrcList::Crc32(bytes.data(), bytes.size(), 0);
}

class CrcListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CrcList::Clear();
        dir.MakeDir("data");
        fs.SetDataDir((dir / "data").c_str());
    }
    void TearDown() override
    {
        CrcList::Clear();
        Fs::ClearRedirects();
    }

    // A name that is not listed fails the test without stopping it, and the message names the
    // entry.
    uint32_t ChecksumOf(const char* name)
    {
        uint32_t checksum = 0;
        EXPECT_TRUE(CrcList::Get(name, &checksum, nullptr)) << name;
        return checksum;
    }

    test::FsTestDir dir;
    Fs fs;
    FileStreamManager manager;
};

TEST_F(CrcListTest, Crc32IsZlibsStandardChecksumAndContinuesFromASeed)
{
    // 0xCBF43926 is the well-known check value of CRC-32 for the digits 1 to 9.
    EXPECT_EQ(CrcList::Crc32("123456789", 9, 0), 0xCBF43926u);
    EXPECT_EQ(CrcList::Crc32("", 0, 0), 0u);
    // Null data gives 0 even when the length is not 0.
    EXPECT_EQ(CrcList::Crc32(nullptr, 5, 0), 0u);
    const std::string whole = test::Pattern(1000);
    const uint32_t first = CrcList::Crc32(whole.data(), 300, 0);
    // The checksum of the first 300 bytes is the seed for the other 700, which must equal one pass
    // over all 1000.
    EXPECT_EQ(CrcList::Crc32(whole.data() + 300, 700, first), CrcOf(whole));
}

TEST_F(CrcListTest, AddKeepsTheFirstEntryAndSetChangesOnlyKnownNames)
{
    CrcList::Add("a", 0, false);
    CrcList::Add("a", 77, true);
    // Both start values differ from the expected ones, so the test passes only if Get writes them.
    bool dynamic = true;
    uint32_t checksum = 1;
    ASSERT_TRUE(CrcList::Get("a", &checksum, &dynamic));
    EXPECT_EQ(checksum, 0u);
    EXPECT_FALSE(dynamic);

    CrcList::Set("unknown", 5, true);
    EXPECT_FALSE(CrcList::Has("unknown"));
    EXPECT_EQ(CrcList::GetCount(), 1u);
    // A name that is not in the list passes with any content; only listed names can fail.
    EXPECT_TRUE(CrcList::Check("unknown", "x", 1));

    // A static entry without its checksum fails every non-empty content.
    EXPECT_FALSE(CrcList::Check("a", "x", 1));
    CrcList::Set("a", CrcOf("x"), false);
    EXPECT_TRUE(CrcList::Check("a", "x", 1));
}

TEST_F(CrcListTest, ListsLoadNamesAndChecksumsModulo2To32)
{
    // Names may be separated by a newline, a space or a tab, so this list holds three.
    dir.Write("data/game.crc", "static1\n static2\tboth\n");
    // Numbers wrap modulo 2 to the power of 32: -1 becomes 4294967295, the same value as save1
    // has. A leading plus sign is accepted.
    dir.Write("data/game.dyn.crc", "save1 4294967295\nsave2 -1\nboth 12\nsave3 +7\n");
    CrcList::Load("game.crc", false);
    CrcList::Load("game.dyn.crc", true);
    // Three static names and four dynamic ones, with "both" counted once.
    EXPECT_EQ(CrcList::GetCount(), 6u);
    EXPECT_EQ(ChecksumOf("save1"), 0xFFFFFFFFu);
    EXPECT_EQ(ChecksumOf("save2"), 0xFFFFFFFFu);
    EXPECT_EQ(ChecksumOf("save3"), 7u);
    // Listed in both: the static list, loaded first, keeps it.
    bool dynamic = true;
    ASSERT_TRUE(CrcList::Get("both", nullptr, &dynamic));
    EXPECT_FALSE(dynamic);
    EXPECT_EQ(ChecksumOf("both"), 0u);
}

TEST_F(CrcListTest, ADynamicListEndsAtTheFirstBadNumberOrAMissingOne)
{
    struct Case {
        const char* text;
        size_t count;
    };
    // A pair counts only if its number is complete and valid. Reading stops at the first one that
    // is not, so the well-formed "third 3" is not loaded either.
    const Case cases[] = {
        {"first 1\nsecond x2\nthird 3\n", 1},
        {"first 1\nsecond 12z\n", 1},
        {"first 1\nsecond", 1},
        {"first 1 second -", 1},
        {"", 0},
    };
    for (const Case& c : cases) {
        CrcList::Clear();
        dir.Write("data/list.dyn.crc", c.text);
        CrcList::Load("list.dyn.crc", true);
        EXPECT_EQ(CrcList::GetCount(), c.count) << c.text;
    }
    CrcList::Clear();
    CrcList::Load("missing.dyn.crc", true);
    EXPECT_EQ(CrcList::GetCount(), 0u);
}

TEST_F(CrcListTest, SaveDynamicCreatesTheListAndWritesDynamicEntriesInNameOrder)
{
    CrcList::Add("zeta", 0xFFFFFFFF, true);
    CrcList::Add("alpha", 42, true);
    CrcList::Add("shipped", 9, false);
    EXPECT_FALSE(CrcList::SaveDynamic());  // no path yet

    CrcList::SetDynamicListPath("saves.dyn.crc");
    ASSERT_FALSE(dir.Has("data/saves.dyn.crc"));
    ASSERT_TRUE(CrcList::SaveDynamic());
    // The order is by name, not by insertion, since "zeta" was added first. The static "shipped"
    // is left out.
    EXPECT_EQ(dir.Read("data/saves.dyn.crc"), "alpha 42\nzeta 4294967295\n");
    EXPECT_FALSE(dir.Has("data/saves.dyn.crc.tmp"));

    // What was written reads back the same.
    CrcList::Clear();
    CrcList::Load("saves.dyn.crc", true);
    EXPECT_EQ(ChecksumOf("zeta"), 0xFFFFFFFFu);
    EXPECT_EQ(ChecksumOf("alpha"), 42u);
}

TEST_F(CrcListTest, UpdateDynamicInPiecesMatchesTheWholeContentAndKeepsTheListCurrent)
{
    const std::string content = test::Pattern(5000);
    CrcList::SetDynamicListPath("saves.dyn.crc");
    CrcList::Add("save.bin", 123, true);
    CrcList::Add("shipped.bin", 0, false);

    // UpdateDynamic continues from the stored checksum, so the old 123 must be reset to 0 before
    // new content is fed in.
    CrcList::Set("save.bin", 0, true);
    CrcList::UpdateDynamic("save.bin", content.data(), 1234);
    CrcList::UpdateDynamic("save.bin", content.data() + 1234, content.size() - 1234);
    EXPECT_EQ(ChecksumOf("save.bin"), CrcOf(content));
    // The file is up to date although this test never calls SaveDynamic.
    EXPECT_EQ(dir.Read("data/saves.dyn.crc"), "save.bin " + std::to_string(CrcOf(content)) + "\n");

    // A static entry is left alone by UpdateDynamic and keeps its 0.
    CrcList::UpdateDynamic("shipped.bin", content.data(), content.size());
    EXPECT_EQ(ChecksumOf("shipped.bin"), 0u);
}

TEST_F(CrcListTest, AVerifiedOpenRefusesAFileWhoseChecksumDiffers)
{
    fs.SetChecksumVerifier(&CrcList::GetVerifier());
    dir.Write("data/good.bin", "good content");
    dir.Write("data/bad.bin", "tampered content");
    dir.Write("data/empty.bin", "");
    CrcList::Add("good.bin", CrcOf("good content"), false);
    CrcList::Add("bad.bin", CrcOf("original content"), false);
    // No content is hashed for an empty file, so the listed 5 does not stop it from opening; only
    // a message is printed.
    CrcList::Add("empty.bin", 5, false);

    test::ConsoleCapture console;
    const int verified = FsFlag::Read | FsFlag::VerifyChecksum;
    FileStream good("good.bin", verified);
    EXPECT_TRUE(good.IsOpened());
    FileStream bad("bad.bin", verified);
    EXPECT_FALSE(bad.IsOpened());
    EXPECT_TRUE(console.Has("Corrupted file : bad.bin"));
    FileStream empty("empty.bin", verified);
    EXPECT_TRUE(empty.IsOpened());
    EXPECT_TRUE(console.Has("Empty file. No crc check to do : empty.bin"));
    // The same bad file opens when VerifyChecksum is not among the flags.
    FileStream unverified("bad.bin", FsFlag::Read);
    EXPECT_TRUE(unverified.IsOpened());
}

}  // namespace
}  // namespace zkf
