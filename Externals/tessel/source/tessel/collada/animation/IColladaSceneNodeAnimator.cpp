/*
 * Ties an animator to a scene node: onAttach makes the binding and hands it to onBind, animateNode
 * applies the animation through that stored binding, and onDetach calls onUnbind. The debugger,
 * when there is one, is told of the animator on attach, and the animator is unregistered on detach
 * and again on destruction.
 */
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"

#include <cinttypes>
#include <cstdio>

#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CAnimationEventDispatcher.h"
#include "tessel/collada/animation/CAnimatorMotionRelay.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "zkf/core/ProfilerCategory.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::collada {

IColladaSceneNodeAnimator::IColladaSceneNodeAnimator() : IColladaSceneNodeAnimator(0) {}

IColladaSceneNodeAnimator::IColladaSceneNodeAnimator(s32 kind) : m_Kind(kind)
{
    // Pointer-sized text: every digit of the 64-bit address.
    char name[24];
    std::snprintf(name, sizeof(name), "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(static_cast<const void*>(this))));
    // The default name is the object's address, so two animators alive at once differ. The longest
    // text, 0x and 16 digits, fits the 24 characters with its terminator.
    m_Name = name;
}

IColladaSceneNodeAnimator::~IColladaSceneNodeAnimator()
{
    if (debugger::CGPUDebugger* debugger = debugger::CGPUDebugger::getInstance()) {
        debugger->unregisterAnimator(this);
    }
    m_EventDispatcher = nullptr;
    m_Binding = nullptr;
}

void IColladaSceneNodeAnimator::setEventDispatcher(const boost::intrusive_ptr<CAnimationEventDispatcher>& dispatcher)
{
    m_EventDispatcher = dispatcher;
}

void IColladaSceneNodeAnimator::animateNode(scene::ISceneNode* /*node*/, f32 timeMs)
{
    zkf::debugger::ProfilerScope scope("[Tessel] IColladaSceneNodeAnimator : animateNode", nullptr,
                                       debugger::getProfilerCategory(debugger::EPC_SCENE));
    applyAnimation(timeMs, m_Binding.get());
}

void IColladaSceneNodeAnimator::advanceTimeline(f32 timeMs)
{
    // A timeline must have been set before this call, as the pointer is not checked.
    m_Timeline->update(timeMs);
}

void IColladaSceneNodeAnimator::onAttach(scene::ISceneNode* node)
{
    m_Binding = new CAnimationTargetBinding(node, this);
    // The binding is stored before this call, so an onBind override already finds m_Binding set.
    onBind(node, m_Binding.get());
    if (node != nullptr && node->getType() == ESNT_COLLADA_ROOT) {
        // The type test above is what makes this downcast valid.
        static_cast<CRootSceneNode*>(node)->setMotionRelay(new CAnimatorMotionRelay(node, this, true));
    }
    if (debugger::CGPUDebugger* debugger = debugger::CGPUDebugger::getInstance()) {
        debugger->registerAnimator(this, node);
    }
}

void IColladaSceneNodeAnimator::onDetach(scene::ISceneNode* node)
{
    onUnbind(node, m_Binding.get());
    if (debugger::CGPUDebugger* debugger = debugger::CGPUDebugger::getInstance()) {
        debugger->unregisterAnimator(this);
    }
}

}  // namespace tessel::collada
