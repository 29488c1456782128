#include "tessel/video/opengl/CGLTexCoordDecode.h"

#include "tessel/video/CVertexStreams.h"
#include "tessel/video/EVertexAttribute.h"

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

u32 CGLTexCoordDecode::findRecord(const CVertexStreams& streams, u32 attribute)
{
    // Record k + 1 belongs to texture coordinate set k, flagged by bit 3 + k.
    if (attribute < EVA_TEXCOORD0 || attribute >= RECORD_COUNT) {
        return RECORD_COUNT;
    }
    const u32 set = attribute - EVA_TEXCOORD0;
    const bool decoded = set < streams.getTexCoordSetCount() && (streams.getFlags() & (1u << (3 + set))) != 0;
    return decoded ? set + 1 : RECORD_COUNT;
}

void CGLTexCoordDecode::decodeThenTransform(u32 size, const f32* matrix, const f32* s, const f32* o, f32* out)
{
    const u32 count = size == 3 ? 9 : 16;
    for (u32 i = 0; i < count; ++i) {
        out[i] = matrix[i];
    }
    // Columns of the 2D affine part: (a, b), (c, d) and the translation.
    const u32 second = size;
    const u32 translation = size == 3 ? 6 : 8;
    const f32 a = matrix[0];
    const f32 b = matrix[1];
    const f32 c = matrix[second];
    const f32 d = matrix[second + 1];
    out[translation] = a * o[0] + c * o[1] + matrix[translation];
    out[translation + 1] = b * o[0] + d * o[1] + matrix[translation + 1];
    out[0] = a * s[0];
    out[1] = b * s[0];
    out[second] = c * s[1];
    out[second + 1] = d * s[1];
}

}  // namespace tessel::video
