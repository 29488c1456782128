/*
 * Lists network adapters, asking a replaceable source function if one is set and the platform
 * layer otherwise. GetAdapterList keeps only Ethernet adapters with six-byte addresses and turns
 * them into pairs of name and address text. GetMacAddress picks from that filtered list, so its
 * index does not count the adapters that were left out.
 */
#include "zkwebtools/NetworkAdapters.h"

#include <atomic>
#include <cstdio>
#include <utility>

#include "platform/AdapterCalls.h"
#include "zkwebtools/Log.h"

namespace zkwebtools {

namespace {

std::atomic<AdapterSource> gAdapterSource{nullptr};

std::string AddressText(const std::vector<uint8_t>& bytes)
{
    // Holds 17 characters and the terminator. The caller must pass at least six bytes, which
    // GetAdapterList ensures by its size check.
    char text[18];
    std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                  bytes[5]);
    return text;
}

AdapterKind KindOf(platform::InterfaceType type)
{
    switch (type) {
    case platform::InterfaceType::kEthernet:
        return AdapterKind::kEthernet;
    case platform::InterfaceType::kWireless:
        return AdapterKind::kWireless;
    case platform::InterfaceType::kLoopback:
        return AdapterKind::kLoopback;
    case platform::InterfaceType::kOther:
        break;
    }
    return AdapterKind::kOther;
}

}  // namespace

void SetAdapterSource(AdapterSource source)
{
    gAdapterSource.store(source, std::memory_order_release);
}

bool ReadSystemAdapters(std::vector<SystemAdapter>& adapters)
{
    // Cleared before the source is chosen, so a source function starts from an empty list and a
    // platform failure leaves it empty.
    adapters.clear();
    const AdapterSource source = gAdapterSource.load(std::memory_order_acquire);
    if (source != nullptr) {
        return source(adapters);
    }
    std::vector<platform::InterfaceEntry> interfaces;
    if (!platform::ReadInterfaces(interfaces)) {
        return false;
    }
    for (platform::InterfaceEntry& entry : interfaces) {
        adapters.push_back({std::move(entry.name), KindOf(entry.type), std::move(entry.address)});
    }
    return true;
}

// Appends to `adapters` without clearing it, so a reused list keeps its earlier entries. A true
// result with nothing added means that the read worked but no adapter passed the filter.
bool GetAdapterList(AdapterList& adapters)
{
    std::vector<SystemAdapter> found;
    if (!ReadSystemAdapters(found)) {
        Log(kLogMinor, "%s", "Could not get any adapter info");
        return false;
    }
    for (const SystemAdapter& adapter : found) {
        if (adapter.kind != AdapterKind::kEthernet || adapter.address.size() != 6) {
            continue;
        }
        std::string name = adapter.name;
        if (name.empty()) {
            char fallback[32];
            // Numbered by the length of the output list so far: an unnamed adapter that becomes
            // the third entry is called "Adapter 2".
            std::snprintf(fallback, sizeof(fallback), "Adapter %d", static_cast<int>(adapters.size()));
            name = fallback;
        }
        std::string address = AddressText(adapter.address);
        Log(kLogVerbose, "Adapter Name: %s", name.c_str());
        Log(kLogVerbose, "Mac Address: %s", address.c_str());
        adapters.emplace_back(std::move(name), std::move(address));
    }
    return true;
}

bool GetMacAddress(int index, std::string& address)
{
    AdapterList adapters;
    if (!GetAdapterList(adapters)) {
        return false;
    }
    if (index >= 0 && static_cast<size_t>(index) < adapters.size()) {
        address = adapters[static_cast<size_t>(index)].second;
        return true;
    }
    Log(kLogMinor, "Index %d is out of bound (size = %u)", index, static_cast<unsigned>(adapters.size()));
    return false;
}

}  // namespace zkwebtools
