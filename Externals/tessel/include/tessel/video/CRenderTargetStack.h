#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/matrix4.h"
#include "tessel/core/rect.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/SClearRecord.h"

namespace tessel::video {

class IVideoDriver;

// The driver's render targets, the window's at the bottom, with the clears
// recorded for each. Pushing and popping only change the stack; the top
// target is bound, and its recorded clears run, when the driver is about to
// draw, clear, read or present (commit). The driver owns the stack; the
// driver's render-target operations forward here.
class CRenderTargetStack {
public:
    // Nothing in the engine nests deeper; a push beyond is refused.
    static constexpr u32 MAX_DEPTH = 8;

    explicit CRenderTargetStack(IVideoDriver& driver) : m_driver(driver) {}
    CRenderTargetStack(const CRenderTargetStack&) = delete;
    CRenderTargetStack& operator=(const CRenderTargetStack&) = delete;

    // False, after a message, for a null target or a full stack.
    bool push(const boost::intrusive_ptr<IRenderTarget>& target);
    // The popped target, null when the stack was empty. Its recorded clears
    // run first, so that they reach it before it leaves.
    boost::intrusive_ptr<IRenderTarget> pop();

    // Null when the stack is empty.
    IRenderTarget* getTop() const { return m_depth == 0 ? nullptr : m_entries[m_depth - 1].Target.get(); }
    IRenderTarget* getBottom() const { return m_depth == 0 ? nullptr : m_entries[0].Target.get(); }
    u32 getDepth() const { return m_depth; }
    bool isBottomOnTop() const { return m_depth == 1; }
    // The target the last commit bound; null until then.
    IRenderTarget* getBoundTarget() const { return m_bound.get(); }
    // Replaces the window target at the bottom (the frame's window changed).
    void setBottom(const boost::intrusive_ptr<IRenderTarget>& target);

    // Whether commit has work: the top target is not the bound one, the
    // bound one must be bound again, or the top has recorded clears.
    bool needsCommit() const;
    // Binds the top target if needed and runs its recorded clears in order.
    void commit();
    // Commits when needed, unless a commit or a driver draw is running.
    void commitIfNeeded();
    bool isCommitting() const { return m_committing; }

    // Records a clear of `flags` with the driver's clear values of now.
    void clearBuffers(u32 flags);
    // The flags of the top entry's recorded clears, in order.
    std::vector<u32> getPendingClearFlags() const;

    // Copies rectangle `rect` of the top target into `destination` (see
    // IVideoDriver::readPixelsChecked).
    bool readPixels(const core::recti& rect, u32 pixelFormat, u32 pitch, void* destination, u32 rowOrder, u32 rotation,
                    bool skipCommit);
    bool writePixels(const core::recti& rect, u32 pixelFormat, u32 pitch, const void* source, u32 rowOrder);

    // Turns a projection with the window's orientation; only while the
    // window target is on top.
    void applyOrientationToMatrix(core::matrix4& matrix) const;

private:
    struct SEntry {
        boost::intrusive_ptr<IRenderTarget> Target;
        s32 FirstClear = -1;
        s32 LastClear = -1;
    };

    void releaseClears(SEntry& entry);
    s32 takeClearRecord();
    void bindTop();

    IVideoDriver& m_driver;
    // One entry more than the depth allows: the commit lends it to the bound
    // target while that target unbinds, so the unbind sees itself on top.
    SEntry m_entries[MAX_DEPTH + 1];
    u32 m_depth = 0;
    boost::intrusive_ptr<IRenderTarget> m_bound;
    std::vector<SClearRecord> m_clears;
    s32 m_freeClears = -1;
    bool m_committing = false;
};

}  // namespace tessel::video
