#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

struct SShaderParameterDef;
struct SShaderVertexAttribute;

// The rules that turn a program's uniforms into its parameter table. A
// uniform may carry a properties text after the marker "_tesselprops":
// "_sem<semantic>", "_tc<vertex attribute>", "_id<number>", "_inst<0|1>", at
// most once each and in that order. False (with an error logged) makes the
// link fail.

// Applies `properties` (null: none, the semantic and index come from the
// name) to `parameter`; "tc" names one of the program's `attributes`.
bool applyParameterProperties(SShaderParameterDef& parameter, const char* properties,
                              const SShaderVertexAttribute* attributes, u32 attributeCount,
                              const char* alternativeName);

// Gives samplers without an id the lowest free units in table order, and
// texture-derived parameters ("<sampler>_size"...) their sampler's unit.
void assignTextureUnits(SShaderParameterDef* parameters, u32 count);

// Moves the parameters the engine supplies itself (semantics 76 to 146) to
// the front, sorted by semantic; returns their number, the first bindable
// index.
u16 orderAutomaticParameters(SShaderParameterDef* parameters, u32 count);

// Ties texture matrices and texture-coordinate scales and offsets to the
// texture-coordinate attribute their name starts with, and places each
// offset right after its scale. False when a pair's component counts differ.
bool bindTexCoordParameters(SShaderParameterDef* parameters, u32 count, SShaderVertexAttribute* attributes,
                            u32 attributeCount);

}  // namespace tessel::video
