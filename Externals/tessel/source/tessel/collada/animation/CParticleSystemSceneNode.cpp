#include "tessel/collada/animation/CParticleSystemSceneNode.h"

#include <algorithm>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CPForceSceneNode.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/core/loadBytes.h"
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

void CParticleSystemSceneNode::setMaterial(video::CMaterial* material)
{
    m_Material = material;
    if (m_ParticleSystem != nullptr) {
        m_ParticleSystem->setMaterialProperty(ps::IColladaParticleSystem::MaterialProperty, material);
    }
}

void CParticleSystemSceneNode::setParticleSystem(ps::IColladaParticleSystem* system)
{
    m_ParticleSystem = system;
    if (m_ParticleSystem != nullptr && m_Material) {
        m_ParticleSystem->setMaterialProperty(ps::IColladaParticleSystem::MaterialProperty, m_Material.get());
    }
}

void CParticleSystemSceneNode::attachForceNodes(CRootSceneNode* root)
{
    m_ForceNodes.clear();
    const CColladaDatabase& db = getDatabase();
    if (root == nullptr || m_Extra == nullptr || !db.contains(m_Extra, 8)) {
        return;
    }
    const u32 count = core::loadBytes<u32>(m_Extra);
    for (u32 i = 0; i < count; ++i) {
        const u8* entry = db.getArrayElement(m_Extra, 4, i);
        if (entry == nullptr) {
            break;  // a count past the file's end
        }
        m_ForceNodes.push_back(nullptr);
        const char* reference = db.getString(entry);
        if (reference == nullptr || reference[0] != '#') {
            continue;
        }
        const boost::intrusive_ptr<scene::ISceneNode> holder = root->getSceneNodeFromUID(reference + 1);
        if (!holder) {
            continue;
        }
        for (scene::ISceneNode& child : holder->getChildren()) {
            if (child.getType() != ESNT_COLLADA_FORCE) {
                continue;
            }
            static_cast<CPForceSceneNode&>(child).attachToParticleSystem(this);
            m_ForceNodes.back() = &child;
        }
    }
}

}  // namespace tessel::collada
