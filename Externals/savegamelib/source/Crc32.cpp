#include "savegamelib/Crc32.h"

#include <array>

namespace savegamelib {

namespace {

// Built on first use; two threads building it at once write the same values
// into separate copies, since a function-local static is made once.
const std::array<uint32_t, 256>& CrcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int step = 0; step < 8; ++step) {
                value = (value & 1u) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            }
            entries[i] = value;
        }
        return entries;
    }();
    return table;
}

}  // namespace

uint32_t Crc32(const void* bytes, size_t size)
{
    const std::array<uint32_t, 256>& table = CrcTable();
    const auto* cursor = static_cast<const uint8_t*>(bytes);
    uint32_t value = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        value = (value >> 8) ^ table[(value ^ cursor[i]) & 0xFFu];
    }
    return ~value;
}

}  // namespace savegamelib
