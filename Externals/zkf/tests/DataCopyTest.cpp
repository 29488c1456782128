/*
 * Exercises copying the data directory tree to a second location and removing that copy again.
 * Each test builds a small tree with nested levels and a hidden file, then chooses a DataCopy
 * directory that is separate from the data, the same as it, inside it or around it. After each
 * copy or removal the source files are read back, because a wrong choice of directory could
 * overwrite or delete them.
 */
#include <gtest/gtest.h>

#include <string>

#include "ArchiveTestSupport.h"
#include "FsTestDir.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"

namespace zkf {
namespace {

class DataCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.MakeDir("data/levels/deep");
        dir.Write("data/top.txt", "top");
        dir.Write("data/levels/one.lvl", "level one");
        dir.Write("data/levels/deep/two.lvl", "level two");
        dir.Write("data/.secret", "hidden");
        fs.SetDataDir((dir / "data").c_str());
    }

    // Leaves out the hidden file; a test that cares about it checks it separately.
    void ExpectDataIntact()
    {
        EXPECT_EQ(dir.Read("data/top.txt"), "top");
        EXPECT_EQ(dir.Read("data/levels/one.lvl"), "level one");
        EXPECT_EQ(dir.Read("data/levels/deep/two.lvl"), "level two");
    }

    test::FsTestDir dir;
    Fs fs;
    FileStreamManager manager;
};

TEST_F(DataCopyTest, TheDataTreeIsCopiedWithoutHiddenEntries)
{
    fs.SetDir(FsLocation::DataCopy, (dir / "copy").c_str());
    test::ConsoleCapture console;
    ASSERT_TRUE(fs.CopyDataToHome());
    EXPECT_EQ(dir.Read("copy/top.txt"), "top");
    EXPECT_EQ(dir.Read("copy/levels/one.lvl"), "level one");
    EXPECT_EQ(dir.Read("copy/levels/deep/two.lvl"), "level two");
    EXPECT_FALSE(dir.Has("copy/.secret"));
    // Progress messages give paths relative to the data directory, starting with "./".
    EXPECT_TRUE(console.Has("dir: ./levels\n"));
    EXPECT_TRUE(console.Has("dir: ./levels/deep\n"));
    EXPECT_TRUE(console.Has("copy ./levels/one.lvl from data to home\n"));
    ExpectDataIntact();

    ASSERT_TRUE(fs.RemoveDataCopy());
    EXPECT_FALSE(dir.Has("copy"));
    ExpectDataIntact();
}

TEST_F(DataCopyTest, ACopyOntoTheDataTreeItselfIsRefusedAndChangesNothing)
{
    struct Case {
        const char* what;
        std::string copyDir;
    };
    // The last path differs as text but leads back to the data directory through "..", so
    // comparing the strings would not be enough to refuse it.
    const Case cases[] = {
        {"unset", ""},
        {"the data directory", dir / "data"},
        {"the data directory by another name", dir / "data/levels/.."},
    };
    for (const Case& c : cases) {
        fs.SetDir(FsLocation::DataCopy, c.copyDir.c_str());
        test::ConsoleCapture console;
        EXPECT_FALSE(fs.CopyDataToHome()) << c.what;
        EXPECT_FALSE(fs.RemoveDataCopy()) << c.what;
        ExpectDataIntact();
        EXPECT_EQ(dir.Read("data/.secret"), "hidden");
    }
}

TEST_F(DataCopyTest, ACopyInsideTheDataTreeIsNotCopiedIntoItself)
{
    fs.SetDir(FsLocation::DataCopy, (dir / "data/copy").c_str());
    ASSERT_TRUE(fs.CopyDataToHome());
    EXPECT_EQ(dir.Read("data/copy/levels/deep/two.lvl"), "level two");
    // The copy lies within the tree being walked, so without an exception for it the walk would
    // meet its own output.
    EXPECT_FALSE(dir.Has("data/copy/copy"));
    ExpectDataIntact();
}

TEST_F(DataCopyTest, RemoveDataCopyRefusesADirectoryHoldingTheData)
{
    // This is the parent of "data", so removing it would delete the source as well.
    fs.SetDir(FsLocation::DataCopy, dir.Path().c_str());
    EXPECT_FALSE(fs.RemoveDataCopy());
    ExpectDataIntact();
}

}  // namespace
}  // namespace zkf
