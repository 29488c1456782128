/*
 * Walks the getifaddrs list once, keeps the link-layer entries and turns each into a name, a type
 * and a hardware address. The type comes from the ARP hardware type, refined by a sysfs check for
 * Ethernet. Entries are gathered with their index, sorted, then appended to the caller's vector.
 */
#include "platform/AdapterCalls.h"

#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>

namespace zkwebtools::platform {

namespace {

bool IsWireless(const std::string& name)
{
    struct stat info {};
    const std::string path = "/sys/class/net/" + name + "/wireless";
    return stat(path.c_str(), &info) == 0;
}

InterfaceType TypeOf(const sockaddr_ll& link, const std::string& name)
{
    switch (link.sll_hatype) {
    case ARPHRD_ETHER:
        return IsWireless(name) ? InterfaceType::kWireless : InterfaceType::kEthernet;
    case ARPHRD_LOOPBACK:
        return InterfaceType::kLoopback;
    default:
        return InterfaceType::kOther;
    }
}

}  // namespace

bool ReadInterfaces(std::vector<InterfaceEntry>& interfaces)
{
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0) {
        return false;
    }
    std::vector<std::pair<int, InterfaceEntry>> indexed;
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || entry->ifa_name == nullptr) {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        InterfaceEntry adapter;
        adapter.name = entry->ifa_name;
        adapter.type = TypeOf(*link, adapter.name);
        // sll_addr is declared with 8 bytes, so a longer reported length, such as the 20 of
        // InfiniBand, is cut to stay inside the array.
        const size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
        adapter.address.assign(link->sll_addr, link->sll_addr + length);
        indexed.emplace_back(link->sll_ifindex, std::move(adapter));
    }
    // The entries hold their own copies of name and address, so the list can go before they are
    // sorted.
    freeifaddrs(first);
    std::stable_sort(indexed.begin(), indexed.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    for (auto& entry : indexed) {
        // Appends without clearing, so whatever the caller's vector already held stays in front.
        interfaces.push_back(std::move(entry.second));
    }
    return true;
}

}  // namespace zkwebtools::platform
