#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "tessel/io/CTrackedWriteFile.h"
#include "tessel/io/CWriteFile.h"
#include "zkf/io/CrcList.h"
#include "zktest/ScopedEnv.h"

namespace tessel::io {
namespace {

using boost::intrusive_ptr;

class WriteFileTest : public ::testing::Test {
protected:
    void TearDown() override { zkf::CrcList::Clear(); }

    tesseltest::FileTestFolder folder;
    tesseltest::RecordingLogger logger;
};

s32 writeText(IWriteFile& file, const std::string& text)
{
    return file.write(text.data(), static_cast<u32>(text.size()));
}

TEST_F(WriteFileTest, CreatesTruncatesAndAppends)
{
    folder.write("out.txt", "old content");
    intrusive_ptr<IWriteFile> file = createWriteFile("out.txt", false, false);
    ASSERT_TRUE(file);
    EXPECT_STREQ(file->getFileName(), "out.txt");
    EXPECT_EQ(std::string(file->getFullPath()), folder / "out.txt");
    EXPECT_EQ(writeText(*file, "new"), 3);
    EXPECT_EQ(file->getPos(), 3);
    file.reset();
    EXPECT_EQ(folder.read("out.txt"), "new");

    intrusive_ptr<IWriteFile> appended = createWriteFile("out.txt", true, false);
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->getPos(), 3);
    EXPECT_EQ(writeText(*appended, "er"), 2);
    appended.reset();
    EXPECT_EQ(folder.read("out.txt"), "newer");

    intrusive_ptr<IWriteFile> created = createWriteFile("fresh.txt", false, false);
    ASSERT_TRUE(created);
    writeText(*created, "abcdef");
    EXPECT_TRUE(created->seek(1));
    writeText(*created, "X");
    EXPECT_TRUE(created->seek(2, true));
    EXPECT_EQ(created->getPos(), 4);
    writeText(*created, "Y");
    created->flush();
    created.reset();
    EXPECT_EQ(folder.read("fresh.txt"), "aXcdYf");
    EXPECT_TRUE(logger.messages.empty());
}

TEST_F(WriteFileTest, AppendingToAMissingFileFails)
{
    EXPECT_FALSE(createWriteFile("missing.txt", true, false));
    EXPECT_FALSE(createWriteFile("no-such-dir/file.txt", false, false));
    ASSERT_EQ(logger.messages.size(), 2u);
    EXPECT_EQ(logger.messages[0].text, "Cannot open file missing.txt");
    EXPECT_EQ(logger.messages[1].text, "Cannot open file no-such-dir/file.txt");
    EXPECT_EQ(logger.messages[1].level, ELL_ERROR);
}

TEST_F(WriteFileTest, EmptyNameOpensNothing)
{
    EXPECT_FALSE(createWriteFile("", false, false));
    intrusive_ptr<CWriteFile> file(new CWriteFile("", false));
    EXPECT_FALSE(file->isOpen());
    EXPECT_EQ(writeText(*file, "abc"), 0);
    EXPECT_FALSE(file->seek(0));
    EXPECT_EQ(file->getPos(), 0);
}

uint32_t crcOf(const std::string& text)
{
    return zkf::CrcList::Crc32(text.data(), text.size(), 0);
}

TEST_F(WriteFileTest, TrackedFileKeepsTheChecksumOfTheWholeContent)
{
    zkf::CrcList::Add("save.bin", 12345, true);
    intrusive_ptr<IWriteFile> file = createWriteFile("save.bin", false, true);
    ASSERT_TRUE(file);
    writeText(*file, "first ");
    writeText(*file, "second");
    file.reset();

    uint32_t checksum = 0;
    bool dynamic = false;
    ASSERT_TRUE(zkf::CrcList::Get("save.bin", &checksum, &dynamic));
    EXPECT_TRUE(dynamic);
    EXPECT_EQ(checksum, crcOf("first second"));

    // Appending goes on from the stored checksum.
    intrusive_ptr<CCrcWriteFile> appended(new CCrcWriteFile("save.bin", true));
    ASSERT_TRUE(appended->isOpen());
    writeText(*appended, "!");
    ASSERT_TRUE(zkf::CrcList::Get("save.bin", &checksum, &dynamic));
    EXPECT_EQ(checksum, crcOf("first second!"));
}

TEST_F(WriteFileTest, UntrackedNamesStayOutOfTheTable)
{
    intrusive_ptr<IWriteFile> file = createWriteFile("other.bin", false, true);
    ASSERT_TRUE(file);
    writeText(*file, "data");
    EXPECT_FALSE(zkf::CrcList::Has("other.bin"));
}

TEST_F(WriteFileTest, EntriesFollowRewritesAppendsAndFailedOpens)
{
    zkf::CrcList::SetDynamicListPath("saves.dyn.crc");
    const std::string blocks[] = {"alpha", "-beta-", "gamma"};
    // zlib's own checksum of the three blocks, one after the other.
    uLong expected = crc32(0L, Z_NULL, 0);
    for (const std::string& block : blocks) {
        expected = crc32(expected, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
    }

    struct SCase {
        const char* name;
        bool listed;
        bool dynamic;
        bool append;
        bool opens;
        uint32_t checksum;
        bool dynamicAfter;
    };
    const SCase cases[] = {
        // A rewrite starts again from 0 and folds every block in.
        {"rewritten.bin", true, false, false, true, static_cast<uint32_t>(expected), true},
        // Appending to an entry without the dynamic mark leaves it alone.
        {"static.bin", true, false, true, true, 777, false},
        // A file that cannot be opened keeps its entry: its old content is
        // still there and must still pass its check.
        {"no-such-dir/save.bin", true, true, false, false, 777, true},
        {"no-such-dir/static.bin", true, false, false, false, 777, false},
        {"unlisted.bin", false, false, false, true, 0, false},
    };
    folder.write("static.bin", "");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.listed) {
            zkf::CrcList::Add(c.name, 777, c.dynamic);
        }
        intrusive_ptr<IWriteFile> file = createWriteFile(c.name, c.append, true);
        ASSERT_EQ(static_cast<bool>(file), c.opens);
        for (const std::string& block : blocks) {
            if (file) {
                EXPECT_EQ(writeText(*file, block), static_cast<s32>(block.size()));
            }
        }
        file.reset();
        uint32_t checksum = 0;
        bool dynamic = false;
        ASSERT_EQ(zkf::CrcList::Get(c.name, &checksum, &dynamic), c.listed);
        if (c.listed) {
            EXPECT_EQ(checksum, c.checksum);
            EXPECT_EQ(dynamic, c.dynamicAfter);
        }
    }
    // The saved dynamic list holds the rewritten file's final checksum.
    EXPECT_NE(folder.read("saves.dyn.crc").find("rewritten.bin " + std::to_string(expected) + "\n"), std::string::npos);
}

class TemporaryWriteFileTest : public WriteFileTest {
protected:
    void SetUp() override
    {
        folder.makeDir("tmp");
        m_tmpDir.emplace("TMPDIR", (folder / "tmp").c_str());
    }
    void TearDown() override
    {
        m_tmpDir.reset();
        WriteFileTest::TearDown();
    }

    std::optional<zktest::ScopedEnv> m_tmpDir;
};

TEST_F(TemporaryWriteFileTest, MakesAFreshNameOfTmpAndFourteenCharacters)
{
    intrusive_ptr<IWriteFile> first = createTemporaryWriteFile();
    intrusive_ptr<IWriteFile> second = createTemporaryWriteFile();
    ASSERT_TRUE(first && second);
    EXPECT_STRNE(first->getFileName(), second->getFileName());

    const std::string prefix = folder / "tmp/tmp";
    const std::string name = first->getFileName();
    ASSERT_EQ(name.size(), prefix.size() + 14);
    EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0);
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(name[i]))) << name;
    }

    writeText(*first, "scratch");
    first.reset();
    EXPECT_EQ(folder.read(name.substr(folder.path().size() + 1)), "scratch");
}

TEST_F(TemporaryWriteFileTest, UnusableDirectoryGivesNull)
{
    m_tmpDir->Set((folder / "no-such-dir").c_str());
    EXPECT_FALSE(createTemporaryWriteFile());
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0].level, ELL_ERROR);
}

}  // namespace
}  // namespace tessel::io
