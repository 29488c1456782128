/*
 * Checks how a FileStream opens, reads, writes and seeks in the locations Fs knows, including
 * masked headers, checksum checks, redirects and path lookup. The fixture creates a folder per
 * kind of location and keeps an Fs and a stream manager alive for the streams. Tests write files
 * directly through the test directory, open them through the stream and compare both sides.
 * Redirects and alternate directories are static, so the tests that set them also undo them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "FsTestDir.h"
#include "zkf/core/Console.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsChecksumVerifier.h"

namespace zkf {
namespace {

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "extra" and "copy" are not made known to Fs; tests reach them by absolute path.
        for (const char* sub : {"data", "home", "temp", "extra", "copy"}) {
            dir.MakeDir(sub);
        }
        fs.SetDataDir((dir / "data").c_str());
        fs.SetHomeDir((dir / "home").c_str());
        fs.SetTempDir((dir / "temp").c_str());
    }

    // Asks for 16 bytes more than the reported size, so a read that runs past that size would
    // show. Reading starts at the current position, and a failed read gives an empty string.
    static std::string ReadAll(FileStream& stream)
    {
        std::string out(stream.GetSize() + 16, '\0');
        const int32_t read = stream.Read(out.data(), static_cast<uint32_t>(out.size()));
        out.resize(read > 0 ? static_cast<size_t>(read) : 0);
        return out;
    }

    test::FsTestDir dir;
    Fs fs;
    FileStreamManager manager;
};

struct Location {
    int flags;
    const char* folder;
    bool absolute;  // locations without a directory take paths as given
};

// CurrentDir shares the folder "extra" with Extra; the paths are absolute, so the flag is what
// differs.
constexpr Location kLocations[] = {
    {FsLocation::Data, "data", false},  {FsLocation::Home, "home", false},    {FsLocation::Temp, "temp", false},
    {FsLocation::Extra, "extra", true}, {FsLocation::DataCopy, "copy", true}, {FsLocation::CurrentDir, "extra", true},
};

// One row holds the file before opening, the mode and the expected outcome. An empty `write` means
// nothing is written, and tellAfterOpen is looked at just for rows that open.
struct ModeCase {
    const char* name;
    const char* before;  // null: the file does not exist
    int mode;
    bool opens;
    uint32_t tellAfterOpen;
    const char* write;
    const char* after;  // null: the file does not exist afterwards
};

constexpr int R = FsFlag::Read, W = FsFlag::Write, A = FsFlag::Append, T = FsFlag::Truncate, C = FsFlag::Create;

// Truncate without Create does not make a missing file. A plain write starts at 0 and replaces
// what it covers, so "XY" over "abcdef" gives "XYcdef", while append starts at the end, 3 for
// "abc".
const ModeCase kModeCases[] = {
    {"read missing", nullptr, R, false, 0, "", nullptr},
    {"write missing", nullptr, W, false, 0, "", nullptr},
    {"write truncate missing", nullptr, W | T, false, 0, "", nullptr},
    {"write create missing", nullptr, W | C, true, 0, "new", "new"},
    {"write create truncate", "old content", W | C | T, true, 0, "new", "new"},
    {"write truncate existing", "old content", W | T, true, 0, "", ""},
    {"write over existing", "abcdef", W, true, 0, "XY", "XYcdef"},
    {"append existing", "abc", W | A, true, 3, "de", "abcde"},
    {"append create missing", nullptr, W | A | C, true, 0, "z", "z"},
    {"read existing", "abc", R, true, 0, "", "abc"},
    {"read write existing", "abc", R | W, true, 0, "Q", "Qbc"},
};

TEST_F(FileStreamTest, OpenModesWorkInEveryLocation)
{
    for (const Location& location : kLocations) {
        for (const ModeCase& c : kModeCases) {
            const std::string file = std::string(location.folder) + "/f.bin";
            // Clears what the previous row left. Rows without a `before` need the file to be
            // missing, and "extra" is visited by two locations.
            std::remove((dir / file).c_str());
            if (c.before) {
                dir.Write(file, c.before);
            }
            const std::string path = location.absolute ? dir / file : std::string("f.bin");
            const int flags = location.flags | c.mode;
            // Names the row in a failure message, as the assertions below are shared by the whole
            // table.
            SCOPED_TRACE(std::string(c.name) + " in " + location.folder);

            FileStream stream;
            ASSERT_EQ(stream.Open(path.c_str(), flags), c.opens);
            ASSERT_EQ(stream.IsOpened(), c.opens);
            if (c.opens) {
                EXPECT_EQ(stream.Tell(), c.tellAfterOpen);
                // Taken before the write: the old length, or 0 when the file was truncated or
                // newly created.
                EXPECT_EQ(stream.GetSize(), c.before && !(c.mode & T) ? std::strlen(c.before) : 0u);
                EXPECT_EQ(stream.CanRead(), (c.mode & R) != 0);
                EXPECT_EQ(stream.CanWrite(), (c.mode & W) != 0);
                const uint32_t length = static_cast<uint32_t>(std::strlen(c.write));
                if (length > 0) {
                    EXPECT_EQ(stream.Write(c.write, length), static_cast<int32_t>(length));
                }
                // Starts at a value that is no location, so the match below shows that GetPath
                // filled it in.
                int location2 = -1;
                // The full path comes back even when the stream was opened by a short name, and
                // the location comes back without the mode bits.
                EXPECT_EQ(std::string(stream.GetPath(&location2)), dir / file);
                EXPECT_EQ(location2, location.flags);
            }
            stream.Close();
            // Checked after Close, because the file is read back here by other means than the
            // stream.
            EXPECT_EQ(dir.Has(file), c.after != nullptr);
            if (c.after) {
                EXPECT_EQ(dir.Read(file), c.after);
            }
        }
    }
}

TEST_F(FileStreamTest, ReadsSeeksAndPeeks)
{
    dir.Write("data/ten.bin", "0123456789");
    FileStream stream("ten.bin", FsFlag::Read);
    ASSERT_TRUE(stream.IsOpened());
    EXPECT_EQ(stream.GetSize(), 10u);
    EXPECT_TRUE(stream.CanSeek());
    EXPECT_FALSE(stream.CanWrite());
    char buffer[8] = {};
    EXPECT_EQ(stream.Peek(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "012");
    EXPECT_EQ(stream.Tell(), 0u);
    // Four back from the end of ten bytes is offset 6. Asking for 8 bytes there gives the 4 that
    // are left, "6789".
    EXPECT_TRUE(stream.Seek(-4, Stream::SeekEnd));
    EXPECT_EQ(stream.Read(buffer, 8), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_TRUE(stream.IsEof());
    // At the end a read gives 0; -1 is kept for streams that are closed or not opened for the
    // transfer.
    EXPECT_EQ(stream.Read(buffer, 8), 0);
    // A seek to before the start stops at 0 and still counts as a success.
    EXPECT_TRUE(stream.Seek(-100, Stream::SeekCurrent));
    EXPECT_EQ(stream.Tell(), 0u);
    // The arguments are size, then offset: two bytes from offset 5. The stream's own position does
    // not move.
    EXPECT_EQ(stream.ReadAt(buffer, 2, 5), 2);
    EXPECT_EQ(std::string(buffer, 2), "56");
    EXPECT_EQ(stream.Tell(), 0u);
    EXPECT_EQ(stream.ReadAt(buffer, 4, 20), 0);
    EXPECT_EQ(stream.Write("x", 1), -1);  // opened for reading only

    stream.Close();
    EXPECT_FALSE(stream.IsOpened());
    EXPECT_EQ(stream.GetSize(), 0u);
    EXPECT_EQ(stream.Read(buffer, 1), -1);
}

TEST_F(FileStreamTest, ReadArrayStopsAtTheEndOfTheFile)
{
    dir.Write("data/300.bin", test::Pattern(300));
    FileStream stream("300.bin", FsFlag::Read);
    uint8_t buffer[1024];
    // 1024 elements are asked for and 300 come back. The extra parentheses keep the macro from
    // splitting the template arguments at their comma.
    EXPECT_EQ((stream.ReadArray<uint8_t, 1024>(buffer)), 300);
    EXPECT_EQ(std::memcmp(buffer, test::Pattern(300).data(), 300), 0);
}

TEST_F(FileStreamTest, DirectoriesAreNoStreams)
{
    dir.MakeDir("data/folder");
    FileStream stream;
    // Linux lets a directory be opened for reading, so a successful system call is not enough to
    // make a stream.
    EXPECT_FALSE(stream.Open("folder", FsFlag::Read));
    EXPECT_FALSE(stream.Open("", FsFlag::Read));
    EXPECT_FALSE(stream.Open(nullptr, FsFlag::Read));
}

TEST_F(FileStreamTest, MaskedHeaderIsUnmaskedInEveryReadPath)
{
    // The first four bytes lose 1, 2, 3 and 4 and become 0; bytes from offset 4 on stay as stored.
    const std::string stored = {1, 2, 3, 4, 5, 6};
    dir.Write("data/masked.bin", stored);
    FileStream stream("masked.bin", FsFlag::Read | FsFlag::MaskedHeader);
    ASSERT_TRUE(stream.IsOpened());
    uint8_t out[6];
    ASSERT_EQ(stream.Read(out, 6), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), std::string({0, 0, 0, 0, 5, 6}));

    dir.Write("data/masked2.bin", std::string({10, 20, 30, 40}));
    FileStream second("masked2.bin", FsFlag::Read | FsFlag::MaskedHeader);
    // The amount taken off depends on the place in the file, not in the buffer. Reading from
    // offset 2 gives 30 - 3 = 27 and 40 - 4 = 36.
    second.Seek(2, Stream::SeekBegin);
    ASSERT_EQ(second.Read(out, 2), 2);
    EXPECT_EQ(out[0], 30 - 3);
    EXPECT_EQ(out[1], 40 - 4);
    // Three bytes from offset 1 give 18, 27 and 36, although the stream itself stands at 4.
    ASSERT_EQ(second.ReadAt(out, 3, 1), 3);
    EXPECT_EQ(out[0], 20 - 2);
    EXPECT_EQ(out[1], 30 - 3);
    EXPECT_EQ(out[2], 40 - 4);
    second.Seek(0, Stream::SeekBegin);
    ASSERT_EQ(second.Peek(out, 1), 1);
    EXPECT_EQ(out[0], 10 - 1);

    // Only the bytes actually read are touched.
    dir.Write("data/short.bin", std::string({7, 9}));
    FileStream shortFile("short.bin", FsFlag::Read | FsFlag::MaskedHeader);
    uint8_t guarded[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(shortFile.Read(guarded, 4), 2);
    // The two bytes read become 7 - 1 = 6 and 9 - 2 = 7, and the rest of the buffer keeps its
    // filler.
    EXPECT_EQ(guarded[0], 6);
    EXPECT_EQ(guarded[1], 7);
    EXPECT_EQ(guarded[2], 0xEE);
    EXPECT_EQ(guarded[3], 0xEE);
}

// Uses the full expected content in place of a checksum, so a failed match can be read directly
// from the table. `checks` counts the comparisons, not the lookups by Has.
class FakeChecksums : public FsChecksumVerifier {
public:
    bool Has(const char* name) override { return expected.count(name) > 0; }
    bool Check(const char* name, const void* data, size_t size) override
    {
        ++checks;
        return expected[name] == std::string(static_cast<const char*>(data), size);
    }
    std::map<std::string, std::string> expected;
    int checks = 0;
};

// Collects console output in `text` for as long as it lives. The console holds a pointer to that
// member, which is why copying is ruled out.
class CapturedConsole {
public:
    CapturedConsole()
    {
        Console::SetSink(&CapturedConsole::Collect, &text);
        // The earlier setting is kept so that the destructor can put it back.
        mWasEnabled = Console::SetEnabled(true);
    }
    ~CapturedConsole()
    {
        Console::SetEnabled(mWasEnabled);
        // Detaches the sink before `text` is destroyed.
        Console::SetSink(nullptr, nullptr);
    }
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;

    std::string text;

private:
    static void Collect(const char* piece, void* user) { *static_cast<std::string*>(user) += piece; }
    bool mWasEnabled = false;
};

TEST_F(FileStreamTest, VerifiedOpensCheckTheChecksumTable)
{
    FakeChecksums checksums;
    fs.SetChecksumVerifier(&checksums);
    CapturedConsole console;
    dir.Write("data/good.bin", "good");
    dir.Write("data/bad.bin", "bad!");
    dir.Write("data/empty.bin", "");
    dir.Write("data/unlisted.bin", "u");
    // bad.bin holds "bad!" where "ok" is expected. empty.bin is listed too, but a file without
    // content skips the check, and unlisted.bin is left out of the table.
    checksums.expected = {{"good.bin", "good"}, {"bad.bin", "ok"}, {"empty.bin", "x"}};
    const int verified = FsFlag::Read | FsFlag::VerifyChecksum;

    FileStream good("good.bin", verified);
    EXPECT_TRUE(good.IsOpened());
    EXPECT_EQ(ReadAll(good), "good");  // the check left the position alone

    FileStream bad;
    EXPECT_FALSE(bad.Open("bad.bin", verified));
    EXPECT_FALSE(bad.IsOpened());
    // A failed check closes the stream again and leaves error 1 behind.
    EXPECT_EQ(bad.GetLastError(), 1);
    EXPECT_NE(console.text.find("Corrupted file : bad.bin"), std::string::npos);

    FileStream empty("empty.bin", verified);
    EXPECT_TRUE(empty.IsOpened());
    EXPECT_NE(console.text.find("Empty file. No crc check to do : empty.bin"), std::string::npos);

    FileStream unlisted("unlisted.bin", verified);
    EXPECT_TRUE(unlisted.IsOpened());
    FileStream unverified("bad.bin", FsFlag::Read);
    EXPECT_TRUE(unverified.IsOpened());
    // good.bin and bad.bin were compared. The empty file, the unlisted one and the opening without
    // VerifyChecksum did not reach Check.
    EXPECT_EQ(checksums.checks, 2);

    // A write-only handle cannot be read back: no check, no refusal.
    FileStream appender("bad.bin", FsFlag::Write | FsFlag::Append | FsFlag::VerifyChecksum);
    EXPECT_TRUE(appender.IsOpened());
    EXPECT_EQ(appender.Write("+", 1), 1);
    EXPECT_EQ(checksums.checks, 2);
    fs.SetChecksumVerifier(nullptr);
}

TEST_F(FileStreamTest, RedirectedNamesAreMaskedAndVerified)
{
    FakeChecksums checksums;
    fs.SetChecksumVerifier(&checksums);
    Fs::SetRedirect("level.xml", "0001.bin");
    dir.Write("data/0001.bin", std::string({'a' + 1, 'b' + 2, 'c' + 3, 'd' + 4, 'e'}));
    // The table is asked for the requested name, not the stored one, and compares the content
    // after unmasking.
    checksums.expected = {{"level.xml", "abcde"}};

    // Only Read is given; the redirect adds the unmasking and the check.
    FileStream stream("level.xml", FsFlag::Read);
    ASSERT_TRUE(stream.IsOpened());
    EXPECT_EQ(ReadAll(stream), "abcde");
    EXPECT_EQ(checksums.checks, 1);
    Fs::ClearRedirects();
    fs.SetChecksumVerifier(nullptr);
}

// Moves the whole process to another directory for one scope and back at its end. Relative data
// directories are resolved from there.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path)
    {
        std::error_code error;
        mSaved = std::filesystem::current_path(error);
        EXPECT_FALSE(error) << error.message();
        std::filesystem::current_path(path, error);
        EXPECT_FALSE(error) << error.message();
    }
    ~WorkingDirectory()
    {
        // The error_code form is used because an exception must not leave a destructor.
        std::error_code error;
        std::filesystem::current_path(mSaved, error);
        EXPECT_FALSE(error) << error.message();
    }
    // A copy would restore the saved directory a second time.
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path mSaved;
};

TEST_F(FileStreamTest, RelativeDataPathsDropTheirLeadingDotPairs)
{
    WorkingDirectory cwd(dir.Path());
    fs.SetDataDir(".");
    dir.MakeDir("dir");
    dir.Write("dir/file", "x");
    for (const char* path : {"./dir/file", "dir/file", "././dir/file"}) {
        FileStream stream(path, FsFlag::Read);
        ASSERT_TRUE(stream.IsOpened()) << path;
        // With "." as data directory the path stays relative, and "././dir/file" loses both of its
        // dot pairs, so the three spellings end up the same.
        EXPECT_STREQ(stream.GetPath(), "dir/file") << path;
        // Room for four characters and the terminator: "dir/file" is cut to "dir/" and still ended
        // properly. The return value is the location.
        char name[5];
        EXPECT_EQ(stream.GetFileName(name, sizeof(name)), FsLocation::Data);
        EXPECT_STREQ(name, "dir/");
    }
}

TEST_F(FileStreamTest, AlternateDataDirectoriesComeFirstForRelativePaths)
{
    WorkingDirectory cwd(dir.Path());
    fs.SetDataDir(".");
    dir.MakeDir("alt");
    dir.Write("alt/only-alt.txt", "alternate");
    dir.Write("both.txt", "main");
    dir.Write("alt/both.txt", "alternate");
    // Takes slot 1, behind the data directory in slot 0, so a file found in both places comes from
    // the main one.
    Fs::SetAlternateDataDir(1, "alt");

    FileStream onlyAlt("only-alt.txt", FsFlag::Read);
    EXPECT_EQ(ReadAll(onlyAlt), "alternate");
    // Entry 0 is "." and comes first.
    FileStream both("both.txt", FsFlag::Read);
    EXPECT_EQ(ReadAll(both), "main");

    // An absolute path is never looked up below an alternate directory.
    const std::string decoy = "." + (dir / "home/save.bin");
    // The decoy sits where "." joined with the absolute home path would lead: for /t/home/save.bin
    // that is ./t/home/save.bin. Reading "decoy" would mean that an absolute path had been joined
    // to a data directory.
    std::filesystem::create_directories(std::filesystem::path(dir / decoy).parent_path());
    dir.Write(decoy, "decoy");
    dir.Write("home/save.bin", "real");
    FileStream save("save.bin", FsLocation::Home | FsFlag::Read);
    EXPECT_EQ(ReadAll(save), "real");
    // The table of directories is static, so slot 1 is given back for the tests that follow.
    Fs::SetAlternateDataDir(1, "");
}

TEST_F(FileStreamTest, ArchiveLookupTriesTheBareNameFirst)
{
    dir.MakeDir("data/sub");
    dir.Write("data/name.txt", "bare");
    dir.Write("data/sub/name.txt", "full");
    FileStream plain("sub/name.txt", FsFlag::Read);
    EXPECT_EQ(ReadAll(plain), "full");
    // The folder is dropped for the first try, so sub/name.txt finds data/name.txt before
    // data/sub/name.txt.
    FileStream archived("sub/name.txt", FsFlag::Read | FsFlag::ArchiveFirst);
    EXPECT_EQ(ReadAll(archived), "bare");
    // Neither other.txt nor sub/other.txt exists, so both tries fail and the stream stays closed.
    FileStream fallback("sub/other.txt", FsFlag::Read | FsFlag::ArchiveFirst);
    EXPECT_FALSE(fallback.IsOpened());
}

TEST_F(FileStreamTest, CopyFileCopiesBetweenLocations)
{
    const std::string content = test::Pattern(5000);
    dir.Write("data/src.bin", content);
    // The old destination is longer than the source, 9000 bytes against 5000, so a copy that did
    // not truncate would leave a tail of x.
    dir.Write("temp/dst.bin", std::string(9000, 'x'));
    EXPECT_TRUE(fs.CopyFile("src.bin", FsLocation::Data, "dst.bin", FsLocation::Temp));
    EXPECT_EQ(dir.Read("temp/dst.bin"), content);
    EXPECT_FALSE(fs.CopyFile("missing.bin", FsLocation::Data, "dst2.bin", FsLocation::Temp));
    // The copy does not create missing folders for its destination.
    EXPECT_FALSE(fs.CopyFile("src.bin", FsLocation::Data, "no/such/dir.bin", FsLocation::Temp));
}

}  // namespace
}  // namespace zkf
