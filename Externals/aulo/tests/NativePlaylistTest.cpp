/*
 * Tests how the playlist manager picks the next segment of a piece of music, in order, in rotation
 * or at random, and how it keeps its place across undo, sync and copies. A test describes
 * playlists as PlaylistShape values, BuildPlaylists turns them into the manager's records, and
 * PlaylistPicks draws a run of elements to compare with an expected list. In the playlists built
 * that way each segment number equals the element's index. Random picks depend on a generator
 * seeded through SeedRandom; the tests of copies and continued playlists seed it alike before both
 * runs they compare.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "aulo/core/Random.h"
#include "aulo/decoder/NativePlaylistsManager.h"
#include "aulo/decoder/RandomGroup.h"

namespace {

using aulo::NativePlaylistsManager;

// A group of a test playlist; each weight is one element, whose segment is
// its element index in the playlist.
struct GroupShape {
    // 0 plays the elements in order, 1 draws them at random.
    uint32_t kind = 0;
    int32_t loops = 1;
    // The number of picks the group may give in total, counted on across the playlist's passes; -1
    // sets no limit. Three elements with 2 loops and 4 plays stop after 0, 1, 2, 0.
    int32_t plays = -1;
    std::vector<uint32_t> weights;
    // How many recent picks a random group holds back: 0 lets an element come again at once, -1
    // means all elements but one. It stands last so that most rows can leave it out.
    int32_t window = -1;
};

struct PlaylistShape {
    // 0 plays the groups one after another, 1 takes one element from each group in turn.
    uint32_t mode = 0;
    int32_t loops = 1;
    std::vector<GroupShape> groups;
};

// Init has to come first, as it sets the number of playlists, and each group goes in before the
// elements that name it. Nothing is checked here: the caller asks IsValid where it matters.
void BuildPlaylists(NativePlaylistsManager& manager, const std::vector<PlaylistShape>& playlists)
{
    manager.Init(static_cast<int32_t>(playlists.size()));
    for (size_t p = 0; p < playlists.size(); ++p) {
        manager.AddPlaylist(static_cast<int32_t>(p), {playlists[p].mode, playlists[p].loops});
        // Counts on across the groups of a playlist: groups of 2 and 1 elements get 0, 1 and then
        // 2. The manager refuses an index out of sequence.
        uint32_t element = 0;
        for (size_t g = 0; g < playlists[p].groups.size(); ++g) {
            const GroupShape& shape = playlists[p].groups[g];
            manager.AddGroup({uint32_t(p), 0, shape.kind, shape.window, shape.loops, shape.plays});
            for (uint32_t weight : shape.weights) {
                const int32_t segment = static_cast<int32_t>(element);
                manager.AddPlaylistElement({uint32_t(p), element++, uint32_t(g), segment, 0, 0, 1, weight});
            }
        }
    }
}

// The segments of the next `count` elements of playlist 0 (-1: none).
std::vector<int32_t> PlaylistPicks(NativePlaylistsManager& manager, int count, int32_t playlist = 0)
{
    // Each step moves the playlist on. A spent playlist keeps adding -1, so the result has `count`
    // entries in either case.
    std::vector<int32_t> out;
    for (int i = 0; i < count; ++i) {
        const aulo::PlaylistElement* e = manager.GetElement(playlist, NativePlaylistsManager::kNext);
        out.push_back(e ? e->segment : -1);
    }
    return out;
}

TEST(NativePlaylistTest, OrderedPlaylistsYieldTheirElementsInTurn)
{
    struct Row {
        const char* name;
        PlaylistShape shape;
        std::vector<int32_t> expected;
    };
    // Where a playlist ends, its list asks for at least one pick more and expects -1. In the
    // rotating row group 0 has 0 and 1 to give and group 1 has 2 and 3 three times: they alternate
    // as 0, 2, 1, 3, then group 1 goes on alone for four picks.
    const Row rows[] = {
        {"a group looped twice", {0, 1, {{0, 2, -1, {1, 1, 1}}}}, {0, 1, 2, 0, 1, 2, -1, -1}},
        {"a group of four plays", {0, 1, {{0, 2, 4, {1, 1, 1}}}}, {0, 1, 2, 0, -1}},
        {"two groups in sequence, twice", {0, 2, {{0, 1, -1, {1, 1}}, {0, 1, -1, {1}}}}, {0, 1, 2, 0, 1, 2, -1}},
        // The pass resets the groups but not their plays: group 0 stays spent.
        {"the plays survive a pass", {0, 2, {{0, 5, 1, {1, 1}}, {0, 1, -1, {1}}}}, {0, 2, 2, -1}},
        {"rotating until one group is spent",
         {1, 1, {{0, 1, -1, {1, 1}}, {0, 3, -1, {1, 1}}}},
         {0, 2, 1, 3, 2, 3, 2, 3, -1}},
        {"no loops", {0, 0, {{0, 1, -1, {1, 1}}}}, {-1, -1}},
        {"endless", {0, -1, {{0, 1, -1, {1}}}}, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NativePlaylistsManager manager;
        BuildPlaylists(manager, {row.shape});
        ASSERT_TRUE(manager.IsValid());
        EXPECT_EQ(PlaylistPicks(manager, static_cast<int>(row.expected.size())), row.expected);
    }
}

TEST(NativePlaylistTest, PeekingAnnouncesTheNextElement)
{
    NativePlaylistsManager manager;
    BuildPlaylists(manager, {{0, 2, {{0, 1, -1, {1, 1}}, {1, 1, -1, {1, 1, 1}}}}});
    // A pass gives 2 ordered and 3 random elements, so two passes fill ten rounds; in the last two
    // both calls must return null.
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const aulo::PlaylistElement* peeked = manager.PeekNextElement(0);
        const aulo::PlaylistElement* next = manager.GetElement(0, NativePlaylistsManager::kNext);
        // An ASSERT, because `peeked` is dereferenced below on the strength of `next` alone.
        ASSERT_EQ(peeked != nullptr, next != nullptr);
        if (next) {
            EXPECT_EQ(peeked->segment, next->segment);
            EXPECT_EQ(manager.GetElement(0, NativePlaylistsManager::kCurrent)->segment, next->segment);
        }
    }
    EXPECT_EQ(manager.GetElement(0, NativePlaylistsManager::kAtIndex, 1), nullptr) << "exhausted";
}

TEST(NativePlaylistTest, RandomGroupsKeepRecentPicksBack)
{
    struct Row {
        const char* name;
        int32_t window;
        size_t elements;
        int32_t effectiveWindow;
    };
    // The window is cut to the element count less one, so that something is left to draw: 10 over
    // 4 elements becomes 3, and -1 over 3 becomes 2.
    const Row rows[] = {
        {"all but one", -1, 3, 2},
        {"a window above the count", 10, 4, 3},
        {"a window of one", 1, 3, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        aulo::SeedRandom(7);
        aulo::RandomGroup group(-1, -1, row.window);
        for (size_t i = 0; i < row.elements; ++i) {
            ASSERT_TRUE(group.AddElement(static_cast<int32_t>(i), 1));
        }
        EXPECT_EQ(group.GetWindow(), row.effectiveWindow);
        std::vector<int32_t> picks;
        for (int i = 0; i < 300; ++i) {
            picks.push_back(group.GetNextElement());
        }
        // No element comes back while it is among the last `window` picks.
        for (size_t i = 0; i < picks.size(); ++i) {
            // With an effective window of 2, pick 5 is compared with picks 4 and 3. The bound on
            // `i` keeps the first picks from reaching before the start.
            for (size_t back = 1; back <= size_t(row.effectiveWindow) && back <= i; ++back) {
                ASSERT_NE(picks[i], picks[i - back]) << "pick " << i;
            }
        }
    }
}

TEST(NativePlaylistTest, WithoutAWindowPicksFollowTheWeights)
{
    aulo::SeedRandom(11);
    NativePlaylistsManager manager;
    // The weights add up to 8, so 8000 picks should give about 1000, 2000 and 5000. The margins
    // below are some five standard deviations wide, and the fixed seed makes the outcome
    // repeatable.
    BuildPlaylists(manager, {{0, 1, {{1, -1, -1, {1, 2, 5}, 0}}}});
    std::map<int32_t, int> counts;
    int repeats = 0;
    // No segment is -1, so the first pick does not count as a repeat.
    int32_t last = -1;
    for (int32_t segment : PlaylistPicks(manager, 8000)) {
        ++counts[segment];
        repeats += segment == last;
        last = segment;
    }
    EXPECT_GT(repeats, 0) << "an element may come again at once";
    EXPECT_NEAR(counts[0], 1000, 150);
    EXPECT_NEAR(counts[1], 2000, 200);
    EXPECT_NEAR(counts[2], 5000, 250);
}

TEST(NativePlaylistTest, UndoAndSync)
{
    NativePlaylistsManager manager;
    BuildPlaylists(manager, {{0, 1, {{0, 1, -1, {1, 1, 1}}}}, {0, 1, {{1, -1, -1, {1, 1, 1, 1}}}}});
    EXPECT_EQ(PlaylistPicks(manager, 2), (std::vector<int32_t>{0, 1}));
    manager.UndoLast(0);
    EXPECT_EQ(PlaylistPicks(manager, 2), (std::vector<int32_t>{1, 2}));

    // A random pick undone is drawn again.
    aulo::SeedRandom(3);
    const std::vector<int32_t> first = PlaylistPicks(manager, 2, 1);
    // After one pick the default window still leaves three of the four elements to draw from, and
    // the generator is not seeded again. The undo itself therefore has to make the same pick due.
    manager.UndoLast(1);
    EXPECT_EQ(PlaylistPicks(manager, 1, 1), std::vector<int32_t>{first[1]});

    // Syncing a playlist with itself must change nothing, not even the element already announced.
    const aulo::PlaylistElement* before = manager.PeekNextElement(1);
    manager.SyncPlaylist(1, 1);
    EXPECT_EQ(manager.PeekNextElement(1), before);
}

TEST(NativePlaylistTest, CopiesAreDeep)
{
    NativePlaylistsManager manager;
    BuildPlaylists(manager, {{1, -1, {{0, -1, -1, {1, 1, 1}}, {1, -1, -1, {1, 2, 3, 4}, 2}}}});
    PlaylistPicks(manager, 5);
    NativePlaylistsManager copy(manager);
    ASSERT_TRUE(copy.IsValid());
    PlaylistPicks(copy, 7);
    NativePlaylistsManager saved(manager);
    ASSERT_TRUE(saved.IsValid());
    ASSERT_TRUE(saved.CopyStateFrom(manager));

    aulo::SeedRandom(5);
    // If `saved` shared its groups with `manager`, these picks would move it too, and the restore
    // below would bring back the later position.
    const std::vector<int32_t> ahead = PlaylistPicks(manager, 20);
    ASSERT_TRUE(manager.CopyStateFrom(saved));
    aulo::SeedRandom(5);
    EXPECT_EQ(PlaylistPicks(manager, 20), ahead) << "the saved state came back";
}

TEST(NativePlaylistTest, RecordsThatDoNotFitAreRefused)
{
    using aulo::PlaylistElementRecord;
    struct Row {
        const char* name;
        PlaylistElementRecord element;
    };
    // The fields are the playlist, the element index, the group, the segment, three that stay the
    // same here, and the weight. The two weight rows name group 1, the random one.
    const Row rows[] = {
        {"a weight of 0", {0, 0, 1, 0, 0, 0, 1, 0}},
        {"a weight read as negative", {0, 0, 1, 0, 0, 0, 1, 0x80000000u}},
        {"a group out of range", {0, 0, 2, 0, 0, 0, 1, 1}},
        {"an element out of its place", {0, 1, 0, 0, 0, 0, 1, 1}},
        {"a playlist out of range", {1, 0, 0, 0, 0, 0, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NativePlaylistsManager manager;
        manager.Init(1);
        manager.AddPlaylist(0, {0, 1});
        manager.AddGroup({0, 0, 0, -1, 1, -1});
        manager.AddGroup({0, 0, 1, -1, 1, -1});
        // The setup has to be valid by itself, so that the refusal can only come from the element.
        ASSERT_TRUE(manager.IsValid());
        manager.AddPlaylistElement(row.element);
        EXPECT_FALSE(manager.IsValid());
    }
    // Weights whose total passes 32 bits.
    aulo::RandomGroup group(1, 1, 0);
    // The largest signed 32-bit value is accepted alone. One more would bring the total to
    // 0x80000000, so the second add fails and leaves the whole group invalid.
    EXPECT_TRUE(group.AddElement(0, 0x7fffffffu));
    EXPECT_FALSE(group.AddElement(1, 1));
    EXPECT_FALSE(group.IsValid());

    NativePlaylistsManager manager;
    manager.Init(2);
    manager.AddPlaylist(0, {0, 1});
    manager.AddPlaylist(0, {0, 1});
    EXPECT_FALSE(manager.IsValid()) << "a playlist given twice";
}

}  // namespace

TEST(NativePlaylistTest, AContinuedPlaylistTakesOverWhereTheOtherStands)
{
    struct Row {
        const char* name;
        GroupShape from;
        std::vector<GroupShape> to;
        int picksBefore;
        std::vector<int32_t> expected;  // the next picks of the continued playlist
    };
    // State passes from group to group where the kind and the element count match. In the last row
    // playlist 0 stands before element 2, but group 0 of the other holds only two elements, so it
    // starts afresh with 0 and 1 before group 1 gives 2.
    const Row rows[] = {
        {"same shape", {0, 1, -1, {1, 1, 1}}, {{0, 1, -1, {1, 1, 1}}}, 2, {2, -1}},
        {"an extra group keeps its own state",
         {0, 1, -1, {1, 1, 1}},
         {{0, 1, -1, {1, 1, 1}}, {0, 1, -1, {1}}},
         1,
         {1, 2, 3, -1}},
        {"a smaller group keeps its own position",
         {0, 1, -1, {1, 1, 1}},
         {{0, 1, -1, {1, 1}}, {0, 1, -1, {1}}},
         2,
         {0, 1, 2, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        NativePlaylistsManager manager;
        BuildPlaylists(manager, {{0, 1, {row.from}}, {0, 1, row.to}});
        PlaylistPicks(manager, row.picksBefore);
        manager.SyncPlaylist(0, 1);
        EXPECT_EQ(PlaylistPicks(manager, static_cast<int>(row.expected.size()), 1), row.expected);
    }
    {
        // A group of another kind keeps its own state: a fresh random cycle.
        NativePlaylistsManager manager;
        BuildPlaylists(manager, {{0, 1, {{0, 1, -1, {1, 1, 1}}}}, {0, 1, {{1, 1, -1, {1, 1, 1}}}}});
        PlaylistPicks(manager, 2);
        manager.SyncPlaylist(0, 1);
        std::vector<int32_t> picks = PlaylistPicks(manager, 4, 1);
        // The order of a random cycle is open, so only its content is checked: three elements once
        // each, then the end.
        std::sort(picks.begin(), picks.begin() + 3);
        EXPECT_EQ(picks, (std::vector<int32_t>{0, 1, 2, -1}));
    }

    // A random group continues with the same candidates, history and pick.
    NativePlaylistsManager manager;
    // Four elements looped twice make 8 picks. The 3 before the sync and the 5 after it use up
    // just these, so the last entry of `continued` is still a real segment, which serves as an
    // element index below.
    const GroupShape random{1, 2, -1, {1, 2, 3, 4}};
    BuildPlaylists(manager, {{0, 1, {random}}, {0, 1, {random}}});
    aulo::SeedRandom(11);
    PlaylistPicks(manager, 3);
    NativePlaylistsManager reference(manager);
    ASSERT_TRUE(reference.CopyStateFrom(manager));
    manager.SyncPlaylist(0, 1);
    aulo::SeedRandom(12);
    const std::vector<int32_t> continued = PlaylistPicks(manager, 5, 1);
    aulo::SeedRandom(12);
    EXPECT_EQ(continued, PlaylistPicks(reference, 5, 0));
    EXPECT_EQ(manager.GetElement(1, NativePlaylistsManager::kCurrent),
              manager.GetElement(1, NativePlaylistsManager::kAtIndex, continued.back()))
        << "the elements come from the continued playlist";
}
