#pragma once

#include <memory>
#include <vector>

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// Scratch storage of a track callback table: a current, a limit and a start
// position, and two lists of heap blocks. Empty at construction.
class CTrackValuePool {
public:
    CTrackValuePool() = default;
    CTrackValuePool(const CTrackValuePool&) = delete;
    CTrackValuePool& operator=(const CTrackValuePool&) = delete;
    ~CTrackValuePool() { clear(); }

    // Frees every block of both lists and rewinds to the start.
    void clear()
    {
        m_Blocks.clear();
        m_SpareBlocks.clear();
        m_Current = m_Start;
        m_Limit = m_Start;
    }

private:
    u8* m_Current = nullptr;
    u8* m_Limit = nullptr;
    u8* m_Start = nullptr;
    std::vector<std::unique_ptr<u8[]>> m_Blocks;
    std::vector<std::unique_ptr<u8[]>> m_SpareBlocks;
};

}  // namespace tessel::collada
