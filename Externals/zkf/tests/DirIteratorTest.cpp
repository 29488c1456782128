/*
 * Checks directory iteration over a small tree that is built for each test: an empty directory,
 * and a mixed one holding a file, a subdirectory and a hidden entry of each kind. The iterator's
 * paths are relative to the data directory that SetUp gives to Fs, so that has to happen before an
 * iterator is opened. A successful open already stands on the first entry; callers read it, then
 * call Next until it answers false, and the error code tells the end of the list from a failure.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "FsTestDir.h"
#include "zkf/io/DirIterator.h"
#include "zkf/io/Fs.h"
#include "zktest/SystemFacts.h"

namespace zkf {
namespace {

constexpr int kDirs = DirIterator::kIncludeDirectories;
constexpr int kFiles = DirIterator::kIncludeFiles;
constexpr int kHidden = DirIterator::kIncludeHidden;

class DirIteratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.MakeDir("data/empty");
        dir.MakeDir("data/mixed/sub");
        // The five characters are the size that the entry test expects.
        dir.Write("data/mixed/file.txt", "12345");
        dir.Write("data/mixed/.hidden", "h");
        dir.MakeDir("data/mixed/.hiddendir");
        fs.SetDataDir((dir / "data").c_str());
    }

    // Every name the iteration yields, marked "/" for directories and "*"
    // for hidden entries.
    static std::set<std::string> Names(const char* path, int flags)
    {
        // A set, because the order in which a directory lists its entries is not defined.
        std::set<std::string> names;
        DirIterator it;
        // Open also answers false when the directory exists but nothing matches the flags, so an
        // empty set can mean either.
        if (!it.Open(path, flags)) {
            return names;
        }
        do {
            names.insert(std::string(it.GetName()) + (it.IsDirectory() ? "/" : "") + (it.IsHidden() ? "*" : ""));
        } while (it.Next());
        EXPECT_EQ(it.GetError(), DirIterator::kErrorNoMoreEntries);
        return names;
    }

    // Members are destroyed in reverse order, so the tree outlives the Fs that points into it.
    test::FsTestDir dir;
    Fs fs;
};

TEST_F(DirIteratorTest, FlagsChooseDirectoriesFilesAndHiddenEntries)
{
    using Set = std::set<std::string>;
    struct Case {
        int flags;
        Set names;
    };
    // The hidden flag only widens what the other two select, so on its own it yields nothing. The
    // entries "." and ".." do not appear even with all three flags set.
    const Case cases[] = {
        {kFiles, Set{"file.txt"}},
        {kDirs, Set{"sub/"}},
        {kDirs | kFiles, Set{"file.txt", "sub/"}},
        {kFiles | kHidden, Set{"file.txt", ".hidden*"}},
        {kDirs | kFiles | kHidden, Set{"file.txt", "sub/", ".hidden*", ".hiddendir/*"}},
        {kHidden, Set{}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Names("mixed", c.flags), c.names) << "flags 0x" << std::hex << c.flags;
    }
}

TEST_F(DirIteratorTest, EmptyAndMissingDirectoriesFailWithTheirErrors)
{
    DirIterator empty;
    EXPECT_FALSE(empty.Open("empty", kDirs | kFiles | kHidden));
    EXPECT_EQ(empty.GetError(), DirIterator::kErrorNoMoreEntries);

    DirIterator missing("missing", kDirs | kFiles);
    EXPECT_EQ(missing.GetError(), DirIterator::kErrorSearchFailed);
    // Next on an iterator whose open failed replaces the search error with kErrorNoSearch, so the
    // reason has to be read before.
    EXPECT_FALSE(missing.Next());
    EXPECT_EQ(missing.GetError(), DirIterator::kErrorNoSearch);

    DirIterator never;
    EXPECT_FALSE(never.Next());
    EXPECT_EQ(never.GetError(), DirIterator::kErrorNoSearch);
}

TEST_F(DirIteratorTest, NextAfterTheLastEntryKeepsAnsweringFalse)
{
    DirIterator it("mixed", kFiles);
    ASSERT_EQ(it.GetError(), DirIterator::kErrorNone);
    EXPECT_STREQ(it.GetName(), "file.txt");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(it.Next());
        EXPECT_EQ(it.GetError(), DirIterator::kErrorNoMoreEntries);
    }
    // Close resets the error and forgets the search: Next still answers false, but now with
    // kErrorNoSearch instead of kErrorNoMoreEntries.
    it.Close();
    EXPECT_EQ(it.GetError(), DirIterator::kErrorNone);
    EXPECT_FALSE(it.Next());
    EXPECT_EQ(it.GetError(), DirIterator::kErrorNoSearch);
}

TEST_F(DirIteratorTest, AnEntryCarriesItsPathSizeAndTimes)
{
    // The directory holds a single visible file, so the first entry is known despite the undefined
    // order.
    DirIterator it("mixed", kFiles);
    ASSERT_STREQ(it.GetName(), "file.txt");
    const DirIterator::Entry& entry = it.GetEntry();
    // The entry has the full path, while GetDirectory below still answers the relative one passed
    // in.
    EXPECT_EQ(entry.path, dir / "data/mixed/file.txt");
    EXPECT_EQ(entry.size, 5u);
    EXPECT_FALSE(entry.isDirectory);
    EXPECT_FALSE(entry.isHidden);
    zktest::FileTimes times;
    ASSERT_TRUE(zktest::ReadFileTimes(entry.path, times));
    // The creation time is the file's status-change time, which also moves when, for instance, its
    // permissions change.
    EXPECT_EQ(entry.creationTime, times.statusChange);
    EXPECT_EQ(entry.lastWriteTime, times.lastWrite);
    EXPECT_EQ(entry.lastAccessTime, times.lastAccess);
    EXPECT_EQ(it.GetDirectory(), "mixed");
    EXPECT_EQ(it.GetFlags(), kFiles);
}

TEST_F(DirIteratorTest, ASubIteratorSearchesBelowItsParentsDirectory)
{
    dir.Write("data/mixed/sub/inner.txt", "i");
    DirIterator parent("mixed", kDirs);
    ASSERT_STREQ(parent.GetName(), "sub");
    // The name is joined to the parent's directory, "mixed" and "sub" giving "mixed/sub"; a null
    // name, as further down, searches the parent's own directory again.
    DirIterator sub(parent, parent.GetName(), kFiles);
    EXPECT_EQ(sub.GetDirectory(), "mixed/sub");
    EXPECT_STREQ(sub.GetName(), "inner.txt");

    DirIterator same(parent, nullptr, kFiles);
    EXPECT_EQ(same.GetDirectory(), "mixed");
    EXPECT_STREQ(same.GetName(), "file.txt");
}

}  // namespace
}  // namespace zkf
