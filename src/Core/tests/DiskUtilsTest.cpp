/*
 * Checks how names become paths and how whole files are written, cleared, read and observed. The
 * first test runs without a file system object; the fixture then creates one whose data and home
 * directories lie in a temporary folder, and DiskUtils picks between them by location. The tests
 * also place and inspect files directly in that folder, so what DiskUtils reports is compared with
 * what is on disk.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/CFile.h"
#include "Core/DiskUtils.h"
#include "MemoryManager/MemoryImpl.h"
#include "zkf/io/Fs.h"
#include "zktest/TempFolder.h"

namespace {

// With no file system, names are relative to the working directory.
TEST(DiskUtilsResolvePathTest, PlainNamesLoseALeadingSlashPathsKeepIt)
{
    struct Case {
        const char* name;
        const char* path;
    };
    // The leading slash goes only when no other slash follows it. A lone "/" and an empty name
    // both give an empty path and still count as success.
    const Case cases[] = {
        {"udsf.csv", "udsf.csv"},
        {"/udsf.csv", "udsf.csv"},
        {"maps/town.map", "maps/town.map"},
        {"/maps/town.map", "/maps/town.map"},
        {"/", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[DiskUtils::kMaxPath];
        EXPECT_TRUE(DiskUtils::ResolvePath(c.name, out, DiskUtils::kLocationSaves, 0));
        EXPECT_STREQ(out, c.path);
    }
    // Filled beforehand, so the empty string afterwards shows that a failed call clears the
    // buffer.
    char out[DiskUtils::kMaxPath] = "x";
    EXPECT_FALSE(DiskUtils::ResolvePath(nullptr, out, 0, 0));
    EXPECT_STREQ(out, "");
    // A name of kMaxPath characters leaves no room for the terminator.
    EXPECT_FALSE(DiskUtils::ResolvePath(std::string(DiskUtils::kMaxPath, 'n').c_str(), out, 0, 0));
    EXPECT_STREQ(out, "");
}

class DiskUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder.MakeDir("data");
        mFolder.MakeDir("home");
        mFs.SetDataDir((mFolder / "data").c_str());
        mFs.SetHomeDir((mFolder / "home").c_str());
    }

    std::string Read(const char* name, int location)
    {
        size_t size = 123;
        char* data = DiskUtils::ReadFile(name, &size, location, 0);
        if (data == nullptr) {
            EXPECT_EQ(size, 0u);
            return "<none>";
        }
        std::string bytes(data, size);
        TrackedFree(data);
        return bytes;
    }

    // Declared before mFs and therefore destroyed after it, so the directories outlast the file
    // system that points at them.
    zktest::TempFolder mFolder{"disk_utils"};
    zkf::Fs mFs;
};

TEST_F(DiskUtilsTest, TheLocationSelectsTheDirectory)
{
    struct Case {
        const char* name;
        int location;
        std::string path;
    };
    // With a home directory set, the leading slash no longer makes a difference: "/maps/a.map"
    // lands below home too.
    const Case cases[] = {
        {"/udsf.csv", DiskUtils::kLocationSaves, mFolder / "home/udsf.csv"},
        {"/maps/a.map", DiskUtils::kLocationSaves, mFolder / "home/maps/a.map"},
        {"first.map", DiskUtils::kLocationGameFiles, mFolder / "data/first.map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[DiskUtils::kMaxPath];
        ASSERT_TRUE(DiskUtils::ResolvePath(c.name, out, c.location, 0));
        EXPECT_EQ(out, c.path);
    }
    mFolder.Write("data/first.map", "shipped");
    EXPECT_EQ(Read("first.map", DiskUtils::kLocationGameFiles), "shipped");
    // The file exists only under data; a read from the saves does not fall back to it.
    EXPECT_EQ(Read("first.map", DiskUtils::kLocationSaves), "<none>");
}

TEST_F(DiskUtilsTest, WholeFilesGoAndComeBack)
{
    // The explicit length of 7 keeps the zero byte and what follows it; without it the string
    // would end after "UDSF". The image is 5007 bytes long.
    const std::string image = std::string("UDSF\0\x01\x02", 7) + std::string(5000, 'p');
    ASSERT_TRUE(DiskUtils::WriteFile("udsf.csv", image.data(), image.size(), 1, 0));
    EXPECT_EQ(Read("udsf.csv", 1), image);
    // The new content is written under the ".tmp" name first, and nothing of that name may remain
    // after success.
    EXPECT_FALSE(mFolder.Has("home/udsf.csv.tmp"));

    // Cleared, the save exists and is empty: a buffer of size 0.
    ASSERT_TRUE(DiskUtils::ClearFile("udsf.csv", 1, 0));
    EXPECT_TRUE(mFolder.Has("home/udsf.csv"));
    size_t size = 99;
    char* data = DiskUtils::ReadFile("udsf.csv", &size, 1, 0);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    TrackedFree(data);

    EXPECT_EQ(Read("missing.csv", 1), "<none>");
}

// A write that cannot complete leaves the player's previous save.
TEST_F(DiskUtilsTest, AFailedWriteKeepsThePreviousFile)
{
    mFolder.Write("home/qsf.csv", "progress");
    // A folder occupying the temporary name makes the write fail before it reaches the real file.
    mFolder.MakeDir("home/qsf.csv.tmp");
    EXPECT_FALSE(DiskUtils::WriteFile("qsf.csv", "new", 3, 1, 0));
    EXPECT_EQ(mFolder.Read("home/qsf.csv"), "progress");
    // Missing folders are not created on the way; the write fails instead.
    EXPECT_FALSE(DiskUtils::WriteFile("nofolder/qsf.csv", "new", 3, 1, 0));
    EXPECT_FALSE(mFolder.Has("home/nofolder"));
}

TEST_F(DiskUtilsTest, FilesCountTheirPosition)
{
    mFolder.Write("home/f.bin", "0123456789");
    std::unique_ptr<CFile> file(CFile::OpenForRead("f.bin", 1, 0));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetSize(), 10);
    struct Step {
        int skip;
        int answered;
        int position;
    };
    // The steps build on each other: 4 and then 2 lead to position 6. Zero and negative skips
    // answer 0 and leave the position alone, so only Rewind goes back.
    const Step steps[] = {{0, 0, 0}, {-3, 0, 0}, {4, 4, 4}, {0, 0, 4}, {-1, 0, 4}, {2, 2, 6}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.skip);
        EXPECT_EQ(file->Skip(s.skip), s.answered);
        EXPECT_EQ(file->GetPosition(), s.position);
    }
    char bytes[8] = {};
    // A read past the end answers (and counts) what it got.
    EXPECT_EQ(file->Read(bytes, 8), 4);
    EXPECT_EQ(std::string(bytes, 4), "6789");
    EXPECT_EQ(file->GetPosition(), 10);
    EXPECT_EQ(file->Rewind(), 0);
    EXPECT_EQ(file->GetPosition(), 0);
    EXPECT_EQ(file->Read(bytes, 2), 2);
    EXPECT_EQ(std::string(bytes, 2), "01");
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(file->Read(bytes, 2), 0);
    EXPECT_EQ(CFile::OpenForRead("missing.bin", 1, 0), nullptr);
}

// Every read is seen before its file is opened, missing files included;
// writes are not reads.
TEST_F(DiskUtilsTest, AReadObserverSeesEveryRead)
{
    struct Seen {
        std::vector<std::string> reads;
        static void Add(const char* name, int location, void* user)
        {
            // Joins name and location, so one comparison covers both, along with the order of the
            // reads.
            static_cast<Seen*>(user)->reads.push_back(std::string(name) + "@" + std::to_string(location));
        }
    };
    Seen seen;
    DiskUtils::SetReadObserver(&Seen::Add, &seen);
    ASSERT_TRUE(DiskUtils::WriteFile("a.dat", "a", 1, DiskUtils::kLocationSaves, 0));
    EXPECT_EQ(Read("a.dat", DiskUtils::kLocationSaves), "a");
    EXPECT_EQ(Read("first_a.dat", DiskUtils::kLocationGameFiles), "<none>");
    // The read that follows must go unrecorded, which is why three reads leave two entries.
    DiskUtils::SetReadObserver(nullptr, nullptr);
    EXPECT_EQ(Read("a.dat", DiskUtils::kLocationSaves), "a");
    EXPECT_EQ(seen.reads, (std::vector<std::string>{"a.dat@1", "first_a.dat@0"}));
}

}  // namespace
