#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/States/TycoonModeTypes.h"
#include "tessel/video/SColor.h"

class GuidePath;
namespace tessel::scene {
class CMesh;
class ISceneNode;
}  // namespace tessel::scene
namespace tessel::video {
class CMaterial;
class ITexture;
class IVideoDriver;
}  // namespace tessel::video

// How a flat ribbon is laid along a guide path: the builder's guides (the
// arrows along the circuit and along an expansion open to unlock) and the
// tar behind the paving vehicle.
struct StripLayout {
    // Rows per 1000 world units of path; the row count is then raised to a
    // whole number of texture repeats.
    int32_t rowsPer1000 = 0;
    // Rows per repeat of the texture along the strip; below 1 counts as 1.
    int32_t rowsPerRepeat = 1;
    // Lift above the path, world units.
    float yOffset = 0.0f;
    // Across the path, in cells of 300 world units.
    float width = 0.0f;
    // +1 or -1: which way the texture runs along the path.
    float vSign = 1.0f;
    // The vertices' red, green and blue; their alpha comes from the alphas
    // below.
    tessel::video::SColor colour = tessel::video::SColor(255, 255, 255, 255);
    // The alpha at the path's start and end, interpolated linearly along the
    // path parameter and clamped to 0..1 before it becomes a byte
    // (truncated).
    float startAlpha = 1.0f;
    float endAlpha = 1.0f;
};

// Geometry and scene nodes of strips: one triangle strip of row pairs, the
// left and right edge of the ribbon at each row, indexed in 16 bits.
namespace StripMesh {

// The most rows that keep every vertex addressable by a 16-bit index:
// 2 (n + 1) vertices for n steps must not pass 65535.
constexpr int32_t kMaxSteps = 32766;
// World units of a cell: the width is given in cells.
constexpr float kCellSize = 300.0f;

// The steps (rows - 1) of a strip over a path of `length` world units:
// truncate(rowsPer1000 x length / 1000), at least one texture repeat,
// raised to a whole number of repeats, then capped at kMaxSteps (to the
// largest whole number of repeats below it; kMaxSteps itself when a single
// repeat is longer). A repeat below 1 counts as 1; a zero, negative or
// non-finite product gives one repeat.
int32_t CountSteps(float length, int32_t rowsPer1000, int32_t rowsPerRepeat);

// Empties the lists and fills them with the strip's rows: for k = 0..n,
// t = k / n, the row at the path's point at t lifted by the offset, spread
// along the path's side vector at t; the left vertex gets the texture
// coordinate (0, vSign k / repeat), the right one (1, ...). Their indices
// follow in the order of the vertices. An empty path leaves the lists
// empty and answers false.
bool Fill(const GuidePath& path, const StripLayout& layout, std::vector<GuideVertex>& vertices,
          std::vector<uint16_t>& indices);

// A material of the GLSL renderer `rendererName` from `shaderFile` (its
// vertex and fragment stages from the same file), blended by source alpha
// over what is drawn, depth tested and written, with `texture` on
// "DiffuseSampler". Null without a GLSL driver or when the shader does not
// build (which is reported).
boost::intrusive_ptr<tessel::video::CMaterial> CreateMaterial(tessel::video::IVideoDriver* driver,
                                                              const char* rendererName, const char* shaderFile,
                                                              tessel::video::ITexture* texture);

// A mesh drawing `vertexCount` interleaved vertices laid out as
// GuideVertex (position, texture coordinates, colour: 24 bytes) as one
// triangle strip through hardware buffers of the driver, with `material`
// (which may be null: it then draws nothing). Null without a driver,
// without vertices, with more vertices than 16-bit indices reach, or when
// the driver makes no buffer.
boost::intrusive_ptr<tessel::scene::CMesh> CreateMesh(tessel::video::IVideoDriver* driver, const void* vertices,
                                                      size_t vertexCount, const std::vector<uint16_t>& indices,
                                                      const boost::intrusive_ptr<tessel::video::CMaterial>& material);

// A mesh node at the origin drawing the lists as one triangle strip through
// hardware buffers of the driver, with `material` (which may be null: the
// node then draws nothing). Null without a driver, without vertices, with
// more vertices than 16-bit indices reach, or when the driver makes no
// buffer.
boost::intrusive_ptr<tessel::scene::ISceneNode> CreateNode(
    tessel::video::IVideoDriver* driver, const std::vector<GuideVertex>& vertices, const std::vector<uint16_t>& indices,
    const boost::intrusive_ptr<tessel::video::CMaterial>& material);

// Sets the float parameter `name` of the node's first material, when the
// node has one that declares it; false otherwise.
bool SetFloatParameter(tessel::scene::ISceneNode* node, const char* name, float value);

}  // namespace StripMesh
