#include "tessel/collada/CColladaMeshSceneNode.h"

namespace tessel::collada {

CColladaMeshSceneNode::CColladaMeshSceneNode(scene::IMesh* mesh, s32 id, const core::vector3df& position,
                                             const core::quaternion& rotation, const core::vector3df& scale)
    : CMeshSceneNode(mesh, id, position, rotation, scale)
{
}

}  // namespace tessel::collada
