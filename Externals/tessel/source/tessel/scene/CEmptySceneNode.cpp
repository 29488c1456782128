/*
 * Clones an empty node: same id first, then the members common to scene nodes, then the box.
 */
#include "tessel/scene/CEmptySceneNode.h"

namespace tessel::scene {

CEmptySceneNode::CEmptySceneNode(s32 id) : ISceneNode(id) {}

boost::intrusive_ptr<ISceneNode> CEmptySceneNode::clone()
{
    boost::intrusive_ptr<CEmptySceneNode> copy(new CEmptySceneNode(getID()));
    copy->cloneMembers(this);
    copy->m_box = m_box;
    return copy;
}

}  // namespace tessel::scene
