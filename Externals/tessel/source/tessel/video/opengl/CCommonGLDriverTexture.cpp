/*
 * Manages the life of one GL texture: creates the name on first bind, allocates and fills its
 * levels, sends sampler parameters and deletes the name again. bindImpl calls bindName, then
 * update, which sends dirty sampler state and passes dirty content to upload; EF_BIND_FAILED
 * carries a GL failure from there back to bindImpl. On the main thread bindings go through the
 * driver's m_boundTextures cache. Another thread with a context leaves that cache alone and sets
 * m_mustRebind, so that the main thread binds anew. unbindImpl releases the name and marks
 * everything dirty, so a later bind can start over.
 */
#include "tessel/video/opengl/CCommonGLDriverTexture.h"

#include <algorithm>

#include "CGLDriverResources.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/opengl/CGLTextureDeletionTask.h"
#include "tessel/video/opengl/checkGLError.h"

namespace tessel::video {

namespace {

constexpr gl::GLenum kTexture1D = 0x0DE0;
constexpr gl::GLenum kTexture2D = 0x0DE1;
constexpr gl::GLenum kTexture3D = 0x806F;
constexpr gl::GLenum kTextureCubeMap = 0x8513;
constexpr gl::GLenum kCubeMapPositiveX = 0x8515;
constexpr gl::GLenum kTextureRectangle = 0x84F5;

constexpr gl::GLenum kMinFilter = 0x2801;
constexpr gl::GLenum kMagFilter = 0x2800;
constexpr gl::GLenum kWrapS = 0x2802;
constexpr gl::GLenum kWrapT = 0x2803;
constexpr gl::GLenum kWrapR = 0x8072;
constexpr gl::GLenum kMaxAnisotropy = 0x84FE;
constexpr gl::GLenum kMinLod = 0x813A;
constexpr gl::GLenum kMaxLod = 0x813B;
constexpr gl::GLenum kCompareMode = 0x884C;
constexpr gl::GLenum kCompareFunc = 0x884D;
constexpr gl::GLenum kCompareRToTexture = 0x884E;
constexpr gl::GLenum kUnpackRowLength = 0x0CF2;

// The driver's video-memory counters of textures: bytes GL holds, and bytes
// in the format the caller asked for.
constexpr u32 kTextureActualCounter = 2;
constexpr u32 kTextureRequestedCounter = 3;

// E_TEXTURE_FILTER, E_TEXTURE_WRAP and E_TEXTURE_COMPARE_MODE in GL terms.
constexpr gl::GLint kGLFilters[6] = {0x2600, 0x2601, 0x2700, 0x2701, 0x2702, 0x2703};
constexpr gl::GLint kGLWraps[5] = {0x2901, 0x2900, 0x812F, 0x812D, 0x8370};
constexpr gl::GLint kGLCompareFunctions[8] = {0x0200, 0x0201, 0x0202, 0x0203, 0x0204, 0x0205, 0x0206, 0x0207};

// The byte alignment GL may assume for rows of `pitch` bytes.
gl::GLint unpackAlignmentFor(u32 pitch)
{
    // GL rounds each row start up to the alignment. A pitch of 6 gives 2, since with 4 GL would
    // step 8 bytes per row; a pitch of 12 gives 4 and a pitch of 5 gives 1.
    if ((pitch & 1u) != 0) {
        return 1;
    }
    return (pitch & 3u) == 2 ? 2 : 4;
}

bool isPowerOfTwoSize(u32 size)
{
    return (size & (size - 1u)) == 0;
}

}  // namespace

CCommonGLDriver::CTexture::CTexture(const char* name, CCommonGLDriver* driver, const STextureDesc& desc,
                                    u32 requestedFormat, u32 requestedLayout)
    : video::CTexture(name, driver, desc, requestedFormat, requestedLayout)
{
    if (driver != nullptr) {
        m_resources = driver->getResources();
        m_resources->add(this);
    }
}

CCommonGLDriver::CTexture::~CTexture()
{
    if (!m_resources) {
        return;
    }
    // Once the driver has gone, it has already deleted the GL texture.
    m_resources->remove(this, [this](CCommonGLDriver& /*driver*/) {
        if ((getFlags() & EF_BOUND) != 0 || m_glName != 0) {
            unbindImpl(0, 0);
        }
    });
}

void CCommonGLDriver::CTexture::detachFromDriver(bool releaseGL)
{
    // unbindImpl needs the driver, so it runs before forgetDriver. With releaseGL false the name
    // is dropped without a GL call.
    if (releaseGL && ((getFlags() & EF_BOUND) != 0 || m_glName != 0)) {
        unbindImpl(0, 0);
    }
    m_glName = 0;
    m_mustRebind = 0;
    m_inUnitCache.store(false, std::memory_order_relaxed);
    setFlags(EF_BOUND | EF_BIND_FAILED, false);
    forgetDriver();
}

u32 CCommonGLDriver::CTexture::glTarget(u32 type)
{
    switch (type) {
    case ETT_1D:
        return kTexture1D;
    case ETT_3D:
        return kTexture3D;
    case ETT_CUBE_MAP:
    case ETT_SHADOW_CUBE:
        return kTextureCubeMap;
    case ETT_RECTANGLE:
        return kTextureRectangle;
    default:
        return kTexture2D;
    }
}

void CCommonGLDriver::CTexture::bindName(bool force)
{
    CCommonGLDriver& d = driver();
    const u32 target = glTarget(getType());
    // m_boundTextures describes the main context only, so another thread binds in its own context
    // without reading or writing it.
    if (!d.isMainThread()) {
        gl::call(gl().glBindTexture, target, m_glName);
        return;
    }
    const u32 type = getType();
    // Each texture type has eight entries, one per unit: type 2 on unit 3 is entry 19. A unit
    // above 7 shares the last entry.
    ITexture*& active = d.m_boundTextures[type * 8 + std::min<u32>(d.getActiveTextureUnit(), 7)];
    // The cache compares texture objects, not GL names. force covers a new name under the same
    // object, and m_mustRebind covers content changed from another context.
    if (active == this) {
        if (force || m_mustRebind != 0) {
            gl::call(gl().glBindTexture, target, m_glName);
            m_mustRebind = 0;
        }
        return;
    }
    // When the active unit holds another texture, the bind goes to the last usable unit and leaves
    // the others as they are. A limit of 16 gives index 7, 4 gives 3 and 0 gives 0. That unit
    // stays active, so the parameter and upload calls that follow reach this texture.
    const u32 unit = std::clamp<u32>(d.getLimits().MaxTextureUnits, 1, 8) - 1;
    d.setActiveTextureUnit(unit);
    ITexture*& entry = d.m_boundTextures[type * 8 + unit];
    if (force || entry != this || m_mustRebind != 0) {
        gl::call(gl().glBindTexture, target, m_glName);
        entry = this;
        noteUnitCached();
        m_mustRebind = 0;
    }
}

void CCommonGLDriver::CTexture::bindOnActiveUnit()
{
    // Binds without consulting or writing the unit cache. The bind has to precede update, whose GL
    // calls act on the texture bound to the active unit.
    gl::call(gl().glBindTexture, glTarget(getType()), m_glName);
    update(false);
    m_mustRebind = 0;
}

void CCommonGLDriver::CTexture::finishOffMainThread()
{
    // A context is sure to see changes made to a shared texture in another context once it binds
    // the texture again. The flush submits the commands here, and m_mustRebind makes the next
    // bindName on the main thread bind even on a cache hit.
    gl::call(gl().glBindTexture, glTarget(getType()), 0);
    m_mustRebind = 1;
    gl::call(gl().glFlush);
}

bool CCommonGLDriver::CTexture::bindImpl(u32 bindFlags, u32 /*argument*/)
{
    // Without a driver there is no GL to bind to.
    if (getDriver() == nullptr) {
        return false;
    }
    CCommonGLDriver& d = driver();
    if (!d.callerHasContext()) {
        // The bind runs on the main thread later; it has not run yet.
        bindOnMainThread(bindFlags, 0);
        return false;
    }
    const bool mainThread = d.isMainThread();
    bool uploaded = false;
    if (m_glName != 0) {
        bindName(false);
        if ((getDirtyFlags() & (SAMPLER_DIRTY | ED_UPLOAD)) != 0) {
            uploaded = update(false);
        }
    } else {
        setFlags(EF_BIND_FAILED, false);
        gl::GLuint name = 0;
        gl::call(gl().glGenTextures, 1, &name);
        if (name == 0) {
            setFlags(EF_BIND_FAILED, true);
        } else {
            m_glName = name;
            bindName(true);
            // Immutable storage is made for every level: the sampler must
            // not hide the levels past 0 while they are specified.
            const u8 levels = getLevelCount();
            const E_TEXTURE_FILTER minFilter = getMinFilter();
            const f32 maxLod = getMaxLOD();
            // With 9 levels the max LOD is set to 8, and a filter without mipmaps is replaced for
            // the upload. The caller's own values, saved above, are put back and sent once update
            // returns.
            if (levels >= 2) {
                if (minFilter <= ETF_LINEAR) {
                    setMinFilter(ETF_NEAREST_MIPMAP_NEAREST);
                }
                setMaxLOD(static_cast<f32>(levels - 1));
            }
            // EF_BOUND tells unbindImpl that the memory has been charged. It is set together with
            // the charge and before the upload, so a failed upload gives back the amount that was
            // added.
            setFlags(EF_BOUND, true);
            chargeMemory(1);
            uploaded = update(true);
            if (levels >= 2) {
                setMinFilter(minFilter);
                setMaxLOD(maxLod);
                sendSamplerState();
            }
        }
    }
    if ((getFlags() & EF_BIND_FAILED) != 0 && m_glName != 0) {
        // unbindImpl clears EF_BIND_FAILED along with the name, so the flag is set again for the
        // return value below. The name is 0 afterwards, and the next bind tries from the start.
        unbindImpl(0, 0);
        setFlags(EF_BIND_FAILED, true);
    } else if (((bindFlags & 1) != 0 || (getDirtyFlags() & ED_DISCARD_AT_BIND) != 0) && getClientData() != nullptr) {
        setData(nullptr, false, (getFlags() & EF_LEVEL0_ONLY) != 0);
    }
    if (!mainThread && m_glName != 0) {
        finishOffMainThread();
    }
    // A texture whose storage failed is not bound, whatever the upload
    // reported: the caller would otherwise mark it loaded.
    return uploaded && (getFlags() & EF_BIND_FAILED) == 0;
}

bool CCommonGLDriver::CTexture::update(bool fullUpload)
{
    if (getDriver() == nullptr) {
        return false;
    }
    if ((getDirtyFlags() & SAMPLER_DIRTY) != 0) {
        sendSamplerState();
    }
    if ((getDirtyFlags() & ED_UPLOAD) == 0) {
        return false;
    }
    return upload(fullUpload);
}

void CCommonGLDriver::CTexture::sendSamplerState()
{
    CCommonGLDriver& d = driver();
    const gl::SDispatch& g = gl();
    const u32 target = glTarget(getType());
    const u16 dirty = getDirtyFlags();
    if ((dirty & ED_MIN_FILTER) != 0) {
        gl::call(g.glTexParameteri, target, kMinFilter, kGLFilters[std::min<u32>(getMinFilter(), 5)]);
    }
    if ((dirty & ED_MAG_FILTER) != 0) {
        gl::call(g.glTexParameteri, target, kMagFilter, kGLFilters[std::min<u32>(getMagFilter(), 5)]);
    }
    if ((dirty & ED_WRAP_S) != 0) {
        gl::call(g.glTexParameteri, target, kWrapS, kGLWraps[std::min<u32>(getWrap(0), 4)]);
    }
    if ((dirty & ED_WRAP_T) != 0) {
        gl::call(g.glTexParameteri, target, kWrapT, kGLWraps[std::min<u32>(getWrap(1), 4)]);
    }
    if ((dirty & ED_WRAP_R) != 0 && d.queryFeature(EVDF_TEXTURE_3D)) {
        gl::call(g.glTexParameteri, target, kWrapR, kGLWraps[std::min<u32>(getWrap(2), 4)]);
    }
    if ((dirty & ED_ANISOTROPY) != 0 && d.queryFeature(EVDF_ANISOTROPIC_TEXTURE_FILTER)) {
        // The request is capped at the driver's maximum: 16 with a limit of 8 sends 8. Parameters
        // skipped for a missing feature still lose their dirty bit at the end.
        gl::call(g.glTexParameterf, target, kMaxAnisotropy, std::min(getAnisotropy(), d.getMaxAnisotropy()));
    }
    if ((dirty & ED_MIN_LOD) != 0) {
        gl::call(g.glTexParameterf, target, kMinLod, getMinLOD());
    }
    if ((dirty & ED_MAX_LOD) != 0) {
        gl::call(g.glTexParameterf, target, kMaxLod, getMaxLOD());
    }
    if ((dirty & ED_COMPARE_R_TO_TEXTURE) != 0) {
        gl::call(g.glTexParameteri, target, kCompareMode, getCompareRToTexture() ? kCompareRToTexture : 0);
    }
    if ((dirty & ED_COMPARE_MODE) != 0) {
        gl::call(g.glTexParameteri, target, kCompareFunc, kGLCompareFunctions[getCompareMode() & 7u]);
    }
    // The LOD bias has no texture parameter: shaders read it as a value.
    clearDirty(SAMPLER_DIRTY);
}

// There are three ways to send a level. With immutable storage all levels are allocated at once
// and then filled by sub-image calls; a full upload without it allocates and fills each level in
// one call; otherwise sub-image calls replace the content in place. In each case only levels
// marked dirty are sent.
bool CCommonGLDriver::CTexture::upload(bool fullUpload)
{
    CCommonGLDriver& d = driver();
    const gl::SDispatch& g = gl();
    const u32 type = getType();
    const u32 format = getPixelFormat();
    const SGLFormatRecord& record = d.getFormatRecord(format);
    const bool compressed = isCompressedPixelFormat(format);
    const bool uniformPitch = getLayout() == ETL_LINEAR_UNIFORM_PITCH;
    const core::dimension2di size = getSize();
    const u32 width = static_cast<u32>(size.Width);
    const u32 height = static_cast<u32>(size.Height);
    const u32 depth = type == ETT_3D ? static_cast<u32>(getDepth()) : 1u;
    if (uniformPitch) {
        // GL now steps the rows of every level by the width of level 0. For a width of 256, level
        // 1 is 128 wide but its rows are read 256 pixels apart. Both exits after this set the
        // value back to 0, as it would otherwise apply to later uploads of other textures.
        gl::call(g.glPixelStorei, kUnpackRowLength, static_cast<gl::GLint>(width));
    }
    const bool level0Only = (getFlags() & EF_LEVEL0_ONLY) != 0;
    const u8 levelCount = getLevelCount();
    // Only level 0 is sent in this mode, and generateMipmapsImpl can fill the rest at the end.
    // Immutable storage still gets levelCount levels.
    const u8 levels = level0Only ? 1 : levelCount;
    const u32 faces = getFaceCount();
    // Takes up an error left by earlier calls, so the check after the storage calls does not blame
    // the allocation for it.
    checkGLError(g);
    // Compressed levels of a size GL cannot split into blocks are always
    // sent whole; immutable storage takes no second allocation, so there
    // they stay sub-image uploads.
    const bool storage = d.hasExtension(EGLE_TEXTURE_STORAGE_AVAILABLE) && type <= ETT_CUBE_MAP;
    if (compressed && !fullUpload && !level0Only && !storage &&
        !(isPowerOfTwoSize(width) && isPowerOfTwoSize(height) && isPowerOfTwoSize(depth))) {
        fullUpload = true;
    }
    const u32 target = glTarget(type);
    if (fullUpload && storage) {
        const gl::GLenum sized = record.StorageInternalFormat;
        if (type == ETT_1D) {
            gl::call(g.glTexStorage1D, target, levelCount, sized, width);
        } else if (type == ETT_3D) {
            gl::call(g.glTexStorage3D, target, levelCount, sized, width, height, depth);
        } else {
            gl::call(g.glTexStorage2D, target, levelCount, sized, width, height);
        }
        if (checkGLError(g)) {
            setFlags(EF_BIND_FAILED, true);
            if (uniformPitch) {
                gl::call(g.glPixelStorei, kUnpackRowLength, 0);
            }
            return true;
        }
        fullUpload = false;
    }
    const bool hasData = getClientData() != nullptr;
    for (u32 face = 0; face < faces; ++face) {
        const u32 faceTarget = type == ETT_CUBE_MAP ? kCubeMapPositiveX + face : target;
        for (u8 level = 0; level < levels; ++level) {
            if (hasData) {
                const gl::GLint alignment = unpackAlignmentFor(getLevelPitch(level));
                if (alignment != static_cast<gl::GLint>(d.m_unpackAlignment)) {
                    gl::call(g.glPixelStorei, gl::UNPACK_ALIGNMENT, alignment);
                    // m_unpackAlignment mirrors GL's setting across textures and has to follow
                    // each change, or a later upload would skip a call it needs.
                    d.m_unpackAlignment = static_cast<u32>(alignment);
                }
            }
            if (!isFaceLevelDirty(static_cast<u8>(face), level)) {
                continue;
            }
            clearFaceLevelDirty(static_cast<u8>(face), level);
            const void* data = getData(static_cast<u8>(face), level);
            // A sub-image call without data has nothing to copy. In a full upload null is passed
            // on, because glTexImage then still reserves the level.
            if (!fullUpload && data == nullptr) {
                continue;
            }
            // Sizes halve per level and stop at 1: a 256 x 4 texture has a level 3 of 32 x 1.
            const gl::GLsizei w = static_cast<gl::GLsizei>(std::max(1u, width >> level));
            const gl::GLsizei h = static_cast<gl::GLsizei>(std::max(1u, height >> level));
            const gl::GLsizei dd = static_cast<gl::GLsizei>(std::max(1u, depth >> level));
            const gl::GLsizei bytes = static_cast<gl::GLsizei>(getLevelSize(level));
            const gl::GLint internal = static_cast<gl::GLint>(record.InternalFormat);
            if (type == ETT_3D) {
                if (compressed && fullUpload) {
                    gl::call(g.glCompressedTexImage3D, target, level, record.InternalFormat, w, h, dd, 0, bytes, data);
                } else if (compressed) {
                    gl::call(g.glCompressedTexSubImage3D, target, level, 0, 0, 0, w, h, dd, record.InternalFormat,
                             bytes, data);
                } else if (fullUpload) {
                    gl::call(g.glTexImage3D, target, level, internal, w, h, dd, 0, record.Format, record.Type, data);
                } else {
                    gl::call(g.glTexSubImage3D, target, level, 0, 0, 0, w, h, dd, record.Format, record.Type, data);
                }
            } else if (type == ETT_1D) {
                if (fullUpload) {
                    gl::call(g.glTexImage1D, target, level, internal, w, 0, record.Format, record.Type, data);
                } else {
                    gl::call(g.glTexSubImage1D, target, level, 0, w, record.Format, record.Type, data);
                }
            } else if (compressed && fullUpload) {
                gl::call(g.glCompressedTexImage2D, faceTarget, level, record.InternalFormat, w, h, 0, bytes, data);
            } else if (compressed) {
                gl::call(g.glCompressedTexSubImage2D, faceTarget, level, 0, 0, w, h, record.InternalFormat, bytes,
                         data);
            } else if (fullUpload) {
                gl::call(g.glTexImage2D, faceTarget, level, internal, w, h, 0, record.Format, record.Type, data);
            } else {
                gl::call(g.glTexSubImage2D, faceTarget, level, 0, 0, w, h, record.Format, record.Type, data);
            }
            if (checkGLError(g)) {
                setFlags(EF_BIND_FAILED, true);
            }
        }
    }
    if (uniformPitch) {
        gl::call(g.glPixelStorei, kUnpackRowLength, 0);
    }
    clearDirty(ED_UPLOAD);
    if ((getFlags() & EF_BIND_FAILED) == 0 && level0Only && hasData && d.queryFeature(EVDF_GENERATE_MIPMAPS)) {
        generateMipmapsImpl();
        if (compressed) {
            // Mipmaps of a compressed texture are made by decoding it: the
            // cost shows here rather than at the next draw.
            gl::call(g.glFinish);
        }
        // generateMipmapsImpl leaves 0 bound when it runs off the main thread, so the texture is
        // bound again for the sampler parameters bindImpl may still send.
        if (!d.isMainThread()) {
            gl::call(g.glBindTexture, target, m_glName);
        }
    }
    return true;
}

void CCommonGLDriver::CTexture::generateMipmapsImpl()
{
    if (getDriver() == nullptr) {
        return;
    }
    CCommonGLDriver& d = driver();
    const gl::SDispatch& g = gl();
    const u32 target = glTarget(getType());
    bindName(false);
    const u8 levels = getLevelCount();
    // Filter and max LOD are changed in GL only, while the object's own values stay as they are,
    // so the getters below can restore them. On a first bind of several levels bindImpl has
    // already adjusted both, and neither needs changing here.
    const bool filterChanged = getMinFilter() <= ETF_LINEAR;
    const bool lodChanged = getMaxLOD() != static_cast<f32>(levels - 1);
    if (filterChanged) {
        gl::call(g.glTexParameteri, target, kMinFilter, kGLFilters[ETF_NEAREST_MIPMAP_NEAREST]);
    }
    if (lodChanged) {
        gl::call(g.glTexParameterf, target, kMaxLod, static_cast<f32>(levels - 1));
    }
    gl::call(g.glGenerateMipmap, target);
    if (filterChanged) {
        gl::call(g.glTexParameteri, target, kMinFilter, kGLFilters[getMinFilter()]);
    }
    if (lodChanged) {
        gl::call(g.glTexParameterf, target, kMaxLod, getMaxLOD());
    }
    if (!d.isMainThread()) {
        finishOffMainThread();
    }
}

void CCommonGLDriver::CTexture::chargeMemory(s32 sign)
{
    CCommonGLDriver& d = driver();
    const s32 actual = static_cast<s32>(getStorageSize(true, true));
    // Render targets count only in the actual total. unbindImpl uses the same split when it gives
    // the memory back, so the two have to agree.
    if ((getFlags() & EF_RENDER_TARGET) != 0) {
        d.addVideoMemory(kTextureActualCounter, sign * actual);
        return;
    }
    d.addVideoMemory(kTextureActualCounter, sign * actual);
    d.addVideoMemory(kTextureRequestedCounter, sign * static_cast<s32>(getStorageSize(false, true)));
}

bool CCommonGLDriver::CTexture::unbindImpl(u32 /*flags*/, u32 /*argument*/)
{
    if (getDriver() == nullptr) {
        m_glName = 0;
        setFlags(EF_BOUND | EF_BIND_FAILED, false);
        return false;
    }
    CCommonGLDriver& d = driver();
    const u32 name = m_glName;
    const bool renderTarget = (getFlags() & EF_RENDER_TARGET) != 0;
    // The sizes depend on EF_BOUND and must be read before the flags are cleared. A texture
    // without that flag gives back 0.
    const u32 actual = (getFlags() & EF_BOUND) != 0 ? getStorageSize(true, true) : 0;
    const u32 requested = (getFlags() & EF_BOUND) != 0 && !renderTarget ? getStorageSize(false, true) : 0;
    setFlags(EF_BOUND | EF_BIND_FAILED, false);
    m_mustRebind = 0;
    // Only the main thread touches the unit cache; another thread hands the
    // clearing over, with the name the main context may still have bound.
    const bool mainThread = d.isMainThread();
    const bool boundOnAUnit = m_inUnitCache.exchange(false, std::memory_order_relaxed);
    if (mainThread) {
        d.forgetBoundTexture(this);
    }
    if (!mainThread && boundOnAUnit) {
        // The task gets this texture as well, for the unit entries that only the main thread may
        // clear. The counters are not changed here; the amounts travel with the task.
        CGLTextureDeletionTask::post(&d, name, actual, static_cast<s32>(requested), this);
    } else if (name != 0) {
        if (d.callerHasContext()) {
            d.addVideoMemory(kTextureActualCounter, -static_cast<s32>(actual));
            d.addVideoMemory(kTextureRequestedCounter, -static_cast<s32>(requested));
            const gl::GLuint glName = name;
            gl::call(gl().glDeleteTextures, 1, &glName);
        } else {
            // Without a GL context the name cannot be deleted on the spot, so name and amounts are
            // handed over.
            CGLTextureDeletionTask::post(&d, name, actual, static_cast<s32>(requested));
        }
    }
    m_glName = 0;
    // A new GL texture starts with default parameters and no levels, so the next bind has to send
    // everything again.
    setDirty(SAMPLER_DIRTY);
    markAllDirty(true);
    return true;
}

}  // namespace tessel::video
