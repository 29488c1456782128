/*
 * Checks how a device profile and a window position are chosen from a profile name, an environment
 * value and command-line words, and what new creation settings hold. The chosen name and position
 * are kept behind free functions and outlast a single call, so the fixture resets them around each
 * test and the plain tests set the name back to null themselves. Each row of the argument table
 * goes through ReadDeviceArguments and is read back through the getters.
 */
#include "zkf/app/CreationSettings.h"
#include "zkf/app/DeviceSpec.h"
#include "zkf/app/Main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class DeviceArgumentsTest : public ::testing::Test {
protected:
    // Null clears the profile name and CREATION_UNSET clears both coordinates. The table test also
    // calls this between its rows.
    void SetUp() override
    {
        zkf::SetDeviceProfileName(nullptr);
        zkf::SetWindowPosition(zkf::CREATION_UNSET, zkf::CREATION_UNSET);
    }
    void TearDown() override { SetUp(); }

    // Taking the words by value gives writable copies for the char* array, and they stay alive
    // until the call returns. The array has no null entry at its end, so the count is the only
    // bound.
    void Read(const char* device, std::vector<std::string> words)
    {
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        zkf::ReadDeviceArguments(device, static_cast<int>(argv.size()), argv.data());
    }
};

TEST(DeviceSpecTable, LookupIgnoresCaseAndFallsBackToDefault)
{
    // A fatal check, because row 8 is indexed below.
    ASSERT_EQ(zkf::kDeviceSpecCount, 10u);
    EXPECT_STREQ(zkf::kDeviceSpecs[0].name, "default");
    // Comparing addresses shows that the lookup returns the table row itself. It also rules out
    // two names that differ only in case, since one of them would find the other's row.
    for (const zkf::DeviceSpec& spec : zkf::kDeviceSpecs)
        EXPECT_EQ(zkf::FindDeviceSpec(spec.name), &spec);
    EXPECT_EQ(zkf::FindDeviceSpec("IPAD3"), &zkf::kDeviceSpecs[8]);
    EXPECT_EQ(zkf::FindDeviceSpec("nexus"), nullptr);
    EXPECT_EQ(zkf::FindDeviceSpec(nullptr), nullptr);

    zkf::SetDeviceProfileName(nullptr);
    EXPECT_STREQ(zkf::GetDeviceSpec().name, "default");
    zkf::SetDeviceProfileName("nexus");
    EXPECT_STREQ(zkf::GetDeviceProfileName(), "nexus");  // kept, but yields the default row
    EXPECT_STREQ(zkf::GetDeviceSpec().name, "default");
    EXPECT_EQ(zkf::GetDeviceSpec().width, 640);
    EXPECT_EQ(zkf::GetDeviceSpec().height, 480);
    zkf::SetDeviceProfileName(nullptr);
}

TEST(DeviceSpecTable, OverLongNameSelectsDefaultInsteadOfATruncatedProfile)
{
    // 31 characters fit; the 32nd would have to be cut off.
    const std::string fits(31, 'a');
    EXPECT_TRUE(zkf::SetDeviceProfileName(fits.c_str()));
    EXPECT_EQ(std::string(zkf::GetDeviceProfileName()), fits);
    // "iPad" followed by padding would become "iPad..." when truncated; it
    // must not select any profile.
    const std::string tooLong = "iPad3" + std::string(40, 'x');
    EXPECT_FALSE(zkf::SetDeviceProfileName(tooLong.c_str()));
    // The refused name does not leave the earlier 31 characters in place: the stored name becomes
    // "default".
    EXPECT_STREQ(zkf::GetDeviceProfileName(), "default");
    EXPECT_EQ(zkf::GetDeviceSpec().width, 640);
    zkf::SetDeviceProfileName(nullptr);
}

// One run of ReadDeviceArguments: device is the name from the environment, or null for none, and
// the fields after the arguments are what the getters should answer.
struct ArgumentCase {
    const char* title;
    const char* device;
    std::vector<std::string> arguments;
    const char* profile;
    int32_t width;
    int32_t height;
    int32_t x;
    int32_t y;
};

TEST_F(DeviceArgumentsTest, Table)
{
    constexpr int32_t U = zkf::CREATION_UNSET;
    // An option such as -posx opens a mode in which each later number replaces the one before, so
    // 10 and 20 leave 20. Any word with a leading dash ends that mode: after -iPad the 30 is
    // ignored, and -5 is itself taken for an option, so the 7 behind it is lost too.
    const ArgumentCase cases[] = {
        {"nothing given", nullptr, {"game"}, "default", 640, 480, U, U},
        {"any case, table spelling stored", nullptr, {"game", "-IPAD"}, "iPad", 1024, 768, U, U},
        {"arguments after environment", "iPhone4", {"game", "-iPad3"}, "iPad3", 2048, 1536, U, U},
        {"environment alone", "iphone4S", {"game"}, "iphone4S", 960, 640, U, U},
        {"unknown environment name", "nexus", {"game"}, "nexus", 640, 480, U, U},
        {"position", nullptr, {"game", "-posx", "100", "-posy", "200"}, "default", 640, 480, 100, 200},
        {"x alone", nullptr, {"game", "-posx", "100"}, "default", 640, 480, 100, U},
        {"mode stays until next option", nullptr, {"game", "-posx", "10", "20"}, "default", 640, 480, 20, U},
        {"not a number", nullptr, {"game", "-posx", "abc"}, "default", 640, 480, U, U},
        {"option ends the mode", nullptr, {"game", "-posx", "-iPad", "30"}, "iPad", 1024, 768, U, U},
        {"profile word is not an option value", nullptr, {"game", "iPad"}, "default", 640, 480, U, U},
        {"negative position", nullptr, {"game", "-POSY", "-5", "7"}, "default", 640, 480, U, U},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.title);
        // The fixture runs once for the whole table, so without this a row would inherit the
        // profile and position of the row before.
        SetUp();
        Read(c.device, c.arguments);
        const char* expected = c.profile;
        // With no name chosen the getter answers an empty text, although the spec in use is the
        // default row. The table says "default" for both, so the expected name is adjusted here.
        if (std::string(expected) == "default" && !c.device)
            expected = "";
        EXPECT_STREQ(zkf::GetDeviceProfileName(), expected);
        EXPECT_EQ(zkf::GetDeviceSpec().width, c.width);
        EXPECT_EQ(zkf::GetDeviceSpec().height, c.height);
        EXPECT_EQ(zkf::GetWindowPositionX(), c.x);
        EXPECT_EQ(zkf::GetWindowPositionY(), c.y);
    }
}

TEST(CreationSettingsTest, DefaultsAndUnsetMarker)
{
    zkf::CreationSettings settings;
    EXPECT_EQ(zkf::CREATION_UNSET, 0x12345678);
    EXPECT_EQ(settings.x, zkf::CREATION_UNSET);
    EXPECT_EQ(settings.width, zkf::CREATION_UNSET);
    EXPECT_FALSE(settings.HasPosition());
    EXPECT_TRUE(settings.startDebugger);
    EXPECT_EQ(settings.renderer, 4);
    EXPECT_TRUE(settings.WantsOpenGL());
    EXPECT_STREQ(settings.appName, "appname");
    settings.renderer = 2;
    EXPECT_FALSE(settings.WantsOpenGL());

    // Levels 2 and 3 share four samples, and levels above 5 stay at the 16 of level 5.
    const int levels[][2] = {{0, 0}, {1, 2}, {2, 4}, {3, 4}, {4, 8}, {5, 16}, {9, 16}};
    for (const auto& level : levels)
        EXPECT_EQ(zkf::CreationSettings::SampleCount(level[0]), level[1]) << level[0];

    // Unlike an over-long profile name, an over-long application name is cut to fit, with the last
    // byte kept for the terminator.
    const std::string longName(700, 'n');
    settings.SetAppName(longName.c_str());
    EXPECT_EQ(std::string(settings.appName).size(), size_t(zkf::CreationSettings::APP_NAME_CAPACITY - 1));
}

}  // namespace
