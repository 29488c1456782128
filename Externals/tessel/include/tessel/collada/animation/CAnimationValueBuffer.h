#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

class CAnimationTargetBinding;

// Values of every track of a binding, `slotCount` sets of them, laid out
// track by track so that the values of one track in all slots lie side by
// side: track t, slot k is at data + offset(t) x slotCount + size(t) x k.
// Blending then reads each track's values as one run. The bytes start
// zeroed.
class CAnimationValueBuffer {
public:
    // Where the bytes come from: the calling thread's process buffer heap
    // (buffers of one evaluation, given back on the same thread before it
    // returns) or the general heap (buffers kept across evaluations).
    enum EHeap : u8 { EH_PROCESS, EH_GENERAL };

    CAnimationValueBuffer(CAnimationTargetBinding* binding, s32 slotCount, EHeap heap = EH_PROCESS);
    virtual ~CAnimationValueBuffer();

    CAnimationValueBuffer(const CAnimationValueBuffer&) = delete;
    CAnimationValueBuffer& operator=(const CAnimationValueBuffer&) = delete;

    // Room for `slotCount` sets, zeroed; what was held is dropped.
    void resize(s32 slotCount);
    s32 getSlotCount() const { return m_SlotCount; }
    u8* getData() const { return m_Data; }
    CAnimationTargetBinding* getBinding() const { return m_Binding.get(); }
    // The first of track `track`'s values; null outside the tracks.
    u8* getTrackBase(s32 track) const;
    // Track `track`'s value in slot `slot`; null outside the tracks or slots.
    u8* getValue(s32 track, s32 slot) const;

private:
    void release();

    boost::intrusive_ptr<CAnimationTargetBinding> m_Binding;
    u8* m_Data = nullptr;
    s32 m_SlotCount = 0;
    EHeap m_Heap;
};

// One slot of a value buffer, as blenders hand it to their children.
struct SAnimationValueSlot {
    CAnimationValueBuffer* Buffer = nullptr;
    s32 Slot = 0;

    u8* getValue(s32 track) const { return Buffer != nullptr ? Buffer->getValue(track, Slot) : nullptr; }
};

}  // namespace tessel::collada
