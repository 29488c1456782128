#pragma once

#include "tessel/core/tessel_types.h"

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

private:
    u32 m_scaleMask = 0;
    f32 m_scales[RECORD_COUNT][3] = {};
};

}  // namespace tessel::video
