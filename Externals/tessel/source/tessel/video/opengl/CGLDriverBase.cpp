/*
 * Reads the GL version and extension list into flags and fills the table that gives each pixel
 * format its GL constants and replacements. The steps depend on each other: m_glVersion must be
 * set before the extensions are scanned, and both must be ready before the table is filled, since
 * its rows are chosen from them. Texture validation later compares a format with its Substitute or
 * RenderTargetFormat entry: an equal number keeps the format, a different one replaces it or makes
 * the request fail.
 */
#include "tessel/video/opengl/CGLDriverBase.h"

#include <cstdio>
#include <string>

#include "tessel/os/Printer.h"

namespace tessel::video {

CGLDriverBase::CGLDriverBase(CZkfDevice* device, const gl::SDispatch& entries)
    : IVideoDriver(device, 0xFFFFFFFFu), m_gl(entries)
{
}

CGLDriverBase::~CGLDriverBase() = default;

// Gives major * 100 + minor, so "4.6.0" becomes 406 and "OpenGL ES 3.0" becomes 300. Null or a
// text without digits gives 0, which fails the minimum-version tests below.
u32 CGLDriverBase::parseVersionNumber(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    while (*text != '\0' && (*text < '0' || *text > '9')) {
        ++text;
    }
    unsigned major = 0;
    unsigned minor = 0;
    // One number is enough: "4" leaves minor at 0 and gives 400. At the end of the text sscanf
    // returns a negative value, which this test catches too.
    if (std::sscanf(text, "%u.%u", &major, &minor) < 1) {
        return 0;
    }
    return major * 100 + minor;
}

// Names are cut out in place, without changing the text. With null the function returns at once,
// so the two derived flags at the end are not updated either.
void CGLDriverBase::scanExtensions(const char* text)
{
    if (text == nullptr) {
        return;
    }
    os::Printer::log("Available OpenGL extensions:", ELL_INFORMATION);
    std::string line;
    // A name ends at a space or at the end of the text: the last name of a
    // list without a trailing space counts too.
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p != ' ' && *p != '\0') {
            continue;
        }
        // Two spaces in a row, or one at the start, give an empty name, which is skipped.
        if (p != start) {
            // The name is not zero-terminated inside the list, so its length goes along. A name
            // that is not found gives a negative number and is logged without setting a flag.
            const s32 bit = findGLExtension(start, static_cast<std::size_t>(p - start));
            if (bit >= 0) {
                m_extensions.set(static_cast<std::size_t>(bit));
            }
            line.assign("\t").append(start, p);
            os::Printer::log(line.c_str(), ELL_INFORMATION);
        }
        if (*p == '\0') {
            break;
        }
        start = p + 1;
    }
    // These flags are worked out after the loop because they read the bits it has just set.
    // Version 300 is enough for draw buffers on both desktop and ES, while texture storage needs
    // 402 on desktop: desktop 3.3 (303) gets it through an extension alone.
    m_extensions.set(EGLE_DRAW_BUFFERS_AVAILABLE,
                     m_glVersion >= 300 || hasExtension(EGLE_ARB_DRAW_BUFFERS) || hasExtension(EGLE_NV_DRAW_BUFFERS));
    // Version numbers keep minor below 100: 4.2 is 402.
    m_extensions.set(EGLE_TEXTURE_STORAGE_AVAILABLE,
                     (isES() && m_glVersion >= 300) || (isDesktop() && m_glVersion >= 402) ||
                         hasExtension(EGLE_ARB_TEXTURE_STORAGE) || hasExtension(EGLE_EXT_TEXTURE_STORAGE));
}

// `renderBuffer` has three meanings: negative stores 0, zero reuses internalFormat, and a positive
// value is stored as it is. EPF_DEPTH16 passes 0 and so gets DEPTH_COMPONENT16, while EPF_L8
// passes LUMINANCE and gets that instead of LUMINANCE8.
void CGLDriverBase::setFormatRecord(u32 format, u16 substitute, u16 renderTargetFormat, u32 internalFormat,
                                    u32 glFormat, u32 glType, s32 renderBuffer)
{
    if (format >= EPF_COUNT) {
        return;
    }
    SGLFormatRecord& record = m_formats[format];
    record.Substitute = substitute;
    record.RenderTargetFormat = renderTargetFormat;
    record.InternalFormat = internalFormat;
    record.StorageInternalFormat = internalFormat;
    record.Format = glFormat;
    record.Type = glType;
    record.RenderBufferFormat =
        renderBuffer < 0 ? 0 : (renderBuffer == 0 ? internalFormat : static_cast<u32>(renderBuffer));
}

void CGLDriverBase::fillFormatTable()
{
    using namespace gl;
    const bool s3tc = hasExtension(EGLE_EXT_TEXTURE_COMPRESSION_S3TC);
    // The full S3TC extension includes DXT1, but the DXT1 extension alone does not bring DXT3 or
    // DXT5, so those two rows test s3tc.
    const bool dxt1 = s3tc || hasExtension(EGLE_EXT_TEXTURE_COMPRESSION_DXT1);
    const bool arbFloat = hasExtension(EGLE_ARB_TEXTURE_FLOAT);
    const bool oesFloat = hasExtension(EGLE_OES_TEXTURE_FLOAT);
    const bool oesHalf = hasExtension(EGLE_OES_TEXTURE_HALF_FLOAT);
    const bool fboExt = hasExtension(EGLE_EXT_FRAMEBUFFER_OBJECT);
    const bool integer = (isDesktop() && m_glVersion >= 300) || hasExtension(EGLE_EXT_TEXTURE_INTEGER);
    // Half-float textures need both float texture support and a half-float type for the pixel
    // data.
    const bool half = arbFloat && (hasExtension(EGLE_ARB_HALF_FLOAT_PIXEL) || hasExtension(EGLE_NV_HALF_FLOAT));
    const bool anyFloat = arbFloat || oesFloat;
    const bool depthFloat = hasExtension(EGLE_ARB_DEPTH_BUFFER_FLOAT) || hasExtension(EGLE_NV_DEPTH_BUFFER_FLOAT);
    const bool packed = hasExtension(EGLE_EXT_PACKED_DEPTH_STENCIL) || hasExtension(EGLE_NV_PACKED_DEPTH_STENCIL) ||
                        hasExtension(EGLE_OES_PACKED_DEPTH_STENCIL);
    constexpr s32 kNone = -1;
    // A missing capability leaves 0 in the GL columns, while pickFormat chooses the replacement
    // format.
    auto pick = [](bool condition, u32 value) { return condition ? value : 0u; };
    auto pickFormat = [](bool condition, u16 yes, u16 no) { return condition ? yes : no; };

    setFormatRecord(EPF_L8, 0, 0, LUMINANCE8, LUMINANCE, UNSIGNED_BYTE, static_cast<s32>(LUMINANCE));
    setFormatRecord(EPF_L16, 1, 0, LUMINANCE16, LUMINANCE, UNSIGNED_SHORT, kNone);
    setFormatRecord(EPF_A8, 2, 15, ALPHA8, ALPHA, UNSIGNED_BYTE, kNone);
    // GL has no format with alpha before luminance, so this row names the same substitute as the
    // next one and holds placeholder GL constants.
    setFormatRecord(EPF_A8L8, 4, 4, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, kNone);
    setFormatRecord(EPF_L8A8, 4, 4, LUMINANCE8_ALPHA8, LUMINANCE_ALPHA, UNSIGNED_BYTE,
                    static_cast<s32>(LUMINANCE_ALPHA));
    // Sized RGB565 came with GL 4.2 (version number 402).
    setFormatRecord(EPF_R5G6B5, 5, 15, m_glVersion < 402 ? RGB5 : RGB565, RGB, UNSIGNED_SHORT_5_6_5, kNone);
    // With BGRA and a _REV type the first component, blue, sits in the lowest bits and alpha in
    // the highest: 0xF00A has alpha 15 and blue 10. The rows without _REV put their first
    // component in the highest bits.
    setFormatRecord(EPF_A4R4G4B4, 6, 15, RGBA4, BGRA, UNSIGNED_SHORT_4_4_4_4_REV, kNone);
    setFormatRecord(EPF_R4G4B4A4, 7, 15, RGBA4, RGBA, UNSIGNED_SHORT_4_4_4_4, kNone);
    setFormatRecord(EPF_A1R5G5B5, 9, 15, RGB5_A1, BGRA, UNSIGNED_SHORT_1_5_5_5_REV, kNone);
    setFormatRecord(EPF_R5G5B5A1, 10, 15, RGB5_A1, RGBA, UNSIGNED_SHORT_5_5_5_1, kNone);
    setFormatRecord(EPF_R8G8B8, 11, 11, RGB8, RGB, UNSIGNED_BYTE, kNone);
    setFormatRecord(EPF_B8G8R8, 12, 11, RGB8, BGR, UNSIGNED_BYTE, kNone);
    // BGRA with UNSIGNED_INT_8_8_8_8 puts blue in the top byte, so on a little-endian machine the
    // bytes in memory run A, R, G, B. The next row uses UNSIGNED_BYTE, which takes the bytes in
    // the order B, G, R, A.
    setFormatRecord(EPF_A8R8G8B8, 13, 15, RGBA8, BGRA, UNSIGNED_INT_8_8_8_8, kNone);
    setFormatRecord(EPF_B8G8R8A8, 14, 15, RGBA8, BGRA, UNSIGNED_BYTE, kNone);
    setFormatRecord(EPF_R8G8B8A8, 15, 15, RGBA8, RGBA, UNSIGNED_BYTE, static_cast<s32>(RGBA));
    setFormatRecord(EPF_A8B8G8R8, 16, 15, RGBA8, RGBA, UNSIGNED_INT_8_8_8_8, kNone);
    setFormatRecord(EPF_A2B10G10R10, 18, 15, RGB10_A2, RGBA, UNSIGNED_INT_2_10_10_10_REV, kNone);
    // Compressed uploads take neither a format nor a type, so those columns are 0. Without DXT1
    // the substitute is 5, the number in the EPF_R5G6B5 row; the variant with alpha takes 10, as
    // in the EPF_R5G5B5A1 row.
    setFormatRecord(EPF_COMPRESSED_RGB_S3TC_DXT1, pickFormat(dxt1, 19, 5), 15, pick(dxt1, COMPRESSED_RGB_S3TC_DXT1_EXT),
                    0, 0, kNone);
    setFormatRecord(EPF_COMPRESSED_RGBA_S3TC_DXT1, pickFormat(dxt1, 20, 10), 15,
                    pick(dxt1, COMPRESSED_RGBA_S3TC_DXT1_EXT), 0, 0, kNone);
    setFormatRecord(EPF_COMPRESSED_RGBA_S3TC_DXT3, pickFormat(s3tc, 21, 15), 15,
                    pick(s3tc, COMPRESSED_RGBA_S3TC_DXT3_EXT), 0, 0, kNone);
    setFormatRecord(EPF_COMPRESSED_RGBA_S3TC_DXT5, pickFormat(s3tc, 22, 15), 15,
                    pick(s3tc, COMPRESSED_RGBA_S3TC_DXT5_EXT), 0, 0, kNone);
    for (u32 format = EPF_COMPRESSED_RGB_PVRTC_2BPP; format <= EPF_COMPRESSED_RGBA_PVRTC_4BPP; ++format) {
        setFormatRecord(format, 15, 15, 0, 0, 0, kNone);
    }
    setFormatRecord(EPF_COMPRESSED_RGB8_ETC, 11, 15, 0, 0, 0, kNone);
    for (u32 format = EPF_COMPRESSED_RGB8_ETC_ALT; format <= EPF_COMPRESSED_3DC_XY; ++format) {
        setFormatRecord(format, 54, 15, 0, 0, 0, kNone);
    }
    setFormatRecord(EPF_RGBA32I, pickFormat(integer, 39, 15), pickFormat(integer, 39, 15), pick(integer, RGBA32I),
                    pick(integer, RGBA_INTEGER), pick(integer, INT), integer ? 0 : kNone);
    setFormatRecord(EPF_RGB16F, pickFormat(half || oesHalf, 40, oesFloat ? 42 : 15), pickFormat(fboExt, 42, 11),
                    pick(half, RGB16F), pick(half, RGB), pick(half, HALF_FLOAT), kNone);
    // With half-float support the substitute is 41, with OES float alone it is 43, and with
    // neither it is 15, the number in the EPF_R8G8B8A8 row.
    setFormatRecord(EPF_RGBA16F, pickFormat(half || oesHalf, 41, oesFloat ? 43 : 15), pickFormat(fboExt, 43, 15),
                    pick(half, RGBA16F), pick(half, RGBA), pick(half, HALF_FLOAT), kNone);
    setFormatRecord(EPF_RGB32F, pickFormat(anyFloat, 43, oesHalf ? 41 : 15), pickFormat(fboExt, 42, 15),
                    pick(arbFloat, RGB32F), pick(anyFloat, RGB), pick(anyFloat, FLOAT), fboExt ? 0x8882 : kNone);
    setFormatRecord(EPF_RGBA32F, pickFormat(anyFloat, 43, oesHalf ? 41 : 15), pickFormat(fboExt, 43, 15),
                    pick(anyFloat, RGBA32F), pick(anyFloat, RGBA), pick(anyFloat, FLOAT), fboExt ? 0x8883 : kNone);
    // Luminance float textures (the light-attenuation lookups) exist exactly
    // when the float format does.
    setFormatRecord(EPF_LF, pickFormat(arbFloat, 44, 54), pickFormat(arbFloat, 44, 54),
                    pick(arbFloat, LUMINANCE32F_ARB), pick(arbFloat, LUMINANCE), pick(arbFloat, FLOAT), kNone);
    setFormatRecord(EPF_DEPTH16, 45, 45, DEPTH_COMPONENT16, DEPTH_COMPONENT, UNSIGNED_SHORT, 0);
    // As a texture this gives 45, like the row above. Its internal format is 0, so the render
    // buffer constant has to be passed explicitly: a renderBuffer of 0 would copy that 0.
    setFormatRecord(EPF_DEPTH16_NONLINEAR, 45, 45, 0, 0, 0, static_cast<s32>(DEPTH_COMPONENT16_NONLINEAR_NV));
    setFormatRecord(EPF_DEPTH24, 47, 47, DEPTH_COMPONENT24, DEPTH_COMPONENT, UNSIGNED_INT, 0);
    setFormatRecord(EPF_DEPTH32, 48, 48, DEPTH_COMPONENT32, DEPTH_COMPONENT, UNSIGNED_INT, 0);
    setFormatRecord(EPF_DEPTH32F, pickFormat(depthFloat, 49, 48), pickFormat(depthFloat, 49, 48),
                    pick(depthFloat, DEPTH_COMPONENT32F), DEPTH_COMPONENT, FLOAT, depthFloat ? 0 : kNone);
    setFormatRecord(EPF_DEPTH24_STENCIL8, pickFormat(packed, 50, 54), pickFormat(packed, 50, 54),
                    pick(packed, DEPTH24_STENCIL8), pick(packed, DEPTH_STENCIL), pick(packed, UNSIGNED_INT_24_8),
                    packed ? 0 : kNone);
    // The stencil rows have different numbers for a texture and for a render target, so the
    // isRenderTarget flag of the description decides the outcome.
    setFormatRecord(EPF_STENCIL1, 54, 51, 0, 0, 0, static_cast<s32>(STENCIL_INDEX1));
    setFormatRecord(EPF_STENCIL4, 54, 52, 0, 0, 0, static_cast<s32>(STENCIL_INDEX4));
    setFormatRecord(EPF_STENCIL8, 54, 53, 0, STENCIL_INDEX, UNSIGNED_BYTE, static_cast<s32>(STENCIL_INDEX8));
}

}  // namespace tessel::video
