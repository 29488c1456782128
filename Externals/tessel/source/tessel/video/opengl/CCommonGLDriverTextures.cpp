/*
 * Turns a requested texture description into one that the GL driver can store, and binds textures
 * to units through a cache. Creating and resetting both go through the same validation, which
 * fills a second description with the replacement format and layout. The texture then receives
 * that result together with the pixel format and layout first asked for. Binding compares the
 * request with m_boundTextures and issues GL work when the entry differs, the texture asks for a
 * rebind, or it has changes pending.
 */
#include <algorithm>

#include "tessel/os/Printer.h"
#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/opengl/CCommonGLDriverTexture.h"

namespace tessel::video {

namespace {

// Clearing the lowest set bit leaves zero for a power of two: 256 & 255 is 0, while 96 & 95 is 64.
// A size of 0 also passes.
bool isPowerOfTwoDimension(s32 size)
{
    const u32 value = static_cast<u32>(size);
    return (value & (value - 1u)) == 0;
}

const char* glTextureFormatName(u32 format)
{
    return format < EPF_UNKNOWN ? getPixelFormatNames()[format] : "unknown";
}

const char* glTextureTypeName(u32 type)
{
    return type < 8 ? getTextureTypeNames()[type] : "unknown";
}

const char* glTextureLayoutName(u32 layout)
{
    return layout <= ETL_PSP2_RAW ? getTextureLayoutNames()[layout] : "unknown";
}

}  // namespace

// `out` must not be the same object as `in`: the code still reads in.pixelFormat after it has
// replaced out.pixelFormat. On failure `out` may be partly adjusted, so callers use it after a
// true result.
bool CCommonGLDriver::validateGLTextureDescription(STextureDesc& out, const char* name, const STextureDesc& in) const
{
    out = in;
    const char* texture = name != nullptr ? name : "";
    const u32 depth = static_cast<u32>(in.depth);
    // Depth counts for 3D textures alone, so a 256x128 2D texture passes whatever its depth field
    // holds.
    const bool powerOfTwo = isPowerOfTwoDimension(in.width) && isPowerOfTwoDimension(in.height) &&
                            (in.type != ETT_3D || isPowerOfTwoDimension(in.depth));
    // That extension allows sizes that are not powers of two to 2D and
    // rectangle textures only.
    if (hasExtension(EGLE_APPLE_TEXTURE_2D_LIMITED_NPOT) && in.type != ETT_2D && in.type != ETT_RECTANGLE &&
        !powerOfTwo) {
        os::Printer::logf(ELL_ERROR, "creating %s: %s NPOT (%dx%dx%u) texture not supported", texture,
                          glTextureTypeName(in.type), in.width, in.height, depth);
        return false;
    }
    const u32 formatFlags = getPixelFormatDesc(in.pixelFormat).Flags;
    if ((formatFlags & (EPFF_DEPTH | EPFF_STENCIL)) != 0 && in.type != ETT_2D && in.type != ETT_CUBE_MAP) {
        os::Printer::logf(ELL_ERROR, "creating %s: %s formats can only be used with 2D textures", texture,
                          (formatFlags & EPFF_DEPTH) != 0 ? "depth" : "stencil");
        return false;
    }
    const SGLFormatRecord& record = getFormatRecord(in.pixelFormat);
    // A render target with a depth format takes the Substitute column like a plain texture; a
    // stencil format without depth still takes RenderTargetFormat.
    const bool asRenderTarget = in.isRenderTarget && (formatFlags & EPFF_DEPTH) == 0;
    const u32 substitute = asRenderTarget ? record.RenderTargetFormat : record.Substitute;
    if (substitute != in.pixelFormat) {
        if (substitute >= EPF_UNKNOWN) {
            os::Printer::logf(ELL_ERROR, "creating %s: pixel format %s not supported", texture,
                              glTextureFormatName(in.pixelFormat));
            return false;
        }
        os::Printer::logf(ELL_WARNING, "creating %s: %s is not a supported %s pixel format; using %s instead", texture,
                          glTextureFormatName(in.pixelFormat), asRenderTarget ? "render target" : "texture",
                          glTextureFormatName(substitute));
        out.pixelFormat = substitute;
        // This comes before the layout checks, so a replaced PVRTC texture is judged as linear and
        // is not refused for its old layout.
        if (isPVRTCFormat(in.pixelFormat)) {
            out.layout = ETL_LINEAR;
        }
    }
    if (out.layout == ETL_TILED_32) {
        os::Printer::logf(ELL_ERROR, "creating %s: %s layout not supported", texture, glTextureLayoutName(out.layout));
        return false;
    }
    if (out.layout == ETL_SWIZZLED) {
        if (!powerOfTwo) {
            os::Printer::logf(ELL_ERROR,
                              "creating %s: swizzled textures must have power-of-two size (provided: %dx%dx%u)",
                              texture, in.width, in.height, depth);
            return false;
        }
        os::Printer::logf(ELL_WARNING, "creating %s: %s layout not supported (will convert to linear)", texture,
                          glTextureLayoutName(out.layout));
        out.layout = ETL_LINEAR;
    }
    return true;
}

boost::intrusive_ptr<ITexture> CCommonGLDriver::createTexture(const char* name, const STextureDesc& desc)
{
    STextureDesc validated;
    if (!validateGLTextureDescription(validated, name, desc)) {
        return nullptr;
    }
    return new CTexture(name, this, validated, desc.pixelFormat, desc.layout);
}

bool CCommonGLDriver::resetTexture(ITexture* texture, const STextureDesc& desc)
{
    STextureDesc validated;
    if (texture == nullptr || !validateGLTextureDescription(validated, texture->getName(), desc)) {
        return false;
    }
    texture->reset(validated, desc.pixelFormat, desc.layout);
    // The same description keeps the GL storage, whose bytes stay charged:
    // the texture stays bound, so that letting it go later takes them off.
    auto* glTexture = static_cast<CTexture*>(texture);
    if (glTexture->getGLName() != 0) {
        glTexture->keepStorageAfterReset();
    }
    return true;
}

bool CCommonGLDriver::setTexture(u32 unit, ITexture* texture, u32 type)
{
    // Both bounds keep the cache index below 64: type 2 on unit 3 gives 2 * 8 + 3 = 19.
    if (unit >= std::min<u32>(getLimits().MaxTextureUnits, 8) || type >= 8) {
        return false;
    }
    // A texture of another driver (the null driver's, say) has none of the
    // GL state read below.
    if (texture != nullptr && texture->getDriver() != this) {
        return false;
    }
    CTexture* glTexture = static_cast<CTexture*>(texture);
    if (glTexture != nullptr) {
        glTexture->markUsed(m_frameStamp);
    }
    ITexture*& entry = m_boundTextures[type * 8 + unit];
    if (entry == texture) {
        if (glTexture == nullptr) {
            return true;
        }
        if (!glTexture->mustRebind()) {
            // The texture is already bound here, but changed sampler settings or data still have
            // to reach GL, and that work needs its unit active.
            if ((glTexture->getDirtyFlags() & (CTexture::SAMPLER_DIRTY | ITexture::ED_UPLOAD)) != 0) {
                setActiveTextureUnit(unit);
                glTexture->update(false);
            }
            return true;
        }
    }
    // Setting null just clears the cache entry; no GL call is made, and the next texture set here
    // no longer matches the entry and is bound.
    entry = texture;
    if (glTexture == nullptr) {
        return true;
    }
    glTexture->noteUnitCached();
    addFrameCount(EFC_TEXTURE_BINDINGS, 1);
    setActiveTextureUnit(unit);
    if ((glTexture->getFlags() & ITexture::EF_BOUND) != 0) {
        glTexture->bindOnActiveUnit();
    } else {
        glTexture->bind(6, 0);
    }
    return true;
}

}  // namespace tessel::video
