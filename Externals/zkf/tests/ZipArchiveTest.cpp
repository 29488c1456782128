/*
 * Checks that ZipArchive finds stored entries in real zip files and copes with archives and saved
 * indexes that are cut short or altered. Archives are built in the test's data directory by the
 * zip tool or a Python script and then scanned; the bytes at the offset and size given by Find are
 * compared with the original content. Entries come either from that scan or from LoadIndex, and
 * both serve the same lookups. The data directory has to be set before a stream is opened by its
 * short name.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "FsTestDir.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zkf/io/MemoryStream.h"
#include "zkf/io/ZipArchive.h"
#include "zkf/io/ZipCentralDirectory.h"

namespace zkf {
namespace {

class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.MakeDir("data");
        fs.SetDataDir((dir / "data").c_str());
    }

    // An entry is a name, its content and the word stored or deflated; descriptors asks for sizes
    // that follow the data. The function returns void because ASSERT_EQ needs that.
    void Python(const std::string& name, const std::vector<std::vector<std::string>>& entries, bool descriptors)
    {
        ASSERT_EQ(test::RunPython(test::PythonZipScript(name, entries, descriptors), dir / "data"), 0);
    }

    // A scanned archive over a file of the data directory.
    std::unique_ptr<ZipArchive> Scan(const char* name, bool lowerCase = false, bool flatten = false)
    {
        // Streams outlive every archive: an archive closes its stream when destroyed.
        streams.push_back(std::make_unique<FileStream>(name, FsFlag::Read));
        EXPECT_TRUE(streams.back()->IsOpened()) << name;
        // The last argument makes the constructor scan the archive. The index tests pass false and
        // start with no entries.
        return std::make_unique<ZipArchive>(streams.back().get(), name, lowerCase, flatten, true);
    }

    // The bytes an entry's Find points at, read from the archive file.
    std::string Located(const ZipArchive& archive, const char* entry, const char* file)
    {
        uint32_t offset = 0;
        uint32_t size = 0;
        if (!archive.Find(entry, &offset, &size)) {
            return "<not found>";
        }
        return dir.Read(std::string("data/") + file).substr(offset, size);
    }

    // Members are destroyed in reverse order, so the streams go first, while the manager, the Fs
    // and the directory still exist. The archives are locals of the tests and are gone by then.
    test::FsTestDir dir;
    Fs fs;
    FileStreamManager manager;
    std::vector<std::unique_ptr<FileStream>> streams;
};

TEST_F(ZipArchiveTest, StoredEntriesOfTheZipToolAreFoundAndDirectoriesAreNotListed)
{
    dir.MakeDir("data/tree/dir");
    dir.Write("data/tree/dir/a.txt", "alpha file");
    dir.Write("data/tree/b.txt", "bravo");
    ASSERT_EQ(test::RunProgram({"zip", "-0", "-r", "../stored.zip", "dir", "b.txt"}, dir / "data/tree"), 0);

    auto archive = Scan("stored.zip");
    // The third entry is the directory dir/ itself, which the zip tool stores because of -r.
    EXPECT_EQ(archive->GetCount(), 3u);
    EXPECT_EQ(Located(*archive, "dir/a.txt", "stored.zip"), "alpha file");
    EXPECT_EQ(Located(*archive, "b.txt", "stored.zip"), "bravo");
    EXPECT_EQ(Located(*archive, "B.TXT", "stored.zip"), "<not found>");
    EXPECT_EQ(Located(*archive, "a.txt", "stored.zip"), "<not found>");

    std::vector<std::string> names;
    EXPECT_EQ(archive->List("dir/", names), 1);
    EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
    names.clear();
    EXPECT_EQ(archive->List("", names), 2);
}

TEST_F(ZipArchiveTest, CompressedEntriesAreNeverFound)
{
    // Four thousand equal letters shrink well, so the tool really deflates them. The entry is kept
    // with method 8 and counted, yet Find refuses it, and Find accepts null for both results.
    dir.Write("data/big.txt", std::string(4000, 'z'));
    ASSERT_EQ(test::RunProgram({"zip", "-9", "deflated.zip", "big.txt"}, dir / "data"), 0);
    auto archive = Scan("deflated.zip");
    ASSERT_EQ(archive->GetCount(), 1u);
    EXPECT_EQ(archive->GetEntry("big.txt")->Method(), 8);
    EXPECT_FALSE(archive->Find("big.txt", nullptr, nullptr));

    Python("mixed.zip", {{"packed.txt", std::string(300, 'q'), "deflated"}, {"plain.txt", "plain", "stored"}}, false);
    // Assigning the new archive destroys the first one, whose stream is still held in streams.
    archive = Scan("mixed.zip");
    EXPECT_EQ(Located(*archive, "packed.txt", "mixed.zip"), "<not found>");
    EXPECT_EQ(Located(*archive, "plain.txt", "mixed.zip"), "plain");
}

TEST_F(ZipArchiveTest, EntriesWithDataDescriptorsTakeTheirSizesFromTheCentralDirectory)
{
    Python("described.zip",
           {{"one.txt", "first entry", "stored"},
            {"deep/two.txt", std::string(200, 'k'), "deflated"},
            {"three.txt", "third", "stored"}},
           true);
    const std::string bytes = dir.Read("data/described.zip");
    // Byte 6 starts the flags of the first local header, and bit 3 says that the sizes follow the
    // data. Without it the local sizes would be enough and the central directory would go
    // untested.
    ASSERT_EQ(bytes[6] & 8, 8) << "the fixture must use data descriptors";

    auto archive = Scan("described.zip");
    EXPECT_EQ(archive->GetCount(), 3u);
    EXPECT_EQ(Located(*archive, "one.txt", "described.zip"), "first entry");
    EXPECT_EQ(Located(*archive, "three.txt", "described.zip"), "third");
    EXPECT_FALSE(archive->Find("deep/two.txt", nullptr, nullptr));
}

TEST_F(ZipArchiveTest, FlattenAndLowerCaseChangeTheKeys)
{
    Python("tree.zip",
           {{"a/x.png", "from a", "stored"}, {"b/x.png", "from b", "stored"}, {"Dir/File.TXT", "mixed case", "stored"}},
           false);
    auto flat = Scan("tree.zip", false, true);
    // Both x.png entries get the same key, so three entries leave two and the later one wins. Find
    // reduces the name it is given in the same way, cutting at either kind of slash.
    EXPECT_EQ(flat->GetCount(), 2u);
    EXPECT_EQ(Located(*flat, "x.png", "tree.zip"), "from b");
    EXPECT_EQ(Located(*flat, "some\\where/x.png", "tree.zip"), "from b");

    auto lower = Scan("tree.zip", true, false);
    EXPECT_EQ(Located(*lower, "dir/file.txt", "tree.zip"), "mixed case");
    EXPECT_EQ(Located(*lower, "DIR/File.Txt", "tree.zip"), "mixed case");
    EXPECT_EQ(lower->GetEntry("dir/file.txt")->directory, "dir/");
}

TEST_F(ZipArchiveTest, AnIndexWrittenBySaveIndexReadsBackTheSameEntries)
{
    Python("indexed.zip", {{"d/a.txt", "aaa", "stored"}, {"b.txt", "bbbb", "stored"}}, false);
    auto scanned = Scan("indexed.zip");
    std::vector<uint8_t> block(4096);
    MemoryStream out(block.data(), static_cast<uint32_t>(block.size()), false);
    ASSERT_TRUE(scanned->SaveIndex(out));
    // Limits the reader to the bytes SaveIndex wrote, leaving out the zeros that fill the rest of
    // the block.
    const uint32_t indexSize = out.Tell();

    // Declared before the archive so that it is destroyed after it, as the archive closes its
    // stream at its end.
    FileStream archiveStream("indexed.zip", FsFlag::Read);
    ZipArchive fromIndex(&archiveStream, "indexed.zip", false, false, false);
    EXPECT_EQ(fromIndex.GetCount(), 0u);
    MemoryStream in(block.data(), indexSize, false);
    EXPECT_EQ(fromIndex.LoadIndex(in), 2);
    EXPECT_EQ(Located(fromIndex, "d/a.txt", "indexed.zip"), "aaa");
    EXPECT_EQ(Located(fromIndex, "b.txt", "indexed.zip"), "bbbb");
    EXPECT_EQ(fromIndex.GetEntry("d/a.txt")->directory, "d/");
}

// Only entries with data descriptors make the scan read the central
// directory; when that directory needs zip64 the scan says so in the same
// words as the engine's zip reader, and still takes the sizes it can read.
TEST_F(ZipArchiveTest, ADirectoryThatNeedsZip64IsReportedWhenItIsRead)
{
    struct Case {
        const char* what;
        const char* splice;  // python statements turning `data` into the archive
    };
    // The first splice puts a zip64 end record where the old end record began, followed by a
    // locator pointing to it. The second fills both 16-bit counts with ones but leaves size and
    // offset intact, so both entries can still be read.
    const Case cases[] = {
        {"zip64 locator",
         "count, size, offset = struct.unpack('<HII', data[end + 10:end + 20])\n"
         "record = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, count, count, size, offset)\n"
         "data = data[:end] + record + struct.pack('<IIQI', 0x07064b50, 0, end, 1) + data[end:]\n"},
        {"saturated count", "data = data[:end + 8] + b'\\xff\\xff\\xff\\xff' + data[end + 12:]\n"},
    };
    Python("described.zip", {{"one.txt", "first entry", "stored"}, {"two.txt", "second", "stored"}}, true);
    for (const Case& c : cases) {
        const std::string script = std::string(
                                       "import struct\n"
                                       "data = open('described.zip', 'rb').read()\n"
                                       "end = data.rfind(b'PK\\x05\\x06')\n") +
                                   c.splice + "open('zip64.zip', 'wb').write(data)\n";
        ASSERT_EQ(test::RunPython(script, dir / "data"), 0) << c.what;
        test::AssertCounter asserts;
        auto archive = Scan("zip64.zip");
        EXPECT_EQ(asserts.Count(), 1) << c.what;
        EXPECT_TRUE(asserts.Saw(std::string("zip zip64.zip: ") + ZipCentralDirectory::kZip64Text))
            << c.what << ": " << asserts.Last();
        EXPECT_EQ(archive->GetCount(), 2u) << c.what;
        EXPECT_EQ(Located(*archive, "two.txt", "zip64.zip"), "second") << c.what;
    }
}

// Little-endian words for hand-made index files.
void Put32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
}

// The length is passed apart from the name so that an entry can claim more than it holds, as with
// "a" and 900.
std::string IndexEntry(const std::string& name, uint32_t nameLength)
{
    std::string out;
    Put32(out, nameLength);
    out += name;
    Put32(out, 0);
    out += std::string(ZipArchive::kHeaderSize, '\0');
    return out;
}

TEST_F(ZipArchiveTest, CorruptIndexFilesStopAtTheEndOfTheirData)
{
    struct Case {
        const char* what;
        uint32_t count;
        std::string body;
        int loaded;
    };
    // LoadIndex keeps the entries read before the first bad one. The truncated entry has 20 bytes:
    // 4 of length, 1 of name, 4 of the zero word and 11 of its header. The 2000-byte name is
    // refused although its bytes are present.
    const Case cases[] = {
        {"second name too long", 2, IndexEntry("a", 1) + IndexEntry(std::string(2000, 'n'), 2000), 1},
        {"count far too large", 0xFFFFFFFFu, IndexEntry("a", 1) + IndexEntry("b", 1), 2},
        {"truncated entry", 2, IndexEntry("a", 1) + IndexEntry("b", 1).substr(0, 20), 1},
        {"name length past the data", 1, IndexEntry("a", 900), 0},
        {"no entries at all", 5, "", 0},
    };
    for (const Case& c : cases) {
        std::string bytes;
        Put32(bytes, c.count);
        bytes += c.body;
        test::AssertCounter asserts;
        // No stream is needed here, as the entries are read from the memory stream and no archive
        // data is touched.
        ZipArchive archive(nullptr, "hand.zip", false, false, false);
        MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        EXPECT_EQ(archive.LoadIndex(in), c.loaded) << c.what;
        EXPECT_EQ(archive.GetCount(), static_cast<size_t>(c.loaded)) << c.what;
    }
}

TEST_F(ZipArchiveTest, TruncatedAndCorruptArchivesNeverReadPastTheirData)
{
    Python("good.zip", {{"first.txt", "0123456789", "stored"}, {"second.txt", "abcdefghij", "stored"}}, true);
    const std::string good = dir.Read("data/good.zip");
    test::AssertCounter asserts;
    // Tries each cut from nothing up to one byte short of the whole. An entry may still be found,
    // but its data must then end within the cut.
    for (size_t length = 0; length < good.size(); ++length) {
        dir.Write("data/cut.zip", good.substr(0, length));
        auto archive = Scan("cut.zip");
        uint32_t offset = 0;
        uint32_t size = 0;
        if (archive->Find("first.txt", &offset, &size)) {
            EXPECT_LE(offset + size, length);
        }
        EXPECT_LE(archive->GetCount(), 2u);
    }

    // Hostile sizes in the first local header.
    struct Patch {
        const char* what;
        size_t at;
        uint32_t value;
    };
    Python("plain.zip", {{"first.txt", "0123456789", "stored"}}, false);
    const std::string plain = dir.Read("data/plain.zip");
    // A 30-byte header and the 9 letters of first.txt come before the data, 39 bytes in all. In 32
    // bits 39 + 0xFFFFFFF0 wraps to 23, which would look like an end inside the file. A size equal
    // to the whole file ends at least 39 bytes too far.
    const Patch patches[] = {
        {"compressed size", 18, 0xFFFFFFF0u},
        {"compressed size just past the end", 18, static_cast<uint32_t>(plain.size())},
        {"name length", 26, 0xFFFFu},
        {"extra length", 28, 0xFFFFu},
    };
    for (const Patch& p : patches) {
        std::string bytes = plain;
        // The two lengths at 26 and 28 are 16-bit fields, while the size at 18 has 32 bits.
        const int width = p.at >= 26 ? 2 : 4;
        for (int i = 0; i < width; ++i) {
            bytes[p.at + i] = static_cast<char>(p.value >> (8 * i));
        }
        dir.Write("data/hostile.zip", bytes);
        auto archive = Scan("hostile.zip");
        EXPECT_EQ(archive->GetCount(), 0u) << p.what;
    }
}

}  // namespace
}  // namespace zkf
