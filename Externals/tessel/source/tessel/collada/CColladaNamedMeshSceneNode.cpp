/*
 * Extends the mesh scene node with two caller-supplied names, leaving the base constructor's other
 * arguments at their defaults.
 */
#include "tessel/collada/CColladaNamedMeshSceneNode.h"

namespace tessel::collada {

CColladaNamedMeshSceneNode::CColladaNamedMeshSceneNode(scene::IMesh* mesh, const char* firstName,
                                                       const char* secondName)
    : CColladaMeshSceneNode(mesh), m_FirstName(firstName), m_SecondName(secondName)
{
}

}  // namespace tessel::collada
