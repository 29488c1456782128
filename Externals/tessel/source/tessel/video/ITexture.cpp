#include "tessel/video/ITexture.h"

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/CTextureManager.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

namespace {

u32 floorLog2(u32 value)
{
    u32 result = 0;
    while (value > 1) {
        value >>= 1;
        ++result;
    }
    return result;
}

constexpr u32 WRAP_SHIFT[3] = {20, 23, 26};

}  // namespace

u32 getMipmapLevelCount(u32 width, u32 height, u32 depth)
{
    if (width == 0 || height == 0 || depth == 0) {
        return 0;
    }
    u32 largest = floorLog2(width);
    const u32 h = floorLog2(height);
    const u32 d = floorLog2(depth);
    largest = h > largest ? h : largest;
    largest = d > largest ? d : largest;
    return largest + 1;
}

void intrusive_ptr_add_ref(const ITexture* texture) noexcept
{
    texture->grab();
}

void intrusive_ptr_release(const ITexture* texture)
{
    releaseWithCacheHandBack(
        const_cast<ITexture*>(texture), [](const ITexture* t) { return t->isRegistered(); },
        [](ITexture* t) { t->onReferenceDropToOne(); });
}

ITexture::ITexture(const char* name, IVideoDriver* driver, const STextureDesc& desc)
    : m_name(name ? name : ""), m_driver(driver)
{
    m_width = desc.width;
    m_height = desc.height;
    m_depth = desc.type == ETT_3D ? desc.depth : 1;
    const bool mipmaps = desc.hasMipmaps && m_width > 0 && m_height > 0 && m_depth > 0;
    m_levelCount = 1;
    if (mipmaps) {
        const u32 levels =
            getMipmapLevelCount(static_cast<u32>(m_width), static_cast<u32>(m_height), static_cast<u32>(m_depth));
        m_levelCount = static_cast<u8>(levels > 1 ? levels : 1);
    }
    m_dirty = 0xFFE2;
    m_flags = desc.isRenderTarget ? EF_RENDER_TARGET : 0;
    const u32 minFilter = m_levelCount > 1 ? ETF_LINEAR_MIPMAP_NEAREST : ETF_LINEAR;
    m_state = (desc.type & 0x7u) | (desc.layout & 0x7u) << 3 | (desc.pixelFormat & 0x3Fu) << 6 |
              (desc.usage & 0x3u) << 12 | minFilter << 14 | static_cast<u32>(ETF_LINEAR) << 17;
    const u32 initialWrap = getType() == ETT_CUBE_MAP ? ETW_CLAMP_TO_EDGE : ETW_REPEAT;
    for (u32 shift : WRAP_SHIFT) {
        setStateBits(shift, 3, initialWrap);
    }
}

ITexture::~ITexture()
{
    freeClientData();
}

STextureDesc ITexture::getDescription() const
{
    STextureDesc desc;
    desc.type = getType();
    desc.pixelFormat = getPixelFormat();
    desc.layout = getLayout();
    desc.usage = getUsage();
    desc.width = m_width;
    desc.height = m_height;
    desc.depth = m_depth;
    desc.hasMipmaps = m_levelCount > 1;
    desc.isRenderTarget = (m_flags & EF_RENDER_TARGET) != 0;
    return desc;
}

void ITexture::setStateBits(u32 shift, u32 width, u32 value)
{
    const u32 mask = ((1u << width) - 1u) << shift;
    m_state = (m_state & ~mask) | ((value << shift) & mask);
}

void ITexture::setMinFilter(E_TEXTURE_FILTER filter)
{
    if (filter == getMinFilter()) {
        return;
    }
    if (filter > ETF_LINEAR && m_levelCount < 2) {
        return;
    }
    setStateBits(14, 3, filter);
    m_dirty |= ED_MIN_FILTER;
}

void ITexture::setMagFilter(E_TEXTURE_FILTER filter)
{
    if (filter == getMagFilter()) {
        return;
    }
    setStateBits(17, 3, filter);
    m_dirty |= ED_MAG_FILTER;
}

E_TEXTURE_WRAP ITexture::getWrap(u32 axis) const
{
    if (axis > 2) {
        return ETW_REPEAT;
    }
    return static_cast<E_TEXTURE_WRAP>((m_state >> WRAP_SHIFT[axis]) & 0x7u);
}

void ITexture::setWrap(u32 axis, E_TEXTURE_WRAP mode)
{
    if (axis > 2 || getWrap(axis) == mode) {
        return;
    }
    setStateBits(WRAP_SHIFT[axis], 3, mode);
    m_dirty = static_cast<u16>(m_dirty | (ED_WRAP_S << axis));
}

void ITexture::freeClientData()
{
    if (m_clientData && (m_flags & EF_OWNS_DATA)) {
        delete[] static_cast<u8*>(m_clientData);
    }
    m_clientData = nullptr;
}

void ITexture::setData(void* data, bool takeOwnership, bool level0Only)
{
    if (data != m_clientData) {
        freeClientData();
        m_clientData = data;
        if (data) {
            m_dirty |= ED_UPLOAD;
        }
    }
    if (!data) {
        // Nothing to free later.
        setFlags(EF_OWNS_DATA, true);
        if (m_flags & EF_BOUND) {
            clearDirty(ED_UPLOAD);
        }
        setFlags(EF_LEVEL0_ONLY, level0Only && m_levelCount > 1);
        return;
    }
    setFlags(EF_OWNS_DATA, takeOwnership);
    setFlags(EF_LEVEL0_ONLY, level0Only && m_levelCount > 1);
}

void ITexture::bind(u32 bindFlags, u32 argument)
{
    if ((m_flags & EF_BOUND) && !(m_dirty & ED_UPLOAD)) {
        return;
    }
    if (!bindImpl(bindFlags, argument)) {
        return;
    }
    if (bindFlags & 4) {
        setFlags(EF_LOADED, true);
    }
}

void ITexture::unbind(u32 flags, u32 argument)
{
    if (!(m_flags & EF_BOUND)) {
        return;
    }
    if (unbindImpl(flags, argument) && (flags & 4)) {
        setFlags(EF_LOADED, false);
    }
}

void ITexture::onReferenceDropToOne()
{
    CTextureManager* manager = m_driver ? m_driver->getTextureManager() : nullptr;
    if (!manager) {
        // Nobody can take the registration back: the texture is not
        // registered anywhere, and the release must not ask again.
        m_id = INVALID_ID;
        return;
    }
    // The driver must outlive the hand-back even if this texture held the
    // last path to it. A driver that nobody counts (count 0: being built or
    // being destroyed) is not taken, or the release would destroy it here.
    boost::intrusive_ptr<IVideoDriver> keepDriver;
    if (m_driver->getReferenceCount() > 0) {
        keepDriver = m_driver;
    }
    manager->releaseIfUnused(this);
}

}  // namespace tessel::video
