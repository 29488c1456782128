#pragma once

#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/animation/CAnimation.h"

namespace tessel::collada {

// What an animator keeps once bound to a node tree: the bound animation.
class CAnimatorBinding {
public:
    explicit CAnimatorBinding(boost::intrusive_ptr<CAnimation> animation) : m_Animation(std::move(animation)) {}

    const boost::intrusive_ptr<CAnimation>& getAnimation() const { return m_Animation; }

private:
    boost::intrusive_ptr<CAnimation> m_Animation;
};

}  // namespace tessel::collada
