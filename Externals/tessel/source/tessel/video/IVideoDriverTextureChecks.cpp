/*
 * Tests requests for textures and queries against the driver's features before they reach its own
 * create and reset calls. A texture description goes through validateTextureDescription, which
 * logs the first rule it breaks and returns false, and the create and reset wrappers then stop
 * there. Queries are treated more leniently: a sample-counting type the driver lacks may be
 * replaced by a related one, with a warning.
 */
#include <boost/intrusive_ptr.hpp>

#include "tessel/os/Printer.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/IQuery.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SPixelFormatDesc.h"
#include "tessel/video/STextureDesc.h"

namespace tessel::video {

namespace {

// A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64. Zero
// would pass too, so null sizes must be rejected first, as validateTextureDescription does.
bool isPowerOfTwoExtent(s32 size)
{
    const u32 value = static_cast<u32>(size);
    return (value & (value - 1u)) == 0;
}

// Used while reporting rejected types, so an out-of-range value has to give a word instead of
// indexing the name table.
const char* textureTypeName(u32 type)
{
    return type < 8 ? getTextureTypeNames()[type] : "unknown";
}

const char* pixelFormatName(u32 format)
{
    return format < EPF_UNKNOWN ? getPixelFormatNames()[format] : "unknown";
}

}  // namespace

bool IVideoDriver::validateTextureDescription(const char* name, const STextureDesc& d) const
{
    const char* texture = name ? name : "";
    const u32 depth = static_cast<u32>(d.depth);
    // The range test must come first. The sum picks a feature by offset, which relies on the
    // features from EVDF_TEXTURE_1D on following the order of the texture types; a larger type
    // would ask about an unrelated feature.
    if (d.type > ETT_PROJECTION || !queryFeature(EVDF_TEXTURE_1D + d.type)) {
        os::Printer::logf(ELL_ERROR, "adding texture %s: %s type not supported", texture, textureTypeName(d.type));
        return false;
    }
    if (d.width == 0 || d.height == 0 || d.depth == 0) {
        os::Printer::logf(ELL_ERROR, "adding texture %s: null dimension not supported (provided: %dx%dx%u)", texture,
                          d.width, d.height, depth);
        return false;
    }
    // Cube maps must be square even on drivers that take other shapes. Depth counts for 3D
    // textures alone, where 64x64x32 fails.
    if (!queryFeature(EVDF_TEXTURE_NSQUARE) || d.type == ETT_CUBE_MAP) {
        if (d.width != d.height || (d.type == ETT_3D && d.depth != d.width)) {
            os::Printer::logf(ELL_ERROR,
                              "adding texture %s: non square dimension for %s type not supported (provided: %dx%dx%u)",
                              texture, textureTypeName(d.type), d.width, d.height, depth);
            return false;
        }
    }
    if (d.type != ETT_RECTANGLE && !queryFeature(EVDF_TEXTURE_NPOT)) {
        if (!isPowerOfTwoExtent(d.width) || !isPowerOfTwoExtent(d.height) ||
            (d.type == ETT_3D && !isPowerOfTwoExtent(d.depth))) {
            os::Printer::logf(ELL_ERROR,
                              "adding texture %s: non power-of-two dimension not supported (provided: %dx%dx%u)",
                              texture, d.width, d.height, depth);
            return false;
        }
    }
    const SPixelFormatDesc& format = getPixelFormatDesc(d.pixelFormat);
    // A zero block side counts as 1, which keeps the remainders below from dividing by zero. With
    // 4x4 blocks a width of 130 leaves 2 and is refused, while 128 passes.
    const u32 blockWidth = format.BlockWidth ? format.BlockWidth : 1u;
    const u32 blockHeight = format.BlockHeight ? format.BlockHeight : 1u;
    const u32 blockDepth = format.BlockDepth ? format.BlockDepth : 1u;
    if (static_cast<u32>(d.width) % blockWidth != 0 || static_cast<u32>(d.height) % blockHeight != 0 ||
        depth % blockDepth != 0) {
        os::Printer::logf(
            ELL_ERROR,
            "adding texture %s: texture size is not a multiple of its pixel format's (%s) block size (%ux%ux%u)",
            texture, pixelFormatName(d.pixelFormat), blockWidth, blockHeight, blockDepth);
        return false;
    }
    // The conditions add up: a format flagged both depth and float needs both features, and a
    // depth cube map needs one more.
    bool supported = d.pixelFormat < EPF_UNKNOWN;
    if (format.Flags & EPFF_DEPTH) {
        supported = supported && queryFeature(EVDF_DEPTH_TEXTURE) && d.type != ETT_3D &&
                    (d.type != ETT_CUBE_MAP || queryFeature(EVDF_DEPTH_TEXTURE_CUBE_MAP));
    }
    if (format.Flags & EPFF_FLOAT) {
        supported = supported && queryFeature(EVDF_FLOAT_TEXTURE);
    }
    if (!supported) {
        os::Printer::logf(ELL_ERROR, "adding texture %s: pixel format %s is not supported", texture,
                          pixelFormatName(d.pixelFormat));
        return false;
    }
    return true;
}

boost::intrusive_ptr<ITexture> IVideoDriver::createTextureChecked(const char* name, const STextureDesc& desc)
{
    if (!validateTextureDescription(name, desc)) {
        return nullptr;
    }
    return createTexture(name, desc);
}

bool IVideoDriver::resetTextureChecked(ITexture* texture, const STextureDesc& desc)
{
    if (!texture || !validateTextureDescription(texture->getName(), desc)) {
        return false;
    }
    return resetTexture(texture, desc);
}

// This body refuses every reset, so resetTextureChecked returns false even for a valid description
// when its call ends here.
bool IVideoDriver::resetTexture(ITexture* /*texture*/, const STextureDesc& /*desc*/)
{
    return false;
}

boost::intrusive_ptr<IQuery> IVideoDriver::createQueryChecked(u32 type)
{
    if (!queryFeature(EVDF_QUERY)) {
        os::Printer::log("Hardware Queries not supported", ELL_ERROR);
        return nullptr;
    }
    if (type >= EQT_COUNT) {
        return nullptr;
    }
    // The exact query each sample-counting type needs.
    const auto has = [this](u32 queryType) {
        switch (queryType) {
        case EQT_SAMPLES_PASSED:
            return queryFeature(EVDF_QUERY_SAMPLE_COUNT);
        case EQT_ANY_SAMPLES_PASSED:
            return queryFeature(EVDF_QUERY_PREDICATE);
        case EQT_ANY_SAMPLES_PASSED_CONSERVATIVE:
            return queryFeature(EVDF_QUERY_PREDICATE_CONSERVATIVE);
        // Types outside the sample-counting group need no more than the general query feature
        // tested above.
        default:
            return true;
        }
    };
    u32 chosen = type;
    // With EVDF_QUERY_SAMPLE_COUNT as the one sample feature present, a conservative request finds
    // no predicate support and becomes EQT_SAMPLES_PASSED. The query returned can thus differ in
    // type from the one asked for, and callers must allow for that.
    if (!has(type)) {
        switch (type) {
        case EQT_SAMPLES_PASSED:
            chosen = EQT_ANY_SAMPLES_PASSED;
            break;
        case EQT_ANY_SAMPLES_PASSED:
            chosen = EQT_SAMPLES_PASSED;
            break;
        default:
            chosen = queryFeature(EVDF_QUERY_PREDICATE) ? EQT_ANY_SAMPLES_PASSED : EQT_SAMPLES_PASSED;
            break;
        }
        // A fallback the driver cannot make either would give a query that
        // never answers.
        if (!has(chosen)) {
            os::Printer::logf(ELL_ERROR, "Query of type \"%s\" not supported", getQueryTypeName(type));
            return nullptr;
        }
        os::Printer::logf(ELL_WARNING, "Query of type \"%s\" not supported; falling back to \"%s\"",
                          getQueryTypeName(type), getQueryTypeName(chosen));
    }
    return createQuery(chosen);
}

}  // namespace tessel::video
