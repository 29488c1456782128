/*
 * Plays generated music files and checks which frame of which segment sounds at each output frame.
 * The samples are tags, segment * 4096 + frame, so a wrong jump, gap or overlap shows in the value
 * itself. TaggedMusic writes and opens a file, a TaggedTimeline builds the expected mix, and
 * SameTimeline compares the two. Tests of state changes decode up to a chosen frame, ask with
 * CanSetState, call RequestState, and decode on, because a request takes effect in a later Decode.
 * Where samples cannot tell enough, the slots of the sub-decoder are inspected.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DecoderFixtures.h"
#include "NativeMusicFixtures.h"
#include "aulo/decoder/AuloNativeSubDecoder.h"
#include "aulo/decoder/DecoderNative.h"
#include "aulo/decoder/DecoderNativeCursor.h"

namespace {

using aulo::AuloNativeSubDecoder;
using aulo::SegmentSlot;
using aulotest::TaggedTimeline;

// One tagged native music file (aulotest::kTaggedSegments plus `tables`)
// with one cursor.
class TaggedMusic {
public:
    // `tables` holds JSON members without outer braces. A file that cannot be written or opened is
    // not reported here, so tests check Cursor() for null before they use Sub() or Decode(), which
    // do not.
    explicit TaggedMusic(const std::string& tables)
        : mSource(aulotest::WriteNativeMusic("{" + std::string(aulotest::kTaggedSegments) + "," + tables + "}"),
                  aulo::DecoderNativeFactory)
    {
    }

    // The cast is unchecked; it holds because the source is opened with DecoderNativeFactory.
    aulo::DecoderNativeCursor* Cursor() const { return static_cast<aulo::DecoderNativeCursor*>(mSource.Cursor()); }
    AuloNativeSubDecoder& Sub() const { return *Cursor()->GetSubDecoder(); }
    // Counts frames of two bytes, so the music must be mono. It returns less than asked when the
    // music ends, which is why tests ask for 5000 frames to play to the end.
    std::vector<int16_t> Decode(int32_t frames, int32_t block)
    {
        return aulotest::DecodeNative(Cursor(), frames, block);
    }
    aulotest::OpenedSource& Source() { return mSource; }

private:
    aulotest::OpenedSource mSource;
};

// Compares output with the tagged timeline, leaving out frames from
// `skipFirst` up to `skipEnd` (a cross-fade whose levels other tests check).
::testing::AssertionResult SameTimeline(const std::vector<int16_t>& got, const std::vector<int32_t>& want,
                                        size_t skipFirst = 0, size_t skipEnd = 0)
{
    // Samples are compared before lengths, so a failure names the first wrong frame instead of
    // just a different size. `want` is not clamped: the numbers of segments that overlap must add
    // up to less than 8, since 8 * 4096 no longer fits a 16-bit sample.
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] != want[i] && (i < skipFirst || i >= skipEnd)) {
            // Where two segments overlap, the text shows their sum: segment 1 at frame 200 with
            // segment 2 at frame 0 reads as 3:200.
            return ::testing::AssertionFailure() << "output frame " << i << " holds " << aulotest::DescribeTag(got[i])
                                                 << ", expected " << aulotest::DescribeTag(want[i]);
        }
    }
    if (got.size() != want.size()) {
        return ::testing::AssertionFailure() << got.size() << " frames, expected " << want.size();
    }
    return ::testing::AssertionSuccess();
}

// Ends in a comma, so more members must follow it.
const char* const kOneState = R"("states": [{"name": "calm", "playlist": 0}], )";

// Within one state, elements follow each other through their loop regions,
// pick-ups and tails; the output does not depend on the block size.
TEST(NativeMusicTest, ElementsOfAStatePlayThroughTheirCues)
{
    struct Row {
        const char* name;
        const char* elements;
        std::function<void(TaggedTimeline&)> expected;
    };
    // A pass of segment 1 plays both cues, 100 to 200, so it takes 101 frames and three passes
    // fill output frames 0 to 302. A pick-up puts the next segment's entry cue on the output frame
    // of the exit cue: after two passes that is frame 201, so segment 3 with its entry cue at 50
    // begins at 201 - 50 = 151.
    const Row rows[] = {
        {"three passes from the entry cue, then the next element", R"({"segment": 1, "loops": 3}, {"segment": 2})",
         [](TaggedTimeline& t) { t.Then(1, 100, 200).Then(1, 100, 200).Then(1, 100, 200).Then(2, 0, 299); }},
        {"with the tail the third pass runs on to the last frame beside the next element",
         R"({"segment": 1, "loops": 3, "tail": 1}, {"segment": 2})",
         [](TaggedTimeline& t) {
             // The next element starts with the exit cue's frame.
             t.Then(1, 100, 200).Then(1, 100, 200).Then(1, 100, 200).At(302, 2, 0, 299).At(303, 1, 201, 299);
         }},
        {"from the first frame the loop region starts at the entry cue after the first pass",
         R"({"segment": 1, "loops": 2, "start": 1}, {"segment": 2})",
         [](TaggedTimeline& t) { t.Then(1, 0, 200).Then(1, 100, 200).Then(2, 0, 299); }},
        {"a pick-up ends where the previous element reaches its exit cue",
         R"({"segment": 1}, {"segment": 3, "start": 1})",
         [](TaggedTimeline& t) { t.Then(1, 100, 200).At(50, 3, 0, 250); }},
        {"looped, then a pick-up", R"({"segment": 1, "loops": 2}, {"segment": 3, "start": 1})",
         [](TaggedTimeline& t) { t.Then(1, 100, 200).Then(1, 100, 200).At(151, 3, 0, 250); }},
    };
    for (const Row& row : rows) {
        // Blocks of 64 and 37 make loop borders and starts fall inside a block; 1000 exceeds the
        // longest row, 603 frames, so a single call has to pass through every change.
        for (int32_t block : {64, 37, 1000}) {
            SCOPED_TRACE(std::string(row.name) + ", blocks of " + std::to_string(block));
            TaggedMusic music(std::string(kOneState) + R"("playlists": [{"groups": [{"elements": [)" + row.elements +
                              "]}]}]");
            ASSERT_NE(music.Cursor(), nullptr);
            ASSERT_EQ(music.Cursor()->GetFormat().channels, 1);
            TaggedTimeline expected;
            row.expected(expected);
            EXPECT_TRUE(SameTimeline(music.Decode(5000, block), expected.Samples()));
            EXPECT_FALSE(music.Cursor()->HasData()) << "the playlist has ended";
            int16_t buffer[16];
            // Decoding past the end is allowed and gives 0 bytes.
            EXPECT_EQ(music.Cursor()->Decode(buffer, sizeof(buffer)), 0);
        }
    }
}

// Two states, calm (playlist 0) and fight (playlist 1), and the rules
// between them.
struct TransitionRow {
    const char* name;
    const char* tables;
    // Frames decoded before each request (in blocks of 10), and the requests.
    std::vector<std::pair<int32_t, const char*>> requests;
    // Output frames count from the start of the music, not from the request.
    std::function<void(TaggedTimeline&)> expected;
    // Half-open range of output frames left uncompared while a fade is mixed in. An end beyond the
    // expected timeline means that nothing from skipFirst on is compared.
    size_t skipFirst;
    size_t skipEnd;
    // Checks the slots after the last request's first block.
    std::function<void(const aulo::NativePlaybackState&)> slots;
};

// State and playlist numbers agree here, and calm, at index 0, is where the music starts without a
// request.
const char* const kTwoStates = R"("states": [{"name": "calm", "playlist": 0}, {"name": "fight", "playlist": 1}], )";

TEST(NativeMusicTest, RequestsFollowTheirRules)
{
    // The exit-cue rows share one calculation: the old exit cue sounds at output frame 100 and the
    // new entry cue is 50 frames in, so the new segment should start at 50. A request at 20 is in
    // time for that; one at 90 is 40 frames late, so segment 3 starts at its frame 40 and its
    // entry cue still meets the exit cue.
    const TransitionRow rows[] = {
        {"the first request starts the first element at once at full level",
         R"("playlists": [{"groups": [{"elements": [{"segment": 1}]}]}, {"groups": [{"elements": [{"segment": 2}]}]}])",
         {},
         [](TaggedTimeline& t) { t.Then(1, 100, 200); },
         0,
         0,
         [](const aulo::NativePlaybackState& p) {
             // The newest segment sits in slot C, the one it replaced in B and an older one in A.
             // With no request made yet, nothing has been pushed out of C.
             EXPECT_EQ(p.currentState, 0);
             EXPECT_EQ(p.activeSlots, 1);
             EXPECT_EQ(p.slots[AuloNativeSubDecoder::kSlotC].fadeLength, 0);
             EXPECT_EQ(p.slots[AuloNativeSubDecoder::kSlotB].state, SegmentSlot::kIdle) << "no slot moved";
         }},
        {"sync 0 without fades cuts the segment in the same block",
         R"("rules": [{"sync": 0}], "transitions": [{"from": 0, "to": 0}, {"from": 0, "to": 1, "rule": 0}],
            "playlists": [{"groups": [{"elements": [{"segment": 1}]}]}, {"groups": [{"elements": [{"segment": 2}]}]}])",
         {{50, "fight"}},
         [](TaggedTimeline& t) { t.Then(1, 100, 149).Then(2, 0, 299); },
         0,
         0,
         [](const aulo::NativePlaybackState& p) {
             // The cut segment does not linger in slot B: 50 frames of calm, 100 to 149, and then
             // segment 2 alone.
             EXPECT_EQ(p.activeSlots, 1);
             EXPECT_EQ(p.slots[AuloNativeSubDecoder::kSlotB].state, SegmentSlot::kIdle);
         }},
        {"an exit-cue rule lines the pick-up's entry cue up with the old exit cue",
         R"("rules": [{"sync": 6, "start": 1}], "transitions": [{"from": 0, "to": 0}, {"from": 0, "to": 1, "rule": 0}],
            "playlists": [{"groups": [{"elements": [{"segment": 1}]}]},
                          {"groups": [{"elements": [{"segment": 3, "start": 1}]}]}])",
         {{20, "fight"}},
         [](TaggedTimeline& t) { t.Then(1, 100, 200).At(50, 3, 0, 250); },
         0,
         0,
         nullptr},
        {"a request after the trigger point starts the new segment as far in as it is late",
         R"("rules": [{"sync": 6, "start": 1}], "transitions": [{"from": 0, "to": 0}, {"from": 0, "to": 1, "rule": 0}],
            "playlists": [{"groups": [{"elements": [{"segment": 1}]}]},
                          {"groups": [{"elements": [{"segment": 3, "start": 1}]}]}])",
         {{90, "fight"}},
         [](TaggedTimeline& t) { t.Then(1, 100, 200).At(90, 3, 40, 250); },
         0,
         0,
         nullptr},
        {"sync 0 without fades while an older segment fades: that one is cut, the current plays on in slot B",
         R"("rules": [{"sync": 0, "fadeOut": 0.01}, {"sync": 0}],
            "transitions": [{"from": 0, "to": 0}, {"from": 0, "to": 1, "rule": 0}, {"from": 1, "to": 0, "rule": 1, "reset": 1}],
            "playlists": [{"groups": [{"elements": [{"segment": 1, "loops": 3}]}]},
                          {"groups": [{"elements": [{"segment": 2}]}]}])",
         {{20, "fight"}, {20, "calm"}},
         [](TaggedTimeline& t) {
             // Fight starts at output frame 20, so it has reached its frame 20 when calm is asked
             // for at 40. Calm's rule has no fade-out, so segment 2 runs on to 299 beside the
             // three new passes, which begin 101 frames apart at 40, 141 and 242. Frames 20 to 39
             // hold the first calm's fade and are skipped.
             t.Then(1, 100, 119).At(40, 2, 20, 299).At(40, 1, 100, 200).At(141, 1, 100, 200).At(242, 1, 100, 200);
         },
         20,
         40,
         [](const aulo::NativePlaybackState& p) {
             EXPECT_EQ(p.activeSlots, 2);
             EXPECT_EQ(p.slots[AuloNativeSubDecoder::kSlotB].segment, 2);
             EXPECT_EQ(p.slots[AuloNativeSubDecoder::kSlotB].state, SegmentSlot::kPlayingToEnd);
             EXPECT_EQ(p.slots[AuloNativeSubDecoder::kSlotB].fadeLength, 0) << "at full level";
         }},
        {"with three segments the oldest fades to silence within one block",
         R"("rules": [{"sync": 0, "fadeOut": 0.01}],
            "transitions": [{"from": 0, "to": 0}, {"from": 0, "to": 1, "rule": 0}, {"from": 1, "to": 0, "rule": 0, "reset": 1}],
            "playlists": [{"groups": [{"elements": [{"segment": 1}]}]}, {"groups": [{"elements": [{"segment": 2}]}]}])",
         {{20, "fight"}, {20, "calm"}},
         [](TaggedTimeline& t) { t.Then(1, 100, 119); },
         20,
         1000,
         [](const aulo::NativePlaybackState& p) {
             // The second request finds calm still fading and fight in slot C. Both move down one
             // slot, and the first calm must be gone by the end of this block.
             EXPECT_EQ(p.slots[AuloNativeSubDecoder::kSlotA].state, SegmentSlot::kIdle) << "dropped and cleared";
             EXPECT_EQ(p.activeSlots, 2);
             EXPECT_EQ(p.slots[AuloNativeSubDecoder::kSlotB].segment, 2);
             // 0.01 s at 22050 Hz is 220.5 frames, cut to 220. Fight's fade began with the request
             // for calm, and one block of 10 frames has been decoded since.
             EXPECT_EQ(p.slots[AuloNativeSubDecoder::kSlotB].fadeRemaining, 220 - 10);
             EXPECT_EQ(p.slots[AuloNativeSubDecoder::kSlotC].segment, 1);
         }},
        {"a continue rule between playlists of one shape goes on at the same position with its cross-fade",
         R"("rules": [{"type": 1, "sync": 0, "fadeIn": 0.001, "fadeInEnd": 0.001, "fadeOut": 0.001}],
            "transitions": [{"from": 0, "to": 0}, {"from": 0, "to": 1, "rule": 0}],
            "playlists": [{"groups": [{"elements": [{"segment": 1}, {"segment": 2}]}]},
                          {"groups": [{"elements": [{"segment": 4}, {"segment": 5}]}]}])",
         {{30, "fight"}},
         [](TaggedTimeline& t) { t.Then(1, 100, 129).At(52, 4, 152, 200).At(101, 5, 0, 299); },
         30,
         52,
         [](const aulo::NativePlaybackState& p) {
             // Segment 4 takes over from its twin at output frame 30, at frame 130 instead of its
             // entry cue. The cross-fade lasts 22 frames (0.001 s at 22050 Hz), so from output
             // frame 52 on segment 4 sounds alone, at frame 152.
             const SegmentSlot& c = p.slots[AuloNativeSubDecoder::kSlotC];
             EXPECT_EQ(c.segment, 4);
             EXPECT_EQ(c.fadeRemaining, 22 - 10);
             EXPECT_EQ(c.fadeStep, 0x40000000 / 22);
         }},
    };
    for (const TransitionRow& row : rows) {
        SCOPED_TRACE(row.name);
        TaggedMusic music(std::string(kTwoStates) + row.tables);
        ASSERT_NE(music.Cursor(), nullptr);
        ASSERT_EQ(music.Cursor()->GetFormat().channels, 1);
        std::vector<int16_t> out;
        for (const auto& [frames, state] : row.requests) {
            // The frame counts of the requests are multiples of 10, so each request falls exactly
            // between two blocks.
            const std::vector<int16_t> chunk = music.Decode(frames, 10);
            out.insert(out.end(), chunk.begin(), chunk.end());
            ASSERT_TRUE(music.Cursor()->CanSetState(state));
            music.Cursor()->RequestState(state);
        }
        // One block is needed before the slots are checked, since the request is taken up while
        // decoding. The rows count on its 10 frames in their fadeRemaining values.
        std::vector<int16_t> chunk = music.Decode(10, 10);
        out.insert(out.end(), chunk.begin(), chunk.end());
        if (row.slots) {
            row.slots(music.Sub().Playback());
        }
        chunk = music.Decode(5000, 10);
        out.insert(out.end(), chunk.begin(), chunk.end());
        TaggedTimeline expected;
        row.expected(expected);
        // The row with three segments expects 20 frames and skips to 1000. Cutting the output to
        // those 20 keeps the length check from failing on the part the row leaves open.
        if (row.skipEnd > expected.Samples().size()) {
            out.resize(row.skipFirst);
        }
        EXPECT_TRUE(SameTimeline(out, expected.Samples(), row.skipFirst, row.skipEnd));
    }
}

// A segment fading out after a transition is heard to the end of its fade
// even when the new state's only segment ends first: the music ends with the
// last sound, not with the current segment.
TEST(NativeMusicTest, AFadingSegmentOutlivesAShorterLastSegment)
{
    // Calm loops segment 1 (100 to 200); fight plays segment 2 (300 frames)
    // once while calm fades over 0.02 s: 440 frames at 22050 Hz (the file
    // holds the time as a float, a hair below 0.02).
    const std::string tables = std::string(kTwoStates) +
                               R"("rules": [{"sync": 0, "fadeOut": 0.02}],
                                  "transitions": [{"from": 0, "to": 0}, {"from": 0, "to": 1, "rule": 0}],
                                  "playlists": [{"groups": [{"elements": [{"segment": 1, "loops": 10}]}]},
                                                {"groups": [{"elements": [{"segment": 2}]}]}])";
    constexpr size_t kRequest = 20;
    constexpr size_t kFade = 440;
    // Calm's fade ends at a block border with 10 and inside a block with 64; 1024 holds both the
    // end of fight and the end of the fade in one call.
    const int32_t blocks[] = {10, 64, 1024};
    for (int32_t block : blocks) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        TaggedMusic music(tables);
        ASSERT_NE(music.Cursor(), nullptr);
        std::vector<int16_t> out = music.Decode(int32_t(kRequest), 10);
        ASSERT_TRUE(music.Cursor()->CanSetState("fight"));
        music.Cursor()->RequestState("fight");
        const std::vector<int16_t> rest = music.Decode(5000, block);
        out.insert(out.end(), rest.begin(), rest.end());
        // The fade is heard to its end; the rest of the block it ends in is
        // silence.
        ASSERT_GE(out.size(), kRequest + kFade);
        // Less than one block of silence may follow the fade; a whole silent block would mean that
        // the music went on after its last sound.
        EXPECT_LT(out.size(), kRequest + kFade + size_t(block));
        EXPECT_EQ(std::vector<int16_t>(out.begin() + kRequest + kFade, out.end()),
                  std::vector<int16_t>(out.size() - kRequest - kFade, 0));
        // Past fight's last frame only calm's fade sounds, falling to silence.
        for (size_t i = kRequest + 301; i < kRequest + kFade; ++i) {
            // Fight's 300 frames end at kRequest + 299, so from kRequest + 301 on both samples
            // compared hold the fade alone. The level loses 1/440 each frame, about 9 for tags
            // near 4200, which outweighs the rise of the tag by 1.
            ASSERT_LT(out[i], out[i - 1]) << "output frame " << i;
        }
        EXPECT_GT(out[kRequest + 300], 0);
        // The bound is 18 + 2 = 20, about two steps of the fade with room for rounding, so the
        // fade has to reach the bottom instead of being cut off.
        EXPECT_LT(out[kRequest + kFade - 1], 4096 * 2 / int32_t(kFade) + 2);
        EXPECT_FALSE(music.Cursor()->HasData());
    }
}

// Requests pending at once are applied in turn, so each new one must be
// reachable from the newest before it, not from the oldest.
TEST(NativeMusicTest, ARequestIsCheckedAgainstTheNewestPendingOne)
{
    // calm -> fight -> quiet -> calm, and nothing else.
    TaggedMusic music(R"("states": [{"name": "calm", "playlist": 0}, {"name": "fight", "playlist": 0},
                                     {"name": "quiet", "playlist": 0}],
                         "rules": [{"sync": 0}],
                         "transitions": [{"from": 0, "to": 0}, {"from": 0, "to": 1, "rule": 0}, {"from": 0, "to": 2},
                                         {"from": 1, "to": 0}, {"from": 1, "to": 1}, {"from": 1, "to": 2, "rule": 0},
                                         {"from": 2, "to": 0, "rule": 0}, {"from": 2, "to": 1}, {"from": 2, "to": 2}],
                         "playlists": [{"groups": [{"elements": [{"segment": 1, "loops": 100}]}]}])");
    ASSERT_NE(music.Cursor(), nullptr);
    // Starts the music, so calm is the current state and the requests below stay pending until the
    // next Decode.
    music.Decode(10, 10);
    struct Row {
        const char* asked;
        bool allowed;  // then requested when allowed
    };
    // Calm stays current throughout, yet the answers follow the newest accepted request. The
    // second "fight" shows it: calm has a rule to fight, but quiet is pending by then and has
    // none, so it is refused. The transitions written without a rule count as not allowed.
    const Row rows[] = {
        {"quiet", false}, {"fight", true}, {"calm", false}, {"quiet", true}, {"fight", false}, {"calm", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(music.Cursor()->CanSetState(row.asked), row.allowed) << row.asked;
        if (row.allowed) {
            music.Cursor()->RequestState(row.asked);
        }
    }
    // One request per decode, in the order made.
    for (int32_t expected : {1, 2, 0}) {
        // Three requests are waiting, and each block must take up exactly one; a state skipped or
        // merged would show in the next line.
        music.Decode(10, 10);
        EXPECT_EQ(music.Sub().GetCurrentState(), expected);
    }
}

// A fade-in of L frames rises by 0x40000000 / L each frame from silence;
// then the segment sounds unscaled.
TEST(NativeMusicTest, AFadeInRisesByEqualSteps)
{
    TaggedMusic music(std::string(kTwoStates) +
                      R"("rules": [{"sync": 0, "fadeIn": 0.001, "fadeInEnd": 0.001}],
                         "transitions": [{"from": 0, "to": 0}, {"from": 0, "to": 1, "rule": 0}],
                         "playlists": [{"groups": [{"elements": [{"segment": 1}]}]},
                                       {"groups": [{"elements": [{"segment": 2}]}]}])");
    ASSERT_NE(music.Cursor(), nullptr);
    music.Decode(20, 10);
    music.Cursor()->RequestState("fight");
    const std::vector<int16_t> out = music.Decode(40, 10);
    ASSERT_EQ(out.size(), 40u);
    // 0.001 s at 22050 Hz gives 22 frames; 0x40000000 stands for full level.
    const int32_t step = 0x40000000 / 22;
    for (int32_t f = 0; f < 40; ++f) {
        const int32_t tag = aulotest::NativeTag(2, f);
        // The level drops 15 bits to become a factor of at most 0x8000, and the product is formed
        // in 64 bits before the second shift. At frame 11 the level is 536870906, the factor 16383
        // and the tag 8203, which gives 4101, about half.
        const int32_t want = f < 22 ? static_cast<int32_t>((int64_t{tag} * ((f * step) >> 15)) >> 15) : tag;
        EXPECT_EQ(out[size_t(f)], want) << "frame " << f;
    }
    // A finished fade clears all its fields. The volume is 0 as well, although the segment sounds
    // at full level, so 0 without a running fade does not mean silence.
    const SegmentSlot& c = music.Sub().Slot(AuloNativeSubDecoder::kSlotC);
    EXPECT_EQ((std::vector<int32_t>{c.fadeDelay, c.fadeLength, c.fadeRemaining, c.fadeStep, c.volume}),
              std::vector<int32_t>(5, 0));
}

// A request the current state has no rule for is refused and changes
// nothing, so a transition already on its way still takes its own rule.
TEST(NativeMusicTest, ARefusedRequestLeavesAPendingTransitionAlone)
{
    TaggedMusic music(R"("states": [{"name": "calm", "playlist": 0}, {"name": "fight", "playlist": 1},
                                     {"name": "quiet", "playlist": 0}],
                         "rules": [{"sync": 6, "start": 1}], "transitions": [{"from": 0, "to": 0}, {"from": 0, "to": 1, "rule": 0}],
                         "playlists": [{"groups": [{"elements": [{"segment": 1}]}]},
                                       {"groups": [{"elements": [{"segment": 3, "start": 1}]}]}])");
    ASSERT_NE(music.Cursor(), nullptr);
    std::vector<int16_t> out = music.Decode(20, 10);
    music.Cursor()->RequestState("fight");
    // This block takes the request up without reaching its start: the new segment is due at output
    // frame 100 - 50 = 50, and 30 frames have been decoded.
    std::vector<int16_t> chunk = music.Decode(10, 10);
    out.insert(out.end(), chunk.begin(), chunk.end());
    AuloNativeSubDecoder& sub = music.Sub();
    // A copy, so that the comparisons below see the values from before the refused calls.
    const aulo::NativePlaybackState before = sub.Playback();
    EXPECT_FALSE(music.Cursor()->CanSetState("quiet"));
    // State 2 exists but has no transition from calm, while 7 is past the last state; both must be
    // refused before any target field is written.
    EXPECT_FALSE(sub.SetState(2));
    EXPECT_FALSE(sub.SetState(7)) << "no such state";
    EXPECT_EQ(sub.Playback().targetState, before.targetState);
    EXPECT_EQ(sub.Playback().targetPlaylist, before.targetPlaylist);
    EXPECT_EQ(sub.Playback().nextRule, before.nextRule);
    EXPECT_EQ(sub.Playback().resetOnEntry, before.resetOnEntry);
    chunk = music.Decode(5000, 10);
    out.insert(out.end(), chunk.begin(), chunk.end());
    TaggedTimeline expected;
    // Segment 3 starting at 50, with its entry cue on calm's exit cue at 100, shows that fight
    // still came in by its own rule.
    expected.Then(1, 100, 200).At(50, 3, 0, 250);
    EXPECT_TRUE(SameTimeline(out, expected.Samples()));
}

}  // namespace
