// Animation sets (tracks from the channels of several libraries, the binding
// table, value layout and times), track masks, and the table of target types
// that may share a track.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "AnimationSceneFixtures.h"
#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/animation/CAnimationSet.h"
#include "tessel/collada/animation/CAnimationTrackMask.h"
#include "tessel/core/EngineStatics.h"

namespace {

using namespace tessel;
using collada::CAnimationSet;
using collada::CAnimationTrackMask;
using tesseltest::AnimatedTarget;
using tesseltest::animationOf;

class AnimationSetTest : public ::testing::Test, public tesseltest::AnimationFilesFixture {
protected:
    // Lists type and id by track index, so comparing the result checks the order of the tracks as
    // well as their presence.
    std::vector<std::pair<s32, std::string>> tracksOf(const CAnimationSet& set) const
    {
        std::vector<std::pair<s32, std::string>> tracks;
        for (s32 t = 0; t < set.getTrackCount(); ++t) {
            tracks.emplace_back(set.getTrackTarget(t)->Type, set.getTrackTarget(t)->Id);
        }
        return tracks;
    }
};

TEST_F(AnimationSetTest, OneLibraryMakesEveryChannelATrackInSortedOrder)
{
    // The channels are written as (1, b), (5, a), (1, a). Tracks sort by type first and by name
    // within a type, which puts the type 5 track last although its name is "a".
    const collada::CColladaDatabase db =
        writeAnimation("one.bdae", animationOf({{"b", 1}, {"a", 5}, {"a", 1}}, 100, 900));
    boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet);
    EXPECT_EQ(set->addAnimationLibrary(db), 0);
    set->link();
    const std::vector<std::pair<s32, std::string>> expected = {{1, "a"}, {1, "b"}, {5, "a"}};
    EXPECT_EQ(tracksOf(*set), expected);
    // Each value starts where the one before it ends: sizes 12, 12 and 16 give the offsets 0, 12
    // and 24.
    u32 offset = 0;
    for (s32 t = 0; t < set->getTrackCount(); ++t) {
        EXPECT_EQ(set->getBinding(0, t).Kind, CAnimationSet::EBK_ANIMATED) << t;
        EXPECT_NE(set->getBinding(0, t).Value, nullptr);
        ASSERT_NE(set->getTrackHandler(t), nullptr);
        EXPECT_EQ(set->getValueSizes()[static_cast<size_t>(t)], set->getTrackHandler(t)->getValueSize());
        EXPECT_EQ(set->getValueOffsets()[static_cast<size_t>(t)], offset) << "a running sum";
        offset += set->getValueSizes()[static_cast<size_t>(t)];
    }
    EXPECT_EQ(set->getValueSizes(), (std::vector<u8>{12, 12, 16}));
    EXPECT_FLOAT_EQ(set->getLibraryStart(0), 100.0f);
    EXPECT_FLOAT_EQ(set->getLibraryEnd(0), 900.0f);
    EXPECT_FLOAT_EQ(set->getLibraryDuration(0), 800.0f);
    // One library and three tracks exist, so library 1 and track 3 are the first indices out of
    // range. They answer with zero, null or EBK_NONE.
    EXPECT_FLOAT_EQ(set->getLibraryStart(1), 0.0f) << "outside the libraries";
    EXPECT_EQ(set->getTrackTarget(3), nullptr);
    EXPECT_EQ(set->getBinding(1, 0).Kind, CAnimationSet::EBK_NONE);
}

// Notes the track each channel was given.
class CRecordingAnimationSet : public CAnimationSet {
public:
    s32 addTrack(const u8* channel) override
    {
        // The target is looked up at once, because a later track that sorts earlier shifts the
        // indices. A refused channel is noted as -1 with an empty name.
        const s32 track = CAnimationSet::addTrack(channel);
        given.push_back(track >= 0 ? std::make_pair(getTrackTarget(track)->Type, std::string(getTrackTarget(track)->Id))
                                   : std::make_pair(-1, std::string()));
        return track;
    }
    std::vector<std::pair<s32, std::string>> given;
};

TEST_F(AnimationSetTest, ANewTrackIsAnsweredByItsSortedPlace)
{
    // "b" takes place 0, then "a" is inserted before it and is answered 0. The third channel has
    // type 3, which may share a track with type 1, so it is answered with the existing track of
    // "b" and its type 1.
    const collada::CColladaDatabase db = writeAnimation("order.bdae", animationOf({{"b", 1}, {"a", 1}, {"b", 3}}));
    boost::intrusive_ptr<CRecordingAnimationSet> set(new CRecordingAnimationSet);
    set->addAnimationLibrary(db);
    set->link();
    // "a" sorts before "b": the index answered is its own, not the last.
    const std::vector<std::pair<s32, std::string>> expected = {{1, "b"}, {1, "a"}, {1, "b"}};
    EXPECT_EQ(set->given, expected);
}

TEST_F(AnimationSetTest, ATrackTheSecondLibraryCannotGiveDisappearsUnlessKept)
{
    const collada::CColladaDatabase first = writeAnimation("first.bdae", animationOf({{"a", 1}, {"b", 1}}));
    // The second library has no channel for "b", so that track can be filled from the first
    // library alone.
    const collada::CColladaDatabase second = writeAnimation("second.bdae", animationOf({{"a", 1}}));
    for (const bool keep : {false, true}) {
        boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet);
        set->setKeepUnmatchedTracks(keep);
        set->addAnimationLibrary(first);
        EXPECT_EQ(set->addAnimationLibrary(second), 1);
        set->link();
        if (!keep) {
            EXPECT_EQ(tracksOf(*set), (std::vector<std::pair<s32, std::string>>{{1, "a"}}));
            continue;
        }
        ASSERT_EQ(tracksOf(*set), (std::vector<std::pair<s32, std::string>>{{1, "a"}, {1, "b"}}));
        EXPECT_EQ(set->getBinding(0, 1).Kind, CAnimationSet::EBK_ANIMATED);
        // The first argument is the library and the second the track. A kept track stays animated
        // for library 0, while library 1 has an empty binding with a null value, so code reading
        // bindings must check the kind first.
        EXPECT_EQ(set->getBinding(1, 1).Kind, CAnimationSet::EBK_NONE);
        EXPECT_EQ(set->getBinding(1, 1).Value, nullptr);
        EXPECT_EQ(set->getBinding(1, 0).Kind, CAnimationSet::EBK_ANIMATED);
    }
}

// The channel added first decides the type of the track, and a later one joins if the table
// accepts it for that type. Types 1 and 3 thus give one track of type 1. Type 7 may join 5 but 5
// may not join 7, so the same two channels give one track or two depending on their order.
TEST_F(AnimationSetTest, CompatibleTypesShareATrackInOneDirectionOnly)
{
    struct Case {
        const char* what;
        std::vector<AnimatedTarget> channels;
        std::vector<std::pair<s32, std::string>> tracks;
    };
    const Case cases[] = {
        {"two position parts of one node", {{"n", 1}, {"n", 3}}, {{1, "n"}}},
        {"rotation 7 after 5 joins it", {{"n", 5}, {"n", 7}}, {{5, "n"}}},
        {"rotation 5 after 7 gets its own", {{"n", 7}, {"n", 5}}, {{5, "n"}, {7, "n"}}},
        {"same type, other names", {{"m", 1}, {"n", 1}}, {{1, "m"}, {1, "n"}}},
        {"morph weights differ by their index", {{"w", 18, 0}, {"w", 18, 1}, {"w", 18, 0}}, {{18, "w"}, {18, "w"}}},
    };
    int file = 0;
    for (const Case& c : cases) {
        // A file name for each case makes sure that it opens its own channels.
        const std::string name = "compat" + std::to_string(file++) + ".bdae";
        const collada::CColladaDatabase db = writeAnimation(name, animationOf(c.channels));
        boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet);
        set->addAnimationLibrary(db);
        set->link();
        EXPECT_EQ(tracksOf(*set), c.tracks) << c.what;
    }
}

TEST_F(AnimationSetTest, AChannelTypeOutsideTheTableGetsNoTrack)
{
    // The table covers types 0 to 119, so 120 is the first value past its end. Such channels are
    // logged and skipped, and the good channel beside them still gets its track.
    const collada::CColladaDatabase db =
        writeAnimation("corrupt.bdae", animationOf({{"n", 1}, {"x", 120}, {"y", 5000}}));
    boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet);
    set->addAnimationLibrary(db);
    set->link();
    EXPECT_EQ(tracksOf(*set), (std::vector<std::pair<s32, std::string>>{{1, "n"}}));
    EXPECT_TRUE(logged("has target type 120"));
    EXPECT_TRUE(logged("has target type 5000"));
    EXPECT_EQ(set->addTrack(nullptr), -1);
}

TEST_F(AnimationSetTest, LibrariesByFileAndByUrl)
{
    const collada::CColladaDatabase db = writeAnimation("lib.bdae", animationOf({{"n", 1}}));
    const collada::CColladaDatabase other = writeAnimation("other.bdae", animationOf({{"n", 1}}));
    boost::intrusive_ptr<CAnimationSet> set(new CAnimationSet);
    EXPECT_EQ(set->addAnimationLibrary(db), 0);
    // A second database opened on the same file is recognised as the library already added and
    // gets its index back.
    EXPECT_EQ(set->addAnimationLibrary(collada::CColladaDatabase("lib.bdae")), 0) << "one file, one index";
    EXPECT_EQ(set->addAnimationLibrary("other.bdae"), 1);
    EXPECT_EQ(set->addAnimationLibrary("lib.bdae"), 0);
    // A missing file is no library: never the index of another one.
    EXPECT_EQ(set->addAnimationLibrary("missing.bdae"), -1);
    EXPECT_TRUE(logged("CAnimationSet::addAnimationLibrary: Unable to add url: missing.bdae"));
    // Repeated and failed additions leave the count alone: five calls, two files.
    EXPECT_EQ(set->getAnimationLibraryCount(), 2);
}

// The rows as the groups define them, built apart from the engine's table.
TEST(TargetTypeCompatibility, EveryRowFollowsTheGroups)
{
    // Type 7 is left out of the last group on purpose, since membership works in both directions
    // and 7 is accepted in one.
    const std::vector<std::set<s32>> groups = {{1, 2, 3, 4},
                                               {10, 11, 12, 13},
                                               {25, 26, 27, 28, 29},
                                               {99, 100, 101, 102, 103},
                                               {104, 105, 106, 107, 108},
                                               {109, 110, 111, 112, 113},
                                               {115, 116, 117, 118, 119},
                                               {5, 6, 8, 9}};
    for (s32 existing = 0; existing < 120; ++existing) {
        for (s32 added = 0; added < 120; ++added) {
            // A type always accepts itself, including types that belong to no group.
            bool expected = existing == added;
            for (const std::set<s32>& group : groups) {
                expected = expected || (group.count(existing) != 0 && group.count(added) != 0);
            }
            // Adding 7 to a track of type 5, 6, 8 or 9 is accepted, while the reverse pair, 7
            // existing and 5 added, stays false.
            expected = expected || (added == 7 && (existing == 5 || existing == 6 || existing == 8 || existing == 9));
            EXPECT_EQ(core::isTargetTypeCompatible(existing, added), expected) << existing << " " << added;
        }
    }
    // The range check comes before equality: 120 is refused even against itself.
    EXPECT_FALSE(core::isTargetTypeCompatible(120, 120));
    EXPECT_FALSE(core::isTargetTypeCompatible(-1, 1));
    EXPECT_FALSE(core::isTargetTypeCompatible(1, 120));
    EXPECT_EQ(core::getTargetTypeCompatibilityRow(120), nullptr);
}

TEST(AnimationTrackMask, BitsStayWithinTheTracks)
{
    struct Case {
        s32 tracks;
        std::vector<u32> full;  // words after setAll
    };
    // Words hold 32 tracks each, and a mask of no tracks still has one word. With 31 tracks the
    // top bit stays clear, 32 fill one word exactly, and 33 need a second word with just its
    // lowest bit set.
    const Case cases[] = {{0, {0}}, {1, {1}}, {31, {0x7fffffffu}}, {32, {~0u}}, {33, {~0u, 1}}};
    for (const Case& c : cases) {
        CAnimationTrackMask mask(c.tracks);
        EXPECT_EQ(mask.getWordCount(), c.full.size()) << c.tracks;
        EXPECT_EQ(mask.getByteSize(), 4 * c.full.size());
        // The mask is compared before setAll is called, so this shows that a new mask starts with
        // its tracks set.
        EXPECT_EQ(std::vector<u32>(mask.getWords(), mask.getWords() + mask.getWordCount()), c.full) << c.tracks;
        EXPECT_EQ(mask.isEmpty(), c.tracks == 0);
        // Whole words are flipped, so 31 tracks leave 0x80000000, a bit that belongs to no track.
        // The setAll that follows must clear such bits again.
        mask.invert();
        EXPECT_EQ(mask.getWords()[mask.getWordCount() - 1], ~c.full.back()) << "beyond the tracks too";
        mask.setAll();
        EXPECT_EQ(std::vector<u32>(mask.getWords(), mask.getWords() + mask.getWordCount()), c.full);
    }

    // Forty tracks take two words: track 3 is bit 3 of the first and track 35 is bit 3 of the
    // second, so both words are exercised.
    CAnimationTrackMask a(40);
    CAnimationTrackMask b(40);
    b.clear(3);
    b.clear(35);
    a.andWith(b);
    EXPECT_FALSE(a.test(3));
    EXPECT_FALSE(a.test(35));
    EXPECT_TRUE(a.test(34));
    u32 words[2] = {};
    // This form takes the track count from the other mask but keeps its bits in the caller's
    // array, which must outlive it. The bits of the other mask are not copied: the zeroed words
    // make it empty until copyFrom.
    CAnimationTrackMask shared(a, words);
    EXPECT_TRUE(shared.isEmpty());
    shared.copyFrom(a);
    EXPECT_EQ(words[0], a.getWords()[0]);
    EXPECT_EQ(words[1], a.getWords()[1]);
    shared.set(3);
    EXPECT_TRUE(shared.test(3));
    EXPECT_EQ(shared.getTrackCount(), 40);
}

}  // namespace
