/*
 * Tests the listing of Ethernet adapters and the lookup of their addresses without depending on
 * the machine's own interfaces. The fixture installs StandInSource as the library's adapter
 * source; a test sets the globals it reports from, then calls GetAdapterList or GetMacAddress.
 * Source and globals are shared by the whole process, so TearDown resets them and the tests must
 * not run concurrently within one process. Where a log line is expected, the recording sink has to
 * exist before the call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingLogSink.h"
#include "zkwebtools/NetworkAdapters.h"

namespace {

using zkwebtools::AdapterKind;
using zkwebtools::SystemAdapter;

// The interfaces the stand-in source reports; each case sets them.
std::vector<SystemAdapter> gInterfaces;
bool gSourceWorks = true;

bool StandInSource(std::vector<SystemAdapter>& adapters)
{
    // The copy is made even when failure is reported, so the return value alone tells the library
    // that the source did not work.
    adapters = gInterfaces;
    return gSourceWorks;
}

class NetworkAdaptersTest : public testing::Test {
protected:
    void SetUp() override { zkwebtools::SetAdapterSource(&StandInSource); }
    void TearDown() override
    {
        // The globals outlive the fixture object, so without this reset a failing source or
        // leftover interfaces would carry over into the next test.
        zkwebtools::SetAdapterSource(nullptr);
        gInterfaces.clear();
        gSourceWorks = true;
    }
};

const std::vector<uint8_t> kAddress = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

// An interface is listed only if its kind is Ethernet and its address has exactly six bytes. A
// missing name is replaced by the position, counted from 0, so the second entry becomes "Adapter
// 1".
TEST_F(NetworkAdaptersTest, ListsEthernetAdaptersWithSixByteAddresses)
{
    struct Case {
        const char* what;
        std::vector<SystemAdapter> interfaces;
        zkwebtools::AdapterList expected;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one Ethernet", {{"eth0", AdapterKind::kEthernet, kAddress}}, {{"eth0", "00:1A:2B:3C:4D:5E"}}},
        {"wireless and loopback left out",
         {{"lo", AdapterKind::kLoopback, {0, 0, 0, 0, 0, 0}},
          {"wlan0", AdapterKind::kWireless, kAddress},
          {"eth1", AdapterKind::kEthernet, {0xFF, 0xEE, 0x0D, 0x0C, 0x0B, 0x0A}}},
         {{"eth1", "FF:EE:0D:0C:0B:0A"}}},
        {"other kinds and address lengths left out",
         {{"tun0", AdapterKind::kOther, kAddress},
          {"eth2", AdapterKind::kEthernet, {1, 2, 3, 4}},
          {"eth3", AdapterKind::kEthernet, {}}},
         {}},
        {"nameless adapter numbered by its position",
         {{"eth0", AdapterKind::kEthernet, kAddress}, {"", AdapterKind::kEthernet, {1, 2, 3, 4, 5, 6}}},
         {{"eth0", "00:1A:2B:3C:4D:5E"}, {"Adapter 1", "01:02:03:04:05:06"}}},
    };
    for (const Case& c : cases) {
        gInterfaces = c.interfaces;
        zkwebtools::AdapterList list;
        EXPECT_TRUE(zkwebtools::GetAdapterList(list)) << c.what;
        EXPECT_EQ(list, c.expected) << c.what;
    }
}

TEST_F(NetworkAdaptersTest, MacAddressByIndex)
{
    // The index counts listed adapters, not interfaces: wlan0 comes first but is left out, so
    // index 0 is eth0 and the log gives the size as 2.
    gInterfaces = {{"wlan0", AdapterKind::kWireless, {9, 9, 9, 9, 9, 9}},
                   {"eth0", AdapterKind::kEthernet, kAddress},
                   {"eth1", AdapterKind::kEthernet, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45}}};
    struct Case {
        int index;
        bool found;
        const char* address;
        const char* log;
    };
    const Case cases[] = {
        {0, true, "00:1A:2B:3C:4D:5E", nullptr},
        {1, true, "AB:CD:EF:01:23:45", nullptr},
        {2, false, "unchanged", "Index 2 is out of bound (size = 2)"},
        {-1, false, "unchanged", "Index -1 is out of bound (size = 2)"},
    };
    for (const Case& c : cases) {
        // A new sink for each case keeps lines from earlier cases out of the check.
        zkwebtools::test::RecordingLogSink sink;
        std::string address = "unchanged";
        EXPECT_EQ(zkwebtools::GetMacAddress(c.index, address), c.found) << c.index;
        EXPECT_EQ(address, c.address) << c.index;
        if (c.log != nullptr) {
            // Must stop the test, because calling back() on an empty vector is undefined.
            ASSERT_FALSE(sink.lines.empty()) << c.index;
            EXPECT_EQ(sink.lines.back().level, zkwebtools::kLogMinor);
            EXPECT_EQ(sink.lines.back().text, c.log);
        }
    }
}

TEST_F(NetworkAdaptersTest, NoAdapterGivesEmptyListAndNoAddress)
{
    zkwebtools::test::RecordingLogSink sink;
    zkwebtools::AdapterList list;
    // Having no interfaces is a success with an empty list; only a failing source makes this call
    // return false.
    EXPECT_TRUE(zkwebtools::GetAdapterList(list));
    EXPECT_TRUE(list.empty());
    std::string address = "unchanged";
    EXPECT_FALSE(zkwebtools::GetMacAddress(0, address));
    EXPECT_EQ(address, "unchanged");
    ASSERT_FALSE(sink.lines.empty());
    EXPECT_EQ(sink.lines.back().text, "Index 0 is out of bound (size = 0)");
}

TEST_F(NetworkAdaptersTest, FailingSourceIsReported)
{
    gSourceWorks = false;
    zkwebtools::test::RecordingLogSink sink;
    zkwebtools::AdapterList list;
    EXPECT_FALSE(zkwebtools::GetAdapterList(list));
    std::string address = "unchanged";
    // The lookup fails here because of the source, so the log names that cause and not an index
    // out of bounds.
    EXPECT_FALSE(zkwebtools::GetMacAddress(0, address));
    EXPECT_EQ(address, "unchanged");
    ASSERT_FALSE(sink.lines.empty());
    EXPECT_EQ(sink.lines.back().level, zkwebtools::kLogMinor);
    EXPECT_EQ(sink.lines.back().text, "Could not get any adapter info");
}

}  // namespace
