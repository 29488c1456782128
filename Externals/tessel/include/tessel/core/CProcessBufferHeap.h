#pragma once

#include <cstddef>
#include <cstdint>

#include "tessel/os/ELogLevel.h"

namespace tessel {

class ILogger;

namespace core {

// A thread's scratch heap: one contiguous area carved from the bottom up like
// a stack. Boundary tags let blocks be released out of order; a released
// block that is not the topmost stays a free hole until the blocks above it
// go, since allocation only ever takes words at the top. Requests the area
// cannot serve go to the general heap while the fallback is on.
//
// Layout, in 64-bit words: a zero sentinel word, then blocks from `begin` up
// to `top`. A block of n words (n even, n >= 2) holds +n (in use) or -n
// (free) in its first and last word and the caller's bytes between them.
// The sentinel sits on a 16-byte boundary, so every header lies 8 bytes
// before one and the caller's bytes start 16-byte aligned. Two free blocks
// are never adjacent and a free block never lies directly below `top`.
//
// A heap belongs to one thread; nothing here takes a lock.
class CProcessBufferHeap {
public:
    // Results of `reset`.
    enum EResetResult : uint32_t {
        ERR_DONE = 0,
        ERR_BLOCKS_IN_USE = 1,
        ERR_OUT_OF_MEMORY = 2,
    };

    // Bytes of bookkeeping around each block's data.
    static constexpr uint32_t kBlockOverhead = 16;
    static constexpr uint32_t kAlignment = 16;

    // No area yet: the first allocation sizes it with `defaultSize` bytes.
    explicit CProcessBufferHeap(uint32_t defaultSize);
    // Frees the area; blocks still in use are reported (level error) first.
    ~CProcessBufferHeap();

    CProcessBufferHeap(const CProcessBufferHeap&) = delete;
    CProcessBufferHeap& operator=(const CProcessBufferHeap&) = delete;

    // Replaces the area with one of `bytes` (rounded up to 16; 0 = no area).
    // An area of the same size is kept as it is, blocks and all. Refused with
    // ERR_BLOCKS_IN_USE while blocks are in use, unless `force`.
    EResetResult reset(uint32_t bytes, bool force);

    // A 16-byte aligned block of `bytes` from the area; from the general heap
    // when the area is full or absent and the fallback is on; else null.
    void* allocate(size_t bytes);
    // Gives back a block of `allocate`; blocks outside the area go back to the
    // general heap. Null is ignored.
    void free(void* block);

    // Logs one line per block in use ("0x<address>: <data bytes>") to
    // `logger` at `level` when one is given; returns the number of such blocks.
    uint32_t listBlocks(ILogger* logger, ELogLevel level) const;

    // The largest request the area can still serve: (end - top) bytes less the
    // bookkeeping. Negative when there is no area.
    int64_t getFreeBytes() const;

    bool isFallbackEnabled() const { return m_fallback; }
    void setFallbackEnabled(bool enabled) { m_fallback = enabled; }

    uint32_t getDefaultSize() const { return m_defaultSize; }
    // Bytes between begin and end; 0 without an area.
    size_t getAreaSize() const { return size_t(m_end - m_begin) * sizeof(int64_t); }
    // Bytes between begin and top: blocks in use and the holes among them.
    size_t getUsedSize() const { return size_t(m_top - m_begin) * sizeof(int64_t); }
    // True when `block` lies inside the area (rather than on the general heap).
    bool owns(const void* block) const;

private:
    int64_t* m_begin = nullptr;
    int64_t* m_end = nullptr;
    int64_t* m_top = nullptr;
    uint32_t m_defaultSize;
    bool m_fallback = true;
};

}  // namespace core
}  // namespace tessel
