/*
 * Keeps the byte ranges of a buffer that still need uploading as linked lists whose nodes come
 * from one pool shared by the whole process. Adding is cheap and leaves the list unsorted;
 * normalize sorts it and joins ranges that lie within a given gap. merge and flattenSets walk
 * several lists in step and so need each of them normalized first. The flatten calls turn lists
 * into a plain array for the caller. Only the pool is locked, not the sets, so callers must keep
 * two threads from changing the same set.
 */
#include "tessel/video/CDirtyRangeSet.h"

#include <algorithm>
#include <new>

#include "tessel/core/ProcessBuffer.h"
#include "zkf/core/Assert.h"
#include "zkf/core/SpinLock.h"

namespace tessel::video {

namespace {

using SNode = IBuffer::CDirtyRangeSet::SNode;
using SRange = IBuffer::CDirtyRangeSet::SRange;

// The process-wide node pool: a free list refilled by blocks that double in
// size. Blocks are never returned to the system; the pool only grows to the
// largest number of ranges pending at once.
class CRangeNodePool {
public:
    // Null means the system had no memory for another block, and each caller has its own way of
    // going on without a node.
    SNode* take()
    {
        zkf::SpinLock::ScopedLock lock(m_lock);
        if (m_free == nullptr && !grow()) {
            return nullptr;
        }
        SNode* node = m_free;
        m_free = node->Next;
        return node;
    }

    // Gives back the chain from `first` to `last` in one step.
    void give(SNode* first, SNode* last)
    {
        zkf::SpinLock::ScopedLock lock(m_lock);
        // Overwrites the last node's link, so the chain must already be cut from any list that is
        // still in use.
        last->Next = m_free;
        m_free = first;
    }

private:
    struct SBlock {
        SBlock* Next;
    };

    // Runs with the lock held by take. Blocks hold 64, 128, 256 nodes and so on, and a failed
    // allocation leaves the pool as it was.
    bool grow()
    {
        const u32 count = m_nextBlockNodes;
        // One allocation holds the block header and, directly behind it, the nodes.
        void* memory = ::operator new(sizeof(SBlock) + count * sizeof(SNode), std::nothrow);
        if (memory == nullptr) {
            return false;
        }
        SBlock* block = static_cast<SBlock*>(memory);
        block->Next = m_blocks;
        m_blocks = block;
        SNode* nodes = reinterpret_cast<SNode*>(block + 1);
        for (u32 i = 0; i < count; ++i) {
            // Each node points to its neighbour and the last to the old free list, so the whole
            // block becomes available by moving m_free.
            nodes[i].Next = i + 1 < count ? nodes + i + 1 : m_free;
        }
        m_free = nodes;
        m_nextBlockNodes = count * 2;
        return true;
    }

    zkf::SpinLock m_lock;
    SNode* m_free = nullptr;
    // Kept so that the blocks stay reachable.
    SBlock* m_blocks = nullptr;
    u32 m_nextBlockNodes = 64;
};

// The header is a single pointer, so its size must be a multiple of the node alignment for the
// nodes behind it to be aligned.
static_assert(sizeof(void*) % alignof(SNode) == 0);

CRangeNodePool& nodePool()
{
    // Never destroyed: sets in other static objects may give nodes back
    // during static destruction.
    static CRangeNodePool* pool = new CRangeNodePool();
    return *pool;
}

u64 rangeEnd(u32 offset, u32 size)
{
    // Widening before the addition keeps the end from wrapping: 0xFFFFFFF0 plus 0x20 gives
    // 0x100000010 rather than 0x10.
    return static_cast<u64>(offset) + size;
}

// Writes coalesced ranges: a range is absorbed by the current one when it
// starts no later than the current end plus gap.
class CCoalescer {
public:
    explicit CCoalescer(u32 gap) : m_gap(gap) {}

    // Ranges must arrive sorted by offset. Answers true when `range` began a
    // new output range; the previous one is then complete in `done`.
    bool push(u32 offset, u32 size, SRange& done)
    {
        const u64 end = rangeEnd(offset, size);
        // With a gap of 16, an open range [0, 64) absorbs one that starts at 80 but not one that
        // starts at 81. A gap of 0 still joins ranges that touch.
        if (m_open && offset <= m_end + m_gap) {
            // The maximum matters for a range that lies inside the open one, whose shorter end
            // must not pull the current end back.
            m_end = std::max(m_end, end);
            return false;
        }
        const bool hadOpen = m_open;
        // The finished range has to be read out before the members are overwritten. On the first
        // push this is an empty range, and the false result tells the caller to ignore it.
        done = current();
        m_start = offset;
        m_end = end;
        m_open = true;
        return hadOpen;
    }
    // The last range never comes out of push, so the caller has to fetch it with current once the
    // input ends.
    bool isOpen() const { return m_open; }
    SRange current() const { return SRange{m_start, static_cast<u32>(m_end - m_start)}; }

private:
    u64 m_gap;
    u32 m_start = 0;
    u64 m_end = 0;
    bool m_open = false;
};

// The k-way merge of up to three sorted lists, read in place: the smallest
// offset first, on equal offsets the larger size, on complete ties the
// earlier list. Calls `emit` with each coalesced range.
template <typename Emit>
void mergeLists(const SNode* const* heads, u32 count, u32 gap, Emit&& emit)
{
    // There is room for three lists, so count must not exceed 3; flattenSets limits it and merge
    // passes 2.
    const SNode* cursors[3] = {nullptr, nullptr, nullptr};
    for (u32 i = 0; i < count; ++i) {
        cursors[i] = heads[i];
    }
    CCoalescer coalescer(gap);
    for (;;) {
        int pick = -1;
        for (u32 i = 0; i < count; ++i) {
            const SNode* node = cursors[i];
            if (node == nullptr) {
                continue;
            }
            if (pick < 0 || node->Offset < cursors[pick]->Offset ||
                (node->Offset == cursors[pick]->Offset && node->Size > cursors[pick]->Size)) {
                pick = static_cast<int>(i);
            }
        }
        if (pick < 0) {
            break;
        }
        const SNode* node = cursors[pick];
        // Only the cursor moves on. The lists themselves are not changed, so they remain valid if
        // the caller fails halfway.
        cursors[pick] = node->Next;
        SRange done;
        if (coalescer.push(node->Offset, node->Size, done)) {
            emit(done);
        }
    }
    // Nothing is open only if all the lists were empty, and then emit is not called at all.
    if (coalescer.isOpen()) {
        emit(coalescer.current());
    }
}

SNode* lastOf(SNode* node)
{
    while (node->Next != nullptr) {
        node = node->Next;
    }
    return node;
}

void giveChain(SNode* first)
{
    if (first != nullptr) {
        // The walk to the last node happens before give takes the lock, so a long chain does not
        // hold up other threads.
        nodePool().give(first, lastOf(first));
    }
}

}  // namespace

u32 IBuffer::CDirtyRangeSet::getRangeCount() const
{
    u32 count = 0;
    for (const SNode* node = m_head; node != nullptr; node = node->Next) {
        ++count;
    }
    return count;
}

// Walks from the head, so the cost grows with the index. For an index past the end, range is left
// unchanged.
bool IBuffer::CDirtyRangeSet::getRange(u32 index, SRange& range) const
{
    const SNode* node = m_head;
    for (; node != nullptr && index > 0; --index) {
        node = node->Next;
    }
    if (node == nullptr) {
        return false;
    }
    range = SRange{node->Offset, node->Size};
    return true;
}

// Compares the new range with the head alone, which catches consecutive writes to neighbouring
// places without a search. Ranges further down may overlap it until normalize runs.
void IBuffer::CDirtyRangeSet::add(u32 offset, u32 size, u32 gap)
{
    const u64 end = rangeEnd(offset, size);
    if (m_head != nullptr) {
        const u64 headEnd = rangeEnd(m_head->Offset, m_head->Size);
        // With a gap of 0, a head of [100, 150) and a new range [150, 160) are not apart, since
        // 150 is not greater than 150, and the head becomes [100, 160).
        const bool apart = m_head->Offset > end + gap || offset > headEnd + gap;
        if (!apart) {
            const u32 start = std::min(m_head->Offset, offset);
            m_head->Offset = start;
            m_head->Size = static_cast<u32>(std::max(headEnd, end) - start);
            return;
        }
    }
    SNode* node = nodePool().take();
    if (node == nullptr) {
        if (m_head == nullptr) {
            ZKF_ASSERT_MSG(false, "no memory for the dirty range [%u, %u + %u)", offset, offset, size);
            return;
        }
        // Out of nodes: a wider range uploads more but loses nothing.
        const u32 start = std::min(m_head->Offset, offset);
        // The size is computed from the old offset, so it has to be set before the offset is
        // moved.
        m_head->Size = static_cast<u32>(std::max(rangeEnd(m_head->Offset, m_head->Size), end) - start);
        m_head->Offset = start;
        return;
    }
    node->Next = m_head;
    node->Offset = offset;
    node->Size = size;
    m_head = node;
}

// Sorts the list by offset and joins ranges within the gap. It reuses the list's own nodes, so it
// needs scratch memory but takes nothing from the pool.
void IBuffer::CDirtyRangeSet::normalize(u32 gap)
{
    if (m_head == nullptr || m_head->Next == nullptr) {
        return;
    }
    const u32 count = getRangeCount();
    core::SScopedProcessArray<SRange> scratch(count);
    if (!scratch) {
        ZKF_ASSERT_MSG(false, "no scratch memory to sort %u dirty ranges", count);
        return;
    }
    u32 i = 0;
    for (const SNode* node = m_head; node != nullptr; node = node->Next) {
        // The values are copied out first because the nodes are overwritten below in a different
        // order.
        scratch[i++] = SRange{node->Offset, node->Size};
    }
    std::sort(scratch.get(), scratch.get() + count, [](const SRange& a, const SRange& b) {
        // The order among equal offsets does not affect the result, as the coalescer keeps the
        // larger end.
        return a.Offset != b.Offset ? a.Offset < b.Offset : a.Size < b.Size;
    });
    SNode* write = m_head;
    SNode* lastWritten = nullptr;
    // Joining can only lower the number of ranges, so there is a node for each one stored.
    auto store = [&](const SRange& range) {
        write->Offset = range.Offset;
        write->Size = range.Size;
        lastWritten = write;
        write = write->Next;
    };
    CCoalescer coalescer(gap);
    for (u32 k = 0; k < count; ++k) {
        SRange done;
        if (coalescer.push(scratch[k].Offset, scratch[k].Size, done)) {
            store(done);
        }
    }
    // At least two ranges went in, so one is open here, and lastWritten cannot be null afterwards.
    store(coalescer.current());
    // Cuts off the surplus nodes before they go back to the pool; otherwise the set would still
    // reach into the free list. If nothing was joined, write is null and giveChain does nothing.
    lastWritten->Next = nullptr;
    giveChain(write);
}

// Replaces this set by the union of both and leaves the other unchanged. The result is built from
// new nodes while both old lists are still being read.
void IBuffer::CDirtyRangeSet::merge(u32 gap, const CDirtyRangeSet& other)
{
    if (m_head == nullptr && other.m_head == nullptr) {
        return;
    }
    const SNode* heads[2] = {m_head, other.m_head};
    SNode* newHead = nullptr;
    SNode* newTail = nullptr;
    bool failed = false;
    mergeLists(heads, 2, gap, [&](const SRange& range) {
        // After one failure no more nodes are requested, even if the pool has some again, because
        // the last range already covers what follows.
        SNode* node = failed ? nullptr : nodePool().take();
        if (node == nullptr) {
            // Out of nodes: the last range stretches over the rest.
            if (!failed && newTail == nullptr) {
                ZKF_ASSERT_MSG(false, "no memory to merge dirty ranges");
            }
            failed = true;
            if (newTail != nullptr) {
                // Ranges arrive in ascending order, so stretching the last one to the end of the
                // newest covers everything between.
                newTail->Size = static_cast<u32>(rangeEnd(range.Offset, range.Size) - newTail->Offset);
            }
            return;
        }
        node->Next = nullptr;
        node->Offset = range.Offset;
        node->Size = range.Size;
        (newTail != nullptr ? newTail->Next : newHead) = node;
        newTail = node;
    });
    if (newHead == nullptr) {
        return;
    }
    // The old nodes can go back only now, since mergeLists was reading them until it returned.
    giveChain(m_head);
    m_head = newHead;
}

void IBuffer::CDirtyRangeSet::clear()
{
    giveChain(m_head);
    m_head = nullptr;
}

// Moves the ranges into a new array and empties the set. Whatever array pointed to is released
// first, so it must come from an earlier call or be null.
u32 IBuffer::CDirtyRangeSet::flatten(SRange*& array)
{
    const u32 count = getRangeCount();
    core::releaseProcessBuffer(array);
    array = nullptr;
    if (count == 0) {
        return 0;
    }
    array = static_cast<SRange*>(core::allocProcessBuffer(count * sizeof(SRange)));
    if (array == nullptr) {
        ZKF_ASSERT_MSG(false, "no scratch memory for %u dirty ranges", count);
        // The set is not cleared on this path, so its ranges are still there for another attempt.
        return 0;
    }
    u32 i = 0;
    for (const SNode* node = m_head; node != nullptr; node = node->Next) {
        array[i++] = SRange{node->Offset, node->Size};
    }
    clear();
    return count;
}

// Joins up to three normalized sets into one array without changing them; unlike flatten, clearing
// them is left to the caller.
u32 IBuffer::CDirtyRangeSet::flattenSets(const CDirtyRangeSet* sets, u32 count, u32 gap, SRange*& array)
{
    constexpr u32 kMaxSets = 3;
    if (count > kMaxSets) {
        ZKF_ASSERT_MSG(false, "flattenSets over %u sets; at most %u are merged", count, kMaxSets);
        count = kMaxSets;
    }
    const SNode* heads[kMaxSets] = {};
    u32 used = 0;
    u32 total = 0;
    for (u32 i = 0; i < count; ++i) {
        if (sets[i].m_head != nullptr) {
            // Empty sets are left out, so used can be smaller than count and a single filled set
            // is recognised below.
            heads[used++] = sets[i].m_head;
            total += sets[i].getRangeCount();
        }
    }
    if (total == 0) {
        // This returns before array is touched, so the caller must go by the returned count and
        // not by the pointer.
        return 0;
    }
    core::releaseProcessBuffer(array);
    // Merging never yields more ranges than went in, so the sum of the counts is enough room.
    array = static_cast<SRange*>(core::allocProcessBuffer(total * sizeof(SRange)));
    if (array == nullptr) {
        ZKF_ASSERT_MSG(false, "no scratch memory for %u dirty ranges", total);
        return 0;
    }
    u32 written = 0;
    // A single list is copied as it is, without applying the gap again.
    if (used == 1) {
        for (const SNode* node = heads[0]; node != nullptr; node = node->Next) {
            array[written++] = SRange{node->Offset, node->Size};
        }
        return written;
    }
    mergeLists(heads, used, gap, [&](const SRange& range) { array[written++] = range; });
    return written;
}

}  // namespace tessel::video
