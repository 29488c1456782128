#pragma once

#include <bitset>

#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/opengl/E_GL_EXTENSION.h"
#include "tessel/video/opengl/GLDispatch.h"
#include "tessel/video/opengl/SGLFormatRecord.h"

namespace tessel::video {

// What every OpenGL flavour of the driver shares: the GL entry points, the
// extensions and version found at start-up, the per-format GL table and the
// caches of GL state that keep redundant calls from reaching GL.
class CGLDriverBase : public IVideoDriver {
public:
    // `entries` holds at least the OpenGL 1.1 functions; start-up adds the
    // rest. A test passes a table of stubs.
    CGLDriverBase(CZkfDevice* device, const gl::SDispatch& entries);
    ~CGLDriverBase() override;

    u32 getColorFormat() const override { return m_colorFormat; }

    // The table every GL call of the driver goes through.
    const gl::SDispatch& gl() const { return m_gl; }

    // Major x 100 + minor, as read from GL_VERSION (2.1.2 gives 201, 4.5
    // gives 405).
    u32 getGLVersion() const { return m_glVersion; }
    void setGLVersion(u32 version) { m_glVersion = version; }
    // The number of a version text: the first "major.minor" from its first
    // digit on; 0 when there is none.
    static u32 parseVersionNumber(const char* text);

    // Marks the extensions of the space-separated list `text` (null: nothing
    // happens) and logs every name, then derives the draw-buffer and
    // texture-storage bits from the version and the driver type.
    void scanExtensions(const char* text);
    bool hasExtension(E_GL_EXTENSION extension) const { return m_extensions.test(extension); }

    // The GL terms of `format`; the last record for a format out of range.
    const SGLFormatRecord& getFormatRecord(u32 format) const
    {
        return m_formats[format < EPF_COUNT ? format : EPF_COUNT - 1];
    }
    // `renderBuffer` -1 means no render buffer, 0 the internal format.
    void setFormatRecord(u32 format, u16 substitute, u16 renderTargetFormat, u32 internalFormat, u32 glFormat,
                         u32 glType, s32 renderBuffer);
    // Fills the table from the extensions, the version and the driver type.
    void fillFormatTable();

    f32 getMaxAnisotropy() const { return m_maxAnisotropy; }
    u32 getMultisampleMode() const { return m_multisampleMode; }
    bool isFlipped() const { return m_flipped; }

protected:
    // A desktop driver type has none of the OpenGL ES bits 0xA.
    bool isDesktop() const { return (getDriverType() & 0xA) == 0; }
    bool isES() const { return !isDesktop(); }

    gl::SDispatch m_gl;

    // GL buffer names last bound per target: array, element array, pixel
    // pack, pixel unpack, two spare.
    u32 m_boundBuffers[6] = {};
    u32 m_activeTextureUnit = 0;
    u32 m_unpackAlignment = 4;
    // Vertex attribute arrays enabled in GL, one bit per location. Arrays
    // at locations the mask cannot name (kMaskedAttributeLocations and
    // above) are never used: such an attribute reads its default value.
    static constexpr u32 kMaskedAttributeLocations = 64;
    u64 m_enabledAttributeMask = 0;
    // The rectangles last sent, in GL window coordinates.
    s32 m_viewportCache[4] = {};
    s32 m_scissorCache[4] = {};
    bool m_viewportCacheValid = false;
    bool m_scissorCacheValid = false;
    bool m_scissorTestOn = false;
    u32 m_colorFormat = EPF_R8G8B8;
    // Set while rendering into a texture: Y is mirrored and the winding
    // inverted.
    bool m_flipped = false;
    u32 m_glVersion = 0;
    f32 m_maxAnisotropy = 0.0f;
    // Bit 0: multisampled render buffers are resolved explicitly.
    u32 m_multisampleMode = 0;
    SGLFormatRecord m_formats[EPF_COUNT];
    std::bitset<EGLE_COUNT> m_extensions;
};

}  // namespace tessel::video
