#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zkwebtools::platform {

enum class InterfaceType { kEthernet, kWireless, kLoopback, kOther };

struct InterfaceEntry {
    std::string name;
    InterfaceType type = InterfaceType::kOther;
    std::vector<uint8_t> address;
};

// The machine's interfaces (from getifaddrs, their link-layer entries) in
// interface-index order. An Ethernet-type interface with a "wireless" folder
// in sysfs counts as wireless: Wi-Fi reports the Ethernet hardware type too.
bool ReadInterfaces(std::vector<InterfaceEntry>& interfaces);

}  // namespace zkwebtools::platform
