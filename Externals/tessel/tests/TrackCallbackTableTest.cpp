// Per-track callbacks of an animator: the mask of active tracks follows the
// callbacks and their enabled flags.
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "TestColladaAnimator.h"
#include "tessel/collada/animation/CAnimation.h"
#include "tessel/collada/animation/CAnimationTargetBinding.h"
#include "tessel/collada/animation/CAnimationTrackMask.h"
#include "tessel/collada/animation/CAnimationTrackSet.h"
#include "tessel/collada/animation/CTrackCallbackTable.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/scene/CEmptySceneNode.h"

namespace {

using namespace tessel;
using tessel::collada::CTrackCallbackTable;

class CBoundAnimator final : public tesseltest::CTestColladaAnimator {};

// The two callbacks do nothing when called. The tests only compare their addresses, to see which
// of them a track was given.
void positionCallback(collada::CAnimationTrackSet*, s32, const void*, scene::ISceneNode*, u32, void*) {}
void rotationCallback(collada::CAnimationTrackSet*, s32, const void*, scene::ISceneNode*, u32, void*) {}

// Two nodes and an animator bound to five tracks. Both tests depend on the order of these tracks,
// because a track's index is its place in the list.
struct SBoundTree {
    boost::intrusive_ptr<scene::CEmptySceneNode> hero{new scene::CEmptySceneNode};
    boost::intrusive_ptr<scene::CEmptySceneNode> other{new scene::CEmptySceneNode};
    boost::intrusive_ptr<CBoundAnimator> animator{new CBoundAnimator};

    SBoundTree()
    {
        // The constructor argument is the word that the table later returns from getCallbackWord.
        boost::intrusive_ptr<collada::CAnimationTrackSet> set(new collada::CAnimationTrackSet(0xC0FFEE));
        // Tracks: hero position, hero rotation, other position, hero
        // rotation about an axis, hero scale.
        const std::pair<scene::ISceneNode*, s32> tracks[] = {
            {hero.get(), 1}, {hero.get(), 5}, {other.get(), 1}, {hero.get(), 9}, {hero.get(), 10}};
        // Tracks 0, 1, 3 and 4 belong to hero and track 2 to other. Track 2 has the same type as
        // track 0, so a registration that ignored the node would show up in bit 2.
        for (const auto& [node, type] : tracks) {
            collada::CAnimationTrackSet::STrack track;
            track.Node = node;
            track.Target.Type = type;
            set->addTrack(track);
        }
        animator->setBinding(new collada::CAnimationTargetBinding(new collada::CAnimation(set)));
    }
};

// Gives the mask as one 0 or 1 per track, so that a whole state can be compared with a literal and
// a failure prints all the bits.
std::vector<int> activeBits(const CTrackCallbackTable& table)
{
    std::vector<int> bits;
    for (s32 t = 0; t < table.getTrackCount(); ++t) {
        bits.push_back(table.getActiveTracks()->test(t) ? 1 : 0);
    }
    return bits;
}

TEST(TrackCallbackTable, StartsEmptyOverTheBoundTrackSet)
{
    SBoundTree tree;
    // The table takes its size and its word from the track set bound to the animator, so the
    // binding has to be in place before the table is made.
    boost::intrusive_ptr<CTrackCallbackTable> table(new CTrackCallbackTable(tree.animator));
    EXPECT_EQ(table->getTrackCount(), 5);
    EXPECT_EQ(table->getActiveTracks()->getTrackCount(), 5);
    EXPECT_EQ(table->getCallbackWord(), 0xC0FFEEu);
    EXPECT_EQ(table->getOwner(), nullptr);
    EXPECT_EQ(activeBits(*table), (std::vector<int>{0, 0, 0, 0, 0}));
    for (s32 t = 0; t < 5; ++t) {
        EXPECT_EQ(table->getTrackCallback(t), nullptr);
        EXPECT_FALSE(table->isTrackCallbackEnabled(t));
    }
    // Without an animator there is no track set to find, and the lookup gives null.
    EXPECT_EQ(CTrackCallbackTable::getBoundTrackSet(nullptr), nullptr);
}

// A bit is set only while its track has both a callback and a raised flag. The steps reach that
// state from either side and leave it again.
TEST(TrackCallbackTable, TheMaskFollowsCallbacksAndFlags)
{
    SBoundTree tree;
    boost::intrusive_ptr<CTrackCallbackTable> table(new CTrackCallbackTable(tree.animator));
    // The steps share one table and each starts from what the one before left. Moving or removing
    // a step changes the bits expected further down. "enabled without a callback", for example,
    // still shows bit 2 from the step before it.
    struct Step {
        const char* what;
        void (*apply)(CTrackCallbackTable&);
        std::vector<int> bits;
    };
    const Step steps[] = {
        {"a callback while disabled",
         [](CTrackCallbackTable& t) { t.setTrackCallback(2, positionCallback); },
         {0, 0, 0, 0, 0}},
        {"enabled afterwards", [](CTrackCallbackTable& t) { t.setTrackCallbackEnabled(2, true); }, {0, 0, 1, 0, 0}},
        {"enabled without a callback",
         [](CTrackCallbackTable& t) { t.setTrackCallbackEnabled(0, true); },
         {0, 0, 1, 0, 0}},
        {"a null callback on an enabled track",
         [](CTrackCallbackTable& t) { t.setTrackCallback(2, nullptr); },
         {0, 0, 0, 0, 0}},
        {"all at once",
         [](CTrackCallbackTable& t) { t.setAllTrackCallbacks(rotationCallback, true); },
         {1, 1, 1, 1, 1}},
        {"all cleared", [](CTrackCallbackTable& t) { t.setAllTrackCallbacks(nullptr, false); }, {0, 0, 0, 0, 0}},
        // The listener's registration: position, then both rotation types.
        {"hero's position",
         [](CTrackCallbackTable& t) { t.setTrackCallbacksForNode(nullptr, 1, positionCallback, true); },
         {0, 0, 0, 0, 0}},
    };
    // The last step registers for a null node. No track has one, so nothing is enabled and the
    // table goes on with all bits clear.
    for (const Step& step : steps) {
        step.apply(*table);
        EXPECT_EQ(activeBits(*table), step.bits) << step.what;
    }
    // A null callback clears the bit and keeps the flag.
    table->setTrackCallback(4, positionCallback);
    // Track 4 now has a callback and a raised flag, so its bit is set until the next line takes
    // the callback away.
    table->setTrackCallbackEnabled(4, true);
    table->setTrackCallback(4, nullptr);
    EXPECT_TRUE(table->isTrackCallbackEnabled(4));
    EXPECT_FALSE(table->getActiveTracks()->test(4));
    // The flag outlived its callback, so it is lowered here. Otherwise track 4 would go into the
    // next part enabled.
    table->setTrackCallbackEnabled(4, false);

    // Node and type must both match: hero with type 1 is track 0 alone, type 5 is track 1 and type
    // 9 is track 3. Hero's scale, track 4, is never registered and stays 0.
    table->setTrackCallbacksForNode(tree.hero.get(), 1, positionCallback, true);
    table->setTrackCallbacksForNode(tree.hero.get(), 5, rotationCallback, true);
    table->setTrackCallbacksForNode(tree.hero.get(), 9, rotationCallback, true);
    EXPECT_EQ(activeBits(*table), (std::vector<int>{1, 1, 0, 1, 0}));
    EXPECT_EQ(table->getTrackCallback(0), &positionCallback);
    EXPECT_EQ(table->getTrackCallback(3), &rotationCallback);
    EXPECT_EQ(table->getTrackCallback(2), nullptr);
    // Disabling by type 5 clears track 1 only. Track 3 has the same callback but type 9, and keeps
    // its bit.
    table->setTrackCallbacksForNode(tree.hero.get(), 5, rotationCallback, false);
    EXPECT_EQ(activeBits(*table), (std::vector<int>{1, 0, 0, 1, 0}));
}

}  // namespace
