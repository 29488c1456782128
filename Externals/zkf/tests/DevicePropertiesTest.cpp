/*
 * Checks the hardware, device and locale facts that end up in a property store. Facts that differ
 * between machines are compared with values obtained separately through the test helpers, while
 * version texts and locale names come from tables with fixed answers. Each locale case fills a new
 * store, so a key that SetLocale did not write shows up as not found. The last test takes the
 * locale from environment variables and checks that the C library's process-wide locale is the
 * same afterwards.
 */
#include "zkf/app/DeviceProperties.h"
#include "zkf/app/Properties.h"
#include "zktest/ScopedEnv.h"
#include "zktest/SystemFacts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

// Six pairs of upper-case hexadecimal digits joined by colons.
bool IsMacAddressText(const std::string& text)
{
    // Six pairs and five colons make 6 * 2 + 5 = 17 characters.
    if (text.size() != 17) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The colons sit at indexes 2, 5, 8, 11 and 14, the ones that leave 2 when divided by 3.
        // Lower-case digits are refused.
        const bool ok = (i % 3 == 2) ? c == ':' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        if (!ok) {
            return false;
        }
    }
    return true;
}

TEST(DeviceProperties, HardwareFacts)
{
    // The hw values are expected in a newly made store, without a call to SetDevice. The default
    // of 0 makes a missing processor count fail the check below.
    zkf::Properties store;
    int32_t processors = store.GetInt32("hw.ncpu", 0);
    int32_t pageSize = store.GetInt32("hw.pageSize", 0);
    EXPECT_GE(processors, 1);
    EXPECT_EQ(pageSize, zktest::PageSize());
    // A power of two shares no bit with the number below it: 4096 is 0x1000 and 4095 is 0xFFF, so
    // the result is 0.
    EXPECT_EQ(pageSize & (pageSize - 1), 0) << "page size " << pageSize << " is not a power of two";
}

TEST(DeviceProperties, DeviceFacts)
{
    zkf::Properties store;
    zkf::DeviceProperties::SetDevice(store);

    EXPECT_EQ(store.GetString("device.systemName", ""), "linux");
    EXPECT_EQ(store.GetString("hw.platform", ""), "linux");
    EXPECT_EQ(store.GetString("device.model", ""), "PC");
    EXPECT_EQ(store.GetString("device.localizedModel", ""), "PC");

    const std::string host = zktest::HostName();
    // An empty host name would equal the default that a missing property returns, and the
    // comparison after it would prove nothing.
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(store.GetString("device.name", ""), host);

    const std::string release = zktest::KernelRelease();
    ASSERT_FALSE(release.empty());
    int major = 0;
    int minor = 0;
    int build = 0;
    // Two numbers are enough: for a release such as "6.1-rc1" the build keeps its initial 0 and
    // the expected version becomes "6.1.0".
    ASSERT_GE(std::sscanf(release.c_str(), "%d.%d.%d", &major, &minor, &build), 2);
    std::string version = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
    EXPECT_EQ(store.GetString("device.systemVersion", ""), version);
    EXPECT_EQ(store.GetString("device.machine", ""), "pc-linux-" + version);

    // A machine without a network interface leaves the address unset.
    zkf::PropertyLookup mac = store.GetProperty("device.wifiMacAddress");
    if (mac.status == zkf::PROPERTY_FOUND) {
        EXPECT_TRUE(IsMacAddressText(mac.property.mText)) << mac.property.mText;
    }
    for (const auto& entry : store.GetMap())
        EXPECT_EQ(entry.second.mFlags, 0) << entry.first;
}

TEST(DeviceProperties, ParseVersion)
{
    struct Case {
        const char* release;
        int count;
        int32_t version[3];
    };
    const Case cases[] = {
        {"6.1.0-18-amd64", 3, {6, 1, 0}},
        {"5.15.90.1-microsoft-standard-WSL2", 3, {5, 15, 90}},
        {"4.19", 2, {4, 19, 0}},
        {"3", 1, {3, 0, 0}},
        {"6.", 1, {6, 0, 0}},
        {"", 0, {0, 0, 0}},
        {"abc", 0, {0, 0, 0}},
        {"99999999999999999999.2.3", 3, {2147483647, 2, 3}},
        {nullptr, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release ? c.release : "(null)");
        // Starting from -1 shows that ParseVersion writes 0 into the fields it could not read,
        // even for a null release.
        int32_t version[3] = {-1, -1, -1};
        EXPECT_EQ(zkf::DeviceProperties::ParseVersion(c.release, version), c.count);
        EXPECT_EQ(version[0], c.version[0]);
        EXPECT_EQ(version[1], c.version[1]);
        EXPECT_EQ(version[2], c.version[2]);
    }
}

TEST(DeviceProperties, LocaleCodesFromTheName)
{
    struct Case {
        const char* name;
        const char* language;  // null: unset
        const char* country;   // null: unset
    };
    // The language ends at an underscore, a dot or an @. A bad country costs only the country, as
    // in "en_1X", while a bad language drops both, as in "e1_US". "C" and "POSIX" name no language
    // at all.
    const Case cases[] = {
        {"fr_CA.UTF-8", "fr", "CA"},
        {"de_DE@euro", "de", "DE"},
        {"pt_BR", "pt", "BR"},
        {"ast_ES.UTF-8", "ast", "ES"},
        {"en", "en", nullptr},
        {"en.UTF-8", "en", nullptr},
        {"en_", "en", nullptr},
        {"en_1X", "en", nullptr},
        {"C", nullptr, nullptr},
        {"C.UTF-8", nullptr, nullptr},
        {"POSIX", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"../../etc/passwd", nullptr, nullptr},
        {"e1_US", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zkf::Properties store;
        zkf::DeviceProperties::SetLocale(store, c.name);
        // The lookups keep the status, which tells an unset code from one stored as empty text.
        zkf::PropertyLookup language = store.GetProperty("locale.languageCode");
        zkf::PropertyLookup country = store.GetProperty("locale.countryCode");
        if (c.language)
            EXPECT_EQ(language.property.mText, c.language);
        else
            EXPECT_EQ(language.status, zkf::PROPERTY_NOT_FOUND);
        if (c.country)
            EXPECT_EQ(country.property.mText, c.country);
        else
            EXPECT_EQ(country.status, zkf::PROPERTY_NOT_FOUND);
        // The separators are always recorded, from "C" when the locale is
        // not installed.
        EXPECT_FALSE(store.GetString("locale.decimalSeparator", "").empty());
        // Only the presence of these two is checked, because their text may rightly be empty, as
        // it is in the C locale.
        EXPECT_EQ(store.GetProperty("locale.groupingSeparator").status, zkf::PROPERTY_FOUND);
        EXPECT_EQ(store.GetProperty("locale.currencySymbol").status, zkf::PROPERTY_FOUND);
    }
}

TEST(DeviceProperties, LocaleSeparatorsOfTheCLocale)
{
    zkf::Properties store;
    zkf::DeviceProperties::SetLocale(store, "C.UTF-8");
    EXPECT_EQ(store.GetString("locale.decimalSeparator", ""), ".");
    // The default "x" tells a stored empty text from a missing key, which would come back as "x".
    EXPECT_EQ(store.GetString("locale.groupingSeparator", "x"), "");
    EXPECT_EQ(store.GetString("locale.currencySymbol", "x"), "");
}

TEST(DeviceProperties, LocaleFromTheEnvironmentLeavesTheProcessLocale)
{
    // LC_ALL takes precedence over LANG, so it has to be out of the way for es_MX to count.
    zktest::ScopedEnv all("LC_ALL", nullptr);
    zktest::ScopedEnv lang("LANG", "es_MX.UTF-8");
    // Copied into a string because a later setlocale call may overwrite the buffer it returned.
    std::string before = setlocale(LC_ALL, nullptr);

    zkf::Properties store;
    zkf::DeviceProperties::SetLocale(store);

    EXPECT_EQ(store.GetString("locale.languageCode", ""), "es");
    EXPECT_EQ(store.GetString("locale.countryCode", ""), "MX");
    EXPECT_EQ(setlocale(LC_ALL, nullptr), before);
    char text[16];
    // The decimal point printed here follows the process locale, so one left behind with a decimal
    // comma would give "1,5".
    std::snprintf(text, sizeof(text), "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
}

}  // namespace
