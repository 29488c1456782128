/*
 * Keeps a stack of render targets and puts off the work on them. push, setBottom and clearBuffers
 * only record what is wanted; commit then binds the top target and replays its clears in call
 * order. Clear records live in one shared vector and are linked by index, into one list per stack
 * entry and one free list, with -1 as the end. m_bound is the target really bound and may differ
 * from the top until the next commit. Pixel reads and the projection matrix also follow the
 * window's orientation, but only while the bottom target is on top.
 */
#include "tessel/video/CRenderTargetStack.h"

#include <utility>

#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/os/Printer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {

namespace {

// Raises a flag for the life of a scope; the commit uses it to keep the
// driver's draws from committing again underneath it.
class ScopedFlag {
public:
    // Keeps the old value instead of assuming false, so an inner scope does not lower a flag that
    // an outer one raised.
    explicit ScopedFlag(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~ScopedFlag() { m_flag = m_old; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& m_flag;
    bool m_old;
};

// Clips to the area and collapses an outside rectangle onto its nearest
// edge.
core::recti clipToArea(core::recti rect, const core::recti& area)
{
    rect.UpperLeftCorner.X = core::max_(rect.UpperLeftCorner.X, area.UpperLeftCorner.X);
    rect.UpperLeftCorner.Y = core::max_(rect.UpperLeftCorner.Y, area.UpperLeftCorner.Y);
    rect.LowerRightCorner.X = core::min_(rect.LowerRightCorner.X, area.LowerRightCorner.X);
    rect.LowerRightCorner.Y = core::min_(rect.LowerRightCorner.Y, area.LowerRightCorner.Y);
    // A rectangle outside the area ends with equal corners: x from 150 to 200 against an area of 0
    // to 100 is first 150 to 100, then 100 to 100, which isEmpty rejects.
    rect.UpperLeftCorner.Y = core::min_(rect.UpperLeftCorner.Y, rect.LowerRightCorner.Y);
    rect.UpperLeftCorner.X = core::min_(rect.UpperLeftCorner.X, rect.LowerRightCorner.X);
    return rect;
}

bool isEmpty(const core::recti& rect)
{
    return rect.LowerRightCorner.X <= rect.UpperLeftCorner.X || rect.LowerRightCorner.Y <= rect.UpperLeftCorner.Y;
}

// Read-back rotation codes of the concrete driver: 1 none, 2 to 4 the
// window's quarter turns 3, 2 and 1 undone.
constexpr u32 ROTATION_AUTOMATIC = 0;
constexpr u32 kRotationByOrientation[4] = {1, 4, 3, 2};

}  // namespace

bool CRenderTargetStack::push(const boost::intrusive_ptr<IRenderTarget>& target)
{
    debugger::CScopedProfileEvent scope(debugger::EPS_PUSH_RENDER_TARGET);
    // Pending draws belong to the target that is still on top, so they have to go out before the
    // stack changes.
    m_driver.flushIfBatching(EFF_DRAW_PENDING_BATCH);
    if (!target) {
        os::Printer::log("pushRenderTarget: no render target given", ELL_ERROR);
        return false;
    }
    // bindTop borrows one entry above the top, so m_entries needs room for MAX_DEPTH + 1.
    if (m_depth >= MAX_DEPTH) {
        os::Printer::logf(ELL_ERROR, "pushRenderTarget: the render-target stack is full (%u targets)", MAX_DEPTH);
        return false;
    }
    SEntry& entry = m_entries[m_depth++];
    entry.Target = target;
    // Marks an empty clear list, whatever the entry held in an earlier use.
    entry.FirstClear = -1;
    entry.LastClear = -1;
    return true;
}

boost::intrusive_ptr<IRenderTarget> CRenderTargetStack::pop()
{
    debugger::CScopedProfileEvent scope(debugger::EPS_POP_RENDER_TARGET);
    m_driver.flushIfBatching(EFF_DRAW_PENDING_BATCH);
    if (m_depth == 0) {
        return nullptr;
    }
    // Clears that were only recorded would be lost with the entry, so they are carried out now,
    // which may bind this target just to clear it.
    if (m_entries[m_depth - 1].FirstClear != -1) {
        ScopedFlag committing(m_committing);
        commit();
    }
    SEntry& entry = m_entries[--m_depth];
    releaseClears(entry);
    // The new top is not bound here; needsCommit notices the difference from m_bound at the next
    // commit. Moving the target out leaves the unused entry without a reference.
    return std::move(entry.Target);
}

void CRenderTargetStack::setBottom(const boost::intrusive_ptr<IRenderTarget>& target)
{
    if (m_depth == 0) {
        push(target);
        return;
    }
    // Recorded clears stay with the entry and will apply to the new target.
    m_entries[0].Target = target;
}

bool CRenderTargetStack::needsCommit() const
{
    if (m_depth == 0) {
        return false;
    }
    const SEntry& top = m_entries[m_depth - 1];
    // Three reasons are enough on their own: another target is bound, the bound one asks for a
    // rebind, or clears are waiting.
    return top.Target != m_bound || (m_bound && m_bound->needsRebind()) || top.FirstClear != -1;
}

void CRenderTargetStack::commitIfNeeded()
{
    // Work done during a commit can come back here, and the flag stops it from starting a second
    // commit inside the first.
    if (m_committing || !needsCommit()) {
        return;
    }
    ScopedFlag committing(m_committing);
    commit();
}

// Needs a non-empty stack, which commit checks. The bottom target is neither unbound nor reported
// to the hooks; only the targets above it are.
void CRenderTargetStack::bindTop()
{
    debugger::CScopedProfileEvent scope(debugger::EPS_BIND_RENDER_TARGET);
    if (m_bound && m_bound != m_entries[0].Target) {
        // The spare entry: the stack may be full.
        SEntry& lent = m_entries[m_depth++];
        lent.Target = m_bound;
        // The hook runs while the target is still bound: the GPU analyzer
        // reads the target's final image there.
        m_driver.onRenderTargetUnbound(m_bound.get());
        m_bound->unbind();
        lent.Target = nullptr;
        --m_depth;
    }
    m_bound = m_entries[m_depth - 1].Target;
    m_bound->bind();
    if (m_bound != m_entries[0].Target) {
        m_driver.onRenderTargetBound(m_bound.get());
    }
}

void CRenderTargetStack::commit()
{
    if (m_depth == 0) {
        return;
    }
    IRenderTarget* top = m_entries[m_depth - 1].Target.get();
    if (top != m_bound.get() || (m_bound && m_bound->needsRebind())) {
        bindTop();
    }
    SEntry& entry = m_entries[m_depth - 1];
    for (s32 index = entry.FirstClear; index != -1; index = m_clears[index].Next) {
        debugger::CScopedProfileEvent scope(debugger::EPS_CLEAR_IMPL);
        // Each clear runs with the values that were current when it was requested. The driver's
        // present values are put back so that a delayed clear does not change them.
        const SClearValues saved = m_driver.getClearValues();
        m_driver.setClearValues(m_clears[index].Values);
        m_driver.clearImpl(m_clears[index].Flags);
        m_driver.setClearValues(saved);
    }
    // Without this the next commit would run the same clears again and wipe what was drawn in
    // between.
    releaseClears(entry);
}

// Reuses a freed record before growing the vector. Growing can move all records, so references
// into m_clears must not be held across this call.
s32 CRenderTargetStack::takeClearRecord()
{
    if (m_freeClears != -1) {
        const s32 index = m_freeClears;
        m_freeClears = m_clears[index].Next;
        return index;
    }
    m_clears.emplace_back();
    return static_cast<s32>(m_clears.size() - 1);
}

void CRenderTargetStack::clearBuffers(u32 flags)
{
    debugger::CScopedProfileEvent scope(debugger::EPS_CLEAR);
    m_driver.flushIfBatching(EFF_DRAW_PENDING_BATCH);
    if (flags == 0 || m_depth == 0) {
        return;
    }
    const s32 index = takeClearRecord();
    SEntry& entry = m_entries[m_depth - 1];
    // Appends at the tail to keep call order: with records 0 and 1, FirstClear is 0, LastClear is
    // 1 and record 0 links to 1.
    if (entry.FirstClear == -1) {
        entry.FirstClear = index;
    } else {
        m_clears[entry.LastClear].Next = index;
    }
    entry.LastClear = index;
    SClearRecord& record = m_clears[index];
    record.Flags = flags;
    record.Values = m_driver.getClearValues();
    // A reused record still carries its free-list link, which would run this list on into the free
    // records.
    record.Next = -1;
}

// Freed lists go in front of the free list whole; records are never given
// back to the vector.
void CRenderTargetStack::releaseClears(SEntry& entry)
{
    if (entry.FirstClear == -1) {
        return;
    }
    // Joins the lists without walking them: clears 2, 5 in front of a free list starting at 7 give
    // 2, 5, 7.
    m_clears[entry.LastClear].Next = m_freeClears;
    m_freeClears = entry.FirstClear;
    entry.FirstClear = -1;
    entry.LastClear = -1;
}

std::vector<u32> CRenderTargetStack::getPendingClearFlags() const
{
    std::vector<u32> flags;
    if (m_depth == 0) {
        return flags;
    }
    // Looks at the top entry only; clears waiting on lower targets are not reported.
    for (s32 index = m_entries[m_depth - 1].FirstClear; index != -1; index = m_clears[index].Next) {
        flags.push_back(m_clears[index].Flags);
    }
    return flags;
}

// The rectangle is clipped and turned by the rules of the target on top: the
// window's area and orientation mean nothing to a texture target, which may
// also be larger than the window.
bool CRenderTargetStack::readPixels(const core::recti& rect, u32 pixelFormat, u32 pitch, void* destination,
                                    u32 rowOrder, u32 rotation, bool skipCommit)
{
    // What was drawn or cleared so far has to reach the target before it is read. A batch that was
    // drawn is taken to have committed on its way, so the explicit commit is only for the case
    // without one.
    if (!skipCommit && !m_committing) {
        const bool drawn = m_driver.isBatching() && m_driver.flush(EFF_DRAW_PENDING_BATCH);
        if (!drawn) {
            commitIfNeeded();
        }
    }
    const IRenderTarget* top = getTop();
    if (top == nullptr || destination == nullptr) {
        return false;
    }
    // Clipped in the target's own space first and only then turned into device space.
    const core::recti clipped = top->toDeviceSpace(clipToArea(rect, top->getArea()));
    if (isEmpty(clipped)) {
        return false;
    }
    const u32 orientation = isBottomOnTop() ? top->getOrientation() : 0;
    const bool automatic = rotation == ROTATION_AUTOMATIC;
    if (automatic) {
        // Undoes the window's turn: orientation 1 selects code 4. Targets above the bottom are
        // read unturned.
        rotation = isBottomOnTop() ? kRotationByOrientation[orientation & 3] : 1;
    }
    if (pitch == 0) {
        // Uses the rectangle as requested, not as clipped, so the row layout does not depend on
        // how much was visible. For 200 by 100 at orientation 1, an explicit rotation gives rows
        // of 100 pixels and the automatic one rows of 200.
        const s32 rowLength = !automatic && (orientation & 1) != 0 ? rect.getHeight() : rect.getWidth();
        pitch = computePitch(pixelFormat, static_cast<u32>(core::max_(rowLength, 0)));
    }
    return m_driver.readPixels(clipped, pixelFormat, pitch, rowOrder, rotation, destination);
}

bool CRenderTargetStack::writePixels(const core::recti& rect, u32 pixelFormat, u32 pitch, const void* source,
                                     u32 rowOrder)
{
    IRenderTarget* top = getTop();
    if (top == nullptr || source == nullptr) {
        return false;
    }
    // Converted while the orientation is still set. The orientation is then 0 for the clip and the
    // write, and is put back below even if nothing was written.
    const core::recti device = top->toDeviceSpace(rect);
    const u32 orientation = top->getOrientation();
    const bool unturn = isBottomOnTop() && orientation != 0;
    if (unturn) {
        top->setOrientation(0);
    }
    const core::recti clipped = clipToArea(device, top->getArea());
    const bool written = !isEmpty(clipped) && m_driver.writePixels(clipped, pixelFormat, pitch, rowOrder, source);
    if (unturn) {
        top->setOrientation(orientation);
    }
    return written;
}

// Turns the clip-space output by changing the x and y element in each group of four. A point (x,
// y) becomes (-y, x) for orientation 1, (-x, -y) for 2 and (y, -x) for 3.
void CRenderTargetStack::applyOrientationToMatrix(core::matrix4& matrix) const
{
    if (!isBottomOnTop()) {
        return;
    }
    const u32 orientation = getBottom()->getOrientation();
    if (orientation == 0) {
        return;
    }
    // The swap must come before the sign changes, which apply to the elements in their new places.
    if (orientation == 1 || orientation == 3) {
        for (u32 row = 0; row < 16; row += 4) {
            std::swap(matrix[row], matrix[row + 1]);
        }
    }
    if (orientation == 2 || orientation == 3) {
        for (u32 row = 1; row < 16; row += 4) {
            matrix[row] = -matrix[row];
        }
    }
    if (orientation == 1 || orientation == 2) {
        for (u32 row = 0; row < 16; row += 4) {
            matrix[row] = -matrix[row];
        }
    }
}

}  // namespace tessel::video
