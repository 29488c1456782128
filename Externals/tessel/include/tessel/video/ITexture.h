#pragma once

#include <atomic>
#include <string>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/dimension2d.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/ITextureFwd.h"
#include "tessel/video/STextureDesc.h"

namespace tessel::video {

class IVideoDriver;

enum E_TEXTURE_FILTER : u32 {
    ETF_NEAREST = 0,
    ETF_LINEAR = 1,
    ETF_NEAREST_MIPMAP_NEAREST = 2,
    ETF_LINEAR_MIPMAP_NEAREST = 3,
    ETF_NEAREST_MIPMAP_LINEAR = 4,
    ETF_LINEAR_MIPMAP_LINEAR = 5,
};

enum E_TEXTURE_WRAP : u32 {
    ETW_REPEAT = 0,
    ETW_CLAMP = 1,
    ETW_CLAMP_TO_EDGE = 2,
    ETW_CLAMP_TO_BORDER = 3,
    ETW_MIRROR = 4,
};

// 1 + the greatest of floor(log2) of the three sizes; 0 when any size is 0.
u32 getMipmapLevelCount(u32 width, u32 height, u32 depth);

// Driver-independent base of every texture: its name, its id in the texture
// manager, its description, its sampling state and an optional copy of its
// texels in ordinary memory (the client data). Everything that reaches a
// graphics interface is left to the driver's texture class.
class ITexture : public IReferenceCounted {
public:
    // The id of a texture that no manager has registered.
    static constexpr u16 INVALID_ID = 0xFFFF;

    // Bits of the dirty word.
    enum E_DIRTY : u16 {
        ED_LOAD_PENDING = 0x1,
        ED_UPLOAD = 0x2,
        ED_MIN_FILTER = 0x20,
        ED_MAG_FILTER = 0x40,
        ED_WRAP_S = 0x80,
    };
    // Bits of the flag byte.
    enum E_FLAG : u8 {
        EF_OWNS_DATA = 0x01,
        EF_LEVEL0_ONLY = 0x02,
        EF_RENDER_TARGET = 0x04,
        EF_BOUND = 0x08,
        EF_BIND_FAILED = 0x10,
        EF_LOADED = 0x80,
    };

    ITexture(const char* name, IVideoDriver* driver, const STextureDesc& desc);
    ~ITexture() override;
    ITexture(const ITexture&) = delete;
    ITexture& operator=(const ITexture&) = delete;

    // The texture's own name; a file path for loaded textures. It never
    // changes, so the manager's registry points at it instead of copying.
    const char* getName() const { return m_name.c_str(); }
    IVideoDriver* getDriver() const { return m_driver; }

    // INVALID_ID while unregistered. Only the texture manager sets it.
    u16 getId() const { return m_id; }
    void setId(u16 id) { m_id = id; }
    bool isRegistered() const { return m_id != INVALID_ID; }

    core::dimension2di getSize() const { return core::dimension2di(m_width, m_height); }
    s32 getDepth() const { return m_depth; }
    u32 getType() const { return m_state & 0x7u; }
    u32 getLayout() const { return (m_state >> 3) & 0x7u; }
    u32 getPixelFormat() const { return (m_state >> 6) & 0x3Fu; }
    u32 getUsage() const { return (m_state >> 12) & 0x3u; }
    u8 getLevelCount() const { return m_levelCount; }
    u8 getFlags() const { return m_flags; }
    u16 getDirtyFlags() const { return m_dirty; }
    STextureDesc getDescription() const;

    E_TEXTURE_FILTER getMinFilter() const { return static_cast<E_TEXTURE_FILTER>((m_state >> 14) & 0x7u); }
    E_TEXTURE_FILTER getMagFilter() const { return static_cast<E_TEXTURE_FILTER>((m_state >> 17) & 0x7u); }
    // A mipmap filter on a texture with one level is refused.
    void setMinFilter(E_TEXTURE_FILTER filter);
    void setMagFilter(E_TEXTURE_FILTER filter);
    // Axis 0, 1 or 2 (S, T, R); other axes are ignored.
    E_TEXTURE_WRAP getWrap(u32 axis) const;
    void setWrap(u32 axis, E_TEXTURE_WRAP mode);
    void setWrapAll(E_TEXTURE_WRAP mode)
    {
        setWrap(0, mode);
        setWrap(1, mode);
        setWrap(2, mode);
    }

    // Installs client data. An owned block (allocated as new u8[]) is freed
    // when it is replaced or when the texture goes; `level0Only` tells that
    // the block holds level 0 only and the driver makes the other levels.
    void setData(void* data, bool takeOwnership, bool level0Only);
    void* getClientData() const { return m_clientData; }

    // Creates or updates the driver's storage; the outcome shows in the bound
    // and bind-failed flags.
    void bind(u32 bindFlags, u32 argument);
    void unbind(u32 flags, u32 argument);

    // Called by the release when only the caller and the manager's
    // registration hold the texture: asks the driver's manager to let go.
    void onReferenceDropToOne();

protected:
    virtual bool bindImpl(u32 bindFlags, u32 argument) = 0;
    virtual bool unbindImpl(u32 flags, u32 argument) = 0;
    virtual void* mapImpl(u32 mode, u8 face, u8 level) = 0;
    virtual void unmapImpl() = 0;
    virtual void* getMappedData() = 0;
    virtual void generateMipmapsImpl() = 0;

    void clearDirty(u16 bits) { m_dirty = static_cast<u16>(m_dirty & ~bits); }
    void setFlags(u8 bits, bool on) { m_flags = static_cast<u8>(on ? (m_flags | bits) : (m_flags & ~bits)); }

private:
    void setStateBits(u32 shift, u32 width, u32 value);
    void freeClientData();

    std::string m_name;
    IVideoDriver* m_driver;
    s32 m_width = 0;
    s32 m_height = 0;
    s32 m_depth = 1;
    // Written under the manager's mutex, read by releases on any thread.
    std::atomic<u16> m_id{INVALID_ID};
    u32 m_state = 0;
    void* m_clientData = nullptr;
    u16 m_dirty = 0;
    u8 m_flags = 0;
    u8 m_levelCount = 1;
};

}  // namespace tessel::video
