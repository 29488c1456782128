/*
 * Checks CFileList against real directories made in a test folder: the order and kind of its
 * entries, the answers for an index past the end and the result for a directory that does not
 * exist.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "tessel/io/CFileList.h"

namespace tessel::io {
namespace {

using boost::intrusive_ptr;

TEST(FileListTest, ListsEveryEntrySortedWithoutCase)
{
    tesseltest::FileTestFolder folder;
    folder.makeDir("list/Dir");
    folder.write("list/b", "bb");
    folder.write("list/A", "a");
    folder.write("list/c", "ccc");
    folder.write("list/.hidden", "");

    intrusive_ptr<CFileList> list(new CFileList("list"));
    ASSERT_EQ(list->getFileCount(), 5u);
    // A dot sorts before the letters, and ignoring case puts Dir last; by byte values it would
    // stand before b.
    const char* expected[] = {".hidden", "A", "b", "c", "Dir"};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_STREQ(list->getFileName(i), expected[i]);
    }
    EXPECT_TRUE(list->isDirectory(4));
    EXPECT_FALSE(list->isDirectory(2));
    EXPECT_EQ(list->getEntry(3)->size, 3u);
    // The iterator joins the resolved directory with the name.
    EXPECT_EQ(std::string(list->getFullFileName(1)), folder / "list/A");
}

TEST(FileListTest, IndexAtTheCountHasNothing)
{
    tesseltest::FileTestFolder folder;
    folder.makeDir("one");
    folder.write("one/x", "");
    intrusive_ptr<CFileList> list(new CFileList("one"));
    // With one entry the valid index is 0, so 1 is the first that must be refused rather than read
    // past the end.
    ASSERT_EQ(list->getFileCount(), 1u);
    EXPECT_EQ(list->getFileName(1), nullptr);
    EXPECT_EQ(list->getFullFileName(1), nullptr);
    EXPECT_FALSE(list->isDirectory(1));
    EXPECT_EQ(list->getEntry(1), nullptr);
}

TEST(FileListTest, MissingDirectoryGivesAnEmptyList)
{
    tesseltest::FileTestFolder folder;
    intrusive_ptr<CFileList> list(new CFileList("nowhere"));
    EXPECT_EQ(list->getFileCount(), 0u);
}

}  // namespace
}  // namespace tessel::io
