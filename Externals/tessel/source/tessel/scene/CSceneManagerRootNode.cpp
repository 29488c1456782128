/*
 * A root node that passes the reading and writing of its attributes on to the scene manager, which
 * is used unchecked and so must not be null.
 */
#include "tessel/scene/CSceneManagerRootNode.h"

#include "tessel/scene/CSceneManager.h"

namespace tessel::scene {

CSceneManagerRootNode::CSceneManagerRootNode(CSceneManager* manager) : CEmptySceneNode(0), m_manager(manager)
{
    setName("Scene Manager Root");
    setSceneManager(manager);
}

void CSceneManagerRootNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    m_manager->serializeAttributes(out, options);
}

void CSceneManagerRootNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    m_manager->deserializeAttributes(in, options);
}

}  // namespace tessel::scene
