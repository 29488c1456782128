#pragma once

#include <cstdint>

namespace swfcore {

// The first pass over a bytecode block, before anything is created from it:
// it walks every record against the bytes of the tag and refuses a block
// whose counts need more than 24 bits, whose frame sizes, parameter counts
// or namespace and set indices need more than 16, whose slot ids pass 32766
// or whose trait lists hold more than 32767 entries, whose option count
// passes its parameter count, whose pool, method, class or metadata indices
// name no entry, or whose lengths (strings, code, and in the optimized
// layout every method info and body) do not match the bytes. The second
// pass may then read without checks.
class AbcCheck {
public:
    // Largest values the reader's records hold.
    static constexpr uint32_t kMaxCount = 0xFFFFFF;
    static constexpr uint32_t kMaxFrameSize = 0xFFFF;
    static constexpr uint32_t kMaxNamespaceIndex = 0xFFFF;
    static constexpr uint32_t kMaxSlotId = 32766;
    static constexpr uint32_t kMaxTraits = 32767;

    // True when the block is sound; otherwise false with the fault in
    // `error` (a static text) and `offset` the byte where it was found.
    static bool check(const uint8_t* bytes, int32_t size, bool optimized, const char*& error, int32_t& offset);
};

}  // namespace swfcore
