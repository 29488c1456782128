#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::io {
class IAttributes;
struct SAttributeReadWriteOptions;
}  // namespace tessel::io

namespace tessel::video {

class CMaterialRenderer;

// Writes one group per parameter of `renderer`, in id order, with its
// description (read-only) and its elements read from `values` (editable):
// "value" for an array of one, "[0]", "[1]" ... otherwise. With
// EARWF_WRITE_SHADERS in `options`, a null sampler shows the texture
// manager's texture-not-found texture for its type.
void serializeMaterialParameters(io::IAttributes* out, const CMaterialRenderer& renderer, const u8* values,
                                 const io::SAttributeReadWriteOptions* options);

}  // namespace tessel::video
