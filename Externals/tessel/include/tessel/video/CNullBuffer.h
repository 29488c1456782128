#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/IBuffer.h"

namespace tessel::video {

// The buffer of a driver without graphics output: it keeps client data only.
// It never becomes bound and the driver never maps it, so a map answers the
// client data or null.
class CNullBuffer final : public IBuffer {
public:
    CNullBuffer(IVideoDriver* driver, const SBufferDesc& desc) : IBuffer(driver, desc) {}
    ~CNullBuffer() override { unregisterFromGPUDebugger(); }

    boost::intrusive_ptr<IBuffer> clone(const SBufferDesc& desc) const override;

protected:
    void bindImpl(u32 /*bindFlags*/, u32 /*extra*/) override {}
    void unbindImpl(u32 /*a*/, u32 /*b*/) override {}
    void* mapImpl(u32 /*access*/, u32 /*offset*/, u32 /*size*/, u32 /*mapFlags*/) override { return nullptr; }
    void unmapImpl() override {}
    void flushMappedRangeImpl(u32 /*offset*/, u32 /*size*/) override {}
    void updateRangeImpl(u32 /*offset*/, u32 /*size*/, const void* /*data*/, u32 /*mode*/, u32 /*extra*/) override {}
    // No host buffer, so no range to keep.
    void addDirtyRangesImpl(const CDirtyRangeSet& /*ranges*/, u32 /*gap*/, u32 /*updateFlags*/) override {}
};

// Never null.
boost::intrusive_ptr<IBuffer> createNullBuffer(IVideoDriver* driver, const SBufferDesc& desc);

}  // namespace tessel::video
