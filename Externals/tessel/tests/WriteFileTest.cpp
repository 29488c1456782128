/*
 * Exercises file writing on real files: plain writes, appends and seeks, checksum tracking through
 * zkf::CrcList, and temporary files with drawn names. The usual path is to get a file from a
 * factory function, write, release the handle and read the bytes back from a scratch folder. The
 * checksum table and the source of name draws are global, so the fixture and a scoped helper reset
 * them after use. The temporary-file tests also point TMPDIR into the scratch folder before a name
 * is made.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
    // The checksum table is static and outlives each test, so an entry left behind could make a
    // later test's file tracked.
    void TearDown() override { zkf::CrcList::Clear(); }

    // Relative names used by the tests resolve inside this folder; the full path check on out.txt
    // relies on that.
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
    // The open must have cut the old eleven bytes, otherwise "new content" would remain.
    EXPECT_EQ(writeText(*file, "new"), 3);
    EXPECT_EQ(file->getPos(), 3);
    file.reset();
    EXPECT_EQ(folder.read("out.txt"), "new");

    intrusive_ptr<IWriteFile> appended = createWriteFile("out.txt", true, false);
    ASSERT_TRUE(appended);
    // Append mode starts at the end of the file, so the position is already 3 before the first
    // write.
    EXPECT_EQ(appended->getPos(), 3);
    EXPECT_EQ(writeText(*appended, "er"), 2);
    appended.reset();
    EXPECT_EQ(folder.read("out.txt"), "newer");

    intrusive_ptr<IWriteFile> created = createWriteFile("fresh.txt", false, false);
    ASSERT_TRUE(created);
    writeText(*created, "abcdef");
    // From abcdef, X at 1 gives aXcdef and leaves the position at 2. The relative seek by 2 then
    // reaches 4, where Y replaces the e.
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

// Append mode does not create a file, and a missing directory is not created either. Each refusal
// gives null and logs one message.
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
    // Built directly because the factory returns null for this name, which would hide how an
    // unopened file behaves: writes report 0 bytes, seeks fail and the position stays 0.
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
    // The entry has to be in the table before the file is opened, since a name without one is not
    // tracked. The rewrite must drop the 12345 and not carry it into the new checksum.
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
    // Read while the file is still open, so the write itself must have updated the table.
    ASSERT_TRUE(zkf::CrcList::Get("save.bin", &checksum, &dynamic));
    EXPECT_EQ(checksum, crcOf("first second!"));
}

TEST_F(WriteFileTest, UntrackedNamesStayOutOfTheTable)
{
    // Tracking is requested here, yet a name without an entry must not gain one by being written.
    intrusive_ptr<IWriteFile> file = createWriteFile("other.bin", false, true);
    ASSERT_TRUE(file);
    writeText(*file, "data");
    EXPECT_FALSE(zkf::CrcList::Has("other.bin"));
}

TEST_F(WriteFileTest, EntriesFollowRewritesAppendsAndFailedOpens)
{
    // Sets where the dynamic entries are saved; the last check of this test reads that list back.
    zkf::CrcList::SetDynamicListPath("saves.dyn.crc");
    const std::string blocks[] = {"alpha", "-beta-", "gamma"};
    // zlib's own checksum of the three blocks, one after the other.
    uLong expected = crc32(0L, Z_NULL, 0);
    for (const std::string& block : blocks) {
        expected = crc32(expected, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
    }

    // The first three flags set up the entry and the open call; the other fields are what must
    // hold afterwards. For an unlisted name checksum and dynamicAfter are not compared.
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
    // The appending row needs an existing file, because appending to a missing one fails to open.
    folder.write("static.bin", "");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.listed) {
            // Every listed row starts at 777, so finding 777 at the end shows that the checksum
            // was left alone.
            zkf::CrcList::Add(c.name, 777, c.dynamic);
        }
        intrusive_ptr<IWriteFile> file = createWriteFile(c.name, c.append, true);
        ASSERT_EQ(static_cast<bool>(file), c.opens);
        for (const std::string& block : blocks) {
            if (file) {
                EXPECT_EQ(writeText(*file, block), static_cast<s32>(block.size()));
            }
        }
        // Resetting a null pointer is harmless, so the rows that fail to open can share this path.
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

// Sends temporary files into a tmp directory of the scratch folder by overriding TMPDIR for one
// test. The directory has to be made first, since creation fails in a missing one.
class TemporaryWriteFileTest : public WriteFileTest {
protected:
    void SetUp() override
    {
        folder.makeDir("tmp");
        m_tmpDir.emplace("TMPDIR", (folder / "tmp").c_str());
    }
    void TearDown() override
    {
        // The override is destroyed while the folder it points into still exists.
        m_tmpDir.reset();
        WriteFileTest::TearDown();
    }

    // Empty until SetUp has made the directory, then ended explicitly by TearDown.
    std::optional<zktest::ScopedEnv> m_tmpDir;
};

TEST_F(TemporaryWriteFileTest, MakesAFreshNameOfTmpAndFourteenCharacters)
{
    intrusive_ptr<IWriteFile> first = createTemporaryWriteFile();
    intrusive_ptr<IWriteFile> second = createTemporaryWriteFile();
    ASSERT_TRUE(first && second);
    EXPECT_STRNE(first->getFileName(), second->getFileName());

    // The first tmp is the directory, the second the fixed start of the file name.
    const std::string prefix = folder / "tmp/tmp";
    const std::string name = first->getFileName();
    ASSERT_EQ(name.size(), prefix.size() + 14);
    EXPECT_EQ(name.compare(0, prefix.size(), prefix), 0);
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        // isalnum is undefined for negative char values, hence the cast.
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(name[i]))) << name;
    }

    writeText(*first, "scratch");
    first.reset();
    // Strips the folder path and its separator, because folder.read takes names relative to the
    // folder.
    EXPECT_EQ(folder.read(name.substr(folder.path().size() + 1)), "scratch");
}

// Feeds the name draws from a script, repeating its last value once it runs
// out, and restores the C library's rand afterwards.
class ScriptedNameDraws {
public:
    // Installs a lambda that captures this, so the object must stay at one address and live until
    // the destructor uninstalls it. The script needs at least one value, since the index is capped
    // at size() - 1.
    explicit ScriptedNameDraws(std::vector<int> draws) : m_draws(std::move(draws))
    {
        setTemporaryNameRandomSource([this] {
            const int value = m_draws[std::min(m_next, m_draws.size() - 1)];
            ++m_next;
            return value;
        });
    }
    ~ScriptedNameDraws() { setTemporaryNameRandomSource(nullptr); }
    // The destructor of a copy would uninstall the source while the original was still in use.
    ScriptedNameDraws(const ScriptedNameDraws&) = delete;
    ScriptedNameDraws& operator=(const ScriptedNameDraws&) = delete;

    // Goes on counting past the end of the script, so repeated values are included.
    size_t drawn() const { return m_next; }

private:
    std::vector<int> m_draws;
    size_t m_next = 0;
};

// Fourteen draws of one value: "0" for 0, "A" for 10, "a" for 36, "z" for
// 61; larger draws are taken modulo the alphabet.
std::vector<int> nameOf(std::initializer_list<int> perName)
{
    std::vector<int> draws;
    for (const int value : perName) {
        draws.insert(draws.end(), 14, value);
    }
    return draws;
}

// Each attempt takes 14 draws, so drawn tells how many names were tried: 14 for one, 28 after one
// rejection, 42 after two. In the last row 63 wraps to 1 in the alphabet of 62, which gives the
// taken name of ones, and 61 then gives z.
TEST_F(TemporaryWriteFileTest, NameIsDrawnAgainWhileAFileHasIt)
{
    struct Case {
        const char* label;
        std::vector<int> draws;
        // Names placed in tmp beforehand; a trailing slash asks for a folder instead of a file.
        std::vector<std::string> existing;
        std::string expected;
        size_t drawn;
    };
    const std::vector<Case> cases = {
        {"free at once", nameOf({0, 10}), {}, "tmp00000000000000", 14},
        {"one taken", nameOf({0, 10}), {"tmp00000000000000"}, "tmpAAAAAAAAAAAAAA", 28},
        {"a folder takes it too", nameOf({36, 10}), {"tmpaaaaaaaaaaaaaa/"}, "tmpAAAAAAAAAAAAAA", 28},
        {"two taken", nameOf({0, 10, 36}), {"tmp00000000000000", "tmpAAAAAAAAAAAAAA"}, "tmpaaaaaaaaaaaaaa", 42},
        {"draws wrap", nameOf({62 + 1, 61}), {"tmp11111111111111"}, "tmpzzzzzzzzzzzzzz", 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Leftovers would change later rows: the folder tmpaaaaaaaaaaaaaa from the third row is
        // the name the fourth expects to be free.
        std::filesystem::remove_all(folder / "tmp");
        folder.makeDir("tmp");
        for (const std::string& name : c.existing) {
            if (name.back() == '/') {
                folder.makeDir("tmp/" + name.substr(0, name.size() - 1));
            } else {
                folder.write("tmp/" + name, "taken");
            }
        }
        // Made anew for each row, so the script and the draw count start from 0.
        ScriptedNameDraws draws(c.draws);
        EXPECT_EQ(makeTemporaryFileName(), folder / ("tmp/" + c.expected));
        EXPECT_EQ(draws.drawn(), c.drawn);
        // Nothing is created by the name alone.
        EXPECT_FALSE(std::filesystem::exists(folder / ("tmp/" + c.expected)));
    }
}

TEST_F(TemporaryWriteFileTest, NeverOpensALinkThatTookTheName)
{
    // A dangling link is no file to the existence check, so the name is
    // handed out; the exclusive create must still refuse it rather than
    // write through the link.
    const std::string target = folder / "victim.txt";
    std::filesystem::create_symlink(target, folder / "tmp/tmp00000000000000");
    // The script goes on giving 0, so any further try would meet the same link.
    ScriptedNameDraws draws(nameOf({0}));
    EXPECT_FALSE(createTemporaryWriteFile());
    EXPECT_FALSE(std::filesystem::exists(target));
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0].level, ELL_ERROR);
}

TEST_F(TemporaryWriteFileTest, CreatesUnderTheFirstFreeName)
{
    folder.write("tmp/tmp00000000000000", "taken");
    ScriptedNameDraws draws(nameOf({0, 10}));
    intrusive_ptr<IWriteFile> file = createTemporaryWriteFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(std::string(file->getFileName()), folder / "tmp/tmpAAAAAAAAAAAAAA");
    file.reset();
    // The file that held the first name must be neither truncated nor written to.
    EXPECT_EQ(folder.read("tmp/tmp00000000000000"), "taken");
}

TEST_F(TemporaryWriteFileTest, UnusableDirectoryGivesNull)
{
    // Changes the fixture's own override, which TearDown still ends.
    m_tmpDir->Set((folder / "no-such-dir").c_str());
    EXPECT_FALSE(createTemporaryWriteFile());
    ASSERT_EQ(logger.messages.size(), 1u);
    EXPECT_EQ(logger.messages[0].level, ELL_ERROR);
}

}  // namespace
}  // namespace tessel::io
