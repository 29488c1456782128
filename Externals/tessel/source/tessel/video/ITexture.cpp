/*
 * Manages a texture's description, sampling state, client-side pixels and the bookkeeping for
 * uploading them. Type, layout, formats, filters and wraps are packed into two state words, and
 * the level table combines byte offsets with one dirty bit per face and level. setData and lock
 * bring in or expose pixels and mark what changed; bind hands pending work to the driver through
 * bindImpl. initialise sets up the state for both the constructor and reset, and methods that
 * change the level count must rebuild the table before using it.
 */
#include "tessel/video/ITexture.h"

#include <cstdio>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/io/CAttributes.h"
#include "tessel/os/Printer.h"
#include "tessel/os/Timer.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "zkf/core/Thread.h"

namespace tessel::video {

namespace {

// Counts the halvings down to 1, so 5 gives 2; 0 and 1 both give 0.
u32 floorLog2(u32 value)
{
    u32 result = 0;
    while (value > 1) {
        value >>= 1;
        ++result;
    }
    return result;
}

// Positions of the S, T and R wrap modes in stateWord, three bits each.
constexpr u32 WRAP_SHIFT[3] = {20, 23, 26};

bool isPowerOfTwoSize(s32 size)
{
    const u32 value = static_cast<u32>(size);
    // A power of two has a single bit, which the subtraction clears: 8 & 7 is 0, 6 & 5 is 4. Size
    // 0 passes as well.
    return (value & (value - 1u)) == 0;
}

u32 alignUp(u32 value, u32 alignment)
{
    // Works by division, so the alignment need not be a power of two but must not be 0. 130
    // aligned to 128 gives 256.
    return (value + alignment - 1u) / alignment * alignment;
}

// Sizes round down but stay at least 1: 100 at level 3 is 12, 5 at level 3 is 1. Shifting a 32-bit
// value by 32 or more is undefined, hence the level test.
u32 levelExtent(s32 size, u8 level)
{
    const u32 shifted = level < 32 ? static_cast<u32>(size) >> level : 0u;
    return shifted > 0 ? shifted : 1u;
}

// Attribute tags: the description is informative, the sampling state is what
// a reset carries over.
constexpr u8 DESCRIPTION_TAG = 1;
constexpr u8 SAMPLING_TAG = 0;
constexpr const char* SAMPLING_GROUP = "Sampling State";

}  // namespace

// The largest side decides: 256x64x1 gives 8 + 1 = 9 levels. A zero side gives no levels.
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

// The table needs levelCount + 1 entries, as the closing one holds the total. Level sizes of 64,
// 16 and 4 bytes give 0, 64, 80, 84, so a level's size is the difference of two neighbours.
u32 computeLevelOffsets(u32 pixelFormat, u32 layout, u32 width, u32 height, u32 depth, u8 levelCount, u32* table)
{
    const bool uniformPitch = layout == ETL_LINEAR_UNIFORM_PITCH;
    u32 total = 0;
    for (u32 level = 0; level < levelCount; ++level) {
        table[level] = total;
        total += computeMipLevelSize3D(pixelFormat, width, height, depth, static_cast<u8>(level), uniformPitch);
    }
    table[levelCount] = total;
    return total;
}

void intrusive_ptr_add_ref(const ITexture* texture) noexcept
{
    texture->grab();
}

// The helper receives isRegistered as its test and returnToManager as its hand-back, so a
// registered texture can leave the manager's books instead of just being deleted.
void intrusive_ptr_release(const ITexture* texture)
{
    releaseWithCacheHandBack(
        const_cast<ITexture*>(texture), [](const ITexture* t) { return t->isRegistered(); },
        [](ITexture* t) { t->returnToManager(); });
}

ITexture::ITexture(const char* name, IVideoDriver* driver, const STextureDesc& desc)
    : ITexture(name, driver, desc, desc.pixelFormat, desc.layout)
{
}

ITexture::ITexture(const char* name, IVideoDriver* driver, const STextureDesc& desc, u32 requestedFormat,
                   u32 requestedLayout)
    : m_name(name ? name : ""), m_driver(driver), m_s(std::make_unique<SState>())
{
    initialise(desc, requestedFormat, requestedLayout);
}

// The order matters: the size comes before the level count, the level count before the filter and
// table, and the packed type before getType or getFaceCount can be asked. Nothing is freed here,
// so reset has to drop the old data and memory first.
void ITexture::initialise(const STextureDesc& desc, u32 requestedFormat, u32 requestedLayout)
{
    m_s->memoryProvider = nullptr;
    m_width = desc.width;
    m_height = desc.height;
    m_depth = desc.type == ETT_3D ? desc.depth : 1;
    bool mipmaps = desc.hasMipmaps;
    if (mipmaps && !isPowerOfTwo() && !(m_driver && m_driver->queryFeature(EVDF_TEXTURE_NPOT_MIPMAP))) {
        os::Printer::logf(ELL_ERROR,
                          "initializing texture %s: disabling mipmaps because driver does not support NPOT mipmaps",
                          m_name.c_str());
        mipmaps = false;
    }
    // Bits 0-5 hold the requested format, 6-8 the requested layout, 9-10 the alpha channel, 11 the
    // compare switch and 12 the memory class. Channel value 3 is also what setAlphaTexture stores
    // for no alpha texture.
    m_s->state2 = static_cast<u16>((requestedFormat & 0x3Fu) | (requestedLayout & 0x7u) << 6 | 3u << 9 |
                                   (desc.memoryClass ? 1u : 0u) << 12);
    m_s->clientData = nullptr;
    m_s->stateWord = 0;
    m_id = INVALID_ID;
    m_s->dirty = 0xFFE2;
    m_s->flags = desc.isRenderTarget ? EF_RENDER_TARGET : 0;
    m_s->lockState = 0;
    m_s->lockTarget = 0;

    // A zero size has no levels at all; the texture still keeps one so that
    // its tables stay addressable.
    m_s->levelCount = 1;
    if (mipmaps) {
        // The texture's own depth: a 2D description may carry any depth,
        // which must not add levels or bytes to a texture that has none.
        const u32 levels =
            getMipmapLevelCount(static_cast<u32>(m_width), static_cast<u32>(m_height), static_cast<u32>(m_depth));
        m_s->levelCount = static_cast<u8>(levels > 1 ? levels : 1);
    }
    m_s->anisotropy = 1.0f;
    m_s->lodBias = 0.0f;
    m_s->minLod = 0.0f;
    m_s->proxy = nullptr;
    m_s->substitute = nullptr;

    // A mipmap filter is chosen only if there are levels to choose from, the same rule that
    // setMinFilter keeps.
    const u32 minFilter = m_s->levelCount > 1 ? ETF_LINEAR_MIPMAP_NEAREST : ETF_LINEAR;
    // From bit 0 up: type 3 bits, layout 3, pixel format 6, usage 2, minification filter 3,
    // magnification filter 3. The wrap modes follow from bit 20 and the compare mode from bit 29.
    m_s->stateWord = (desc.type & 0x7u) | (desc.layout & 0x7u) << 3 | (desc.pixelFormat & 0x3Fu) << 6 |
                     (desc.usage & 0x3u) << 12 | minFilter << 14 | static_cast<u32>(ETF_LINEAR) << 17;
    // Clamp is written directly as the starting point, because setWrap may refuse Repeat for sizes
    // that are not powers of two; the axis then stays clamped.
    for (u32 shift : WRAP_SHIFT) {
        setStateBits(shift, 3, ETW_CLAMP_TO_EDGE);
    }
    // Cube maps sample across face edges: they keep Clamp to Edge.
    if (getType() != ETT_CUBE_MAP) {
        for (u32 axis = 0; axis < 3; ++axis) {
            setWrap(axis, ETW_REPEAT);
        }
    }
    m_s->maxLod = static_cast<f32>(m_s->levelCount - 1);

    buildLevelTable();
    // Forced, since there is no client data yet and the mark would otherwise be skipped.
    markAllDirty(true);
}

// The vector holds levelCount + 1 offsets followed by the dirty bits in 32-bit words. A cube map
// with 9 levels has 54 bits, so 2 words and 12 entries in total. assign zeroes the bits, and
// callers must mark levels dirty again afterwards.
void ITexture::buildLevelTable()
{
    m_s->levelTable.assign(m_s->levelCount + 1u + (getFaceCount() * m_s->levelCount + 31u) / 32u, 0u);
    computeLevelOffsets(getPixelFormat(), getLayout(), static_cast<u32>(m_width), static_cast<u32>(m_height),
                        static_cast<u32>(m_depth), m_s->levelCount, m_s->levelTable.data());
}

ITexture::~ITexture()
{
    // A texture with a parent neither frees client data nor returns memory to a provider here.
    if (!m_parent) {
        setData(nullptr, true, false);
        releaseFromMemoryProvider();
    }
}

// The provider pointer stays set; in reset, initialise clears it right afterwards.
void ITexture::releaseFromMemoryProvider()
{
    if (m_s->memoryProvider) {
        m_s->memoryProvider->release(this);
    }
}

void ITexture::markLoaded()
{
    setLoadFrame(os::Timer::getTickCount());
    setFlags(EF_LOADED, true);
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
    desc.hasMipmaps = m_s->levelCount > 1;
    desc.isRenderTarget = (m_s->flags & EF_RENDER_TARGET) != 0;
    return desc;
}

// Bits of value beyond width are cut off, so they cannot spill into the neighbouring fields.
void ITexture::setStateBits(u32 shift, u32 width, u32 value)
{
    const u32 mask = ((1u << width) - 1u) << shift;
    m_s->stateWord = (m_s->stateWord & ~mask) | ((value << shift) & mask);
}

void ITexture::setMinFilter(E_TEXTURE_FILTER filter)
{
    if (filter == getMinFilter()) {
        return;
    }
    // Relies on the enum order: filters after ETF_LINEAR read mipmaps, and a texture with one
    // level keeps its present filter instead.
    if (filter > ETF_LINEAR && m_s->levelCount < 2) {
        return;
    }
    setStateBits(14, 3, filter);
    m_s->dirty |= ED_MIN_FILTER;
}

void ITexture::setMagFilter(E_TEXTURE_FILTER filter)
{
    if (filter == getMagFilter()) {
        return;
    }
    setStateBits(17, 3, filter);
    m_s->dirty |= ED_MAG_FILTER;
}

E_TEXTURE_WRAP ITexture::getWrap(u32 axis) const
{
    if (axis > 2) {
        return ETW_REPEAT;
    }
    return static_cast<E_TEXTURE_WRAP>((m_s->stateWord >> WRAP_SHIFT[axis]) & 0x7u);
}

void ITexture::setWrap(u32 axis, E_TEXTURE_WRAP mode)
{
    if (axis > 2 || getWrap(axis) == mode) {
        return;
    }
    // Mirror counts as repeating, so on a size that is not a power of two it needs both features.
    // Without a driver the feature queries answer false.
    const bool repeats = mode == ETW_REPEAT || mode == ETW_MIRROR;
    const bool refused = (repeats && !isPowerOfTwo() && !queryDriverFeature(EVDF_TEXTURE_REPEATED_NPOT)) ||
                         (mode == ETW_MIRROR && !queryDriverFeature(EVDF_TEXTURE_MIRROR));
    if (refused) {
        os::Printer::logf(ELL_INFORMATION, "set wrap mode %s failed", getTextureWrapNames()[mode]);
        return;
    }
    setStateBits(WRAP_SHIFT[axis], 3, mode);
    // The dirty bits for T and R must directly follow ED_WRAP_S for this shift to hit them.
    m_s->dirty = static_cast<u16>(m_s->dirty | (ED_WRAP_S << axis));
}

void ITexture::setLODBias(f32 bias)
{
    if (bias == m_s->lodBias) {
        return;
    }
    m_s->lodBias = bias;
    m_s->dirty |= ED_LOD_BIAS;
}

void ITexture::setMaxLOD(f32 lod)
{
    if (lod == m_s->maxLod) {
        return;
    }
    m_s->maxLod = lod;
    m_s->dirty |= ED_MAX_LOD;
}

// Goes through the setters where they exist, so this texture's own limits apply: a mipmap filter
// from the source is refused if there is only one level here. Values that already match raise no
// dirty bit.
void ITexture::copySamplingState(const boost::intrusive_ptr<ITexture>& source)
{
    if (!source) {
        return;
    }
    const f32 anisotropy = source->m_s->anisotropy < 1.0f ? 1.0f : source->m_s->anisotropy;
    if (anisotropy != m_s->anisotropy) {
        m_s->anisotropy = anisotropy;
        m_s->dirty |= ED_ANISOTROPY;
    }
    setLODBias(source->m_s->lodBias);
    if (source->m_s->minLod != m_s->minLod) {
        m_s->minLod = source->m_s->minLod;
        m_s->dirty |= ED_MIN_LOD;
    }
    setMaxLOD(source->m_s->maxLod);
    setMinFilter(source->getMinFilter());
    setMagFilter(source->getMagFilter());
    setWrap(0, source->getWrap(0));
    setWrap(1, source->getWrap(1));
}

bool ITexture::queryDriverFeature(u32 feature) const
{
    return m_driver && m_driver->queryFeature(feature);
}

bool ITexture::isPowerOfTwo() const
{
    return isPowerOfTwoSize(m_width) && isPowerOfTwoSize(m_height) && isPowerOfTwoSize(m_depth);
}

core::dimension2di ITexture::getLevelDimension(u8 level) const
{
    return core::dimension2di(static_cast<s32>(levelExtent(m_width, level)),
                              static_cast<s32>(levelExtent(m_height, level)));
}

bool ITexture::setAlphaTexture(const boost::intrusive_ptr<ITexture>& alpha, u32 channel)
{
    // Refusal changes nothing. The alpha texture must have the same type, so a cube map cannot
    // pair with a 2D texture.
    if ((alpha && alpha->getType() != getType()) || channel > 3) {
        return false;
    }
    m_s->alphaTexture = alpha;
    const u32 stored = alpha ? channel : 3u;
    m_s->state2 = static_cast<u16>((m_s->state2 & ~(0x3u << 9)) | stored << 9);
    return true;
}

void ITexture::setSourceInfo(const char* path, s32 offset, s32 size)
{
    m_s->sourcePath = path ? path : "";
    m_s->sourceOffset = offset;
    m_s->sourceSize = size;
}

void ITexture::freeClientData()
{
    if (m_s->clientData && (m_s->flags & EF_OWNS_DATA)) {
        // Owned memory is released as an array of u8, so data given with takeOwnership must come
        // from new u8[].
        delete[] static_cast<u8*>(m_s->clientData);
    }
    m_s->clientData = nullptr;
}

// Replaces the client pixels; null removes them. Passing the pointer already held only updates
// ownership and the level-0 mark and requests no upload, so pixels edited in place need one of the
// mark methods.
void ITexture::setData(void* data, bool takeOwnership, bool level0Only)
{
    bool changed = false;
    if (data != m_s->clientData) {
        // Runs before EF_OWNS_DATA is rewritten below, as the flag still describes the old block
        // here.
        freeClientData();
        m_s->clientData = data;
        changed = data != nullptr;
        if (changed) {
            m_s->dirty |= ED_UPLOAD;
        }
    }
    if (!data) {
        // Nothing to free later.
        setFlags(EF_OWNS_DATA, true);
        // A bound texture without client pixels has nothing left to upload; one not yet bound
        // keeps its request.
        if (m_s->flags & EF_BOUND) {
            clearDirty(ED_UPLOAD);
        }
        setFlags(EF_LEVEL0_ONLY, level0Only && m_s->levelCount > 1);
    } else {
        setFlags(EF_OWNS_DATA, takeOwnership);
        if (level0Only && m_s->levelCount > 1) {
            if (!(m_s->flags & EF_LEVEL0_ONLY)) {
                const u32 words = (m_s->levelCount + 31u) / 32u;
                for (u32 i = 0; i < words; ++i) {
                    dirtyBits()[i] = 0;
                }
            }
            setFlags(EF_LEVEL0_ONLY, true);
        } else {
            setFlags(EF_LEVEL0_ONLY, false);
        }
        if (changed) {
            if (m_s->flags & EF_LEVEL0_ONLY) {
                markLevelDirty(0, false);
            } else {
                markAllDirty(false);
            }
        }
    }
    // Data for level 0 alone relies on the driver to generate the rest, and compressed formats
    // need a second feature for that. If it cannot, the texture shrinks to one level.
    if ((m_s->dirty & ED_UPLOAD) && (m_s->flags & EF_LEVEL0_ONLY)) {
        const bool compressed = isCompressedPixelFormat(getPixelFormat());
        const bool canGenerate = queryDriverFeature(EVDF_GENERATE_MIPMAPS) &&
                                 (!compressed || queryDriverFeature(EVDF_GENERATE_MIPMAPS_COMPRESSED));
        if (!canGenerate) {
            os::Printer::logf(ELL_ERROR,
                              "texture %s: disablin mipmaps for texture with level 0 only data because "
                              "%smipmap generation is not supported",
                              m_name.c_str(), compressed ? "compressed pixel format " : "");
            // Lowered first: the table size, the bit positions and the filter check all depend on
            // it.
            m_s->levelCount = 1;
            setFlags(EF_LEVEL0_ONLY, false);
            setMinFilter(ETF_NEAREST);
            // The table must match the one level left, or its dirty bits
            // would read the offsets of the dropped levels.
            buildLevelTable();
            markAllDirty(false);
        }
    }
}

void ITexture::setDirtyBit(u32 face, u32 level)
{
    // Levels of one face are neighbours. With 9 levels, level 8 of face 5 is bit 5 * 9 + 8 = 53,
    // found in word 1 as bit 21.
    const u32 bit = face * m_s->levelCount + level;
    dirtyBits()[bit / 32] |= 1u << (bit % 32);
}

bool ITexture::isFaceLevelDirty(u8 face, u8 level) const
{
    if (face >= getFaceCount() || level >= m_s->levelCount) {
        return false;
    }
    const u32 bit = face * m_s->levelCount + level;
    // Reads the table directly, as this method is const: the bits start after the levelCount + 1
    // offsets.
    return (m_s->levelTable[m_s->levelCount + 1u + bit / 32] & (1u << (bit % 32))) != 0;
}

void ITexture::clearFaceLevelDirty(u8 face, u8 level)
{
    if (face >= getFaceCount() || level >= m_s->levelCount) {
        return;
    }
    const u32 bit = face * m_s->levelCount + level;
    // Only this bit goes; ED_UPLOAD remains set even if it was the last one.
    dirtyBits()[bit / 32] &= ~(1u << (bit % 32));
}

void ITexture::markLevelDirty(u8 level, bool force)
{
    // Without client data there is nothing to send, so the mark is ignored unless forced.
    if ((!m_s->clientData && !force) || level >= m_s->levelCount) {
        return;
    }
    m_s->dirty |= ED_UPLOAD;
    for (u32 face = 0; face < getFaceCount(); ++face) {
        setDirtyBit(face, level);
    }
}

void ITexture::markFaceLevelDirty(u8 face, u8 level, bool force)
{
    if ((!m_s->clientData && !force) || face >= getFaceCount() || level >= m_s->levelCount) {
        return;
    }
    m_s->dirty |= ED_UPLOAD;
    setDirtyBit(face, level);
}

void ITexture::markAllDirty(bool force)
{
    if (!m_s->clientData && !force) {
        return;
    }
    m_s->dirty |= ED_UPLOAD;
    // With level 0 alone in memory the other levels have no pixels to upload and stay unmarked.
    const u32 levels = (m_s->flags & EF_LEVEL0_ONLY) ? 1u : m_s->levelCount;
    for (u32 face = 0; face < getFaceCount(); ++face) {
        for (u32 level = 0; level < levels; ++level) {
            setDirtyBit(face, level);
        }
    }
}

u32 ITexture::computeStorageSize(u32 format, u32 layout) const
{
    return computeMipChainSize3D(format, static_cast<u32>(m_width), static_cast<u32>(m_height),
                                 static_cast<u32>(m_depth), m_s->levelCount, layout == ETL_LINEAR_UNIFORM_PITCH) *
           getFaceCount();
}

u32 ITexture::getClientMemorySize() const
{
    // Client data counts only once the texture is marked loaded. A registered proxy is left out of
    // the sum.
    u32 size = (m_s->clientData && (m_s->flags & EF_LOADED)) ? getDataSize() : 0u;
    if (m_s->proxy && !m_s->proxy->isRegistered()) {
        size += m_s->proxy->getClientMemorySize();
    }
    return size;
}

// Zero for the texture itself until it is bound. storedFormat selects the actual format and
// layout, otherwise the requested pair is measured. withoutProxy applies to this texture only; a
// counted proxy includes its own.
u32 ITexture::getStorageSize(bool storedFormat, bool withoutProxy) const
{
    u32 size = 0;
    if (m_s->flags & EF_BOUND) {
        size = storedFormat ? computeStorageSize(getPixelFormat(), getLayout())
                            : computeStorageSize(getRequestedPixelFormat(), getRequestedLayout());
    }
    if (m_s->proxy && !withoutProxy && !m_s->proxy->isRegistered()) {
        size += m_s->proxy->getStorageSize(storedFormat, false);
    }
    return size;
}

u32 ITexture::getLevelSize(u8 level) const
{
    if (level >= m_s->levelCount) {
        return 0;
    }
    // Works for the last level too, because the closing entry holds the total.
    return m_s->levelTable[level + 1u] - m_s->levelTable[level];
}

u32 ITexture::getFaceSize() const
{
    return (m_s->flags & EF_LEVEL0_ONLY) ? getLevelSize(0) : m_s->levelTable[m_s->levelCount];
}

u32 ITexture::getDataSize() const
{
    const u32 face = getFaceSize();
    // Faces start at aligned offsets but the last one carries no padding: six faces of 100 bytes
    // at an alignment of 128 take 5 * 128 + 100 = 740 bytes.
    return alignUp(face, FACE_ALIGNMENT) * (getFaceCount() - 1u) + face;
}

u32 ITexture::getPitch() const
{
    return computePitch(getPixelFormat(), static_cast<u32>(m_width));
}

u32 ITexture::getLevelPitch(u8 level) const
{
    // In this layout the rows of smaller levels are as far apart as those of level 0, so narrowing
    // the width would give wrong addresses.
    if (getLayout() == ETL_LINEAR_UNIFORM_PITCH) {
        return getPitch();
    }
    return computePitch(getPixelFormat(), levelExtent(m_width, level));
}

u32 ITexture::getLevelSlicePitch(u8 level) const
{
    return getLevelPitch(level) * levelExtent(m_height, level);
}

u32 ITexture::getSlicePitch() const
{
    return getPitch() * static_cast<u32>(m_height);
}

void ITexture::getTextureMatrixScaleOffset(core::vector3df& scale, core::vector3df& offset) const
{
    scale = core::vector3df(1.0f, 1.0f, 1.0f);
    offset = core::vector3df(0.0f, 0.0f, 0.0f);
}

void* ITexture::getData(u8 face, u8 level)
{
    // Past the counts the offsets would lead outside the client data.
    if (!m_s->clientData || face >= getFaceCount() || level >= m_s->levelCount) {
        return nullptr;
    }
    u8* data = static_cast<u8*>(m_s->clientData);
    if (m_s->flags & EF_LEVEL0_ONLY) {
        return data + static_cast<size_t>(face) * getLevelSize(0);
    }
    // With level sizes of 64, 16 and 4 a face has 84 bytes; at an alignment of 128, level 2 of
    // face 1 starts at 128 + 80 = 208.
    return data + static_cast<size_t>(face) * alignUp(getFaceSize(), FACE_ALIGNMENT) + m_s->levelTable[level];
}

void* ITexture::getLevelData(u8 level)
{
    return getData(0, level);
}

// Returns a pointer to one face level. Nested locks share the first one's target and mode. A first
// lock maps the driver's storage if the texture is bound without client data; otherwise it uses
// client data, loading or allocating it when absent. Each successful lock needs its own unlock.
void* ITexture::lock(u32 mode, u8 face, u8 level)
{
    debugger::CScopedProfileEvent event(debugger::EPS_TEX_LOCK);
    if (face >= getFaceCount() || level >= m_s->levelCount) {
        return nullptr;
    }
    const u32 depth = getLockDepth();
    if (depth > 0) {
        // lockTarget holds the face in its low three bits and the level above them, so level 3 of
        // face 2 is 26. Only one target can be locked at a time.
        if (face != (m_s->lockTarget & 0x7u) || level != (m_s->lockTarget >> 3)) {
            return nullptr;
        }
        // A 32nd nesting would carry into the mode bits.
        if (depth >= MAX_LOCK_DEPTH) {
            return nullptr;
        }
        m_s->lockState = static_cast<u8>(m_s->lockState + 1u);
        // A nested lock must hand out the same kind of pointer as the first: mapped memory, or
        // client data.
        return (m_s->flags & EF_LOCK_MAPPED) ? getMappedData() : getData(face, level);
    }
    if (!m_s->clientData && (m_s->flags & EF_BOUND)) {
        void* mapped = mapImpl(mode, face, level);
        // A failed mapping records no lock, so the null result needs no unlock.
        if (mapped) {
            setFlags(EF_LOCK_MAPPED, true);
            // The mode sits in the top three bits and the depth in the lower five: mode 2 at depth
            // 1 is 2 * 32 + 1 = 65.
            m_s->lockState = static_cast<u8>((mode & 0x7u) << 5 | 1u);
            m_s->lockTarget = static_cast<u8>(level << 3 | face);
            setFlags(EF_LOCKED_LEVEL0, face == 0 && level == 0);
        }
        return mapped;
    }
    if (!m_s->clientData) {
        CTextureManager* manager = m_driver ? m_driver->getTextureManager() : nullptr;
        if (manager && manager->getFlag(CTextureManager::ETMO_LOAD_ON_LOCK)) {
            manager->loadDataOnLock(this);
        }
    }
    if (!m_s->clientData) {
        // The brackets zero the new block, so a reader never sees leftover memory. The level-0
        // mark is passed on because getDataSize has already sized the block by it.
        setData(new u8[getDataSize()](), true, (m_s->flags & EF_LEVEL0_ONLY) != 0);
    }
    m_s->lockState = static_cast<u8>((mode & 0x7u) << 5 | 1u);
    m_s->lockTarget = static_cast<u8>(level << 3 | face);
    setFlags(EF_LOCKED_LEVEL0, face == 0 && level == 0);
    if (m_s->clientData) {
        // Marked whatever the mode is, so that pixels written through the pointer reach the driver
        // with a later bind.
        markFaceLevelDirty(face, level, false);
    }
    return getData(face, level);
}

void ITexture::unlock()
{
    debugger::CScopedProfileEvent event(debugger::EPS_TEX_UNLOCK);
    // Inner unlocks only count down; the mapping has to last until the outermost one, since the
    // earlier pointers refer to it.
    if (getLockDepth() > 1) {
        m_s->lockState = static_cast<u8>(m_s->lockState - 1u);
        return;
    }
    if (m_s->flags & EF_LOCK_MAPPED) {
        // The lock's target and mode are still recorded while unmapImpl runs; they are cleared
        // afterwards.
        unmapImpl();
        setFlags(EF_LOCK_MAPPED, false);
    }
    m_s->lockState = 0;
    m_s->lockTarget = 0;
    setFlags(EF_LOCKED_LEVEL0, false);
}

// Brings the texture to the driver if it is unbound or has an upload pending. Bit 4 of bindFlags
// marks it loaded on success, and bit 8 suppresses the forced commit. If bindImpl fails, the later
// steps are skipped and the pending marks stay for another try.
void ITexture::bind(u32 bindFlags, u32 argument)
{
    if (m_s->dirty & ED_LOAD_FROM_SOURCE) {
        CTextureManager* manager = m_driver ? m_driver->getTextureManager() : nullptr;
        if (manager) {
            manager->reloadFromSource(this);
        }
    }
    // Tested after the reload, so data the reload brings in is taken along by this same call.
    if ((m_s->flags & EF_BOUND) && !(m_s->dirty & ED_UPLOAD)) {
        return;
    }
    if (!bindImpl(bindFlags, argument)) {
        return;
    }
    if ((bindFlags & 4) || (m_s->dirty & ED_LOADED_AT_BIND)) {
        markLoaded();
    }
    clearDirty(ED_DISCARD_AT_BIND | ED_LOADED_AT_BIND);
    // Inside a draw or a render-target commit on the main thread the driver
    // is about to commit its textures anyway.
    const bool inCommit = (m_driver && (m_driver->getStateFlags() & EDSF_IN_COMMIT)) && zkf::Thread::IsMainThread();
    if (queryDriverFeature(EVDF_FORCE_COMMIT_TEXTURE) && !(bindFlags & 8) && !inCommit) {
        // m_driver needs no check here: queryDriverFeature answers false without one.
        m_driver->forceCommitTexture(this);
    }
}

void ITexture::unbind(u32 flags, u32 argument)
{
    if (!(m_s->flags & EF_BOUND)) {
        return;
    }
    // The loaded mark falls only if the driver part succeeded and bit 4 asked for it, the
    // counterpart of that bit in bind.
    if (unbindImpl(flags, argument) && (flags & 4)) {
        setFlags(EF_LOADED, false);
    }
}

// Gives the same object a new description, so holders keep their pointers. Id, sampling state and
// substitute are set aside first, because initialise overwrites them; client data and provider
// memory are dropped.
void ITexture::reset(const STextureDesc& desc, u32 requestedFormat, u32 requestedLayout)
{
    if (m_s->flags & EF_BOUND) {
        const STextureDesc current = getDescription();
        // Normalised as initialise does it; otherwise a 2D description with depth 5 would look
        // different from the stored depth of 1.
        const s32 depth = desc.type == ETT_3D ? desc.depth : 1;
        const bool differs = desc.pixelFormat != current.pixelFormat || desc.layout != current.layout ||
                             desc.usage != current.usage || desc.width != current.width ||
                             desc.height != current.height || depth != current.depth ||
                             desc.hasMipmaps != current.hasMipmaps;
        // Flag 4 is part of the 6, hence the loaded mark goes as it does in unbind.
        if (differs && unbindImpl(6, 0)) {
            setFlags(EF_LOADED, false);
        }
    }
    const u16 id = m_id;
    boost::intrusive_ptr<io::CAttributes> saved(new io::CAttributes(m_driver));
    // Has to come before the level table is cleared, since the data size written here is read from
    // it.
    serializeAttributes(saved.get());
    // A substitute the developer tools set stays through a reload.
    boost::intrusive_ptr<ITexture> substitute = m_s->substitute;
    setData(nullptr, true, false);
    releaseFromMemoryProvider();
    m_s->levelTable.clear();
    initialise(desc, requestedFormat, requestedLayout);
    m_id = id;
    m_s->substitute = std::move(substitute);
    // Last, because the setters judge the saved values against the new size and level count: a
    // mipmap filter is not restored to a texture that now has one level.
    deserializeSamplingState(saved.get());
}

void ITexture::serializeAttributes(io::IAttributes* out) const
{
    if (!out) {
        return;
    }
    out->addString("Name", m_name.c_str(), DESCRIPTION_TAG);
    out->addInt("Id", m_id, DESCRIPTION_TAG);
    out->addEnum("Type", static_cast<s32>(getType()), getTextureTypeNames(), DESCRIPTION_TAG);
    out->addEnum("Layout", static_cast<s32>(getLayout()), getTextureLayoutNames(), DESCRIPTION_TAG);
    out->addEnum("Usage", static_cast<s32>(getUsage()), getBufferUsageNames(), DESCRIPTION_TAG);
    out->addEnum("Pixel Format", static_cast<s32>(getPixelFormat()), getPixelFormatNames(), DESCRIPTION_TAG);
    out->addInt("Width", m_width, DESCRIPTION_TAG);
    out->addInt("Height", m_height, DESCRIPTION_TAG);
    out->addInt("Depth", m_depth, DESCRIPTION_TAG);
    out->addInt("Size", static_cast<s32>(getDataSize()), DESCRIPTION_TAG);
    out->addInt("Pitch", static_cast<s32>(getPitch()), DESCRIPTION_TAG);
    out->addInt("Slice Pitch", static_cast<s32>(getSlicePitch()), DESCRIPTION_TAG);
    out->addInt("Mipmap Count", m_s->levelCount, DESCRIPTION_TAG);
    out->addBool("Has Only Client Level 0", (m_s->flags & EF_LEVEL0_ONLY) != 0, DESCRIPTION_TAG);
    out->addBool("Is Render Target", (m_s->flags & EF_RENDER_TARGET) != 0, DESCRIPTION_TAG);
    const char* status = (m_s->flags & EF_BOUND) ? "bound" : (m_s->flags & EF_BIND_FAILED) ? "failed" : "not bound";
    out->addString("Bind Status", status, DESCRIPTION_TAG);

    out->beginGroup(SAMPLING_GROUP);
    out->addEnum("Min Filter", static_cast<s32>(getMinFilter()), getTextureFilterNames(), SAMPLING_TAG);
    // The magnification filter is stored as "Max Filter"; deserializeSamplingState looks for the
    // same text, so both must change together.
    out->addEnum("Max Filter", static_cast<s32>(getMagFilter()), getTextureFilterNames(), SAMPLING_TAG);
    out->addEnum("Wrap S", static_cast<s32>(getWrap(0)), getTextureWrapNames(), SAMPLING_TAG);
    out->addEnum("Wrap T", static_cast<s32>(getWrap(1)), getTextureWrapNames(), SAMPLING_TAG);
    out->addEnum("Wrap R", static_cast<s32>(getWrap(2)), getTextureWrapNames(), SAMPLING_TAG);
    out->addBool("Compare R To Texture", getCompareRToTexture(), SAMPLING_TAG);
    out->addEnum("Compare Mode", static_cast<s32>(getCompareMode()), getTextureCompareModeNames(), SAMPLING_TAG);
    out->addFloat("Anisotropy", m_s->anisotropy, SAMPLING_TAG);
    out->addFloat("LOD Bias", m_s->lodBias, SAMPLING_TAG);
    out->addFloat("Min LOD", m_s->minLod, SAMPLING_TAG);
    out->addFloat("Max LOD", m_s->maxLod, SAMPLING_TAG);
    out->endGroup();
}

// Restores only what the group contains: a missing or unknown name leaves the present value.
// Values go through the setters or raise their dirty bit on a real change.
void ITexture::deserializeSamplingState(io::IAttributes* in)
{
    if (!in) {
        return;
    }
    in->beginGroup(SAMPLING_GROUP);
    const s32 minFilter = in->getEnumIndex("Min Filter", getTextureFilterNames());
    if (minFilter >= 0) {
        setMinFilter(static_cast<E_TEXTURE_FILTER>(minFilter));
    }
    const s32 magFilter = in->getEnumIndex("Max Filter", getTextureFilterNames());
    if (magFilter >= 0) {
        setMagFilter(static_cast<E_TEXTURE_FILTER>(magFilter));
    }
    static constexpr const char* WRAP_NAMES[3] = {"Wrap S", "Wrap T", "Wrap R"};
    for (u32 axis = 0; axis < 3; ++axis) {
        const s32 wrap = in->getEnumIndex(WRAP_NAMES[axis], getTextureWrapNames());
        if (wrap >= 0) {
            setWrap(axis, static_cast<E_TEXTURE_WRAP>(wrap));
        }
    }
    if (in->existsAttribute("Compare R To Texture")) {
        const bool compare = in->getBool("Compare R To Texture");
        if (compare != getCompareRToTexture()) {
            // 0x800 is bit 11 of state2, between the alpha channel and the memory class.
            m_s->state2 = static_cast<u16>(compare ? (m_s->state2 | 0x800u) : (m_s->state2 & ~0x800u));
            m_s->dirty |= ED_COMPARE_R_TO_TEXTURE;
        }
    }
    const s32 compareMode = in->getEnumIndex("Compare Mode", getTextureCompareModeNames());
    if (compareMode >= 0 && static_cast<u32>(compareMode) != getCompareMode()) {
        setStateBits(29, 3, static_cast<u32>(compareMode));
        m_s->dirty |= ED_COMPARE_MODE;
    }
    const auto readFloat = [in](const char* name, f32& value, u16 dirtyBit, u16& dirty, f32 floor) {
        if (!in->existsAttribute(name)) {
            return;
        }
        f32 read = in->getFloat(name);
        // Values below the floor are raised to it, so a stored anisotropy of 0 becomes 1; the LOD
        // values pass a floor too low to matter.
        read = read < floor ? floor : read;
        if (read != value) {
            value = read;
            dirty |= dirtyBit;
        }
    };
    constexpr f32 NO_FLOOR = -3.4e38f;
    readFloat("Anisotropy", m_s->anisotropy, ED_ANISOTROPY, m_s->dirty, 1.0f);
    readFloat("LOD Bias", m_s->lodBias, ED_LOD_BIAS, m_s->dirty, NO_FLOOR);
    readFloat("Min LOD", m_s->minLod, ED_MIN_LOD, m_s->dirty, NO_FLOOR);
    readFloat("Max LOD", m_s->maxLod, ED_MAX_LOD, m_s->dirty, NO_FLOOR);
    in->endGroup();
}

// Called when a registered texture is released: asks the manager to let go of it if nobody else
// uses it.
void ITexture::returnToManager()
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
    // releaseIfUnused may destroy this texture, so its references are copied to locals and no
    // member is used after the call. Locals die in reverse order, which drops the proxy, alpha and
    // parent first and the driver last.
    const boost::intrusive_ptr<ITexture> keepParent = m_parent;
    const boost::intrusive_ptr<ITexture> keepAlpha = m_s->alphaTexture;
    const boost::intrusive_ptr<ITexture> keepProxy = m_s->proxy;
    manager->releaseIfUnused(this);
}

}  // namespace tessel::video
