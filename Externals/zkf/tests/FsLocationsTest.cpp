/*
 * Checks how FsLocations turns argv[0], the environment and flags into a data, home and temporary
 * directory, and when it refuses to empty the temporary one. The first two tests feed it plain
 * strings. The fixture builds real tmp, home and work directories, points an FsEnvironment at them
 * and runs Setup, while a console sink gathers the printed messages for the tests to search.
 */
#include <gtest/gtest.h>

#include <string>

#include "FsTestDir.h"
#include "zkf/core/Console.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsLocations.h"

namespace zkf {
namespace {

TEST(FsLocationsTest, ProgramNameKeepsEverythingButALiteralExe)
{
    struct Case {
        const char* argv0;
        const char* name;
        const char* directory;
    };
    // A leading quote is dropped and only a final .exe is cut, except where nothing would be left,
    // as in ".exe". A path ending in a slash has no name and gets the fallback, and "/racer" keeps
    // "/" as its directory.
    constexpr Case kCases[] = {
        {"./racer", "racer", "."},
        {"racer", "racer", "."},
        {"/opt/game/bin/racer.exe", "racer", "/opt/game/bin"},
        {"\"/opt/racer.bin", "racer.bin", "/opt"},
        {"a.b", "a.b", "."},
        {".exe", ".exe", "."},
        {"/usr/bin/", "UnknownAppName", "/usr/bin"},
        {"", "UnknownAppName", "."},
        {"/racer", "racer", "/"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(FsLocations::ProgramName(c.argv0), c.name) << c.argv0;
        EXPECT_EQ(FsLocations::ProgramDirectory(c.argv0), c.directory) << c.argv0;
    }
    EXPECT_EQ(FsLocations::ProgramName(nullptr), "UnknownAppName");
}

TEST(FsLocationsTest, HomeAndTempFollowTheEnvironmentAndTheFlags)
{
    FsEnvironment env;
    env.xdgDataHome = "/xdg";
    env.home = "/home/u";
    env.tmpDir = "/var/tmp";
    env.workingDir = "/work";
    EXPECT_EQ(FsLocations::HomeDirectory("racer", 0, env), "/xdg/racer");
    EXPECT_EQ(FsLocations::HomeDirectory("racer", FsLocations::HomeInWorkingDir, env), "/work/home");
    EXPECT_EQ(FsLocations::TempDirectory("racer", 0, env), "/var/tmp/racer");
    EXPECT_EQ(FsLocations::TempDirectory("racer", FsLocations::TempInWorkingDir, env), "/work/tmp");
    // From here the order matters: each clear removes the source used so far, and the next check
    // sees its fallback.
    env.xdgDataHome.clear();
    EXPECT_EQ(FsLocations::HomeDirectory("racer", 0, env), "/home/u/.local/share/racer");
    env.home.clear();
    EXPECT_EQ(FsLocations::HomeDirectory("racer", 0, env), "/work/home");
    env.tmpDir.clear();
    EXPECT_EQ(FsLocations::TempDirectory("racer", 0, env), "/tmp/racer");
}

class FsSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.MakeDir("tmp");
        root.MakeDir("home");
        root.MakeDir("work");
        env.tmpDir = root / "tmp";
        env.home = root / "home";
        env.workingDir = root / "work";
        Console::SetSink(&FsSetupTest::Collect, &printed);
        // Returns the previous state, which TearDown puts back.
        wasEnabled = Console::SetEnabled(true);
    }
    void TearDown() override
    {
        Console::SetEnabled(wasEnabled);
        // The sink is set for the whole process and points at this fixture's string, so it must be
        // gone before the fixture is.
        Console::SetSink(nullptr, nullptr);
    }

    // Static, so that it can serve as a plain callback; user carries the string to append to.
    static void Collect(const char* piece, void* user) { *static_cast<std::string*>(user) += piece; }

    test::FsTestDir root;
    FsEnvironment env;
    Fs fs;
    std::string printed;
    bool wasEnabled = false;
};

TEST_F(FsSetupTest, CreatesHomeAndTempAndEmptiesOnlyItsOwnTemp)
{
    ASSERT_TRUE(FsLocations::Setup(fs, "./racer", FsLocations::KeepWorkingDir, env));
    EXPECT_STREQ(fs.GetDataDir(), ".");
    EXPECT_EQ(std::string(fs.GetHomeDir()), root / "home/.local/share/racer");
    EXPECT_EQ(std::string(fs.GetTempDir()), root / "tmp/racer");
    EXPECT_TRUE(root.Has("home/.local/share/racer"));
    EXPECT_TRUE(root.Has(std::string("tmp/racer/") + FsLocations::kOwnerMark));

    root.Write("tmp/racer/left-over", "x");
    root.MakeDir("tmp/racer/dir");
    root.Write("tmp/racer/dir/inner", "y");
    root.Write("tmp/neighbour", "z");
    // The first run left its owner mark in tmp/racer, so this one may empty the directory. Nested
    // content goes, the mark is present afterwards, and the neighbour outside stays.
    ASSERT_TRUE(FsLocations::Setup(fs, "./racer", FsLocations::KeepWorkingDir, env));
    EXPECT_FALSE(root.Has("tmp/racer/left-over"));
    EXPECT_FALSE(root.Has("tmp/racer/dir"));
    EXPECT_TRUE(root.Has(std::string("tmp/racer/") + FsLocations::kOwnerMark));
    EXPECT_TRUE(root.Has("tmp/neighbour"));
}

TEST_F(FsSetupTest, LeavesATempDirectoryItDidNotCreate)
{
    root.MakeDir("tmp/racer");
    // The directory exists without an owner mark, so Setup must fail and leave the file in place.
    root.Write("tmp/racer/foreign", "keep");
    EXPECT_FALSE(FsLocations::Setup(fs, "racer", FsLocations::KeepWorkingDir, env));
    EXPECT_EQ(root.Read("tmp/racer/foreign"), "keep");
    EXPECT_NE(printed.find("did not create"), std::string::npos);
}

TEST_F(FsSetupTest, RefusesEveryDirectoryThatHoldsOtherThings)
{
    root.Write("tmp/keep", "1");
    root.Write("home/keep", "2");
    root.Write("work/keep", "3");
    // Each refusal: a temporary directory that resolves to a protected one.
    struct Case {
        std::string temp;
        const char* reason;
    };
    // Paths count by where they lead: tmp/racer/.. is tmp again. The last row is refused because
    // it contains the system temporary directory.
    const Case kCases[] = {
        {env.tmpDir, "system temporary"},  {env.tmpDir + "/racer/..", "system temporary"}, {env.home, "home directory"},
        {"/", "root directory"},           {env.workingDir, "working directory"},          {".", "working directory"},
        {root.Path(), "system temporary"},
    };
    for (const Case& c : kCases) {
        const char* reason = FsLocations::RefusalReason(c.temp, ".", env);
        // Null means no objection, and building a std::string from null would be undefined, so the
        // test stops here.
        ASSERT_NE(reason, nullptr) << c.temp;
        EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << c.temp << ": " << reason;
    }
    root.MakeDir("data");
    EXPECT_NE(FsLocations::RefusalReason(root / "data", root / "data", env), nullptr);
    EXPECT_EQ(FsLocations::RefusalReason(root / "tmp/racer", ".", env), nullptr);

    // Through the start-up: a program name that climbs out of $TMPDIR.
    EXPECT_FALSE(FsLocations::Setup(fs, "/bin/..", FsLocations::KeepWorkingDir, env));
    EXPECT_NE(printed.find("not emptied"), std::string::npos);
    // The working directory as temporary directory, with a marker planted in it.
    root.Write(std::string("work/") + FsLocations::kOwnerMark, "");
    // The name .. turns work/sub into work, which now carries an owner mark. Setup must still
    // refuse: a mark does not outweigh a protected directory.
    env.tmpDir = root / "work/sub";
    root.MakeDir("work/sub");
    EXPECT_FALSE(FsLocations::Setup(fs, "..", FsLocations::KeepWorkingDir, env));
    EXPECT_EQ(root.Read("tmp/keep"), "1");
    EXPECT_EQ(root.Read("home/keep"), "2");
    EXPECT_EQ(root.Read("work/keep"), "3");
}

TEST_F(FsSetupTest, TempUnderTheWorkingDirectoryWhenAsked)
{
    const int flags = FsLocations::KeepWorkingDir | FsLocations::HomeInWorkingDir | FsLocations::TempInWorkingDir;
    // Directories below the working directory are accepted, though the working directory itself is
    // refused as a temporary one.
    ASSERT_TRUE(FsLocations::Setup(fs, "./racer", flags, env));
    EXPECT_EQ(std::string(fs.GetHomeDir()), root / "work/home");
    EXPECT_EQ(std::string(fs.GetTempDir()), root / "work/tmp");
    EXPECT_TRUE(root.Has("work/tmp"));
    EXPECT_TRUE(root.Has("work/home"));
}

}  // namespace
}  // namespace zkf
