/*
 * Holds animation values for several slots in one zeroed allocation, laid out by the sizes and
 * offsets of a target binding. All slots of one track lie side by side, followed by those of the
 * next track.
 */
#include "tessel/collada/animation/CAnimationValueBuffer.h"

#include <cstdlib>
#include <cstring>

#include "tessel/collada/animation/CAnimationTargetBinding.h"
#include "tessel/core/ProcessBuffer.h"

namespace tessel::collada {

CAnimationValueBuffer::CAnimationValueBuffer(CAnimationTargetBinding* binding, s32 slotCount, EHeap heap)
    : m_Binding(binding), m_Heap(heap)
{
    resize(slotCount);
}

CAnimationValueBuffer::~CAnimationValueBuffer()
{
    release();
}

// Memory must go back to the heap it came from, which m_Heap records. Clearing the pointer makes a
// second call harmless.
void CAnimationValueBuffer::release()
{
    if (m_Data == nullptr) {
        return;
    }
    if (m_Heap == EH_PROCESS) {
        core::releaseProcessBuffer(m_Data);
    } else {
        std::free(m_Data);
    }
    m_Data = nullptr;
}

// Old values are dropped, not carried over.
void CAnimationValueBuffer::resize(s32 slotCount)
{
    release();
    m_SlotCount = slotCount > 0 ? slotCount : 0;
    const s32 total = m_Binding ? m_Binding->getTotalValueSize() : 0;
    const size_t bytes = static_cast<size_t>(total > 0 ? total : 0) * static_cast<size_t>(m_SlotCount);
    if (bytes == 0) {
        return;
    }
    m_Data = static_cast<u8*>(m_Heap == EH_PROCESS ? core::allocProcessBuffer(bytes) : std::malloc(bytes));
    // With no slots left, getValue's range test refuses every slot after a failed allocation.
    if (m_Data == nullptr) {
        m_SlotCount = 0;
        return;
    }
    std::memset(m_Data, 0, bytes);
}

u8* CAnimationValueBuffer::getTrackBase(s32 track) const
{
    if (m_Data == nullptr || !m_Binding) {
        return nullptr;
    }
    const std::vector<u16>* offsets = m_Binding->getValueOffsets();
    if (offsets == nullptr || track < 0 || static_cast<size_t>(track) >= offsets->size()) {
        return nullptr;
    }
    // Offsets describe a single slot, so they scale by the slot count. For sizes 12 and 16 with 3
    // slots, track 1 starts at 12 * 3 = 36, and its slot 2 lies at 36 + 16 * 2 = 68, ending at the
    // total of 84.
    return m_Data + static_cast<size_t>((*offsets)[static_cast<size_t>(track)]) * static_cast<size_t>(m_SlotCount);
}

u8* CAnimationValueBuffer::getValue(s32 track, s32 slot) const
{
    u8* base = getTrackBase(track);
    if (base == nullptr || slot < 0 || slot >= m_SlotCount) {
        return nullptr;
    }
    const std::vector<u8>* sizes = m_Binding->getValueSizes();
    return base + static_cast<size_t>((*sizes)[static_cast<size_t>(track)]) * static_cast<size_t>(slot);
}

}  // namespace tessel::collada
