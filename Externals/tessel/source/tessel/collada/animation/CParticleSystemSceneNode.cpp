#include "tessel/collada/animation/CParticleSystemSceneNode.h"

#include <algorithm>

#include "tessel/collada/CRootSceneNode.h"
#include "tessel/scene/IMesh.h"

namespace tessel::collada {

CParticleSystemSceneNode::CParticleSystemSceneNode(const CColladaDatabase& database, const u8* record, const u8* extra,
                                                   CRootSceneNode* root)
    : CColladaSceneNode(database, record), m_Extra(extra), m_Root(root)
{
    if (m_Root != nullptr) {
        m_Root->addParticleSystem(this);
    }
}

CParticleSystemSceneNode::~CParticleSystemSceneNode()
{
    for (CRootSceneNode* root : m_ListedBy) {
        root->removeParticleSystem(this);
    }
}

void CParticleSystemSceneNode::forgetRoot(const CRootSceneNode* root)
{
    if (m_Root == root) {
        m_Root = nullptr;
    }
    if (m_BoundRoot == root) {
        m_BoundRoot = nullptr;
    }
    m_ListedBy.erase(std::remove(m_ListedBy.begin(), m_ListedBy.end(), root), m_ListedBy.end());
}

void CParticleSystemSceneNode::setEmitterShape(video::IVideoDriver* /*driver*/, u32 shapeFlags, scene::IMesh* mesh)
{
    m_HasShape = true;
    m_ShapeFlags = shapeFlags;
    m_ShapeMesh = mesh;
}

void CParticleSystemSceneNode::setEmitterMesh(scene::IMesh* mesh, const char* name)
{
    m_EmitterMesh = mesh;
    m_EmitterMeshName = name != nullptr ? name : "";
}

void CParticleSystemSceneNode::setStreamDescriptor(bool sharing, const SStreamDescriptor& streams)
{
    m_Sharing = sharing;
    m_Streams = streams;
}

}  // namespace tessel::collada
