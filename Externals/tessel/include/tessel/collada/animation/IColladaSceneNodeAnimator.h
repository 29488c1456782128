#pragma once

#include <memory>
#include <utility>

#include "tessel/collada/animation/CAnimatorBinding.h"
#include "tessel/scene/ISceneNodeAnimator.h"

namespace tessel::collada {

// An animator of Collada animations; once bound to a node tree it keeps the
// binding (none before).
class IColladaSceneNodeAnimator : public scene::ISceneNodeAnimator {
public:
    CAnimatorBinding* getBinding() const { return m_Binding.get(); }
    void setBinding(std::unique_ptr<CAnimatorBinding> binding) { m_Binding = std::move(binding); }

private:
    std::unique_ptr<CAnimatorBinding> m_Binding;
};

}  // namespace tessel::collada
