#pragma once

#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/animation/CAnimationTrackSet.h"

namespace tessel::collada {

// An animation bound to a node tree; it refers to the track set it drives.
class CAnimation : public IReferenceCounted {
public:
    explicit CAnimation(boost::intrusive_ptr<CAnimationTrackSet> trackSet) : m_TrackSet(std::move(trackSet)) {}

    const boost::intrusive_ptr<CAnimationTrackSet>& getTrackSet() const { return m_TrackSet; }

private:
    boost::intrusive_ptr<CAnimationTrackSet> m_TrackSet;
};

}  // namespace tessel::collada
