/*
 * Opens prepared zip and packed archives, good and damaged, and compares what each locates with
 * the bytes expected there. Most lookups go through Located, which reads the member straight from
 * the archive file, so a wrong offset or size shows up as wrong bytes. Damaged files must either
 * be refused with a message or keep the entries that can still be used. The last test runs the
 * Python writers and reads their output back with the same archive classes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "AuloFixtures.h"
#include "aulo/io/ArchiveIndexTrailer.h"
#include "aulo/io/FileSystemInterface.h"
#include "aulo/io/PackedArchive.h"
#include "aulo/io/ZipArchive.h"
#include "zktest/AssertRecorder.h"
#include "zktest/ConsoleCapture.h"

namespace {

using aulotest::Fixture;
using aulotest::Fixtures;

// Holds the bytes 0 to 99, so an offset wrong by even one byte gives a different string. The first
// byte is zero, which is why the text is built by appending and never from a C string.
const std::string kEngine = [] {
    std::string bytes;
    for (int i = 0; i < 100; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
}();
const std::string kCoin = "coin!coin!coin!coin!";

// The bytes an archive locates for `name`; "-" when it finds nothing.
std::string Located(const aulo::FileArchive& archive, const std::string& file, const char* name)
{
    uint32_t offset = 0;
    uint32_t size = 0;
    if (!archive.FindEntry(name, &offset, &size)) {
        return "-";
    }
    const std::string bytes = Fixtures().Read(file);
    // Added in 64 bits: an offset of 4294967295 and a size of 2 would wrap to 1 in 32 bits and
    // seem to fit. A range beyond the file gives a different word from a missing entry, so a
    // failure tells which of the two happened.
    if (uint64_t(offset) + size > bytes.size()) {
        return "outside";
    }
    return bytes.substr(offset, size);
}

// Stops a test early when the fixtures could not be made, and drops the shared file system after
// each one.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Fixtures().Has("packed.pak")) << "python3 made no fixtures"; }
    void TearDown() override { aulo::DestroyFileSystem(); }
};

// Covers both ways of finding members, by index and by scanning, with case and paths either kept
// or ignored. Deflated members count as not found, since their bytes cannot be used in place, and
// of two members with the same name the later one wins.
TEST_F(ArchiveTest, ZipArchivesLocateStoredEntries)
{
    struct Case {
        const char* file;
        bool ignoreCase;
        bool ignorePaths;
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"stored.zip", true, false, "SOUNDS/engine.wav", kEngine},
        {"stored.zip", false, false, "Sounds/Engine.WAV", kEngine},
        {"stored.zip", false, false, "sounds/engine.wav", "-"},
        {"stored.zip", true, true, "other/Coin.RAW", kCoin},
        {"indexed.zip", true, false, "sounds/ENGINE.wav", kEngine},
        {"indexed.zip", true, false, "sounds/coin.raw", kCoin},
        {"deflated.zip", false, false, "big.txt", "-"},
        {"deflated.zip", false, false, "small.txt", "stored"},
        {"duplicate.zip", true, true, "dup.txt", "second"},
        {"duplicate-indexed.zip", true, true, "DUP.TXT", "second"},
        {"descriptor.zip", false, false, "first.raw", kEngine},
        {"descriptor.zip", false, false, "second.raw", kCoin},
        {"long-index-name.zip", true, false, "sounds/engine.wav", kEngine},
        {"long-index-name.zip", true, false, "sounds/coin.raw", "-"},
        {"index-count.zip", true, false, "readme.txt", "read me"},
        {"index-cut.zip", true, false, "sounds/coin.raw", kCoin},
        {"index-cut.zip", true, false, "readme.txt", "-"},
        {"long-scan-name.zip", false, false, "first.txt", "one"},
        {"long-scan-name.zip", false, false, "third.txt", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.name);
        // In place before the archive is opened, because long-scan-name.zip raises an assertion
        // while it is scanned.
        zktest::AssertRecorder asserts;
        zktest::ConsoleCapture console;
        aulo::ZipArchive archive(Fixture(c.file).c_str(), c.ignoreCase, c.ignorePaths);
        ASSERT_TRUE(archive.IsValid()) << console.text;
        EXPECT_EQ(Located(archive, c.file, c.name), c.expected);
    }
}

// The entry count shows how much of a damaged index was kept: index-cut.zip ends inside entry 2,
// so entries 0 and 1 remain and the count is 2. The archive stays valid and indexed in that case.
TEST_F(ArchiveTest, IndexedZipsAreMountedFromTheirIndexAndDamagedIndexesKeepCompleteEntries)
{
    struct Case {
        const char* file;
        bool indexed;
        uint32_t entries;
        const char* message;
    };
    const Case cases[] = {
        {"stored.zip", false, 3, nullptr},
        {"indexed.zip", true, 3, nullptr},
        {"long-index-name.zip", true, 1, nullptr},
        {"index-count.zip", true, 3, "has room for"},
        {"index-cut.zip", true, 2, "ends inside entry 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        zktest::ConsoleCapture console;
        aulo::ZipArchive archive(Fixture(c.file).c_str(), true, false);
        EXPECT_TRUE(archive.IsValid());
        EXPECT_EQ(archive.IsIndexed(), c.indexed);
        EXPECT_EQ(archive.GetEntryCount(), c.entries);
        EXPECT_EQ(std::string(archive.GetName()), Fixture(c.file));
        // Cases without a message make no claim about the console.
        if (c.message) {
            EXPECT_TRUE(console.Has(c.message)) << console.text;
        }
    }
}

// The entry before the long name is kept and those after it are lost, which is why the lookup of
// third.txt in the zip table finds nothing.
TEST_F(ArchiveTest, ScannedNameLongerThanTheBufferEndsTheScan)
{
    zktest::AssertRecorder asserts;
    aulo::ZipArchive archive(Fixture("long-scan-name.zip").c_str(), false, false);
    EXPECT_EQ(archive.GetEntryCount(), 1u);
    EXPECT_TRUE(asserts.Saw("longer than 1015")) << asserts.Last();
}

// Without kept paths the folder part of the requested name is ignored, whether written with a
// slash or a backslash, so other\theme.ogg finds the theme. With kept paths the full path has to
// match, and engine.wav alone is not found. Case is ignored in both modes.
TEST_F(ArchiveTest, PackedArchivesFindCaseFoldedNamesByHash)
{
    struct Case {
        bool keepPaths;
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {false, "engine.WAV", kEngine},   {false, "SOUNDS/ENGINE.WAV", kEngine}, {false, "other\\theme.ogg", kCoin},
        {false, "missing.wav", "-"},      {true, "sounds/engine.wav", kEngine},  {true, "engine.wav", "-"},
        {true, "MUSIC/theme.OGG", kCoin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keepPaths << " " << c.name);
        aulo::PackedArchive archive(Fixture("packed.pak").c_str(), c.keepPaths, true, false);
        ASSERT_TRUE(archive.IsValid());
        EXPECT_EQ(archive.GetEntryCount(), 2u);
        EXPECT_EQ(Located(archive, "packed.pak", c.name), c.expected);
    }
    aulo::PackedArchive named(Fixture("packed.pak").c_str(), true, true, false);
    ASSERT_TRUE(named.HasNames());
    EXPECT_NE(named.GetEntryName(0), nullptr);
    // Index 2 is one past the two entries and must give null, not read beyond the table.
    EXPECT_EQ(named.GetEntryName(2), nullptr);
}

// A member reaching beyond the file is reported as missing while the archive itself stays valid.
// In the cut zip the first member is still whole and must be found.
TEST_F(ArchiveTest, MembersOutsideTheFileAreNotFound)
{
    aulo::PackedArchive packed(Fixture("packed-entry-outside.pak").c_str(), false, false, false);
    ASSERT_TRUE(packed.IsValid());
    EXPECT_EQ(Located(packed, "packed-entry-outside.pak", "engine.wav"), "-");
    EXPECT_EQ(Located(packed, "packed-entry-outside.pak", "theme.ogg"), "-");

    zktest::AssertRecorder asserts;
    aulo::ZipArchive cut(Fixture("stored-cut.zip").c_str(), true, false);
    ASSERT_TRUE(cut.IsValid());
    EXPECT_EQ(Located(cut, "stored-cut.zip", "sounds/engine.wav"), kEngine);
    EXPECT_EQ(Located(cut, "stored-cut.zip", "sounds/coin.raw"), "-");
    EXPECT_TRUE(asserts.Saw("past the archive")) << asserts.Last();
}

// An archive can be valid and still have nothing to open. IsPackedArchive is stricter than IsValid
// here: it says no to the same info.pak that opened without error.
TEST_F(ArchiveTest, IndexOnlyPackedArchiveHasNoEntriesToOpen)
{
    aulo::PackedArchive archive(Fixture("info.pak").c_str(), false, false, false);
    EXPECT_TRUE(archive.IsValid());
    EXPECT_EQ(archive.GetEntryCount(), 0u);
    EXPECT_EQ(Located(archive, "info.pak", "engine.wav"), "-");
    EXPECT_STREQ(archive.GetName(), "");
    EXPECT_TRUE(aulo::PackedArchive::IsPackedArchive(Fixture("packed.pak").c_str()));
    EXPECT_FALSE(aulo::PackedArchive::IsPackedArchive(Fixture("info.pak").c_str()));
    EXPECT_FALSE(aulo::PackedArchive::IsPackedArchive(Fixture("packed-short.pak").c_str()));
}

// Each kind of damage must be refused with its own message, so that a bad file can be told from a
// missing one. 2147483647 is the largest signed 32-bit value, a length no small file can hold.
TEST_F(ArchiveTest, DamagedArchivesAreRefusedWithAMessage)
{
    struct Case {
        const char* file;
        bool packed;
        const char* message;
    };
    const Case cases[] = {
        {"trailer-huge.zip", false, "index trailer of 2147483647 bytes"},
        {"trailer-8.zip", false, "index trailer of 8 bytes"},
        {"packed-short.pak", true, "too short"},
        {"packed-magic.pak", true, "not a packed archive"},
        {"packed-count.pak", true, "past its end (268435457 entries)"},
        {"packed-blob.pak", true, "past its end"},
        {"packed-no-table.pak", true, "no entry table"},
        {"packed-table-outside.pak", true, "past its end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        zktest::ConsoleCapture console;
        if (c.packed) {
            aulo::PackedArchive archive(Fixture(c.file).c_str(), false, true, false);
            EXPECT_FALSE(archive.IsValid());
            // A refused archive must still answer lookups, with nothing found.
            EXPECT_EQ(Located(archive, c.file, "engine.wav"), "-");
        } else {
            aulo::ZipArchive archive(Fixture(c.file).c_str(), true, false);
            EXPECT_FALSE(archive.IsValid());
            EXPECT_EQ(Located(archive, c.file, "sounds/engine.wav"), "-");
        }
        EXPECT_TRUE(console.Has(c.message)) << console.text;
    }
    // A file that does not exist gives an invalid archive too.
    aulo::ZipArchive missing(Fixture("missing.zip").c_str(), true, false);
    EXPECT_FALSE(missing.IsValid());
}

TEST_F(ArchiveTest, TrailerStates)
{
    struct Case {
        const char* file;
        int32_t state;
        uint32_t payload;
    };
    const Case cases[] = {
        {"trailer-9.bin", aulo::ArchiveIndexTrailer::kFound, 1},
        {"trailer-8.zip", aulo::ArchiveIndexTrailer::kNotOpen, 0},
        {"short.bin", aulo::ArchiveIndexTrailer::kNoTrailer, 0},
        {"stored.zip", aulo::ArchiveIndexTrailer::kNoTrailer, 0},
        {"missing.bin", aulo::ArchiveIndexTrailer::kNotOpen, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        zktest::ConsoleCapture console;
        aulo::ArchiveIndexTrailer trailer;
        trailer.Open(Fixture(c.file).c_str(), 0);
        EXPECT_EQ(trailer.GetState(), c.state);
        EXPECT_EQ(trailer.GetPayloadLength(), c.payload);
    }
    aulo::ArchiveIndexTrailer trailer;
    trailer.Open(Fixture("trailer-9.bin").c_str(), 0);
    char byte = 0;
    // The payload is a single byte, so this read uses it up and the consumed count equals the
    // payload length.
    EXPECT_EQ(trailer.ReadBytes(&byte, 1), 1u);
    EXPECT_EQ(byte, 'P');
    EXPECT_EQ(trailer.GetConsumed(), 1u);
    // After Abandon the trailer behaves as if never opened: no file name, and reads return 0.
    trailer.Abandon();
    EXPECT_EQ(trailer.GetState(), aulo::ArchiveIndexTrailer::kNotOpen);
    EXPECT_EQ(trailer.GetFileName(), nullptr);
    uint32_t value = 0;
    EXPECT_EQ(trailer.ReadU32(&value), 0);
}

// Runs each writer twice on the same input and compares the results, then opens the first output
// to see that the readers agree with the writers.
TEST_F(ArchiveTest, WritersGiveTheSameBytesOnEveryRun)
{
    zktest::TempFolder folder("aulo-writers");
    folder.Write("a.raw", "alpha");
    folder.Write("b.raw", "bravo!");
    folder.Write("c.txt", "stored");
    const std::string packer = AULO_TOOLS_DIR "/pack_archive.py";
    const std::string indexer = AULO_TOOLS_DIR "/zet_index.py";
    for (const char* out : {"one.pak", "two.pak"}) {
        ASSERT_EQ(zktest::RunProgram({"python3", packer, out, "Sounds/A.raw=a.raw", "b.raw=b.raw"}, folder.Path()), 0);
    }
    EXPECT_EQ(folder.Read("one.pak"), folder.Read("two.pak"));
    for (const char* out : {"one.zip", "two.zip"}) {
        // -0 stores the file uncompressed, which the lookup below needs, and -X leaves out extra
        // file attributes.
        ASSERT_EQ(zktest::RunProgram({"zip", "-q", "-X", "-0", out, "c.txt"}, folder.Path()), 0);
        ASSERT_EQ(zktest::RunProgram({"python3", indexer, out}, folder.Path()), 0);
    }
    // Compares the last 60 bytes of the two files. The subtraction cannot go below zero: a zip
    // with this one stored member takes 41 bytes for the member, 51 for its directory entry and 22
    // for the end record, 114 before any index is added.
    EXPECT_EQ(folder.Read("one.zip").substr(folder.Read("one.zip").size() - 60),
              folder.Read("two.zip").substr(folder.Read("two.zip").size() - 60));
    // Wrong usage and a missing input must show in the exit status, since callers look at nothing
    // else.
    EXPECT_NE(zktest::RunProgram({"python3", packer}, folder.Path()), 0);
    EXPECT_NE(zktest::RunProgram({"python3", indexer, "missing.zip"}, folder.Path()), 0);

    aulo::PackedArchive packed((folder / "one.pak").c_str(), false, false, false);
    uint32_t offset = 0;
    uint32_t size = 0;
    // The member was packed as Sounds/A.raw, so finding it as a.RAW relies on both the ignored
    // path and the ignored case.
    ASSERT_TRUE(packed.FindEntry("a.RAW", &offset, &size));
    EXPECT_EQ(folder.Read("one.pak").substr(offset, size), "alpha");
    aulo::ZipArchive zip((folder / "one.zip").c_str(), false, false);
    // Makes sure the lookup that follows uses the index the tool added and not a scan of the zip.
    EXPECT_TRUE(zip.IsIndexed());
    ASSERT_TRUE(zip.FindEntry("c.txt", &offset, &size));
    EXPECT_EQ(folder.Read("one.zip").substr(offset, size), "stored");
}

}  // namespace
