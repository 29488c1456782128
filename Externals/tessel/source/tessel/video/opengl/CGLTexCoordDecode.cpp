#include "tessel/video/opengl/CGLTexCoordDecode.h"

namespace tessel::video {

namespace {

constexpr u32 kTexCoordScaleOffset = 55;
constexpr u32 kTexCoordScale = 56;
constexpr u32 kTexCoordOffset = 57;

}  // namespace

void CGLTexCoordDecode::apply(u32 semantic, u32 components, u32 record, const f32* s, const f32* o, const f32* value,
                              f32* out)
{
    const u32 count = components < 4 ? components : 4;
    for (u32 i = 0; i < count; ++i) {
        out[i] = value[i];
    }
    if (components < 2 || components > 4 || record >= RECORD_COUNT) {
        return;
    }
    if (semantic == kTexCoordScaleOffset) {
        // (scale x, scale y, offset x, offset y) mapping stored coordinates
        // straight to final ones.
        if (components == 4) {
            out[0] = s[0] * value[0];
            out[1] = s[1] * value[1];
            out[2] = value[2] + o[0] * value[0];
            out[3] = value[3] + o[1] * value[1];
        }
        return;
    }
    // A fourth component of a scale or offset is passed through as it is.
    const u32 axes = components < 3 ? components : 3;
    if (semantic == kTexCoordScale) {
        m_scaleMask |= 1u << record;
        for (u32 i = 0; i < axes; ++i) {
            m_scales[record][i] = value[i];
            out[i] = value[i] * s[i];
        }
        return;
    }
    if (semantic == kTexCoordOffset) {
        const bool scaled = (m_scaleMask & (1u << record)) != 0;
        for (u32 i = 0; i < axes; ++i) {
            out[i] = value[i] + o[i] * (scaled ? m_scales[record][i] : 1.0f);
        }
    }
}

}  // namespace tessel::video
