#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {
class CVertexStreams;
}

namespace tessel::video {

// Folds the decode of quantised texture coordinates into the material's
// "TexCoord Scale Offset" (55), "TexCoord Scale" (56) and "TexCoord Offset"
// (57) values, so that a shader reading the stored coordinates gets the
// final ones. One object lives through one pass upload: an offset is scaled
// by the last "TexCoord Scale" sent for the same decode record.
class CGLTexCoordDecode {
public:
    // Decode records 0 (Position) to 8 (TexCoord7).
    static constexpr u32 RECORD_COUNT = 9;

    // Forgets the scales sent so far.
    void reset() { m_scaleMask = 0; }

    // Writes to `out` the value of `components` (2 to 4) floats `value` of
    // a parameter of `semantic`, under decode record `record` of scale `s`
    // and offset `o` (3 floats each). Other semantics and components copy
    // the value.
    void apply(u32 semantic, u32 components, u32 record, const f32* s, const f32* o, const f32* value, f32* out);

    // The decode record that `streams` keep for vertex attribute
    // `attribute` (a texture coordinate set), or RECORD_COUNT when its
    // coordinates are stored as they are read.
    static u32 findRecord(const CVertexStreams& streams, u32 attribute);

    // A "Texture Matrix" (`size` 3 or 4, column-major) made to decode the
    // coordinates first: its 2D affine part is composed with the scale `s`
    // and offset `o` (2 floats read of each). The rest is copied.
    static void decodeThenTransform(u32 size, const f32* matrix, const f32* s, const f32* o, f32* out);

private:
    u32 m_scaleMask = 0;
    f32 m_scales[RECORD_COUNT][3] = {};
};

}  // namespace tessel::video
