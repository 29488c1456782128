#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdapterStandIn.h"
#include "tolmar/DeviceInfo.h"
#include "zktest/ScopedEnv.h"

namespace {

using tolmar::test::AdapterStandIn;
using zkwebtools::AdapterKind;

TEST(DeviceInfoTest, LanguageAndCountryOfTheUserLocale)
{
    struct Case {
        // A null pointer stands for a variable that is not set, as opposed to one set to an empty
        // text.
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* language;
        const char* country;
    };
    // Language and country are looked up separately: "de_ZZ" still gives German with an empty
    // country, and "ja" has no country part at all. The encoding after the dot and the modifier
    // after the @ play no part.
    const Case cases[] = {
        {nullptr, nullptr, "fr_FR.UTF-8", "French", "France"},
        {nullptr, nullptr, "en_US.UTF-8", "English", "United States"},
        {nullptr, nullptr, "C", "", ""},
        {nullptr, nullptr, "C.UTF-8", "", ""},
        {nullptr, nullptr, "POSIX", "", ""},
        {nullptr, nullptr, nullptr, "", ""},
        {nullptr, nullptr, "xx_YY.UTF-8", "", ""},
        {nullptr, nullptr, "de_ZZ", "German", ""},
        {nullptr, nullptr, "pt_BR.UTF-8@euro", "Portuguese", "Brazil"},
        {nullptr, nullptr, "ja", "Japanese", ""},
        // LC_ALL, then LC_MESSAGES, then LANG; an empty value counts as unset.
        {"de_DE.UTF-8", "it_IT", "fr_FR", "German", "Germany"},
        {nullptr, "it_IT", "fr_FR", "Italian", "Italy"},
        {"", "", "es_ES", "Spanish", "Spain"},
    };
    for (const Case& c : cases) {
        // All three variables are set in each case, since an LC_ALL inherited from the machine
        // would outrank the LANG under test.
        const zktest::ScopedEnv lcAll("LC_ALL", c.lcAll);
        const zktest::ScopedEnv lcMessages("LC_MESSAGES", c.lcMessages);
        const zktest::ScopedEnv lang("LANG", c.lang);
        const tolmar::DeviceInfo info = tolmar::GetDeviceInfo();
        const std::string locale = c.lang != nullptr ? c.lang : "(unset)";
        EXPECT_EQ(info.language, c.language) << locale;
        EXPECT_EQ(info.country, c.country) << locale;
        EXPECT_EQ(info.makerName, "Zerkanto");
    }
}

TEST(DeviceInfoTest, NetworkAddressOfTheFirstAdapter)
{
    struct Case {
        const char* what;
        bool works;
        std::vector<zkwebtools::SystemAdapter> interfaces;
        const char* address;
    };
    // The first adapter that is not loopback and has a full address wins, whatever its kind; the
    // device numbers, by contrast, want Ethernet. Bytes are printed as two uppercase hex digits,
    // so 1 becomes "01".
    const Case cases[] = {
        {"none", true, {}, ""},
        {"failing list", false, {{"eth0", AdapterKind::kEthernet, {1, 2, 3, 4, 5, 6}}}, ""},
        {"Ethernet",
         true,
         {{"eth0", AdapterKind::kEthernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}},
         "00:1A:2B:3C:4D:5E"},
        {"any kind, loopback left out",
         true,
         {{"lo", AdapterKind::kLoopback, {0, 0, 0, 0, 0, 0}},
          {"wlan0", AdapterKind::kWireless, {0xAB, 0xCD, 0xEF, 1, 2, 3}},
          {"eth0", AdapterKind::kEthernet, {1, 2, 3, 4, 5, 6}}},
         "AB:CD:EF:01:02:03"},
        {"short addresses left out",
         true,
         {{"tun0", AdapterKind::kOther, {}}, {"eth0", AdapterKind::kEthernet, {1, 2, 3, 4, 5, 6}}},
         "01:02:03:04:05:06"},
    };
    for (const Case& c : cases) {
        const AdapterStandIn adapters;
        AdapterStandIn::interfaces = c.interfaces;
        AdapterStandIn::works = c.works;
        EXPECT_EQ(tolmar::GetDeviceInfo().networkAddress, c.address) << c.what;
    }
}

}  // namespace
