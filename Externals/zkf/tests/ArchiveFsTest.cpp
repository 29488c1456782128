/*
 * Builds small zip files with python3, mounts them and looks names up, both in the archive layer
 * directly and through the file system. The archive layer is a shared instance that outlives each
 * test, so the fixture empties it before and after and turns lookup off by default. Entries are
 * stored uncompressed, which lets a test cut the raw zip bytes at the offset and size it was given
 * and compare them with the content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "FsTestDir.h"
#include "zkf/io/ArchiveFs.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zkf/io/MemoryStream.h"
#include "zkf/io/ZipArchive.h"

namespace zkf {
namespace {

class ArchiveFsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.MakeDir("data");
        // Paths resolve as given, so archive lookups see the names tests use.
        fs.SetDataDir("");
        // An archive left mounted or lookup left on by another test would change the answers here.
        archives.Clear();
        archives.SetEnabled(false);
    }
    void TearDown() override { archives.Clear(); }

    std::string MakeZip(const std::string& name, const std::vector<std::vector<std::string>>& entries)
    {
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value. A failed script shows up here and the test goes on to the mount.
        EXPECT_EQ(test::RunPython(test::PythonZipScript(name, entries, false), dir / "data"), 0);
        return dir / ("data/" + name);
    }

    test::FsTestDir dir;
    Fs fs;
    FileStreamManager manager;
    ArchiveFs& archives = *ArchiveFs::GetInstance();
};

TEST_F(ArchiveFsTest, AFailedMountLeavesNothingBehind)
{
    EXPECT_FALSE(archives.Mount((dir / "data/missing.zip").c_str(), nullptr, 0));
    EXPECT_EQ(archives.GetMountCount(), 0u);
    EXPECT_FALSE(archives.Exists("anything"));
    std::vector<std::string> names;
    // With nothing mounted the list is empty and the count is 0, not an error value.
    EXPECT_EQ(archives.List("", names), 0);
}

TEST_F(ArchiveFsTest, FindNormalisesNamesAndAnswersTheFirstArchiveHoldingThem)
{
    // Both archives hold data/x, so the order of the mounts decides which one answers.
    const std::string first = MakeZip("first.zip", {{"data/x", "first x", "stored"}});
    const std::string second = MakeZip("second.zip", {{"data/x", "second x", "stored"}, {"data/y", "y", "stored"}});
    ASSERT_TRUE(archives.Mount(first.c_str(), nullptr, 0));
    ASSERT_TRUE(archives.Mount(second.c_str(), nullptr, 0));

    // Leading slashes, backslashes and dot segments all have to lead to the entry stored as
    // data/x.
    for (const char* name : {"data/x", "/data/x", ".\\data\\x", "./data/x", "../data/x"}) {
        uint32_t offset = 0;
        uint32_t size = 0;
        std::string archiveName;
        ASSERT_TRUE(archives.Find(name, &offset, &size, &archiveName)) << name;
        EXPECT_EQ(archiveName, first) << name;
        EXPECT_EQ(dir.Read("data/first.zip").substr(offset, size), "first x") << name;
    }
    std::string archiveName;
    // The offset and size pointers may be null when only the archive's name is wanted.
    EXPECT_TRUE(archives.Find("data/y", nullptr, nullptr, &archiveName));
    EXPECT_EQ(archiveName, second);
    // A name of this length leaves no room for a terminating zero in a buffer of kNameBufferSize,
    // and must come back as not found.
    EXPECT_FALSE(archives.Exists(std::string(ArchiveFs::kNameBufferSize, 'a').c_str()));

    archives.Unmount((dir / "data/../data/first.zip").c_str());  // not the same text
    EXPECT_EQ(archives.GetMountCount(), 2u);
    archives.Unmount(first.c_str());
    EXPECT_EQ(archives.GetMountCount(), 1u);
    // With the first archive gone, the copy of data/x it was hiding in the second one is found.
    EXPECT_TRUE(archives.Find("data/x", nullptr, nullptr, &archiveName));
    EXPECT_EQ(archiveName, second);
}

TEST_F(ArchiveFsTest, TheFileSystemLooksInArchivesWhenLookupIsOn)
{
    const std::string zip = MakeZip("pack.zip", {{"inside/only.txt", "packed", "stored"}});
    ASSERT_TRUE(archives.Mount(zip.c_str(), nullptr, 0));
    EXPECT_EQ(fs.GetArchiveLookup(), &archives);

    // ArchiveFirst searches the archives even while lookup is off; with flags of 0 the switch set
    // by SetEnabled decides.
    EXPECT_TRUE(fs.Exists("inside/only.txt", FsFlag::ArchiveFirst));
    EXPECT_FALSE(fs.Exists("inside/only.txt", 0));
    EXPECT_FALSE(archives.IsEnabled(0));
    archives.SetEnabled(true);
    EXPECT_TRUE(archives.IsEnabled(0));
    EXPECT_TRUE(fs.Exists("inside/only.txt", 0));
}

TEST_F(ArchiveFsTest, AnIndexFileReplacesTheScan)
{
    const std::string zip = MakeZip("indexed.zip", {{"a.txt", "aaa", "stored"}, {"sub/b.txt", "bb", "stored"}});
    {
        // The inner scope destroys the index stream before Mount opens the same file for reading.
        FileStream stream(zip.c_str(), FsFlag::Read);
        ZipArchive scanned(&stream, zip.c_str(), false, false, true);
        FileStream index((dir / "indexed.idx").c_str(),
                         FsLocation::Extra | FsFlag::Write | FsFlag::Create | FsFlag::Truncate);
        ASSERT_TRUE(scanned.SaveIndex(index));
    }
    ASSERT_TRUE(archives.Mount(zip.c_str(), (dir / "indexed.idx").c_str(), 0));
    uint32_t offset = 0;
    uint32_t size = 0;
    ASSERT_TRUE(archives.Find("sub/b.txt", &offset, &size, nullptr));
    EXPECT_EQ(dir.Read("data/indexed.zip").substr(offset, size), "bb");

    // A missing index leaves the archive empty: no scan is made instead.
    archives.Clear();
    ASSERT_TRUE(archives.Mount(zip.c_str(), (dir / "missing.idx").c_str(), 0));
    EXPECT_FALSE(archives.Exists("a.txt"));
}

TEST_F(ArchiveFsTest, ListMergesArchivesWithoutDuplicates)
{
    const std::string one = MakeZip("one.zip", {{"dir/", "", "stored"},
                                                {"dir/a.txt", "a", "stored"},
                                                {"dir/b.txt", "b", "stored"},
                                                {"other/c.txt", "c", "stored"}});
    const std::string two = MakeZip("two.zip", {{"dir/b.txt", "b", "stored"}, {"dir/d.txt", "d", "stored"}});
    ASSERT_TRUE(archives.Mount(one.c_str(), nullptr, 0));
    ASSERT_TRUE(archives.Mount(two.c_str(), nullptr, 0));

    // The vector already holds a.txt, so only b.txt and d.txt are added and the result is 2, the
    // number of new names. The second b.txt, the dir/ entry itself and other/c.txt stay out.
    std::vector<std::string> names{"a.txt"};
    EXPECT_EQ(archives.List("/dir/", names), 2);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "d.txt"}));
}

}  // namespace
}  // namespace zkf
