#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/IBuffer.h"

namespace tessel::video {

// The dirty byte ranges of one host buffer, newest first. Marking ranges
// dirty during a frame must not reach the general allocator, so the nodes
// come from one process-wide pool that any thread may use (it takes a spin
// lock only while nodes are taken or given back). A set itself belongs to
// one thread at a time.
//
// The gap is a byte distance: two ranges no more than gap bytes apart count
// as one.
class IBuffer::CDirtyRangeSet {
public:
    // One range of a flattened array.
    struct SRange {
        u32 Offset;
        u32 Size;
    };

    CDirtyRangeSet() = default;
    ~CDirtyRangeSet() { clear(); }

    CDirtyRangeSet(const CDirtyRangeSet&) = delete;
    CDirtyRangeSet& operator=(const CDirtyRangeSet&) = delete;

    bool empty() const { return m_head == nullptr; }
    u32 getRangeCount() const;
    // Range `index` in list order (0 is the newest); false past the end.
    bool getRange(u32 index, SRange& range) const;

    // Compared with the newest range only, so that sequential writes grow one
    // node: within gap of it, the newest range widens to cover both;
    // otherwise the range goes in front.
    void add(u32 offset, u32 size, u32 gap);
    // Sorts by offset (ties: smaller size first) and coalesces.
    void normalize(u32 gap);
    // Both sets normalized: this set becomes the sorted, coalesced union.
    // `other` is unchanged.
    void merge(u32 gap, const CDirtyRangeSet& other);
    void clear();

    // Releases `array`, then hands back a new array of the ranges in list
    // order (null when there are none) from the calling thread's process
    // buffer heap, to be released there with core::releaseProcessBuffer.
    // Empties the set and answers the number of ranges.
    u32 flatten(SRange*& array);
    // The union of the first `count` (at most 3) sets, sorted, disjoint and
    // more than gap apart, into a new array as flatten gives; a lone
    // non-empty set is copied in list order. With no range at all, 0 and
    // `array` is left alone. The sets are unchanged.
    static u32 flattenSets(const CDirtyRangeSet* sets, u32 count, u32 gap, SRange*& array);

    struct SNode {
        SNode* Next;
        u32 Offset;
        u32 Size;
    };

private:
    SNode* m_head = nullptr;
};

}  // namespace tessel::video
