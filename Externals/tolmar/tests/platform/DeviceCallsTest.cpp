/*
 * Checks device calls against the real system: the computer name is compared with the host name,
 * and private files are written, read back and tested for their mode inside a temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tolmar/DeviceInfo.h"
#include "zktest/TempFolder.h"

// The private layer is reached through the library's source folder.
#include "platform/DeviceCalls.h"

namespace {

TEST(DeviceCallsTest, ComputerNameIsTheHostName)
{
    // The zeroed array is passed one byte short, so the name stays terminated even if it fills the
    // space.
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof(name) - 1), 0);
    EXPECT_EQ(tolmar::GetDeviceInfo().computerName, name);
}

TEST(DeviceCallsTest, PrivateFilesAreKeptOrReplaced)
{
    const zktest::TempFolder folder("tolmar_calls");
    const std::string path = folder / "kept";
    struct Case {
        const char* content;
        bool replace;
        bool placed;
        const char* after;
    };
    // The rows share one path and depend on their order: "second" is turned down because "first"
    // is already there, then "third" may replace it.
    const Case cases[] = {
        {"first", false, true, "first"},
        {"second", false, false, "first"},
        {"third", true, true, "third"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tolmar::platform::WritePrivateFile(path, c.content, c.replace), c.placed) << c.content;
        std::string content;
        ASSERT_TRUE(tolmar::platform::ReadSmallFile(path, content));
        EXPECT_EQ(content, c.after);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    std::string content = "unchanged";
    EXPECT_FALSE(tolmar::platform::ReadSmallFile(folder / "missing", content));
    EXPECT_FALSE(tolmar::platform::WritePrivateFile(folder / "no/such/folder", "x", false));
    EXPECT_EQ(folder.Has("kept.tmp"), false);
}

}  // namespace
