#include "tessel/video/IVideoDriver.h"

#include "tessel/video/IBuffer.h"
#include "tessel/video/ITexture.h"
#include "zkf/core/Assert.h"

namespace tessel::video {

void IVideoDriver::setOption(u32 mask, bool on)
{
    if (on) {
        m_options |= mask & m_supportedOptions;
        return;
    }
    if ((mask & EDO_DYNAMIC_BATCHING) != 0 && getOption(EDO_DYNAMIC_BATCHING) && m_isBatching) {
        flush(EFF_DRAW_PENDING_BATCH);
    }
    m_options &= ~mask;
}

bool IVideoDriver::flush(u32 flags)
{
    bool drawn = false;
    if ((flags & EFF_DRAW_PENDING_BATCH) != 0) {
        drawn = drawPendingBatch();
    }
    if ((flags & EFF_FLUSH_COMMANDS) != 0) {
        flushCommands();
    }
    return drawn;
}

void IVideoDriver::setTransform(E_TRANSFORMATION_STATE slot, const core::matrix4& matrix)
{
    ZKF_ASSERT_MSG(slot < ETS_COUNT, "setTransform: no transform slot %u", static_cast<unsigned>(slot));
    if (slot >= ETS_COUNT) {
        return;
    }
    if (slot != ETS_WORLD && m_isBatching) {
        flush(EFF_DRAW_PENDING_BATCH);
    }
    applyTransform(slot, matrix);
    m_transforms[slot] = matrix;
}

void IVideoDriver::onResize(const core::dimension2di& size)
{
    m_screenAreaSize.set(size.Width - m_screenAreaMargin.X, size.Height - m_screenAreaMargin.Y);
}

bool IVideoDriver::queryFeature(u32 feature) const
{
    if (feature >= EVDF_COUNT) {
        ZKF_ASSERT_MSG(false, "queryFeature: no driver feature %u (there are %u)", feature,
                       static_cast<unsigned>(EVDF_COUNT));
        return false;
    }
    return (m_features[feature / 32] & (1u << (feature % 32))) != 0;
}

void IVideoDriver::setFeature(u32 feature, bool on)
{
    if (feature >= EVDF_COUNT) {
        ZKF_ASSERT_MSG(false, "setFeature: no driver feature %u (there are %u)", feature,
                       static_cast<unsigned>(EVDF_COUNT));
        return;
    }
    const u32 bit = 1u << (feature % 32);
    if (on) {
        m_features[feature / 32] |= bit;
    } else {
        m_features[feature / 32] &= ~bit;
    }
}

boost::intrusive_ptr<IBuffer> IVideoDriver::createBuffer(const SBufferDesc& /*desc*/)
{
    return nullptr;
}

boost::intrusive_ptr<ITexture> IVideoDriver::createTexture(const char* /*name*/, const STextureDesc& /*desc*/)
{
    return nullptr;
}

}  // namespace tessel::video
