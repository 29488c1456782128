/*
 * Builds real zip archives with the zip tool and Python's zipfile, opens them through CZipReader,
 * and checks lookups, entry contents, file positions, handle pooling and error reports. The shared
 * fixture writes the archives to a temporary directory before the tests of a suite run; a test
 * then loads one as a byte string, may patch that copy at known header offsets, and wraps it in a
 * memory file for the reader. Because only the copy is patched, the archives on disk stay intact
 * for the next test. Table-driven tests pair each patch with the number of entries still listed
 * and the message expected in the log. Assertion and log recorders are created before the reader,
 * so that they also catch what its constructor reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "ArchiveFixtures.h"
#include "RecordingLogger.h"
#include "tessel/io/CLimitReadFile.h"
#include "tessel/io/CPooledLimitReadFile.h"
#include "tessel/io/CZipReader.h"
#include "zkf/io/MemoryStream.h"
#include "zkf/io/ZipArchive.h"
#include "zkf/io/ZipCentralDirectory.h"
#include "zktest/AssertRecorder.h"

namespace {

using boost::intrusive_ptr;
using tessel::s32;
using tessel::u32;
using tessel::io::CZipReader;
using tessel::io::IReadFile;
using tessel::io::SZipFileEntry;
using tesseltest::getU32;
using tesseltest::memoryFile;
using tesseltest::putU16;
using tesseltest::putU32;
using tesseltest::readRest;

std::string repeat(const std::string& chunk, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += chunk;
    }
    return out;
}

// The contents repeat a short chunk so that deflate really shrinks them: kCar is 18 * 60 = 1080
// bytes and kLevel 29 * 200 = 5800. The Python script in the fixture writes the same two byte
// strings again, so a change here must be made there too.
const std::string kCar = repeat("car texture bytes ", 60);
const std::string kReadme = "hello zip";
const std::string kLevel = repeat("<level name=\"one\" laps=\"3\"/>\n", 200);

// Builds every archive once: the zip tool's stored and deflated forms of one
// tree, and python's zipfile for what the tool cannot make.
class ZipReaderTest : public ::testing::Test {
protected:
    // GoogleTest calls this once for each test suite, and the parameterized suites derived from
    // this class inherit it, so each of them builds its own set of archives. A failed ASSERT
    // returns at once and leaves the later archives unbuilt.
    static void SetUpTestSuite()
    {
        dir = new tesseltest::ArchiveTempDir;
        const std::string tree = *dir / "tree";
        tesseltest::writeFile(tree + "/Textures/Car.PNG", kCar);
        tesseltest::writeFile(tree + "/readme.txt", kReadme);
        tesseltest::writeFile(tree + "/Data/Levels/level1.xml", kLevel);
        // zip -r records directories as entries of their own, so this empty one adds an entry
        // without any file below it. With Textures/, Data/, Data/Levels/ and the three files it
        // makes the seven entries that the tests count on.
        std::filesystem::create_directories(tree + "/Data/Empty");
        // The program runs inside the tree, so entry names start at Textures, readme.txt and Data,
        // and "../" puts the archive beside the tree. -0 stores without compressing, and -X leaves
        // out extra file attributes.
        ASSERT_EQ(
            zktest::RunProgram({"zip", "-0", "-r", "-X", "../stored.zip", "Textures", "readme.txt", "Data"}, tree), 0);
        ASSERT_EQ(
            zktest::RunProgram({"zip", "-9", "-r", "-X", "../deflated.zip", "Textures", "readme.txt", "Data"}, tree),
            0);
        ASSERT_EQ(zktest::RunProgram({"zip", "-0", "-X", "../game.bdae", "readme.txt"}, tree), 0);

        // Each archive covers one case: a method the reader lacks, an end record followed by a
        // long comment, sizes written after the data, both methods in one archive, zip64 records,
        // and odd names. Unseekable forces the descriptors, since zipfile cannot go back to fill
        // in a local header. In zip64.zip the new record starts where the old end record stood,
        // which is why the locator holds `end`. The raw string ends at the first closing
        // parenthesis followed by a double quote, so the script must not contain that pair.
        const std::string script = R"(
import io, struct, zipfile
class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def seekable(self): return False
    def write(self, d): return self.f.write(d)
level = b'<level name="one" laps="3"/>\n' * 200
with zipfile.ZipFile('lzma.zip', 'w') as z:
    z.writestr('packed.bin', level, compress_type=zipfile.ZIP_LZMA)
    z.writestr('plain.txt', b'plain', compress_type=zipfile.ZIP_STORED)
with zipfile.ZipFile('comment.zip', 'w') as z:
    z.writestr('inside.txt', b'commented', compress_type=zipfile.ZIP_DEFLATED)
    z.comment = b'an archive comment ' * 10 + b'PK\x05\x06 decoy ' + b'tail' * 20
with open('descriptor.zip', 'wb') as out:
    with zipfile.ZipFile(Unseekable(out), 'w') as z:
        z.writestr('deflated.xml', level, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr('stored.txt', b'stored after a descriptor', compress_type=zipfile.ZIP_STORED)
with zipfile.ZipFile('mixed.zip', 'w') as z:
    z.writestr('window.txt', b'car texture bytes ' * 60, compress_type=zipfile.ZIP_STORED)
    z.writestr('level1.xml', level, compress_type=zipfile.ZIP_DEFLATED)
with zipfile.ZipFile('zip64.zip', 'w') as z:
    z.writestr('a.txt', b'alpha', compress_type=zipfile.ZIP_STORED)
    z.writestr('b.txt', b'bravo', compress_type=zipfile.ZIP_STORED)
# A zip64 end record and locator spliced in before the end record, as a
# writer adds them once a count or an offset outgrows its field.
data = open('zip64.zip', 'rb').read()
end = data.rfind(b'PK\x05\x06')
count, size, offset = struct.unpack('<HII', data[end + 10:end + 20])
record = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, count, count, size, offset)
locator = struct.pack('<IIQI', 0x07064b50, 0, end, 1)
open('zip64.zip', 'wb').write(data[:end] + record + locator + data[end:])
with zipfile.ZipFile('names.zip', 'w') as z:
    z.writestr('n' * 1500 + '.txt', b'long name', compress_type=zipfile.ZIP_STORED)
    z.writestr('empty.txt', b'', compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('A/dup.txt', b'first', compress_type=zipfile.ZIP_STORED)
    z.writestr('B/dup.txt', b'second', compress_type=zipfile.ZIP_STORED)
)";
        ASSERT_EQ(zktest::RunProgram({"python3", "-c", script}, dir->Path()), 0);
    }

    // Resetting the pointer matters because the next suite derived from this fixture runs
    // SetUpTestSuite again and assigns a new directory to the same static member.
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    static std::string bytesOf(const char* name) { return tesseltest::readFileBytes(*dir / name); }

    // The archive is named "archive.zip" whatever its source, and the tests expect that name in
    // log hints and in the full paths of opened entries. The defaults ignore case and paths, so
    // tests that need unique lookup names pass ignorePaths as false.
    static intrusive_ptr<CZipReader> open(const std::string& bytes, bool ignoreCase = true, bool ignorePaths = true,
                                          u32 pool = 0, bool leaveOutDirectories = false)
    {
        return new CZipReader(memoryFile(bytes, "archive.zip"), ignoreCase, ignorePaths, pool, leaveOutDirectories);
    }

    // A failed open comes back as "<null>", not as an empty string, so a comparison can tell a
    // missing entry from one that holds no bytes, such as empty.txt.
    static std::string readEntry(CZipReader& reader, const char* name)
    {
        intrusive_ptr<IReadFile> file = reader.createAndOpenFile(name);
        return file ? readRest(*file) : std::string("<null>");
    }

    static tesseltest::ArchiveTempDir* dir;
};

tesseltest::ArchiveTempDir* ZipReaderTest::dir = nullptr;

// Offsets of the central directory records of an archive without comment.
std::vector<size_t> centralRecords(const std::string& bytes)
{
    // Without an archive comment the end record is exactly the last 22 bytes, so no search is
    // needed. The input must be at least that long and still undamaged, because the entry count at
    // +10 and the directory offset at +16 are taken as they stand.
    const size_t endRecord = bytes.size() - 22;
    const size_t count =
        static_cast<uint8_t>(bytes[endRecord + 10]) | (static_cast<uint8_t>(bytes[endRecord + 11]) << 8);
    std::vector<size_t> records;
    size_t at = getU32(bytes, endRecord + 16);
    for (size_t i = 0; i < count; ++i) {
        records.push_back(at);
        // The casts to uint8_t keep bytes of 0x80 and above from being sign-extended where char is
        // signed: the bytes FF 00 must give 255, not -1.
        auto u16At = [&](size_t p) {
            return static_cast<size_t>(static_cast<uint8_t>(bytes[p]) | (static_cast<uint8_t>(bytes[p + 1]) << 8));
        };
        // A record is 46 fixed bytes followed by name, extra field and comment, whose lengths
        // stand at +28, +30 and +32. With a 10-byte name and nothing else, the next record starts
        // 56 bytes on.
        at += 46 + u16At(at + 28) + u16At(at + 30) + u16At(at + 32);
    }
    return records;
}

// The central record and local header of the entry stored under `name`.
struct EntryOffsets {
    size_t central = 0;
    size_t local = 0;
};

// Walks the intact central directory, so a patch has to look up its offsets before it changes the
// bytes. The name is compared with the spelling and case stored in the archive, not with the
// reader's folded form.
EntryOffsets entryOffsets(const std::string& bytes, const std::string& name)
{
    for (size_t central : centralRecords(bytes)) {
        const size_t nameLength =
            static_cast<uint8_t>(bytes[central + 28]) | (static_cast<uint8_t>(bytes[central + 29]) << 8);
        // This compares the whole stored name with `name`, so an entry that merely starts with the
        // same characters does not match.
        if (bytes.compare(central + 46, nameLength, name) == 0) {
            return {central, getU32(bytes, central + 42)};
        }
    }
    // ADD_FAILURE marks the test as failed but does not stop it; the caller goes on with both
    // offsets at 0.
    ADD_FAILURE() << "no entry " << name;
    return {};
}

// Takes the archive's file name as its parameter, so the same expectations run against the stored
// and the deflated form of one tree.
class ZipToolArchiveTest : public ZipReaderTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ZipToolArchiveTest, EveryEntryReadsBackWhetherStoredOrDeflated)
{
    intrusive_ptr<CZipReader> reader = open(bytesOf(GetParam()));
    EXPECT_EQ(readEntry(*reader, "textures/car.png"), kCar);
    EXPECT_EQ(readEntry(*reader, "readme.txt"), kReadme);
    EXPECT_EQ(readEntry(*reader, "level1.xml"), kLevel);

    const s32 level = reader->findFile("level1.xml");
    const SZipFileEntry* info = reader->getFileInfo(level);
    ASSERT_NE(info, nullptr);
    // With case ignored, the listed names themselves are lower case, not only the keys of a
    // lookup. With paths ignored, the directory part goes to `path` and lookupName keeps the rest.
    EXPECT_EQ(info->zipFileName, "data/levels/level1.xml");
    EXPECT_EQ(info->path, "data/levels/");
    EXPECT_EQ(info->lookupName, "level1.xml");
    intrusive_ptr<IReadFile> file = reader->openFile(level);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getSize(), static_cast<s32>(kLevel.size()));
    // Deflated entries are inflated into memory, stored ones are windows.
    EXPECT_EQ(file->isMemoryFile(), info->header.compressionMethod == 8);
}

INSTANTIATE_TEST_SUITE_P(StoredAndDeflated, ZipToolArchiveTest, ::testing::Values("stored.zip", "deflated.zip"));

// Guards the parameterized test above: if the tool had stored everything, its deflated run would
// pass without inflating anything. level1.xml is the entry to ask, since its 200 equal lines
// compress well, while a tool may store a very short file even when told to deflate.
TEST_F(ZipReaderTest, DeflatedArchiveReallyHoldsDeflatedEntries)
{
    for (const auto& [archive, method] : {std::pair{"deflated.zip", 8}, std::pair{"stored.zip", 0}}) {
        intrusive_ptr<CZipReader> reader = open(bytesOf(archive));
        EXPECT_EQ(reader->getFileInfo(reader->findFile("level1.xml"))->header.compressionMethod, method) << archive;
    }
}

TEST_F(ZipReaderTest, LookupsFollowTheCaseAndPathOptions)
{
    struct Case {
        bool ignoreCase;
        bool ignorePaths;
        const char* key;
        bool found;
    };
    // Folding and path stripping apply to the key as well as to the listed names. With both on,
    // "other/CAR.png" is reduced to "car.png" and finds the texture although its directory is
    // wrong. With paths kept, "car.png" misses, because the listed name is "textures/car.png".
    const Case cases[] = {
        {true, true, "Textures/Car.PNG", true},    {true, true, "car.png", true},
        {true, true, "textures\\car.png", true},   {true, true, "other/CAR.png", true},
        {true, false, "textures/car.png", true},   {true, false, "Textures/Car.PNG", true},
        {true, false, "car.png", false},           {false, false, "Textures/Car.PNG", true},
        {false, false, "textures/car.png", false}, {false, true, "Car.PNG", true},
        {false, true, "car.png", false},           {true, true, "", true /* a directory entry */},
    };
    const std::string bytes = bytesOf("stored.zip");
    for (const Case& c : cases) {
        intrusive_ptr<CZipReader> reader = open(bytes, c.ignoreCase, c.ignorePaths);
        EXPECT_EQ(reader->findFile(c.key) >= 0, c.found)
            << c.key << " case " << c.ignoreCase << " paths " << c.ignorePaths;
    }
}

TEST_F(ZipReaderTest, DirectoryEntriesAreListedUnlessLeftOut)
{
    const std::string bytes = bytesOf("stored.zip");
    intrusive_ptr<CZipReader> withDirectories = open(bytes, true, false);
    intrusive_ptr<CZipReader> without = open(bytes, true, false, 0, true);
    // Textures/, Data/, Data/Levels/ and Data/Empty/ besides the three files.
    EXPECT_EQ(withDirectories->getFileCount(), 7u);
    EXPECT_EQ(without->getFileCount(), 3u);
    EXPECT_GE(withDirectories->findFile("data/empty/"), 0);
    EXPECT_LT(without->findFile("data/empty/"), 0);
    // Sorted by lookup name, byte-wise.
    for (u32 i = 1; i < withDirectories->getFileCount(); ++i) {
        // The strict comparison also demands that no two names are equal. That holds because this
        // reader keeps full paths; with paths ignored, entries from different directories could
        // share a lookup name.
        EXPECT_LT(withDirectories->getFileInfo(static_cast<s32>(i - 1))->lookupName,
                  withDirectories->getFileInfo(static_cast<s32>(i))->lookupName);
    }
    // -1 is what a failed findFile returns and 7 is one past the last entry. Both must give null,
    // not reach outside the list.
    EXPECT_EQ(withDirectories->getFileInfo(-1), nullptr);
    EXPECT_EQ(withDirectories->getFileInfo(7), nullptr);
    EXPECT_FALSE(withDirectories->openFile(7));
}

TEST_F(ZipReaderTest, AStoredEntryOpenedTwiceGivesIndependentWindows)
{
    // Both windows read the same archive bytes, so each must keep its own position. The first
    // stops after 4 bytes, the second starts at 0 and reads all 1080, and the first then resumes
    // with the remaining 1076. This has to hold for either pool size.
    for (u32 pool : {0u, 1u}) {
        intrusive_ptr<CZipReader> reader = open(bytesOf("stored.zip"), true, true, pool);
        intrusive_ptr<IReadFile> first = reader->createAndOpenFile("car.png");
        ASSERT_TRUE(first);
        char chunk[5] = {};
        ASSERT_EQ(first->read(chunk, 4), 4);
        intrusive_ptr<IReadFile> second = reader->createAndOpenFile("car.png");
        ASSERT_TRUE(second);
        EXPECT_EQ(second->getPos(), 0);
        EXPECT_EQ(readRest(*second), kCar);
        EXPECT_EQ(readRest(*first), kCar.substr(4));
        EXPECT_EQ(std::string(first->getFullPath()), "archive.zip/car.png");
        EXPECT_EQ(std::string(first->getFileName()), "car.png");
    }
}

// The second argument receives the offset of the entry's data within the archive file. For a
// stored entry the content can be read there directly, without the returned window. A failed open
// leaves the variable alone, as the -1 below shows.
TEST_F(ZipReaderTest, DataPositionLetsACallerReadAStoredEntryFromTheArchive)
{
    intrusive_ptr<CZipReader> reader = open(bytesOf("stored.zip"));
    s32 position = -1;
    intrusive_ptr<IReadFile> file = reader->createAndOpenFile("readme.txt", &position);
    ASSERT_TRUE(file);
    IReadFile* archive = reader->getArchiveFile();
    ASSERT_TRUE(archive->seek(position));
    char text[9];
    ASSERT_EQ(archive->read(text, sizeof text), 9);
    EXPECT_EQ(std::string(text, sizeof text), kReadme);

    position = -1;
    EXPECT_FALSE(reader->createAndOpenFile("missing.txt", &position));
    EXPECT_EQ(position, -1);
}

// The unsupported method is reported when the entry is opened and spoils only that entry:
// plain.txt in the same archive still reads.
TEST_F(ZipReaderTest, UnsupportedMethodGivesNullWithItsMessage)
{
    tesseltest::RecordingLogger log;
    intrusive_ptr<CZipReader> reader = open(bytesOf("lzma.zip"));
    EXPECT_FALSE(reader->createAndOpenFile("packed.bin"));
    ASSERT_FALSE(log.messages.empty());
    EXPECT_EQ(log.messages.back(), (tesseltest::RecordingLogger::Message{"file has unsupported compression method.",
                                                                         "packed.bin", tessel::ELL_ERROR}));
    EXPECT_EQ(readEntry(*reader, "plain.txt"), "plain");
}

// The comment of comment.zip contains the end record's signature. A search from the end of the
// file meets that decoy first, and 91 bytes follow from there, so lack of room for a record does
// not rule it out. The real record starts 303 bytes before the end, 22 for itself and 281 for the
// comment.
TEST_F(ZipReaderTest, ArchiveWithACommentAndABdaePackageReadLikeAnyZip)
{
    zktest::AssertRecorder asserts;
    EXPECT_EQ(readEntry(*open(bytesOf("comment.zip")), "inside.txt"), "commented");
    EXPECT_EQ(readEntry(*open(bytesOf("game.bdae")), "readme.txt"), kReadme);
    EXPECT_EQ(asserts.Count(), 0);
}

TEST_F(ZipReaderTest, EntriesWithDataDescriptorsTakeTheirSizesFromTheDirectory)
{
    intrusive_ptr<CZipReader> reader = open(bytesOf("descriptor.zip"));
    // Bit 3 of the flags marks an entry whose sizes follow its data. Checking it proves that the
    // archive exercises this case before the contents are compared.
    EXPECT_NE(reader->getFileInfo(reader->findFile("deflated.xml"))->header.generalBitFlag & 8, 0);
    EXPECT_EQ(readEntry(*reader, "deflated.xml"), kLevel);
    EXPECT_EQ(readEntry(*reader, "stored.txt"), "stored after a descriptor");
}

// The first name is 1504 bytes long, which would show up a fixed-size name buffer. With paths
// ignored, A/dup.txt and B/dup.txt share one lookup name and either may be found; with paths kept,
// each can be reached by its own key.
TEST_F(ZipReaderTest, LongNamesEmptyEntriesAndDuplicateLookupNames)
{
    intrusive_ptr<CZipReader> reader = open(bytesOf("names.zip"));
    EXPECT_EQ(readEntry(*reader, (std::string(1500, 'n') + ".txt").c_str()), "long name");
    EXPECT_EQ(readEntry(*reader, "empty.txt"), "");
    // Both "dup.txt" entries stay listed; a lookup finds one of them.
    EXPECT_EQ(reader->getFileCount(), 4u);
    const std::string dup = readEntry(*reader, "dup.txt");
    EXPECT_TRUE(dup == "first" || dup == "second") << dup;
    intrusive_ptr<CZipReader> withPaths = open(bytesOf("names.zip"), true, false);
    EXPECT_EQ(readEntry(*withPaths, "b/dup.txt"), "second");
}

TEST_F(ZipReaderTest, IsZipFileTestsTheFirstSignatureAndKeepsThePosition)
{
    intrusive_ptr<IReadFile> zip = memoryFile(bytesOf("stored.zip"), "a.zip");
    // The signature sits at offset 0, so the check has to seek there and back. Starting from 7
    // shows both that it looks at the start of the file and that it restores the caller's
    // position.
    ASSERT_TRUE(zip->seek(7));
    EXPECT_TRUE(tessel::io::isZipFile(zip.get()));
    EXPECT_EQ(zip->getPos(), 7);
    EXPECT_FALSE(tessel::io::isZipFile(memoryFile("not a zip archive", "a.txt").get()));
    EXPECT_FALSE(tessel::io::isZipFile(memoryFile("PK", "short").get()));
    EXPECT_FALSE(tessel::io::isZipFile(nullptr));
}

// Damaged copies of the stored or deflated archive: what is left listed, and
// which report they give.
struct Damage {
    const char* name;
    const char* archive;
    void (*apply)(std::string& bytes);
    u32 entriesLeft;         // of 7 listed entries
    const char* assertText;  // null: no assertion report
    const char* logText;     // null: no error message
};

// GoogleTest finds this overload by argument type, so it must stay in the namespace of Damage.
// Without it, parameters would be printed as raw bytes, pointer values included.
void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.name;
}

// Two outcomes show in the counts. A bad signature ends the listing: damage at index 2 leaves 2
// entries, at index 3 leaves 3. A bad offset or size in one entry drops only that entry, so 6 of 7
// remain. Patches at +28 and +42 of a central record hit its name length and local header offset;
// +18, +22 and +26 of a local header are compressed size, uncompressed size and name length. Rows
// become test names, so `name` must be unique and free of spaces.
const Damage kDamages[] = {
    {"TruncatedEnd", "stored.zip", [](std::string& b) { b.resize(b.size() - 5); }, 0,
     "eocd.Sig == END_OF_CENTRAL_DIRECTORY_SIGN", "Not a zip archive: no end of central directory"},
    {"TruncatedToHalf", "stored.zip", [](std::string& b) { b.resize(b.size() / 2); }, 0,
     "eocd.Sig == END_OF_CENTRAL_DIRECTORY_SIGN", "Not a zip archive: no end of central directory"},
    {"TooShortForAnEndRecord", "stored.zip", [](std::string& b) { b.resize(10); }, 0,
     "eocd.Sig == END_OF_CENTRAL_DIRECTORY_SIGN", "Not a zip archive: no end of central directory"},
    {"EndSignature", "stored.zip", [](std::string& b) { b[b.size() - 22] = 'X'; }, 0,
     "eocd.Sig == END_OF_CENTRAL_DIRECTORY_SIGN", "Not a zip archive: no end of central directory"},
    {"CentralSignature", "stored.zip", [](std::string& b) { b[centralRecords(b)[0]] = 'X'; }, 0,
     "cdHeader.Sig == CENTRAL_DIRECTORY_FILE_HEADER", "Bad zip central directory record"},
    {"ThirdCentralSignature", "stored.zip", [](std::string& b) { b[centralRecords(b)[2]] = 'X'; }, 2,
     "cdHeader.Sig == CENTRAL_DIRECTORY_FILE_HEADER", "Bad zip central directory record"},
    {"LocalSignature", "stored.zip", [](std::string& b) { b[getU32(b, centralRecords(b)[3] + 42)] = 'X'; }, 3,
     "entry.Header.Sig == LOCAL_HEADER", "Bad zip local file header"},
    {"DirectoryOffsetBeyondFile", "stored.zip", [](std::string& b) { putU32(b, b.size() - 22 + 16, 0x7FFFFFF0u); }, 0,
     nullptr, "Zip central directory lies outside the archive"},
    {"CountBeyondDirectory", "stored.zip", [](std::string& b) { putU16(b, b.size() - 22 + 10, 0xFFFF); }, 7, nullptr,
     "Zip central directory holds fewer entries than its count"},
    {"NameLengthBeyondDirectory", "stored.zip", [](std::string& b) { putU16(b, centralRecords(b)[6] + 28, 0xFFFF); }, 6,
     nullptr, "Zip central directory record runs past the directory"},
    {"LocalOffsetBeyondFile", "stored.zip", [](std::string& b) { putU32(b, centralRecords(b)[1] + 42, 0xFFFFFFF0u); },
     6, nullptr, "Zip entry header lies outside the archive"},
    {"LocalNameBeyondFile", "stored.zip",
     [](std::string& b) { putU16(b, entryOffsets(b, "Data/Levels/level1.xml").local + 26, 0xFFFF); }, 6, nullptr,
     "Zip entry name lies outside the archive"},
    {"SizeBeyondFile", "stored.zip",
     [](std::string& b) {
         // The offset is looked up once, before either patch. 0x10000000 is 256 MiB, far more than
         // the archive holds yet still within a signed 32-bit size, so the entry is refused for
         // its bounds and not for being too large to represent. Both sizes change together, as
         // they are equal for a stored entry.
         const size_t local = entryOffsets(b, "Data/Levels/level1.xml").local;
         putU32(b, local + 18, 0x10000000u);
         putU32(b, local + 22, 0x10000000u);
     },
     6, nullptr, "Zip entry data lies outside the archive"},
    {"SizeBeyondSignedRange", "deflated.zip",
     [](std::string& b) { putU32(b, entryOffsets(b, "Data/Levels/level1.xml").local + 22, 0x80000000u); }, 6, nullptr,
     "Zip entry too large for a read file"},
};

class ZipDamageTest : public ZipReaderTest, public ::testing::WithParamInterface<Damage> {};

// Opens with paths kept and directories listed, so entriesLeft counts out of all seven. Damage is
// found while the reader is constructed, before any entry is opened.
TEST_P(ZipDamageTest, IsReportedAndKeepsOnlyWhatWasReadSoundly)
{
    const Damage& damage = GetParam();
    std::string bytes = bytesOf(damage.archive);
    damage.apply(bytes);
    zktest::AssertRecorder asserts;
    tesseltest::RecordingLogger log;
    intrusive_ptr<CZipReader> reader = open(bytes, true, false);
    EXPECT_EQ(reader->getFileCount(), damage.entriesLeft);
    // A signature mismatch must raise exactly one assertion, and range errors none, so the reader
    // may not go on to check further records after a bad signature.
    EXPECT_EQ(asserts.Count(), damage.assertText ? 1 : 0);
    if (damage.assertText) {
        EXPECT_TRUE(asserts.Saw(damage.assertText)) << asserts.Last();
    }
    if (damage.logText) {
        ASSERT_FALSE(log.messages.empty());
        // Only the last message is compared. An earlier one may precede it, as when a count of
        // 0xFFFF also brings the zip64 report.
        EXPECT_EQ(log.messages.back().text, damage.logText);
        EXPECT_EQ(log.messages.back().level, tessel::ELL_ERROR);
    }
    // What is listed still opens and reads whole.
    for (u32 i = 0; i < reader->getFileCount(); ++i) {
        const SZipFileEntry* info = reader->getFileInfo(static_cast<s32>(i));
        intrusive_ptr<IReadFile> file = reader->openFile(static_cast<s32>(i));
        ASSERT_TRUE(file) << info->zipFileName;
        // The sizes come from the listed header, so this shows that the entries kept agree with
        // the data actually read. Directory entries take part as well and read as zero bytes.
        EXPECT_EQ(readRest(*file).size(), info->header.uncompressedSize) << info->zipFileName;
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, ZipDamageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Zip64 is not read: an archive that needs it is read as far as its 16- and
// 32-bit fields go, and the reader says that entries may be missing.
TEST_F(ZipReaderTest, ArchivesThatNeedZip64AreReportedAndReadAsFarAsTheyGo)
{
    struct Case {
        const char* name;
        const char* archive;
        void (*apply)(std::string& bytes);
        u32 listed;
        const char* lastLog;
    };
    // In the end record, +8 is the entry count of this disk, +10 the total count and +16 the
    // directory offset; a field filled with ones says that the real value is in the zip64 record.
    // The locator in zip64.zip is enough for a report even though its ordinary fields still hold
    // true values, so both entries are listed.
    const Case cases[] = {
        {"zip64 locator", "zip64.zip", [](std::string&) {}, 2, zkf::ZipCentralDirectory::kZip64Text},
        {"saturated count", "stored.zip",
         [](std::string& b) {
             putU16(b, b.size() - 22 + 8, 0xFFFF);
             putU16(b, b.size() - 22 + 10, 0xFFFF);
         },
         7, "Zip central directory holds fewer entries than its count"},
        {"saturated count of this disk", "stored.zip", [](std::string& b) { putU16(b, b.size() - 22 + 8, 0xFFFF); }, 7,
         zkf::ZipCentralDirectory::kZip64Text},
        {"saturated offset", "stored.zip", [](std::string& b) { putU32(b, b.size() - 22 + 16, 0xFFFFFFFFu); }, 0,
         "Zip central directory lies outside the archive"},
    };
    for (const Case& c : cases) {
        std::string bytes = bytesOf(c.archive);
        c.apply(bytes);
        zktest::AssertRecorder asserts;
        tesseltest::RecordingLogger log;
        intrusive_ptr<CZipReader> reader = open(bytes);
        EXPECT_EQ(reader->getFileCount(), c.listed) << c.name;
        const tesseltest::RecordingLogger::Message zip64{zkf::ZipCentralDirectory::kZip64Text, "archive.zip",
                                                         tessel::ELL_ERROR};
        // The zip64 report is searched for in the whole log because it need not come last: with a
        // saturated total count or offset, the failure this causes in the directory is reported
        // after it.
        EXPECT_NE(std::find(log.messages.begin(), log.messages.end(), zip64), log.messages.end()) << c.name;
        ASSERT_FALSE(log.messages.empty()) << c.name;
        EXPECT_EQ(log.messages.back().text, c.lastLog) << c.name;
        EXPECT_EQ(asserts.Count(), 0) << c.name;
    }
    EXPECT_EQ(readEntry(*open(bytesOf("zip64.zip")), "b.txt"), "bravo");
}

// The case that made the report necessary: with more entries than the end
// record can count, the engine lists the first 65535 and says so; the
// framework's scan, which walks the local headers, lists them all.
TEST_F(ZipReaderTest, AnArchiveOfMoreEntriesThanTheEndRecordCountsIsNotCutSilently)
{
    // Written record by record, as a zip tool does once the count outgrows
    // its field (zip64 end record and locator, saturated counts); zipfile
    // itself takes seconds for this many entries.
    const std::string script = R"(
import struct
local, central, offset = [], [], 0
for i in range(65536):
    name = b'f%05d' % i
    local.append(struct.pack('<IHHHIIIIHH', 0x04034b50, 10, 0, 0, 0, 0, 0, 0, len(name), 0) + name)
    central.append(struct.pack('<IHHHHIIIIHHHHHII', 0x02014b50, 20, 10, 0, 0, 0, 0, 0, 0, len(name),
                               0, 0, 0, 0, 0, offset) + name)
    offset += 30 + len(name)
directory = b''.join(central)
record = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, 65536, 65536, len(directory), offset)
locator = struct.pack('<IIQI', 0x07064b50, 0, offset + len(directory), 1)
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, len(directory), offset, 0)
open('many.zip', 'wb').write(b''.join(local) + directory + record + locator + end)
)";
    // 65536 entries are one more than a 16-bit count can hold, so the end record says 0xFFFF.
    // Names are 6 bytes, which makes each local header 36 bytes and each central record 52, with
    // no data in between; the whole archive stays below 6 MB.
    ASSERT_EQ(zktest::RunProgram({"python3", "-c", script}, dir->Path()), 0);
    std::string bytes = bytesOf("many.zip");

    tesseltest::RecordingLogger log;
    intrusive_ptr<CZipReader> reader = open(bytes);
    EXPECT_EQ(reader->getFileCount(), 65535u);
    ASSERT_FALSE(log.messages.empty());
    EXPECT_EQ(log.messages.back().text, zkf::ZipCentralDirectory::kZip64Text);

    // The stream gets a pointer to the bytes and the archive a pointer to the stream, so they are
    // declared in this order and destroyed in reverse.
    zkf::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
    zkf::ZipArchive framework(&stream, "many.zip", false, false, true);
    EXPECT_EQ(framework.GetCount(), 65536u);
}

TEST_F(ZipReaderTest, DamagedDeflatedDataGivesNullAndNamesTheEntry)
{
    const std::string original = bytesOf("deflated.zip");
    const EntryOffsets level = entryOffsets(original, "Data/Levels/level1.xml");
    // One byte is enough for the length here, as the name has only 22 characters. The data begins
    // after the 30 fixed bytes, the name and the extra field, whose length stands at +28.
    const size_t nameLength = static_cast<uint8_t>(original[level.local + 26]);
    const size_t data = level.local + 30 + nameLength + static_cast<uint8_t>(original[level.local + 28]);
    const u32 compressedSize = getU32(original, level.local + 18);

    struct Case {
        const char* name;
        void (*apply)(std::string& bytes, size_t local, size_t data, u32 compressedSize);
        const char* message;
    };
    // The patches go to the local header: +14 checksum, +18 compressed size, +22 uncompressed
    // size. A flipped byte may break the stream or merely change its output, so no text is fixed
    // for it. One byte more than the true 5800 fails because the stream ends too early. 0x7FFF0000
    // still fits a signed size, so the entry is listed and fails only when opened.
    const Case cases[] = {
        {"flipped byte", [](std::string& b, size_t, size_t d, u32 n) { b[d + n / 2] ^= 0x5A; }, nullptr},
        {"wrong checksum", [](std::string& b, size_t l, size_t, u32) { b[l + 14] ^= 0x01; },
         "Checksum mismatch after decompressing"},
        {"cut stream", [](std::string& b, size_t l, size_t, u32 n) { putU32(b, l + 18, n / 2); },
         "Error decompressing"},
        {"larger size", [](std::string& b, size_t l, size_t, u32) { putU32(b, l + 22, getU32(b, l + 22) + 1); },
         "Error decompressing"},
        {"hostile size", [](std::string& b, size_t l, size_t, u32) { putU32(b, l + 22, 0x7FFF0000u); },
         "Error decompressing"},
    };
    for (const Case& c : cases) {
        std::string bytes = original;
        c.apply(bytes, level.local, data, compressedSize);
        tesseltest::RecordingLogger log;
        intrusive_ptr<CZipReader> reader = open(bytes);
        // The entry must still be listed, otherwise the null below would come from a failed lookup
        // and not from the damaged data.
        ASSERT_GE(reader->findFile("level1.xml"), 0) << c.name;
        EXPECT_FALSE(reader->createAndOpenFile("level1.xml")) << c.name;
        ASSERT_FALSE(log.messages.empty()) << c.name;
        EXPECT_EQ(log.messages.back().hint, "level1.xml") << c.name;
        EXPECT_EQ(log.messages.back().level, tessel::ELL_ERROR) << c.name;
        if (c.message) {
            EXPECT_EQ(log.messages.back().text, c.message) << c.name;
        }
        // The other entries are untouched.
        EXPECT_EQ(readEntry(*reader, "car.png"), kCar) << c.name;
    }
}

// Handle 0 is the reader's own archive file, and a second window opened while the first is alive
// gets handle 1 on another file object. A window gives its handle back when its last reference
// goes.
TEST_F(ZipReaderTest, PooledWindowsTakeTheArchiveFirstThenClonesAndGiveThemBack)
{
    intrusive_ptr<CZipReader> reader = open(bytesOf("stored.zip"), true, true, 2);
    intrusive_ptr<IReadFile> first = reader->createAndOpenFile("car.png");
    intrusive_ptr<IReadFile> second = reader->createAndOpenFile("readme.txt");
    ASSERT_TRUE(first && second);
    auto* firstWindow = dynamic_cast<tessel::io::CPooledLimitReadFile*>(first.get());
    auto* secondWindow = dynamic_cast<tessel::io::CPooledLimitReadFile*>(second.get());
    ASSERT_TRUE(firstWindow && secondWindow);
    EXPECT_EQ(firstWindow->getHandle(), 0);
    EXPECT_EQ(firstWindow->getUnderlyingFile(), reader->getArchiveFile());
    EXPECT_EQ(secondWindow->getHandle(), 1);
    EXPECT_NE(secondWindow->getUnderlyingFile(), reader->getArchiveFile());

    // A deflated entry opened meanwhile reads through a handle of its own.
    intrusive_ptr<CZipReader> deflated = open(bytesOf("mixed.zip"), true, true, 1);
    intrusive_ptr<IReadFile> window = deflated->createAndOpenFile("window.txt");
    ASSERT_TRUE(window);
    char chunk[4];
    ASSERT_EQ(window->read(chunk, 4), 4);
    // Inflating level1.xml must not move the archive file, which the open window is using through
    // the only pooled handle. An unchanged position shows that the read went elsewhere, and the
    // window then continues at byte 4.
    const s32 archivePosition = deflated->getArchiveFile()->getPos();
    EXPECT_EQ(readEntry(*deflated, "level1.xml"), kLevel);
    EXPECT_EQ(deflated->getArchiveFile()->getPos(), archivePosition);
    EXPECT_EQ(readRest(*window), kCar.substr(4));

    // Nothing is idle while both windows are open. Dropping the second frees handle 1, which is
    // released once, so the next call finds nothing. secondWindow points into the destroyed window
    // from then on and must not be used.
    EXPECT_EQ(reader->releaseIdleHandles(), 0);
    second.reset();
    EXPECT_EQ(reader->releaseIdleHandles(), 1);
    EXPECT_EQ(reader->releaseIdleHandles(), 0);
    // The reader lives as long as its windows.
    reader.reset();
    // `first` was never read, so it still delivers the whole entry from position 0, although the
    // test no longer holds a reference to the reader.
    EXPECT_EQ(readRest(*first), kCar);
}

// A null archive is a valid argument: the reader lists nothing, findFile returns -1, opening gives
// null, and getArchiveFile returns the null pointer.
TEST_F(ZipReaderTest, WithoutAnArchiveTheReaderIsEmpty)
{
    CZipReader* reader = new CZipReader(nullptr, true, true, 0, false);
    intrusive_ptr<CZipReader> hold(reader);
    EXPECT_EQ(reader->getFileCount(), 0u);
    EXPECT_EQ(reader->findFile("anything"), -1);
    EXPECT_FALSE(reader->createAndOpenFile("anything"));
    EXPECT_EQ(reader->getArchiveFile(), nullptr);
}

}  // namespace
