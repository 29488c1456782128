#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zkwebtools {

// What the system tells of one network interface. The HTTP library's adapter
// list and the online client's device identity both read these records, so a
// test can stand in for the machine's own interfaces, whose addresses change
// from run to run in containers.
enum class AdapterKind { kEthernet, kWireless, kLoopback, kOther };

struct SystemAdapter {
    std::string name;  // the interface name, UTF-8
    AdapterKind kind = AdapterKind::kOther;
    std::vector<uint8_t> address;  // the hardware address bytes (may be empty)
};

// Fills the list in the system's interface order; false when the system
// cannot be asked.
using AdapterSource = bool (*)(std::vector<SystemAdapter>& adapters);

// Null restores the system's own source. Process-wide; set it before any
// thread reads adapters.
void SetAdapterSource(AdapterSource source);
// Through the installed source; the list is cleared first.
bool ReadSystemAdapters(std::vector<SystemAdapter>& adapters);

// (name, "XX:XX:XX:XX:XX:XX") of one Ethernet adapter with a 6-byte address.
using AdapterList = std::vector<std::pair<std::string, std::string>>;

// Appends one pair per Ethernet adapter with a 6-byte address (wireless and
// loopback interfaces are left out); false, with a MINOR log line, when the
// system cannot be asked.
bool GetAdapterList(AdapterList& adapters);
// The address text of the adapter at that position of a fresh list; false,
// with a MINOR log line and the out text unchanged, when the list cannot be
// built or the index is not below its size.
bool GetMacAddress(int index, std::string& address);

}  // namespace zkwebtools
