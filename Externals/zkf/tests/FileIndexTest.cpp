/*
 * Checks that a scrambled index can be encoded, descrambled and loaded, and that loading it
 * redirects names to stored files and hands out checksums. The first two tests work on byte
 * strings alone; the fixture writes name lists and an index into a data directory and loads them.
 * The index text is a run of triples: stored name, real name, decimal checksum. Redirects and
 * checksums are static state, so the fixture clears both around its tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "FsTestDir.h"
#include "zkf/io/CrcList.h"
#include "zkf/io/FileIndex.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace zkf {
namespace {

// Descramble works in place, so the bytes are taken by value and the caller's string stays as it
// was. The marker is still at the end of what comes back.
std::string Descrambled(std::string bytes, int key, FileIndex::History history = FileIndex::History::Whole)
{
    EXPECT_TRUE(FileIndex::Descramble(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), key, history));
    return bytes;
}

// The stored form of a redirected file: its first four bytes each increased
// by their offset + 1.
std::string Masked(std::string bytes)
{
    // "level" becomes "mgyil": l+1, e+2, v+3, e+4, and the fifth byte stays. The second condition
    // keeps content shorter than four bytes in range.
    for (size_t i = 0; i < 4 && i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(bytes[i] + static_cast<char>(i + 1));
    }
    return bytes;
}

// Callers pass the plain content, not its masked form, because a redirected file is verified after
// unmasking.
uint32_t IndexCrcOf(const std::string& bytes)
{
    return CrcList::Crc32(bytes.data(), bytes.size(), 0);
}

TEST(FileIndex, EncodeAndDescrambleAreInversesForEveryKey)
{
    // 37 is odd, so 256 steps in a row visit every byte value once. The 600 bytes therefore
    // include values above 127, where the two histories part.
    std::string binary;
    for (int i = 0; i < 600; ++i) {
        binary.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
    }
    const std::vector<std::string> texts = {"", "a", "stored logical 123\n", binary};
    for (FileIndex::History history : {FileIndex::History::Whole, FileIndex::History::SignedBytes}) {
        for (int key = 1; key <= 255; ++key) {
            for (const std::string& text : texts) {
                const std::string encoded = FileIndex::Encode(text, key, history);
                // The marker is appended even to an empty text, so the smallest encoded form is
                // kMarkerLength bytes.
                ASSERT_EQ(encoded.size(), text.size() + FileIndex::kMarkerLength);
                ASSERT_EQ(Descrambled(encoded, key, history), text + FileIndex::kMarker)
                    << "key " << key << " history " << static_cast<int>(history);
            }
        }
    }
    // The two histories agree on 7-bit text only.
    EXPECT_EQ(FileIndex::Encode("stored logical 123\n", 9, FileIndex::History::SignedBytes),
              FileIndex::Encode("stored logical 123\n", 9));
    EXPECT_NE(FileIndex::Encode(binary, 9, FileIndex::History::SignedBytes), FileIndex::Encode(binary, 9));
    // The scrambling is not the identity.
    EXPECT_NE(FileIndex::Encode("stored logical 123\n", 7), std::string("stored logical 123\nZkfIdx"));
}

TEST(FileIndex, KeysOutsideOneTo255AreRefused)
{
    uint8_t bytes[4] = {1, 2, 3, 4};
    // The values sit just outside the range at both ends, plus a negative one. Descramble reports
    // the refusal with false, Encode with an empty string.
    for (int key : {0, -1, 256}) {
        EXPECT_FALSE(FileIndex::Descramble(bytes, sizeof(bytes), key));
        EXPECT_TRUE(FileIndex::Encode("text", key).empty());
    }
    EXPECT_EQ(bytes[0], 1);
}

// The fixture's Fs and stream manager live for one test, but the checksum lists and redirects
// outlive them. Clearing in SetUp as well as TearDown keeps a test independent of what ran before
// it.
class FileIndexLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CrcList::Clear();
        Fs::ClearRedirects();
        dir.MakeDir("data");
        fs.SetDataDir((dir / "data").c_str());
    }
    void TearDown() override
    {
        CrcList::Clear();
        Fs::ClearRedirects();
    }

    test::FsTestDir dir;
    Fs fs;
    FileStreamManager manager;
};

TEST_F(FileIndexLoadTest, TheIndexRedirectsListedNamesAndGivesThemTheirChecksums)
{
    const std::string level = "level one content";
    const std::string music = "music bytes";
    dir.Write("data/s001.bin", Masked(level));
    dir.Write("data/s002.bin", Masked(music));
    // The first list holds bare names that wait for a checksum from the index. The second one
    // carries its own number, so save.dat gets 99 without being in the index.
    dir.Write("data/pack.crc", "levels/one.lvl music.ogg\n");
    dir.Write("data/pack.dyn.crc", "save.dat 99\n");
    // The checksum of music.ogg is one too high on purpose, which makes its opening fail below.
    // unlisted.txt stands in neither list.
    const std::string text = "s001.bin levels/one.lvl " + std::to_string(IndexCrcOf(level)) + "\ns002.bin music.ogg " +
                             std::to_string(IndexCrcOf(music) + 1) + "\ns003.bin unlisted.txt 5\n";
    dir.Write("data/pack", FileIndex::Encode(text, 173));

    ASSERT_TRUE(fs.LoadCrcLists("pack", 173));
    EXPECT_EQ(fs.GetChecksumVerifier(), &CrcList::GetVerifier());
    // All three triples redirect, including the unlisted name that gets no checksum.
    EXPECT_EQ(Fs::GetRedirectCount(), 3u);
    uint32_t checksum = 0;
    ASSERT_TRUE(CrcList::Get("levels/one.lvl", &checksum, nullptr));
    EXPECT_EQ(checksum, IndexCrcOf(level));
    // Only names of the lists get a checksum.
    EXPECT_FALSE(CrcList::Has("unlisted.txt"));
    ASSERT_TRUE(CrcList::Get("save.dat", &checksum, nullptr));
    EXPECT_EQ(checksum, 99u);

    // A redirected name is opened from its stored file, unmasked and verified.
    test::ConsoleCapture console;
    // The flags ask for neither unmasking nor verification; the redirect alone brings both.
    FileStream one("levels/one.lvl", FsFlag::Read);
    ASSERT_TRUE(one.IsOpened());
    std::string read(level.size(), '\0');
    EXPECT_EQ(one.Read(read.data(), static_cast<uint32_t>(read.size())), static_cast<int32_t>(level.size()));
    EXPECT_EQ(read, level);
    FileStream wrong("music.ogg", FsFlag::Read);
    EXPECT_FALSE(wrong.IsOpened());
    EXPECT_TRUE(console.Has("Corrupted file : music.ogg"));
}

TEST_F(FileIndexLoadTest, AnIndexWithoutItsMarkerIsRefusedAndAddsNothing)
{
    dir.Write("data/pack.crc", "a.txt\n");
    const std::string good = FileIndex::Encode("s1 a.txt 5\n", 9);
    struct Case {
        const char* what;
        std::string bytes;
        int key;
    };
    // Five cases leave text that does not end in the marker: a wrong key garbles it, a missing
    // byte cuts it, three bytes or none cannot hold it, and plain text is garbled by descrambling.
    // Key 0 is refused as out of range.
    const Case cases[] = {
        {"wrong key", good, 10},
        {"truncated", good.substr(0, good.size() - 1), 9},
        {"shorter than the marker", good.substr(0, 3), 9},
        {"empty", "", 9},
        {"plain text", "s1 a.txt 5\nZkfIdx", 9},
        {"key 0", good, 0},
    };
    for (const Case& c : cases) {
        // A refused index leaves the lists loaded, so without this reset one case would pass its
        // state to the next.
        CrcList::Clear();
        Fs::ClearRedirects();
        test::AssertCounter asserts;
        dir.Write("data/pack", c.bytes);
        EXPECT_FALSE(fs.LoadCrcLists("pack", c.key)) << c.what;
        EXPECT_EQ(Fs::GetRedirectCount(), 0u) << c.what;
        // The lists stay loaded.
        EXPECT_TRUE(CrcList::Has("a.txt")) << c.what;
        // Starts at 1, so the 0 expected below must have been written by Get for a name listed
        // without a checksum.
        uint32_t checksum = 1;
        CrcList::Get("a.txt", &checksum, nullptr);
        EXPECT_EQ(checksum, 0u) << c.what;
    }
    CrcList::Clear();
    EXPECT_FALSE(fs.LoadCrcLists("missing", 9));
}

TEST_F(FileIndexLoadTest, ChecksumOnlyLoadingSetsChecksumsWithoutRedirecting)
{
    dir.Write("data/pack.crc", "a b\n");
    // The index is handed straight to FileIndex::Load here, so the list has to be loaded by hand
    // first; names that no list holds would get no checksum.
    CrcList::Load("pack.crc", false);
    std::string stored = FileIndex::Encode("s1 a 1\ns2 b 2\n", 31, FileIndex::History::SignedBytes);
    ASSERT_TRUE(FileIndex::Load(reinterpret_cast<uint8_t*>(stored.data()), stored.size(), 31,
                                FileIndex::History::SignedBytes, FileIndex::Names::ChecksumOnly));
    EXPECT_EQ(Fs::GetRedirectCount(), 0u);
    uint32_t checksum = 0;
    CrcList::Get("b", &checksum, nullptr);
    EXPECT_EQ(checksum, 2u);
}

TEST_F(FileIndexLoadTest, TriplesEndAtTheFirstOneThatCannotBeRead)
{
    dir.Write("data/pack.crc", "a b c\n");
    dir.Write("data/pack", FileIndex::Encode("s1 a 1\ns2 b notanumber\ns3 c 3\n", 200));
    ASSERT_TRUE(fs.LoadCrcLists("pack", 200));
    // The first triple is applied before the bad number in the second stops the reading. s2 adds
    // no redirect, the third triple is never reached, and c keeps checksum 0. Loading still
    // succeeds, because the marker was intact.
    EXPECT_EQ(Fs::GetRedirectCount(), 1u);
    uint32_t checksum = 0;
    CrcList::Get("a", &checksum, nullptr);
    EXPECT_EQ(checksum, 1u);
    CrcList::Get("c", &checksum, nullptr);
    EXPECT_EQ(checksum, 0u);
}

}  // namespace
}  // namespace zkf
