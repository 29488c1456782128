/*
 * Compares the adapter list the library returns with one built here straight from sysfs. A null
 * adapter source is set first, then both lists are compared whole, so names, address spelling and
 * order must agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "zkwebtools/NetworkAdapters.h"

namespace {

std::string ReadLine(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// An independent account of the machine's Ethernet adapters: sysfs's
// interfaces of hardware type 1 without a "wireless" folder, in index order,
// their addresses upper-cased.
zkwebtools::AdapterList SysfsEthernetAdapters()
{
    std::vector<std::pair<int, std::pair<std::string, std::string>>> found;
    std::error_code error;
    // With the error code overload a missing folder gives an empty range instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", error)) {
        const std::filesystem::path folder = entry.path();
        // An unreadable "type" file reads as an empty line, so such an entry is skipped too.
        if (ReadLine(folder / "type") != "1" || std::filesystem::exists(folder / "wireless")) {
            continue;
        }
        std::string address = ReadLine(folder / "address");
        // Six two-digit groups and five colons make 6 * 2 + 5 = 17 characters; an absent address
        // reads as empty and is dropped.
        if (address.size() != 17) {
            continue;
        }
        std::transform(address.begin(), address.end(), address.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        found.push_back({std::stoi(ReadLine(folder / "ifindex")), {folder.filename().string(), address}});
    }
    // Pairs compare by index first, as numbers, so 10 follows 9.
    std::sort(found.begin(), found.end());
    zkwebtools::AdapterList list;
    for (auto& entry : found) {
        list.push_back(std::move(entry.second));
    }
    return list;
}

TEST(AdapterCallsTest, SystemListMatchesSysfs)
{
    zkwebtools::SetAdapterSource(nullptr);
    zkwebtools::AdapterList list;
    ASSERT_TRUE(zkwebtools::GetAdapterList(list));
    EXPECT_EQ(list, SysfsEthernetAdapters());
}

}  // namespace
