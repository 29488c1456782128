/*
 * Runs lsftool as a separate program and checks its exit codes and text, then loads the same files
 * through SaveGameManager, so that tool and library are held to one container format. The key is
 * given twice, as hexadecimal text for the tool and as words for the library, and both must
 * describe the same 16 bytes. Each test works in the fixture's temporary folder, and the shared
 * manager is reset after it, so that no load state reaches the next test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "savegamelib/SaveGameManager.h"
#include "tolmar/ClientRecord.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

using savegamelib::SaveGameManager;

// The key's bytes in file order and the words the library keys with.
constexpr const char* kKeyHex = "0102030405060708090a0b0c0d0e0f10";
// Little-endian words of kKeyHex: its first bytes 01 02 03 04 make 0x04030201. Change both
// constants together.
const tolmar::ClientRecord kKeyRecord{{0x04030201u, 0x08070605u, 0x0c0b0a09u, 0x100f0e0du}, ""};

zktest::CommandOutcome Lsftool(const std::string& arguments)
{
    // Error output is merged into the captured text, because usage and failure messages go to
    // stderr. The arguments pass through a shell, so texts with '#' or empty ones need quotes.
    return zktest::RunCommand(std::string(LSFTOOL_PROGRAM) + " " + arguments + " 2>&1");
}

class LsftoolTest : public testing::Test {
protected:
    void TearDown() override { SaveGameManager::ResetForTesting(); }

    zktest::TempFolder folder{"lsftool"};
};

TEST_F(LsftoolTest, WritesListsAndPrintsContainers)
{
    const std::string file = folder / "two.lsf";
    ASSERT_EQ(Lsftool("write " + file + " " + kKeyHex + " '#cash:0#coins:10000#fuel:0#0#' ''").exitCode, 0);

    const zktest::CommandOutcome listed = Lsftool("list " + file);
    EXPECT_EQ(listed.exitCode, 0);
    // The text is 29 characters long. Its sealed length is left open because it depends on how
    // zlib packs it.
    EXPECT_NE(listed.output.find("object 0: size 29 sealed "), std::string::npos) << listed.output;
    // An empty text still packs to an 8-byte zlib stream; with the 4-byte CRC that makes 12,
    // already a multiple of four.
    EXPECT_NE(listed.output.find("object 1: size 0 sealed 12 block 12"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("count 2"), std::string::npos) << listed.output;

    const zktest::CommandOutcome printed = Lsftool("print " + file + " " + kKeyHex);
    EXPECT_EQ(printed.exitCode, 0);
    // The second newline is the empty object's own line.
    EXPECT_EQ(printed.output, "#cash:0#coins:10000#fuel:0#0#\n\n");

    // The library reads what the tool wrote, under the same key.
    SaveGameManager* manager = SaveGameManager::GetInstance();
    ASSERT_EQ(manager->BeginLoad(file.c_str()), 0);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(manager->ReadObject(&bytes, &size, kKeyRecord), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), "#cash:0#coins:10000#fuel:0#0#");
    std::free(bytes);
    ASSERT_EQ(manager->ReadObject(&bytes, &size, kKeyRecord), 0);
    EXPECT_EQ(size, 0u);
    std::free(bytes);
    EXPECT_EQ(manager->EndLoad(), 0);
}

TEST_F(LsftoolTest, AWrongCrcIsWrittenOnAskAndFound)
{
    const std::string file = folder / "bad.lsf";
    ASSERT_EQ(Lsftool("write " + file + " " + kKeyHex + " --bad-crc 1 first second").exitCode, 0);
    const zktest::CommandOutcome printed = Lsftool("print " + file + " " + kKeyHex);
    // Indexes start at 0, so "first" is printed before the walk stops at "second".
    EXPECT_NE(printed.exitCode, 0);
    EXPECT_NE(printed.output.find("first\n"), std::string::npos);
    EXPECT_NE(printed.output.find("object 1: CRC mismatch"), std::string::npos) << printed.output;

    SaveGameManager* manager = SaveGameManager::GetInstance();
    ASSERT_EQ(manager->BeginLoad(file.c_str()), 0);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(manager->ReadObject(&bytes, &size, kKeyRecord), 0);
    std::free(bytes);
    EXPECT_EQ(manager->ReadObject(&bytes, &size, kKeyRecord), SaveGameManager::kResultCrcMismatch);
    // A refused object hands over no buffer, so there is nothing to free here.
    EXPECT_EQ(bytes, nullptr);
    // Only one of the two counted objects was read successfully.
    EXPECT_EQ(manager->EndLoad(), SaveGameManager::kResultObjectCount);
}

TEST_F(LsftoolTest, RefusesBadArgumentsAndFiles)
{
    const std::string file = folder / "x.lsf";
    struct Case {
        std::string arguments;
        int exitCode;
        const char* output;
    };
    // The short key comes with a text so that it passes the argument count and fails in ParseKey.
    const Case cases[] = {
        {"", 2, "usage"},
        {"write " + file + " 0102 text", 2, "32 hexadecimal digits"},
        {"print " + folder / "none.lsf" + " " + kKeyHex, 1, "cannot read"},
        {"keytext " + std::string(kKeyHex), 0, "AQIDBAUGBwgJCgsMDQ4PEA==\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const zktest::CommandOutcome outcome = Lsftool(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_NE(outcome.output.find(c.output), std::string::npos) << outcome.output;
    }

    // A file cut inside its fields is named as such, not read past its end.
    ASSERT_EQ(Lsftool("write " + file + " " + kKeyHex + " abc").exitCode, 0);
    // Of the 10 bytes left, the last four are taken as the count, leaving 6 where an object's
    // fields need 12.
    ASSERT_EQ(zktest::RunProgram({"truncate", "-s", "10", file}, folder.Path()), 0);
    const zktest::CommandOutcome cut = Lsftool("list " + file);
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_NE(cut.output.find("fields cut short"), std::string::npos) << cut.output;
}

}  // namespace
