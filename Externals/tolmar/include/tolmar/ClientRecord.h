#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tolmar {

// Who this machine is to the online services: four numbers from its first
// Ethernet adapter and a four-letter code made from them. The anonymous
// account logs in with them and the cloud save keys its cipher with them.
struct ClientRecord {
    std::array<uint32_t, 4> numbers{};
    std::string code;

    bool operator==(const ClientRecord&) const = default;
};

}  // namespace tolmar
