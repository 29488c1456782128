#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/dimension2d.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"
#include "tessel/video/ITextureFwd.h"
#include "tessel/video/ITextureMemoryProvider.h"
#include "tessel/video/STextureDesc.h"

namespace tessel {

namespace io {
class IAttributes;
}

namespace video {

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

enum E_TEXTURE_COMPARE_MODE : u32 {
    ETCM_NEVER = 0,
    ETCM_LESS = 1,
    ETCM_EQUAL = 2,
    ETCM_LESS_OR_EQUAL = 3,
    ETCM_GREATER = 4,
    ETCM_NOT_EQUAL = 5,
    ETCM_GREATER_OR_EQUAL = 6,
    ETCM_ALWAYS = 7,
};

// 1 + the greatest of floor(log2) of the three sizes; 0 when any size is 0.
u32 getMipmapLevelCount(u32 width, u32 height, u32 depth);

// Fills table[0 .. levelCount - 1] with the byte offset of each level inside
// one face and table[levelCount] with the face size, which it returns.
u32 computeLevelOffsets(u32 pixelFormat, u32 layout, u32 width, u32 height, u32 depth, u8 levelCount, u32* table);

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
        ED_LOAD_FROM_SOURCE = 0x4,
        ED_DISCARD_AT_BIND = 0x8,
        ED_LOADED_AT_BIND = 0x10,
        ED_MIN_FILTER = 0x20,
        ED_MAG_FILTER = 0x40,
        ED_WRAP_S = 0x80,
        ED_WRAP_T = 0x100,
        ED_WRAP_R = 0x200,
        ED_ANISOTROPY = 0x400,
        ED_LOD_BIAS = 0x800,
        ED_MIN_LOD = 0x1000,
        ED_MAX_LOD = 0x2000,
        ED_COMPARE_R_TO_TEXTURE = 0x4000,
        ED_COMPARE_MODE = 0x8000,
    };
    // Bits of the flag byte.
    enum E_FLAG : u8 {
        EF_OWNS_DATA = 0x01,
        EF_LEVEL0_ONLY = 0x02,
        EF_RENDER_TARGET = 0x04,
        EF_BOUND = 0x08,
        EF_BIND_FAILED = 0x10,
        // The current lock maps driver storage.
        EF_LOCK_MAPPED = 0x20,
        // Level 0 of face 0 is locked.
        EF_LOCKED_LEVEL0 = 0x40,
        EF_LOADED = 0x80,
    };
    // Client-data faces are this many bytes apart at least, so that each
    // face starts on an alignment the upload paths can use directly.
    static constexpr u32 FACE_ALIGNMENT = 128;
    // The lock depth has 5 bits: a 32nd nested lock is refused.
    static constexpr u32 MAX_LOCK_DEPTH = 31;

    // The requested format and layout are those the caller asked for, in
    // which client data arrives; the description's are those the driver
    // stores. Without them the two are the same.
    ITexture(const char* name, IVideoDriver* driver, const STextureDesc& desc);
    ITexture(const char* name, IVideoDriver* driver, const STextureDesc& desc, u32 requestedFormat,
             u32 requestedLayout);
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
    u32 getType() const { return m_s->stateWord & 0x7u; }
    u32 getLayout() const { return (m_s->stateWord >> 3) & 0x7u; }
    u32 getPixelFormat() const { return (m_s->stateWord >> 6) & 0x3Fu; }
    u32 getUsage() const { return (m_s->stateWord >> 12) & 0x3u; }
    u8 getLevelCount() const { return m_s->levelCount; }
    // 6 for a cube map, 1 for every other type.
    u32 getFaceCount() const { return getType() == ETT_CUBE_MAP ? 6u : 1u; }
    u32 getRequestedPixelFormat() const { return m_s->state2 & 0x3Fu; }
    u32 getRequestedLayout() const { return (m_s->state2 >> 6) & 0x7u; }
    // Width and height of a level, never below 1.
    core::dimension2di getLevelDimension(u8 level) const;
    // Width, height and depth each have at most one bit set.
    bool isPowerOfTwo() const;
    u8 getFlags() const { return m_s->flags; }
    u16 getDirtyFlags() const { return m_s->dirty; }
    STextureDesc getDescription() const;

    E_TEXTURE_FILTER getMinFilter() const { return static_cast<E_TEXTURE_FILTER>((m_s->stateWord >> 14) & 0x7u); }
    E_TEXTURE_FILTER getMagFilter() const { return static_cast<E_TEXTURE_FILTER>((m_s->stateWord >> 17) & 0x7u); }
    // A mipmap filter on a texture with one level is refused.
    void setMinFilter(E_TEXTURE_FILTER filter);
    void setMagFilter(E_TEXTURE_FILTER filter);
    // Axis 0, 1 or 2 (S, T, R); other axes are ignored.
    E_TEXTURE_WRAP getWrap(u32 axis) const;
    void setWrap(u32 axis, E_TEXTURE_WRAP mode);
    void setWrapAll(E_TEXTURE_WRAP mode)
    {
        // Drawers set the wrap before every draw; when all three axes
        // already hold it, nothing would change (bits 20, 23 and 26 of the
        // state word are S, T and R).
        const u32 wanted = u32(mode) * ((1u << 20) | (1u << 23) | (1u << 26));
        if (u32(mode) < 8u && (m_s->stateWord & (0x1FFu << 20)) == wanted) {
            return;
        }
        setWrap(0, mode);
        setWrap(1, mode);
        setWrap(2, mode);
    }
    E_TEXTURE_COMPARE_MODE getCompareMode() const
    {
        return static_cast<E_TEXTURE_COMPARE_MODE>((m_s->stateWord >> 29) & 0x7u);
    }
    bool getCompareRToTexture() const { return (m_s->state2 & 0x800u) != 0; }
    f32 getAnisotropy() const { return m_s->anisotropy; }
    f32 getLODBias() const { return m_s->lodBias; }
    f32 getMinLOD() const { return m_s->minLod; }
    f32 getMaxLOD() const { return m_s->maxLod; }
    void setLODBias(f32 bias);
    void setMaxLOD(f32 lod);
    // Anisotropy, LOD values, filters and the S and T wraps of `source`, each
    // under the rules of its setter.
    void copySamplingState(const boost::intrusive_ptr<ITexture>& source);

    // Re-creates the texture for a new description in place; its name, id,
    // substitute and sampling state survive (as far as the new size and
    // levels allow).
    void reset(const STextureDesc& desc, u32 requestedFormat, u32 requestedLayout);

    // The texture that supplies this one's alpha; refused for another type or
    // a channel above 3. A null texture clears it.
    bool setAlphaTexture(const boost::intrusive_ptr<ITexture>& alpha, u32 channel);
    const boost::intrusive_ptr<ITexture>& getAlphaTexture() const { return m_s->alphaTexture; }
    // 3 when there is no alpha texture.
    u32 getAlphaChannel() const { return (m_s->state2 >> 9) & 0x3u; }
    // A smaller texture used in this one's place while it streams in.
    void setProxy(const boost::intrusive_ptr<ITexture>& proxy) { m_s->proxy = proxy; }
    const boost::intrusive_ptr<ITexture>& getProxy() const { return m_s->proxy; }
    const boost::intrusive_ptr<ITexture>& getParent() const { return m_parent; }
    // The texture the driver samples in this one's place while it is set
    // (the developer tools' substitutions); null for none.
    void setSubstitute(const boost::intrusive_ptr<ITexture>& substitute) { m_s->substitute = substitute; }
    const boost::intrusive_ptr<ITexture>& getSubstitute() const { return m_s->substitute; }

    // Where the texture's data comes from: a file, and the image's byte
    // range inside it (size -1: to the end).
    void setSourceInfo(const char* path, s32 offset, s32 size);
    const std::string& getSourcePath() const { return m_s->sourcePath; }
    s32 getSourceOffset() const { return m_s->sourceOffset; }
    s32 getSourceSize() const { return m_s->sourceSize; }

    // The streaming memory provider of a streamed texture, or null. It is
    // told when the texture goes or is re-created.
    void setMemoryProvider(const boost::intrusive_ptr<ITextureMemoryProvider>& provider)
    {
        m_s->memoryProvider = provider;
    }
    const boost::intrusive_ptr<ITextureMemoryProvider>& getMemoryProvider() const { return m_s->memoryProvider; }
    // The frame the data reached the driver; for streamed textures the frame
    // of last use, which the memory budget rewrites.
    u32 getLoadFrame() const { return m_s->loadFrame.load(std::memory_order_relaxed); }
    void setLoadFrame(u32 frame) { m_s->loadFrame.store(frame, std::memory_order_relaxed); }
    // Stamps the load frame with the current frame and sets the loaded flag.
    void markLoaded();

    // Client memory and driver storage held, with the proxy's when the
    // manager does not count the proxy on its own.
    virtual u32 getClientMemorySize() const;
    virtual u32 getStorageSize(bool storedFormat, bool withoutProxy) const;
    // Byte sizes and pitches of the client data; 0 for a level out of range.
    virtual u32 getLevelSize(u8 level) const;
    virtual u32 getDataSize() const;
    virtual u32 getFaceSize() const;
    virtual u32 getLevelPitch(u8 level) const;
    virtual u32 getPitch() const;
    virtual u32 getLevelSlicePitch(u8 level) const;
    virtual u32 getSlicePitch() const;
    virtual void getTextureMatrixScaleOffset(core::vector3df& scale, core::vector3df& offset) const;

    // Locks the texels of one face and level for the caller; locks nest on
    // the same face and level. Null for a face or level the texture does not
    // have, for another face or level while locked, and past 31 nested locks.
    virtual void* lock(u32 mode, u8 face, u8 level);
    void unlock();
    u32 getLockDepth() const { return m_s->lockState & 0x1Fu; }
    // Null for a face or level out of range or without client data.
    virtual void* getData(u8 face, u8 level);
    virtual void* getLevelData(u8 level);

    // Record that client data must reach the driver again; without client
    // data only when forced.
    void markLevelDirty(u8 level, bool force);
    void markFaceLevelDirty(u8 face, u8 level, bool force);
    void markAllDirty(bool force);
    bool isFaceLevelDirty(u8 face, u8 level) const;

    // Writes the description, sizes, bind status and the "Sampling State"
    // group; reading back takes the sampling state only.
    void serializeAttributes(io::IAttributes* out) const;
    void deserializeSamplingState(io::IAttributes* in);

    // Installs client data. An owned block (allocated as new u8[]) is freed
    // when it is replaced or when the texture goes; `level0Only` tells that
    // the block holds level 0 only and the driver makes the other levels.
    virtual void setData(void* data, bool takeOwnership, bool level0Only);
    virtual void* getClientData() const { return m_s->clientData; }

    // Creates or updates the driver's storage; the outcome shows in the bound
    // and bind-failed flags.
    void bind(u32 bindFlags, u32 argument);
    void unbind(u32 flags, u32 argument);

    // Called by the release when only the caller and the manager's
    // registration hold the texture: asks the driver's manager to let go,
    // keeping the parent, alpha texture and proxy alive meanwhile (the
    // manager's removal may otherwise drop their last holders mid-call).
    void returnToManager();

protected:
    virtual bool bindImpl(u32 bindFlags, u32 argument) = 0;
    virtual bool unbindImpl(u32 flags, u32 argument) = 0;
    virtual void* mapImpl(u32 mode, u8 face, u8 level) = 0;
    virtual void unmapImpl() = 0;
    virtual void* getMappedData() = 0;
    virtual void generateMipmapsImpl() = 0;

    void clearDirty(u16 bits) { m_s->dirty = static_cast<u16>(m_s->dirty & ~bits); }
    void setDirty(u16 bits) { m_s->dirty = static_cast<u16>(m_s->dirty | bits); }
    // The driver consumed the level's changes.
    void clearFaceLevelDirty(u8 face, u8 level);
    void setFlags(u8 bits, bool on) { m_s->flags = static_cast<u8>(on ? (m_s->flags | bits) : (m_s->flags & ~bits)); }
    // A texture that is a part of an atlas names the atlas.
    void setParent(const boost::intrusive_ptr<ITexture>& parent) { m_parent = parent; }
    // The driver went before the texture: from now on the texture works as
    // one made without a driver.
    void forgetDriver() { m_driver = nullptr; }

public:
    // Everything of a texture beyond its name, size and id: where its data
    // comes from, the client data and its level table, the textures that
    // stand in for it or supply its alpha, and the packed sampling, dirty,
    // flag and lock state.
    struct SState {
        std::string sourcePath;
        s32 sourceOffset = 0;
        // -1: to the end of the source file.
        s32 sourceSize = -1;
        boost::intrusive_ptr<ITextureMemoryProvider> memoryProvider;
        void* clientData = nullptr;
        // Level offsets within a face and the face size (level count + 1
        // words), then one dirty bit per face and level.
        std::vector<u32> levelTable;
        boost::intrusive_ptr<ITexture> proxy;
        boost::intrusive_ptr<ITexture> alphaTexture;
        // Used in the texture's place by the sampler binding.
        boost::intrusive_ptr<ITexture> substitute;
        // Type, layout, stored format, usage, filters, wraps, compare mode.
        u32 stateWord = 0;
        // Requested format (bits 0-5) and layout (6-8), alpha channel (9-10),
        // compare R to texture (11), memory class (12).
        u16 state2 = 0;
        u16 dirty = 0;
        u8 flags = 0;
        // Nesting depth (bits 0-4) and the outermost lock's mode (5-7).
        u8 lockState = 0;
        // Locked face (bits 0-2) and level (3-7).
        u8 lockTarget = 0;
        u8 levelCount = 1;
        f32 anisotropy = 1.0f;
        f32 lodBias = 0.0f;
        f32 minLod = 0.0f;
        f32 maxLod = 0.0f;
        // The frame at which the data reached the driver; written by the
        // memory budget from loading threads.
        std::atomic<u32> loadFrame{0};
    };

private:
    // The manager loads, evicts and streams textures: it sets the load
    // bits of the dirty word and the loaded flag.
    friend class CTextureManager;

    bool queryDriverFeature(u32 feature) const;
    void releaseFromMemoryProvider();
    void buildLevelTable();
    void initialise(const STextureDesc& desc, u32 requestedFormat, u32 requestedLayout);
    void setStateBits(u32 shift, u32 width, u32 value);
    void freeClientData();
    void setDirtyBit(u32 face, u32 level);
    u32* dirtyBits() { return m_s->levelTable.data() + m_s->levelCount + 1; }
    u32 computeStorageSize(u32 format, u32 layout) const;

    // Never set in this engine; when set the texture would share its parent's
    // storage, and the sampler binding binds the parent in its place.
    boost::intrusive_ptr<ITexture> m_parent;

    std::string m_name;
    IVideoDriver* m_driver;
    // The state block: one allocation of its own, so that it can be handed
    // over or shared.
    std::unique_ptr<SState> m_s;
    s32 m_width = 0;
    s32 m_height = 0;
    s32 m_depth = 1;
    // Written under the manager's mutex, read by releases on any thread.
    std::atomic<u16> m_id{INVALID_ID};
};

}  // namespace video
}  // namespace tessel
