#pragma once

#include "tessel/core/SSharedString.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {

struct SShaderParameterDef;

// Program uniforms and material parameters are matched to semantics by name.
// The name is normalised first: a leading "tessel_" (exact case) is skipped,
// bracketed parts and digits are dropped and the rest is lower-cased. Unless
// `fullNamesOnly`, the text after the last '_' is tried as a suffix such as
// "size" or "scale" first; then the whole key. 255 when nothing matches.
u8 getParameterSemanticFromName(const char* name, bool fullNamesOnly);

// The word a parameter of a texture-derived, texture-coordinate or texture
// matrix semantic ends with ("size" for Texture Size, "transform" for
// Texture Matrix); null for every other semantic.
const char* getParameterSemanticSuffix(u8 semantic);

// The parameter's own semantic when it has one; else from `alternativeName`
// (may be null), then from its own name; else Texture for sampler values and
// Constant for the rest. The result is stored in the parameter.
u8 getDefaultParameterSemantic(SShaderParameterDef& parameter, const char* alternativeName);

// The light, clip plane, bone-quaternion set, fog or frame-buffer number
// written in the name of a parameter of that semantic. A missing number gives
// 0, except for bone quaternions (255); other semantics give 255.
u8 getParameterIndexFromName(const char* name, u8 semantic);

// The first decimal number after the first `word` in the lower-cased name,
// kept in 8 bits; 255 when the word is missing or no digit follows.
u8 readNumberAfter(const char* name, const char* word);

// "light" followed by the first run of digits after "light" in the
// lower-cased name ("light" alone without digits); null without "light".
core::SSharedString makeLightName(const char* name);

}  // namespace tessel::video
