#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/aabbox3d.h"
#include "tessel/core/line3d.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"

namespace tessel::scene {
class ICameraSceneNode;
class IMesh;
class ISceneNode;
}  // namespace tessel::scene

// Screen positions into rays, and rays against the scene: the ground under
// a finger and the object under it. Rays are world-space segments.
namespace SceneUtils {

// What picking reads of a skinned mesh: its skin flags (bit 0: skinned on
// the processor, vertices in world space) and the mask of buffers whose
// vertices the processor writes (bit 0: buffer 0).
struct SkinnedMeshFlags {
    uint32_t skinFlags = 0;
    uint32_t cpuMask = 0;
};
// Reads those flags of a skinned or modular node's mesh. The default reads
// them from the mesh (tessel::collada::ISkinnedMesh; none for other meshes);
// null restores it.
using SkinnedMeshFlagsReader = SkinnedMeshFlags (*)(tessel::scene::IMesh* mesh);
void SetSkinnedMeshFlagsReader(SkinnedMeshFlagsReader reader);

// 'daes' and 'daeM'.
bool IsSkinnedMeshNode(const tessel::scene::ISceneNode* node);
// 'mesh', 'daem', 'basn' and 'bgsn'.
bool IsMeshNode(const tessel::scene::ISceneNode* node);

// The union of the world boxes of the mesh nodes of the node's subtree (a
// model's root carries no box of its own); false, and `box` unchanged, for a
// subtree without one.
bool GetModelWorldBox(tessel::core::aabbox3df& box, tessel::scene::ISceneNode* node);

// The node's mesh (none for a hardware-skinned one), its box and the matrix
// that takes world space into the box's space; false for nodes without a
// mesh kind.
bool GetNodeMeshAndBox(boost::intrusive_ptr<tessel::scene::IMesh>& mesh, tessel::core::aabbox3df& box,
                       tessel::core::matrix4& matrix, tessel::scene::ISceneNode* node);

// The ray through a screen position for `camera`; false, and `ray`
// unchanged, without a camera.
bool GetRayFromScreen(tessel::core::line3df& ray, const tessel::core::vector2di& screen,
                      tessel::scene::ICameraSceneNode* camera);
bool RayHitsNodeBox(const tessel::core::line3df& ray, tessel::scene::ISceneNode* node);
// The box, then for mesh nodes the triangles of every buffer that does not
// blend. The triangle test takes the whole line through the ray's start.
bool RayHitsNode(const tessel::core::line3df& ray, tessel::scene::ISceneNode* node);

// Where the ray's line meets the plane y = height, possibly outside the
// segment; (0, 0, 0) for a line parallel to the plane.
tessel::core::vector3df& PickOnHorizontalPlane(tessel::core::vector3df& out, const tessel::core::line3df& ray,
                                               float height);
// The same for the ray through a screen position for the game's active
// camera; without one, the ray from (0, 0, 0) to (1, 1, 1).
tessel::core::vector3df& PickOnHorizontalPlaneFromScreen(tessel::core::vector3df& out,
                                                         const tessel::core::vector2di& screen, float height);

}  // namespace SceneUtils
