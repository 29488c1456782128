/*
 * Checks how the four client numbers of a device come about: from the first Ethernet address, from
 * a text file kept in the home folder when there is no such address, or as fixed numbers when that
 * file cannot be written. Further cases cover the parsing of the kept text, the letter code and
 * the binary seed built from the numbers, and the identity that a process holds on to once it has
 * been read. The fixture points HOME at a temporary folder, and the cases describe the adapters
 * through static members of AdapterStandIn, which have to be set before the identity is read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "AdapterStandIn.h"
#include "tolmar/DeviceIdentity.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"
#include "zkwebtools/Base64.h"

namespace {

using tolmar::ClientRecord;
using tolmar::test::AdapterStandIn;
using zkwebtools::AdapterKind;
using Numbers = std::array<uint32_t, 4>;

// Every case runs with its own home folder, so the numbers a machine without
// an Ethernet adapter keeps never land in the user's.
class DeviceIdentityTest : public testing::Test {
protected:
    // The order of these members matters: homeVariable takes its value from home, so home has to
    // be built first. They are destroyed in reverse, which ends the variable's scope before the
    // folder object goes.
    zktest::TempFolder home{"tolmar_identity"};
    zktest::ScopedEnv homeVariable{"HOME", home.Path().c_str()};
    AdapterStandIn adapters;
};

TEST_F(DeviceIdentityTest, NumbersFromTheFirstEthernetAddress)
{
    struct Case {
        std::vector<zkwebtools::SystemAdapter> interfaces;
        // For 00 1A 2B 3C 4D 5E the padded bytes end in 00 00: offset 0 reads 00 1A as 0x1A00,
        // offset 4 reads 4D 5E as 0x5E4D, offset 5 reads 5E 00 as 0x005E and offset 1 reads 1A 2B
        // as 0x2B1A.
        Numbers numbers;
    };
    // Little-endian 16-bit reads at byte offsets 0, 4, 5 and 1 of the address
    // padded with zeros to 8 bytes.
    const Case cases[] = {
        {{{"eth0", AdapterKind::kEthernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}}, {0x1A00, 0x5E4D, 0x005E, 0x2B1A}},
        {{{"eth0", AdapterKind::kEthernet, {1, 2, 3, 4, 5, 6}}}, {0x0201, 0x0605, 0x0006, 0x0302}},
        {{{"eth0", AdapterKind::kEthernet, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}, {65535, 65535, 255, 65535}},
        {{{"lo", AdapterKind::kLoopback, {0, 0, 0, 0, 0, 0}},
          {"wlan0", AdapterKind::kWireless, {9, 9, 9, 9, 9, 9}},
          {"eth1", AdapterKind::kEthernet, {1, 2, 3, 4, 5, 6}},
          {"eth2", AdapterKind::kEthernet, {7, 7, 7, 7, 7, 7}}},
         {0x0201, 0x0605, 0x0006, 0x0302}},
        // Eight bytes are read as they are.
        {{{"eth0", AdapterKind::kEthernet, {1, 2, 3, 4, 5, 6, 7, 8}}}, {0x0201, 0x0605, 0x0706, 0x0302}},
    };
    for (const Case& c : cases) {
        AdapterStandIn::interfaces = c.interfaces;
        const ClientRecord record = tolmar::ReadDeviceIdentity();
        EXPECT_EQ(record.numbers, c.numbers) << c.interfaces.back().name;
        // Reading fills in the numbers only. The letter code is a separate step, which the
        // process-wide identity further down does have.
        EXPECT_EQ(record.code, "");
    }
    EXPECT_FALSE(home.Has(tolmar::kIdentityFileName));
}

TEST_F(DeviceIdentityTest, WithoutEthernetNumbersAreDrawnOnceAndKept)
{
    // The wireless adapter has a full address, yet it does not count as a source, so the numbers
    // have to be drawn.
    AdapterStandIn::interfaces = {{"wlan0", AdapterKind::kWireless, {1, 2, 3, 4, 5, 6}}};
    const ClientRecord first = tolmar::ReadDeviceIdentity();
    ASSERT_TRUE(home.Has(tolmar::kIdentityFileName));
    struct stat info {};
    ASSERT_EQ(stat((home / tolmar::kIdentityFileName).c_str(), &info), 0);
    // The mask drops the file type bits of st_mode; what remains must let the owner alone read and
    // write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    AdapterStandIn::works = false;
    EXPECT_EQ(tolmar::ReadDeviceIdentity(), first) << "a failed adapter list reads the kept numbers too";

    // Another machine (another home) draws its own numbers.
    zktest::TempFolder other("tolmar_identity");
    // This hides the fixture's HOME until the test ends. The new folder holds no file yet, so the
    // inequality below rests on two separate draws giving different numbers.
    zktest::ScopedEnv otherHome("HOME", other.Path().c_str());
    EXPECT_NE(tolmar::ReadDeviceIdentity(), first);
}

TEST_F(DeviceIdentityTest, KeptNumbersAreReadBackOrRedrawnWhenDamaged)
{
    struct Case {
        const char* file;
        bool kept;
    };
    // Exactly four numbers count as intact, with or without a final line end. Three, five, a word
    // or an empty file lead to a new draw.
    const Case cases[] = {
        {"12 34 56 78\n", true}, {"12 34 56 78", true},       {"12 34 56", false},
        {"twelve", false},       {"12 34 56 78 90\n", false}, {"", false},
    };
    for (const Case& c : cases) {
        home.Write(tolmar::kIdentityFileName, c.file);
        const ClientRecord record = tolmar::ReadDeviceIdentity();
        if (c.kept) {
            EXPECT_EQ(record.numbers, (Numbers{12, 34, 56, 78})) << c.file;
        } else {
            EXPECT_NE(record.numbers, (Numbers{12, 34, 56, 78})) << c.file;
            ClientRecord written;
            // The damaged file must have been replaced by the new numbers, or the next read would
            // draw yet another set.
            tolmar::ParseClientNumbers(written, home.Read(tolmar::kIdentityFileName).c_str());
            EXPECT_EQ(written.numbers, record.numbers) << c.file;
        }
    }
}

TEST_F(DeviceIdentityTest, UnwritableHomeGivesTheFixedNumbers)
{
    // The folder named here is not created, so no file can be written into it. Reading twice shows
    // that the fallback is constant and not a fresh draw.
    const zktest::ScopedEnv missingHome("HOME", (home / "missing").c_str());
    EXPECT_EQ(tolmar::ReadDeviceIdentity().numbers, (Numbers{3, 1, 4, 1}));
    EXPECT_EQ(tolmar::ReadDeviceIdentity().numbers, (Numbers{3, 1, 4, 1}));
}

TEST_F(DeviceIdentityTest, ParsesNumbersOneAfterAnother)
{
    struct Case {
        const char* text;
        Numbers numbers;
    };
    const Case cases[] = {
        {"1 2 3 4", {1, 2, 3, 4}},
        {"  65535\t0 7 4294967295", {65535, 0, 7, 4294967295u}},
        {"5 6", {5, 6, 9, 9}},
        {"", {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        ClientRecord record;
        // The nines show which numbers the parser left alone: "5 6" sets the first two and leaves
        // 9, 9 behind, so a caller cannot tell a short text from the result alone unless it
        // presets the record.
        record.numbers = {9, 9, 9, 9};
        tolmar::ParseClientNumbers(record, c.text);
        EXPECT_EQ(record.numbers, c.numbers) << c.text;
    }
}

TEST_F(DeviceIdentityTest, CodeUsesTwentyFiveLetters)
{
    // Each number modulo 25 picks a letter counted from 'a', so 'z' does not occur. For example 24
    // gives 'y', 25 wraps to 'a', and 4294967295 leaves 20, which is 'u'.
    struct Case {
        Numbers numbers;
        const char* code;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, "abcd"},
        {{24, 25, 49, 50}, "yaya"},
        {{26, 51, 4294967295u, 100}, "bbua"},
        {{6656, 24141, 94, 11034}, "gqtj"},
    };
    for (const Case& c : cases) {
        ClientRecord record;
        record.numbers = c.numbers;
        EXPECT_EQ(tolmar::ClientCodeFor(record), c.code);
    }
}

TEST_F(DeviceIdentityTest, AnonymousSeedAndItsBase64)
{
    ClientRecord record;
    record.numbers = {1, 0x01020304, 0xFFFFFFFF, 0};
    const std::string seed = tolmar::BuildAnonymousSeed(record);
    // Six characters of prefix and four little-endian 32-bit numbers make 22 bytes. The length is
    // passed explicitly because the zero bytes would otherwise end the string early.
    EXPECT_EQ(seed, std::string("win32_\x01\0\0\0\x04\x03\x02\x01\xFF\xFF\xFF\xFF\0\0\0\0", 22));
    std::string name;
    ASSERT_TRUE(zkwebtools::Base64Encode(seed.data(), seed.size(), name));
    EXPECT_EQ(name, "d2luMzJfAQAAAAQDAgH/////AAAAAA==");
}

TEST_F(DeviceIdentityTest, ProcessIdentityIsReadOnce)
{
    AdapterStandIn::interfaces = {{"eth0", AdapterKind::kEthernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}};
    // The adapter set above matters only if nothing in this process has asked for the identity
    // before, so the checks compare with what this call returned and not with fixed numbers.
    const ClientRecord first = tolmar::DeviceIdentity();
    EXPECT_EQ(first.code, tolmar::ClientCodeFor(first));
    AdapterStandIn::interfaces = {{"eth0", AdapterKind::kEthernet, {1, 2, 3, 4, 5, 6}}};
    EXPECT_EQ(tolmar::DeviceIdentity(), first);
    // Making the code again must not pick up the adapter that has changed in the meantime.
    tolmar::MakeClientCode();
    EXPECT_EQ(tolmar::DeviceIdentity(), first);
}

}  // namespace
