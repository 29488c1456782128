#pragma once

#include <vector>

#include "zkwebtools/NetworkAdapters.h"

namespace tolmar::test {

// Stands in for the machine's interfaces while it lives: the identity and
// device texts then read `interfaces` (and fail to read them while
// `works` is false).
class AdapterStandIn {
public:
    AdapterStandIn() { zkwebtools::SetAdapterSource(&Read); }
    ~AdapterStandIn()
    {
        zkwebtools::SetAdapterSource(nullptr);
        interfaces.clear();
        works = true;
    }
    AdapterStandIn(const AdapterStandIn&) = delete;
    AdapterStandIn& operator=(const AdapterStandIn&) = delete;

    static inline std::vector<zkwebtools::SystemAdapter> interfaces;
    static inline bool works = true;

private:
    static bool Read(std::vector<zkwebtools::SystemAdapter>& adapters)
    {
        adapters = interfaces;
        return works;
    }
};

}  // namespace tolmar::test
