/*
 * Translates engine render-state values to GL through constant tables, next to the enumerants for
 * capabilities, texture units and buffer targets. A lookup does no range check, so an index must
 * stay below the table's size.
 */
#pragma once

#include "tessel/video/opengl/GLDispatch.h"

// The GL values of the engine's render-state enumerations, indexed by the
// engine value.
namespace tessel::video::gl {

constexpr GLenum BLEND = 0x0BE2;
constexpr GLenum CULL_FACE = 0x0B44;
constexpr GLenum DEPTH_TEST = 0x0B71;
constexpr GLenum STENCIL_TEST = 0x0B90;
constexpr GLenum POLYGON_OFFSET_FILL = 0x8037;
constexpr GLenum POLYGON_OFFSET_LINE = 0x2A02;
constexpr GLenum POLYGON_OFFSET_POINT = 0x2A01;
constexpr GLenum SAMPLE_ALPHA_TO_COVERAGE = 0x809E;
constexpr GLenum SAMPLE_COVERAGE = 0x80A0;
constexpr GLenum FRONT = 0x0404;
constexpr GLenum BACK = 0x0405;
// Texture unit n is TEXTURE0 + n.
constexpr GLenum TEXTURE0 = 0x84C0;
constexpr GLenum ARRAY_BUFFER = 0x8892;
constexpr GLenum ELEMENT_ARRAY_BUFFER = 0x8893;
constexpr GLenum PIXEL_PACK_BUFFER = 0x88EB;
constexpr GLenum PIXEL_UNPACK_BUFFER = 0x88EC;

// The order differs from GL's numbering (0x0306 comes before 0x0304), so a factor needs the lookup
// and cannot be computed. Index 15 gives GL_ZERO.
constexpr GLenum kBlendFactors[16] = {0,      1,      0x0300, 0x0301, 0x0302, 0x0303, 0x0306, 0x0307,
                                      0x0304, 0x0305, 0x8001, 0x8002, 0x8003, 0x8004, 0x0308, 0};
// Indices 5 to 7 fall back to add, the same value as index 0.
constexpr GLenum kBlendEquations[8] = {0x8006, 0x800A, 0x800B, 0x8007, 0x8008, 0x8006, 0x8006, 0x8006};
constexpr GLenum kCompareFunctions[8] = {0x0200, 0x0201, 0x0202, 0x0203, 0x0204, 0x0205, 0x0206, 0x0207};
// The 0 at index 1 is GL_ZERO, a real operation and not a gap.
constexpr GLenum kStencilOperations[8] = {0x1E00, 0, 0x1E01, 0x1E02, 0x8507, 0x1E03, 0x8508, 0x150A};
constexpr GLenum kCullFaces[4] = {BACK, FRONT, 0x0408, BACK};
constexpr GLenum kPolygonModes[4] = {0x1B02, 0x1B01, 0x1B00, 0x1B02};
// Per slot of the driver's bound-buffer cache; 0 for the spare slots.
constexpr GLenum kBufferTargets[6] = {ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER, PIXEL_PACK_BUFFER, PIXEL_UNPACK_BUFFER, 0, 0};

}  // namespace tessel::video::gl
