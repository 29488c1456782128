#pragma once

#include <cstdint>

#include "zkf/debugger/DebugArray.h"

namespace zkf::debugger {

// Storage for label and detail texts copied during a capture: texts are
// packed into blocks of kBlockSize bytes and live until Clear. Written by
// one thread only; takes no lock.
class ProfilerLabelArena {
public:
    static constexpr int32_t kBlockSize = 65536;
    // Longest text a block can hold with its terminator; longer texts are cut.
    static constexpr int32_t kMaxLength = kBlockSize - 1;

    ProfilerLabelArena() = default;
    ~ProfilerLabelArena() { Clear(); }

    ProfilerLabelArena(const ProfilerLabelArena&) = delete;
    ProfilerLabelArena& operator=(const ProfilerLabelArena&) = delete;

    // A terminated copy of the text, cut to kMaxLength characters; null when
    // the text is null or no block could be had. What is left free at the
    // end of a block when a text does not fit is never used.
    const char* Store(const char* text);
    const char* InternString(const char* text) { return Store(text); }

    // Gives every block back.
    void Clear();

    int32_t GetRemaining() const { return mRemaining; }
    uint32_t GetBlockCount() const { return mBlocks.GetCount(); }
    const char* GetBlock(uint32_t index) const { return mBlocks[index]; }

private:
    DebugArray<char*> mBlocks;
    int32_t mRemaining = 0;
};

}  // namespace zkf::debugger
