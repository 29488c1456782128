/*
 * Registers a logging node for drawing with its scene manager, or does nothing when it has none.
 */
#include "SceneTestKit.h"

#include "tessel/scene/CSceneManager.h"

namespace tesseltest {

bool CLogNode::onRegisterSceneNode(u32 context)
{
    if (tessel::scene::CSceneManager* manager = getSceneManager()) {
        manager->registerNodeForRendering(this, context, nullptr, 1, registerPass);
    }
    return true;
}

}  // namespace tesseltest
