/*
 * Checks a folder reader against real files on disk: how it normalises its base path, opens files
 * below it, and answers for names it cannot find. The fixture writes the files first and then
 * points the file system at their parent, so the readers can use short relative base paths.
 */
#include <gtest/gtest.h>

#include <string>

#include "ArchiveFixtures.h"
#include "RecordingLogger.h"
#include "tessel/io/CFolderReader.h"
#include "zkf/io/Fs.h"

namespace {

using boost::intrusive_ptr;
using tessel::io::CFolderReader;
using tessel::io::IReadFile;

class FolderReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tesseltest::writeFile(dir / "data/mods/readme.txt", "from the folder");
        tesseltest::writeFile(dir / "data/mods/sub/deep.txt", "deeper");
        // The data directory is the parent of "mods", which is why a base path of "mods" reaches
        // data/mods.
        fs.SetDataDir((dir / "data").c_str());
    }

    tesseltest::ArchiveTempDir dir;
    // Declared after the folder, so it is destroyed before the folder is.
    zkf::Fs fs;
};

TEST_F(FolderReaderTest, BasePathAlwaysEndsWithASeparator)
{
    struct Case {
        const char* given;
        const char* kept;
    };
    // Either slash counts as a separator and is kept as given; an empty path still gains one.
    const Case cases[] = {{"mods", "mods/"}, {"mods/", "mods/"}, {"mods\\", "mods\\"}, {"", "/"}};
    for (const Case& c : cases) {
        intrusive_ptr<CFolderReader> reader(new CFolderReader(nullptr, c.given, true, true));
        EXPECT_STREQ(reader->getBasePath(), c.kept) << c.given;
    }
}

TEST_F(FolderReaderTest, OpensFilesUnderItsBasePathUnderTheAskedName)
{
    intrusive_ptr<CFolderReader> reader(new CFolderReader(nullptr, "mods", true, true));
    intrusive_ptr<IReadFile> file = reader->openFile("readme.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(tesseltest::readRest(*file), "from the folder");
    EXPECT_STREQ(file->getFileName(), "readme.txt");
    EXPECT_EQ(tesseltest::readRest(*reader->openFile("sub/deep.txt")), "deeper");
    EXPECT_TRUE(reader->existFile("sub/deep.txt"));
}

TEST_F(FolderReaderTest, UnknownNamesGiveNullAndTheArchiveInterfaceStaysEmpty)
{
    tesseltest::RecordingLogger log;
    intrusive_ptr<CFolderReader> reader(new CFolderReader(nullptr, "mods/", true, true));
    EXPECT_FALSE(reader->openFile("missing.txt"));
    EXPECT_FALSE(reader->existFile("missing.txt"));
    EXPECT_FALSE(reader->existFile(nullptr));
    EXPECT_FALSE(reader->openFile(nullptr));
    // An unknown name is not an error worth a message.
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(reader->getFileCount(), 0u);
    // This file exists in the folder, so the null does not come from an unknown name.
    EXPECT_FALSE(reader->createAndOpenFile("readme.txt"));
    EXPECT_EQ(reader->getArchiveFile(), nullptr);
}

}  // namespace
