/*
 * Runs CFileSystem against a test folder and archives written into it, and checks how a name is
 * turned into a file: mounted archives are asked first, in mount order, then the disk. The fixture
 * gives each test a fresh file system, but the working directory and the checksum lists are shared
 * by the whole process; a new CFileSystem resets the former and TearDown the latter. Failures show
 * as null pointers, false results and logged messages.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "tessel/io/CFileList.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/io/IAttributes.h"
#include "tessel/io/IReadFile.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/io/IXMLReader.h"
#include "tessel/io/IXMLWriter.h"
#include "zkf/io/CrcList.h"
#include "zkf/io/FileIndex.h"

namespace tessel::io {
namespace {

using boost::intrusive_ptr;

// A null file gives a text of its own, so that a failed open cannot pass for an empty file.
std::string readAll(IReadFile* file)
{
    if (!file) {
        return "<null>";
    }
    std::string out(static_cast<size_t>(file->getSize()), '\0');
    const s32 read = file->read(out.data(), static_cast<u32>(out.size()));
    // read() may deliver fewer bytes than asked for, or a negative result. The text is cut to what
    // arrived, so no padding zeros are left at its end.
    out.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return out;
}

class FileSystemTest : public ::testing::Test {
protected:
    void TearDown() override { zkf::CrcList::Clear(); }

    std::string open(const char* name) { return readAll(fileSystem->createAndOpenFile(name).get()); }

    tesseltest::FileTestFolder folder;
    tesseltest::RecordingLogger logger;
    intrusive_ptr<CFileSystem> fileSystem{new CFileSystem(&folder.fs())};
};

TEST_F(FileSystemTest, FileDirAndBasename)
{
    struct Case {
        const char* path;
        const char* dir;
        const char* withExtension;
        const char* withoutExtension;
    };
    // Both kinds of slash separate, and the last one counts. Without one the directory is ".",
    // while a slash at the very front leaves it empty. Only the last extension is removed, and a
    // dot in the directory part, as in dir.v2/name, does not start one.
    const Case cases[] = {
        {"file.txt", ".", "file.txt", "file"},
        {"a/b\\c.txt", "a/b", "c.txt", "c"},
        {"dir/file.txt", "dir", "file.txt", "file"},
        {"name", ".", "name", "name"},
        {"dir.v2/name", "dir.v2", "name", "name"},
        {"x\\y.tar.gz", "x", "y.tar.gz", "y.tar"},
        {"/root", "", "root", "root"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileSystem->getFileDir(c.path), c.dir) << c.path;
        EXPECT_EQ(fileSystem->getFileBasename(c.path, true), c.withExtension) << c.path;
        EXPECT_EQ(fileSystem->getFileBasename(c.path, false), c.withoutExtension) << c.path;
    }
}

TEST_F(FileSystemTest, WorkingDirectoryIsBoundedAndClearedByANewFileSystem)
{
    EXPECT_STREQ(fileSystem->getWorkingDirectory(), "");
    EXPECT_TRUE(fileSystem->changeWorkingDirectoryTo("levels"));
    EXPECT_STREQ(fileSystem->getWorkingDirectory(), "levels");

    // The size includes the terminating zero, so a name of exactly that length is one character
    // too long and size - 1 is the longest that fits. A refused change leaves the old directory in
    // place.
    const std::string tooLong(CFileSystem::kWorkingDirectorySize, 'd');
    EXPECT_FALSE(fileSystem->changeWorkingDirectoryTo(tooLong.c_str()));
    EXPECT_FALSE(fileSystem->changeWorkingDirectoryTo(nullptr));
    EXPECT_STREQ(fileSystem->getWorkingDirectory(), "levels");
    const std::string longest(CFileSystem::kWorkingDirectorySize - 1, 'd');
    EXPECT_TRUE(fileSystem->changeWorkingDirectoryTo(longest.c_str()));
    EXPECT_EQ(fileSystem->getWorkingDirectory(), longest);

    EXPECT_TRUE(fileSystem->changeWorkingDirectoryTo("levels"));
    // Creating a second file system empties the directory that the first one reports, because the
    // two share it.
    intrusive_ptr<CFileSystem> second(new CFileSystem(&folder.fs()));
    EXPECT_STREQ(fileSystem->getWorkingDirectory(), "");
}

TEST_F(FileSystemTest, FileListShowsTheWorkingDirectory)
{
    folder.makeDir("levels");
    folder.write("levels/one.lvl", "1");
    folder.write("top.txt", "");
    // The list is built from the working directory at the time of the call, so top.txt, one level
    // up, does not appear.
    ASSERT_TRUE(fileSystem->changeWorkingDirectoryTo("levels"));
    intrusive_ptr<CFileList> list = fileSystem->createFileList();
    ASSERT_EQ(list->getFileCount(), 1u);
    EXPECT_STREQ(list->getFileName(0), "one.lvl");
}

TEST_F(FileSystemTest, ArchivesAreSearchedInOrderBeforeTheDisk)
{
    folder.write("pack.zip", tesseltest::makeStoredZip({{"order.txt", "zip"}}));
    folder.write("pack.pak", tesseltest::makePak({{"order.txt", "pak"}}));
    folder.makeDir("mods");
    folder.write("mods/order.txt", "folder");
    folder.write("order.txt", "disk");

    ASSERT_TRUE(fileSystem->addFileArchive("pack.zip", true, true, 0));
    ASSERT_TRUE(fileSystem->addPakFileArchive("pack.pak", true, true));
    ASSERT_TRUE(fileSystem->addFolderFileArchive("mods", true, true));

    EXPECT_EQ(open("order.txt"), "zip");
    // Unmounting compares names exactly.
    EXPECT_FALSE(fileSystem->removeFileArchive("PACK.ZIP"));
    // A mounted folder is known by its name with a slash added, so "mods" finds nothing and
    // "mods/" does.
    EXPECT_FALSE(fileSystem->removeFileArchive("mods"));
    EXPECT_TRUE(fileSystem->removeFileArchive("pack.zip"));
    EXPECT_EQ(open("order.txt"), "pak");
    EXPECT_TRUE(fileSystem->removeFileArchive("pack.pak"));
    EXPECT_EQ(open("order.txt"), "folder");
    EXPECT_TRUE(fileSystem->removeFileArchive("mods/"));
    EXPECT_EQ(open("order.txt"), "disk");
    EXPECT_FALSE(fileSystem->removeFileArchive("mods/"));
}

TEST_F(FileSystemTest, MissingNamesGiveNull)
{
    EXPECT_FALSE(fileSystem->createAndOpenFile("missing.txt"));
    EXPECT_FALSE(fileSystem->createAndOpenFile(nullptr));
    EXPECT_FALSE(fileSystem->addFileArchive("missing.zip"));
    EXPECT_FALSE(fileSystem->addPakFileArchive("missing.pak"));
    EXPECT_FALSE(fileSystem->createMemoryReadFile(nullptr, 4, "none", false));
    ASSERT_FALSE(logger.messages.empty());
    EXPECT_EQ(logger.messages[0].text, "Cannot open file missing.txt");
}

TEST_F(FileSystemTest, ArchiveInsideAMountedArchiveCanBeMounted)
{
    const std::string inner = tesseltest::makeStoredZip({{"deep.txt", "deep"}});
    folder.write("outer.zip", tesseltest::makeStoredZip({{"inner.zip", inner}}));
    ASSERT_TRUE(fileSystem->addFileArchive("outer.zip", true, true, 1));
    // inner.zip is not on the disk itself, so mounting it has to open it through outer.zip. The
    // two mounts cannot be swapped.
    ASSERT_TRUE(fileSystem->addFileArchive("inner.zip", true, true, 1));
    EXPECT_EQ(open("deep.txt"), "deep");
    EXPECT_EQ(fileSystem->releaseIdleHandles("nothing.zip"), 0);
    EXPECT_GE(fileSystem->releaseIdleHandles(), 0);
}

TEST_F(FileSystemTest, ExistFileAsksArchivesThenTheFramework)
{
    folder.write("pack.zip", tesseltest::makeStoredZip({{"Data/In.Zip", "z"}}));
    folder.write("pack.pak", tesseltest::makePak({{"in.pak", "p"}}));
    folder.write("on-disk.txt", "d");
    // The two flags are true here and false for the pak. So IN.ZIP matches the stored Data/In.Zip
    // despite its case and folder, while IN.PAK does not match in.pak.
    ASSERT_TRUE(fileSystem->addFileArchive("pack.zip", true, true, 0));
    ASSERT_TRUE(fileSystem->addPakFileArchive("pack.pak", false, false));

    EXPECT_TRUE(fileSystem->existFile("IN.ZIP"));
    EXPECT_TRUE(fileSystem->existFile(std::string("in.pak")));
    EXPECT_FALSE(fileSystem->existFile("IN.PAK"));
    EXPECT_TRUE(fileSystem->existFile("on-disk.txt"));
    EXPECT_FALSE(fileSystem->existFile("missing.txt"));
    EXPECT_FALSE(fileSystem->existFile(nullptr));
}

TEST_F(FileSystemTest, AbsolutePathNormalisesAndAsksTheArchives)
{
    folder.write("pack.zip", tesseltest::makeStoredZip({{"a/c", "c"}}));
    folder.makeDir("mods");
    folder.write("mods/m.txt", "m");
    ASSERT_TRUE(fileSystem->addFileArchive("pack.zip", false, false, 0));
    ASSERT_TRUE(fileSystem->addFolderFileArchive("mods", false, false));

    // The backslash is turned and b/.. cancels out; the zip has a/c, so the name stays relative.
    // m.txt is found in the mounted folder and gets its path on disk, and y.txt, which neither
    // archive has, is placed in the test folder.
    EXPECT_EQ(fileSystem->getAbsolutePath("a\\b/../c"), "a/c");
    EXPECT_EQ(fileSystem->getAbsolutePath("m.txt"), folder / "mods/m.txt");
    EXPECT_EQ(fileSystem->getAbsolutePath("x/./../y.txt"), folder / "y.txt");
}

// What CrcList holds for one name. A name can be present with the value 0, so presence needs a
// flag of its own.
struct Checksum {
    bool present = false;
    uint32_t value = 0;
    bool dynamic = false;
};

Checksum checksumOf(const char* name)
{
    Checksum checksum;
    checksum.present = zkf::CrcList::Get(name, &checksum.value, &checksum.dynamic);
    return checksum;
}

TEST_F(FileSystemTest, CrcListsTakeChecksumsFromTheIndex)
{
    folder.write("game.crc", "a.bin b.bin\n");
    folder.write("game.dyn.crc", "save.bin 7\n");
    // The index supplies checksums only for names the lists already have, so unlisted.bin is
    // ignored. 4294967295 is the largest unsigned 32-bit value and would not fit a signed 32-bit
    // parse.
    folder.write("game", zkf::FileIndex::Encode("s1 a.bin 4294967295\ns2 b.bin 42\ns3 unlisted.bin 5\n", 77));
    EXPECT_TRUE(fileSystem->loadCrcLists("game", 77));

    EXPECT_EQ(checksumOf("a.bin").value, 4294967295u);
    EXPECT_FALSE(checksumOf("a.bin").dynamic);
    EXPECT_EQ(checksumOf("b.bin").value, 42u);
    EXPECT_TRUE(checksumOf("save.bin").dynamic);
    EXPECT_EQ(checksumOf("save.bin").value, 7u);
    EXPECT_FALSE(checksumOf("unlisted.bin").present);
}

TEST_F(FileSystemTest, CrcListsStayWhenTheIndexIsRefused)
{
    folder.write("game.crc", "a.bin\n");
    // The name list is taken in even when no index is found, so a.bin stays registered although
    // the call fails.
    EXPECT_FALSE(fileSystem->loadCrcLists("game", 77));  // no index
    EXPECT_TRUE(checksumOf("a.bin").present);

    folder.write("game", zkf::FileIndex::Encode("s1 a.bin 9\n", 77));
    EXPECT_FALSE(fileSystem->loadCrcLists("game", 78));  // wrong key: no marker
    EXPECT_FALSE(fileSystem->loadCrcLists("game", 0));   // would divide by zero
    // Still 0 and not the 9 in the index: a refused index changes no checksum.
    EXPECT_EQ(checksumOf("a.bin").value, 0u);
    ASSERT_FALSE(logger.messages.empty());
    EXPECT_EQ(logger.messages.back().level, ELL_ERROR);

    folder.write("game", "ZkfId");
    EXPECT_FALSE(fileSystem->loadCrcLists("game", 77));  // shorter than the marker
}

TEST_F(FileSystemTest, CrcListIndexIsFoundInAMountedArchive)
{
    folder.write("game.crc", "a.bin\n");
    // The index lies only in the archive while game.crc is on the disk, so one load draws on both
    // places.
    folder.write("pack.zip", tesseltest::makeStoredZip({{"game", zkf::FileIndex::Encode("s1 a.bin 11\n", 5)}}));
    ASSERT_TRUE(fileSystem->addFileArchive("pack.zip", true, true, 0));
    EXPECT_TRUE(fileSystem->loadCrcLists("game", 5));
    EXPECT_EQ(checksumOf("a.bin").value, 11u);
}

TEST_F(FileSystemTest, CrcListIndexKeepsItsHistoryAsSignedBytes)
{
    const std::string name = "caf\xc3\xa9.bin";
    folder.write("game.crc", name + "\n");
    // Bytes from 0x80 up depend on the sign: 0xC3 is 195 unsigned and -61 signed. The encoder must
    // therefore use the same kind of history as loadCrcLists, or the text is not recovered.
    const std::string scrambled =
        zkf::FileIndex::Encode("s\xc3\xa9 " + name + " 99\n", 200, zkf::FileIndex::History::SignedBytes);
    folder.write("game", scrambled);
    EXPECT_TRUE(fileSystem->loadCrcLists("game", 200));
    EXPECT_EQ(checksumOf(name.c_str()).value, 99u);

    // The framework's loader, whose history is not signed, reads other text.
    std::string framework = scrambled;
    // Descramble works in place, so it gets a copy. A result of -1 from StripMarker means that the
    // marker was not recovered.
    zkf::FileIndex::Descramble(reinterpret_cast<uint8_t*>(framework.data()), framework.size(), 200);
    EXPECT_EQ(zkf::FileIndex::StripMarker(reinterpret_cast<const uint8_t*>(framework.data()), framework.size()), -1);
}

TEST_F(FileSystemTest, XmlReadersAndWriters)
{
    EXPECT_FALSE(fileSystem->createXMLReader(intrusive_ptr<IReadFile>()));
    EXPECT_FALSE(fileSystem->createXMLReaderUTF8(intrusive_ptr<IReadFile>()));
    EXPECT_FALSE(fileSystem->createXMLReader("missing.xml"));
    EXPECT_FALSE(fileSystem->createXMLReaderUTF8("missing.xml"));
    EXPECT_FALSE(fileSystem->createXMLWriter(intrusive_ptr<IWriteFile>()));
    EXPECT_FALSE(fileSystem->createXMLWriter("no-such-dir/out.xml"));

    folder.write("in.xml", "<root x=\"1\"/>");
    intrusive_ptr<IXMLReaderUTF8> reader = fileSystem->createXMLReaderUTF8("in.xml");
    ASSERT_TRUE(reader);
    ASSERT_TRUE(reader->read());
    EXPECT_STREQ(reader->getNodeName(), "root");
    EXPECT_TRUE(fileSystem->createXMLReader("in.xml"));

    EXPECT_TRUE(fileSystem->createXMLWriter("out.xml"));
    // The file appears as soon as it is opened, even though nothing is written and the writer is
    // gone at the end of the statement above.
    EXPECT_TRUE(std::filesystem::exists(folder / "out.xml"));
}

TEST_F(FileSystemTest, EmptyAttributes)
{
    intrusive_ptr<IAttributes> attributes = fileSystem->createEmptyAttributes(nullptr);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->getAttributeCount(), 0);
}

TEST_F(FileSystemTest, WriteFilesComeFromTheFileSystem)
{
    intrusive_ptr<IWriteFile> file = fileSystem->createAndWriteFile("made.txt");
    ASSERT_TRUE(file);
    file->write("abc", 3);
    // Dropping the reference closes the file, so its bytes are on the disk before they are read
    // back.
    file.reset();
    EXPECT_EQ(folder.read("made.txt"), "abc");
}

}  // namespace
}  // namespace tessel::io
