/*
 * Checks Fs: how it turns a name and a location into a path through mounts, redirects and
 * lower-casing, and how its existence, directory and delete calls act on disk. The fixture owns
 * one Fs with three known directories, and that object is also the process-wide instance the free
 * functions use. Redirects and alternate data directories are static, so they outlive an Fs and
 * have to be reset by the tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "FsTestDir.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsArchiveLookup.h"
#include "zkf/io/FsPlatform.h"

namespace zkf {
namespace {

class FsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs.SetDataDir(".");
        fs.SetHomeDir("/home/u/.local/share/racer");
        fs.SetTempDir("/tmp/racer");
    }
    // The redirect table belongs to the class, so an entry would otherwise leak into the next
    // test.
    void TearDown() override { Fs::ClearRedirects(); }

    // Returns the resolved path and, if asked, the flags that ResolvePath reports as its result.
    std::string Resolve(const char* path, int flags, int* outFlags = nullptr)
    {
        char out[Fs::kPathBufferSize];
        const int result = fs.ResolvePath(path, flags, out, sizeof(out));
        if (outFlags) {
            *outFlags = result;
        }
        return out;
    }

    Fs fs;
};

TEST_F(FsTest, IsTheOneProcessWideInstance)
{
    EXPECT_EQ(Fs::GetInstance(), &fs);
    test::AssertCounter asserts;
    {
        // The fixture's Fs is still alive, so creating another must raise exactly one assertion.
        Fs second(new FsPlatform());
        EXPECT_EQ(asserts.Count(), 1);
        EXPECT_NE(asserts.Last().find("sFs == 0"), std::string::npos);
    }
}

TEST_F(FsTest, GetDirAnswersEachLocation)
{
    fs.SetDir(FsLocation::Extra, "extra");
    fs.SetDir(FsLocation::DataCopy, "copy");
    EXPECT_STREQ(fs.GetDir(FsLocation::Data), ".");
    // Access flags mixed into the location do not change which directory is chosen.
    EXPECT_STREQ(fs.GetDir(FsLocation::Home | FsFlag::Read), "/home/u/.local/share/racer");
    EXPECT_STREQ(fs.GetDir(FsLocation::Temp), "/tmp/racer");
    EXPECT_STREQ(fs.GetDir(FsLocation::Extra), "extra");
    EXPECT_STREQ(fs.GetDir(FsLocation::DataCopy), "copy");
    EXPECT_STREQ(fs.GetDir(0x1400), ".");
    EXPECT_STREQ(fs.GetDir(0x1C00), ".");
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_STREQ(fs.GetDir(FsLocation::CurrentDir), cwd.c_str());
    EXPECT_STREQ(GetCurrentDir(), cwd.c_str());
    EXPECT_STREQ(GetHomeDir(), "/home/u/.local/share/racer");
    EXPECT_STREQ(GetTempDir(), "/tmp/racer");

    // Null means that nothing was given, so the earlier directory stays.
    fs.SetDataDirIfGiven(nullptr);
    EXPECT_STREQ(fs.GetDataDir(), ".");
}

TEST_F(FsTest, ResolvePathJoinsTheLocationDirectory)
{
    EXPECT_EQ(Resolve("save.bin", FsLocation::Home), "/home/u/.local/share/racer/save.bin");
    // A path that already starts with the location's directory does not get it a second time; the
    // same goes for "./" below.
    EXPECT_EQ(Resolve("/home/u/.local/share/racer/x", FsLocation::Home), "/home/u/.local/share/racer/x");
    EXPECT_EQ(Resolve("dir/file", FsLocation::Data), "./dir/file");
    EXPECT_EQ(Resolve("./dir/file", FsLocation::Data), "./dir/file");
    // Extra and DataCopy have no directory set here, so the path comes back unchanged.
    EXPECT_EQ(Resolve("a/b", FsLocation::Extra), "a/b");
    EXPECT_EQ(Resolve("a/b", FsLocation::DataCopy), "a/b");
    EXPECT_EQ(Resolve("t.dat", FsLocation::Temp | FsFlag::Write), "/tmp/racer/t.dat");
    // A drive path has no meaning here: it is an ordinary relative name.
    EXPECT_EQ(Resolve("c:/x", FsLocation::Home), "/home/u/.local/share/racer/c:/x");
}

TEST_F(FsTest, ResolvePathGoesThroughMountsByWholeSegment)
{
    ASSERT_TRUE(fs.AddMount("sounds", "audio/pack1", FsFlag::ArchiveFirst));
    int flags = 0;
    // The first segment, sounds, is replaced by audio/pack1 and the result is joined to the data
    // directory. The returned flags are the requested ones plus those of the mount.
    EXPECT_EQ(Resolve("/sounds/a.wav", FsLocation::Data, &flags), "./audio/pack1/a.wav");
    EXPECT_EQ(flags, FsLocation::Data | FsFlag::ArchiveFirst);
    // Without a matching mount the absolute path stays as it is and the returned flags are 0.
    EXPECT_EQ(Resolve("/music/a.wav", FsLocation::Data, &flags), "/music/a.wav");
    EXPECT_EQ(flags, 0);
    // Neither a shorter nor a longer segment is the mount.
    EXPECT_EQ(Resolve("/sound/a.wav", FsLocation::Data), "/sound/a.wav");
    EXPECT_EQ(Resolve("/soundsx/a.wav", FsLocation::Data), "/soundsx/a.wav");
    // The mount name alone, with no slash and rest behind it, is not a match.
    EXPECT_EQ(Resolve("/sounds", FsLocation::Data), "/sounds");
    EXPECT_EQ(Resolve("/sounds/a.wav", FsLocation::Home), "/home/u/.local/share/racer/audio/pack1/a.wav");
}

TEST_F(FsTest, ResolvePathFollowsTheRedirectTable)
{
    Fs::SetRedirect("levels/one.xml", "0001.bin");
    int flags = 0;
    EXPECT_EQ(Resolve("levels/one.xml", FsLocation::Data | FsFlag::Read, &flags), "./0001.bin");
    EXPECT_EQ(flags, FsLocation::Data | FsFlag::Read | FsFlag::MaskedHeader | FsFlag::VerifyChecksum);
    // The table is keyed by the name below the location's directory, so the same entry is found
    // with the prefix already present.
    EXPECT_EQ(Resolve("./levels/one.xml", FsLocation::Data), "./0001.bin");
    EXPECT_EQ(Resolve("/home/u/.local/share/racer/levels/one.xml", FsLocation::Home, &flags),
              "/home/u/.local/share/racer/0001.bin");
    EXPECT_EQ(Resolve("levels/two.xml", FsLocation::Data, &flags), "./levels/two.xml");
    EXPECT_EQ(flags, 0);
    // The root alone is no name and reads nothing past its end.
    EXPECT_EQ(Resolve("/home/u/.local/share/racer", FsLocation::Home), "/home/u/.local/share/racer");
}

TEST_F(FsTest, ResolvePathLowerCasesWhenAsked)
{
    // Extra adds no directory here, so the result shows the folding of the given path alone.
    fs.SetLowerCasePaths(true);
    EXPECT_TRUE(IsLowerCasePaths());
    EXPECT_EQ(Resolve("Dir/File.TXT", FsLocation::Extra), "dir/file.txt");
    SetLowerCasePaths(false);
    EXPECT_EQ(Resolve("Dir/File.TXT", FsLocation::Extra), "Dir/File.TXT");
}

TEST_F(FsTest, ResolvePathRefusesAResultThatDoesNotFit)
{
    test::AssertCounter asserts;
    char out[16];
    // The home directory alone has 26 characters and the buffer 16. The result is an empty string
    // and not a shortened path, which could name a different file.
    fs.ResolvePath("a-rather-long-name", FsLocation::Home, out, sizeof(out));
    EXPECT_STREQ(out, "");
    fs.ResolvePath("/tmp/a-rather-long-name", FsLocation::Data, out, sizeof(out));
    EXPECT_STREQ(out, "");
    EXPECT_EQ(asserts.Count(), 2);
}

TEST_F(FsTest, MountTableKeepsSixteenRecords)
{
    EXPECT_FALSE(fs.RemoveMount("none"));
    for (int i = 0; i < Fs::kMaxMounts; ++i) {
        // The strings passed to AddMount are temporaries or die with the loop pass, yet m15 is
        // looked up later, so the table has to hold copies.
        const std::string name = "m" + std::to_string(i);
        EXPECT_TRUE(AddMount(name.c_str(), ("t" + std::to_string(i)).c_str(), 0));
    }
    EXPECT_FALSE(fs.AddMount("m16", "t16", 0));
    EXPECT_STREQ(FindMount("m15"), "t15");
    EXPECT_EQ(FindMount("m16"), nullptr);
    // With records present, an unknown name answers true and removes nothing, whereas the empty
    // table above answered false. True is therefore no proof of a removal.
    EXPECT_TRUE(RemoveMount("not-mounted"));
    EXPECT_EQ(fs.GetMountCount(), Fs::kMaxMounts);
}

TEST_F(FsTest, RemovingAMountKeepsEveryOtherRecordIntact)
{
    fs.AddMount("a", "ta", 1);
    fs.AddMount("b", "tb", 2);
    fs.AddMount("c", "tc", 4);
    EXPECT_TRUE(fs.RemoveMount("a"));
    EXPECT_EQ(fs.FindMount("a"), nullptr);
    // Adding after a removal must not overwrite a surviving record. The flags 1, 2, 4 and 8
    // differ, so the check on /c/x also shows that c kept its own 4.
    EXPECT_TRUE(fs.AddMount("d", "td", 8));
    EXPECT_STREQ(fs.FindMount("b"), "tb");
    EXPECT_STREQ(fs.FindMount("c"), "tc");
    EXPECT_STREQ(fs.FindMount("d"), "td");
    EXPECT_EQ(fs.GetMountCount(), 3);
    int flags = 0;
    EXPECT_EQ(Resolve("/c/x", FsLocation::Home, &flags), "/home/u/.local/share/racer/tc/x");
    EXPECT_EQ(flags, FsLocation::Home | 4);
    // Without a directory of its own a location takes every path as given.
    EXPECT_EQ(Resolve("/c/x", FsLocation::Extra, &flags), "/c/x");
}

// Knows a single file, under its resolved path, and lets the test switch the general lookup on and
// off.
class FakeArchives : public FsArchiveLookup {
public:
    bool IsEnabled(int) override { return enabled; }
    bool Exists(const char* path) override { return std::strcmp(path, "./packed.txt") == 0; }
    bool enabled = false;
};

TEST_F(FsTest, ExistsAsksMountedArchivesOnlyWhenLookupIsOn)
{
    test::FsTestDir dir;
    fs.SetDataDir(dir.Path().c_str());
    dir.Write("real.txt", "x");
    EXPECT_TRUE(fs.Exists("real.txt"));
    EXPECT_TRUE(Exists("real.txt", FsLocation::Data));
    EXPECT_FALSE(fs.Exists("missing.txt"));

    // With this directory packed.txt resolves to ./packed.txt, the one path the fake knows.
    fs.SetDataDir(".");
    FakeArchives archives;
    fs.SetArchiveLookup(&archives);
    EXPECT_FALSE(fs.Exists("packed.txt"));
    // ArchiveFirst asks the archives even while the general lookup is off.
    EXPECT_TRUE(fs.Exists("packed.txt", FsFlag::ArchiveFirst));
    archives.enabled = true;
    EXPECT_TRUE(fs.Exists("packed.txt"));
    // Fs outlives the local fake, so the pointer is taken back before the test ends.
    fs.SetArchiveLookup(nullptr);
    EXPECT_FALSE(fs.Exists("packed.txt", FsFlag::ArchiveFirst));
}

TEST_F(FsTest, DirectoryOperationsWorkInTheirLocation)
{
    test::FsTestDir dir;
    fs.SetTempDir(dir.Path().c_str());
    EXPECT_TRUE(fs.CreateDirectory("a", FsLocation::Temp));
    EXPECT_FALSE(fs.CreateDirectory("a", FsLocation::Temp));
    EXPECT_FALSE(CreateDirectory("x/y", FsLocation::Temp));  // no intermediate directories
    EXPECT_TRUE(fs.CreateDirectory("a/b", FsLocation::Temp));
    dir.Write("a/b/f1", "1");
    dir.Write("a/f2", "2");
    EXPECT_TRUE(fs.Exists("a/b/f1", FsLocation::Temp));

    // Empties the whole tree below a but keeps a itself; RemoveDirectory further down takes a
    // non-empty directory away completely.
    EXPECT_TRUE(fs.DeleteDirectoryContents("a", FsLocation::Temp));
    EXPECT_TRUE(dir.Has("a"));
    EXPECT_FALSE(dir.Has("a/b"));
    EXPECT_FALSE(dir.Has("a/f2"));

    dir.Write("a/f3", "3");
    EXPECT_TRUE(fs.RemoveDirectory("a", FsLocation::Temp));
    EXPECT_FALSE(dir.Has("a"));
    EXPECT_FALSE(fs.RemoveDirectory("a", FsLocation::Temp));

    dir.Write("gone", "g");
    EXPECT_TRUE(DeleteFile((dir / "gone").c_str()));
    EXPECT_FALSE(fs.DeleteFile((dir / "gone").c_str()));
}

TEST_F(FsTest, EmptyingADirectoryNeverFollowsSymbolicLinks)
{
    test::FsTestDir dir;
    test::FsTestDir outside;
    outside.Write("keep.txt", "precious");
    outside.MakeDir("sub");
    outside.Write("sub/also.txt", "precious");
    dir.MakeDir("victim");
    std::filesystem::create_directory_symlink(outside.Path(), dir / "victim/link-dir");
    std::filesystem::create_symlink(outside / "keep.txt", dir / "victim/link-file");

    fs.SetTempDir(dir.Path().c_str());
    // The links themselves are deleted as entries. Descending into link-dir would destroy the
    // files of the outside directory, which the reads below check.
    EXPECT_TRUE(fs.DeleteDirectoryContents("victim", FsLocation::Temp));
    EXPECT_FALSE(dir.Has("victim/link-dir"));
    EXPECT_FALSE(dir.Has("victim/link-file"));
    EXPECT_EQ(outside.Read("keep.txt"), "precious");
    EXPECT_EQ(outside.Read("sub/also.txt"), "precious");
}

TEST_F(FsTest, AlternateDataDirectoriesAreBoundedAndSwitchable)
{
    EXPECT_STREQ(Fs::GetAlternateDataDir(0), ".");
    EXPECT_EQ(Fs::GetAlternateDataDirCount(), 8);
    {
        test::AssertCounter asserts;
        // Valid indexes are 0 to 7. The third call fails on length: 64 characters are refused
        // while 63 fit. Each refusal raises one assertion and leaves the entry as it was.
        Fs::SetAlternateDataDir(8, "x");
        Fs::SetAlternateDataDir(-1, "x");
        Fs::SetAlternateDataDir(1, std::string(64, 'a').c_str());
        EXPECT_EQ(asserts.Count(), 3);
    }
    EXPECT_STREQ(Fs::GetAlternateDataDir(1), "");
    Fs::SetAlternateDataDir(1, std::string(63, 'a').c_str());
    EXPECT_EQ(std::strlen(Fs::GetAlternateDataDir(1)), 63u);
    // The entries and the switch are static, so both are put back for the tests that follow.
    Fs::SetAlternateDataDir(1, "");
    Fs::SetAlternateDataDirsEnabled(false);
    EXPECT_EQ(Fs::GetAlternateDataDirCount(), 0);
    EXPECT_FALSE(Fs::AreAlternateDataDirsEnabled());
    Fs::SetAlternateDataDirsEnabled(true);
}

TEST(FsPlatformTest, BaseClassAnswersFalse)
{
    FsPlatform platform;
    char buffer[8];
    EXPECT_FALSE(platform.CreateDirectory("x"));
    EXPECT_FALSE(platform.RemoveDirectory("x", 0));
    EXPECT_FALSE(platform.DeleteDirectoryContents("x", 0));
    // Even for the root, which exists, the base class answers false; real answers have to come
    // from a derived platform.
    EXPECT_FALSE(platform.Exists("/"));
    EXPECT_EQ(platform.GetCurrentDirectory(sizeof(buffer), buffer), 0);
    EXPECT_EQ(platform.SetCurrentDirectory("/"), 0);
}

TEST(FsFreeFunctionsTest, AnswerNothingWithoutAFileSystem)
{
    // Relies on each fixture having destroyed its Fs, which is why this is a plain TEST without
    // one.
    ASSERT_EQ(Fs::GetInstance(), nullptr);
    char out[8] = "x";
    // The flags come back as passed, and the buffer is emptied, so a caller does not read stale
    // text.
    EXPECT_EQ(ResolvePath("a", 5, out, sizeof(out)), 5);
    EXPECT_STREQ(out, "");
    EXPECT_STREQ(GetHomeDir(), "");
    EXPECT_FALSE(Exists("a"));
    EXPECT_FALSE(AddMount("a", "b", 0));
}

}  // namespace
}  // namespace zkf
