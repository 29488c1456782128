#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EmitterFixtures.h"
#include "NativeMusicFixtures.h"
#include "aulo/decoder/DecoderNativeCursor.h"
#include "aulo/engine/EmitterObj.h"

namespace {

using emittertest::EngineFixture;

// Stereo tagged music at the mix rate, so the mixed output holds the tags:
// calm loops segment 1 (100 to 200), fight loops segment 3 (50 to 250);
// the rule between them acts at once.
const char* const kStereoMusic = R"("format": {"channels": 2, "rate": 44100, "blockAlign": 4},
  "states": [{"name": "calm", "playlist": 0}, {"name": "fight", "playlist": 1}],
  "rules": [{"sync": 0}], "transitions": [{"from": 0, "to": 0}, {"from": 0, "to": 1, "rule": 0}],
  "playlists": [{"groups": [{"elements": [{"segment": 1, "loops": 1000}]}]},
                {"groups": [{"elements": [{"segment": 3, "loops": 1000}]}]}])";

struct Heard {
    size_t requestFrame = 0;   // the first output frame mixed after the request
    size_t fightFrame = 0;     // the first output frame of the new state
    bool calmUnbroken = true;  // calm's frames follow each other up to the change
    bool fightUnbroken = true;
};

// How fight is asked for: through the cursor alone, through the cursor with
// the queued output taken back by hand, or through the engine.
enum class Ask { kQueued, kByHand, kEngine };

// Plays the music on an emitter for 1.5 s, asks for fight, and finds where
// fight is heard.
Heard RequestFight(Ask ask, int32_t* takenBack)
{
    EngineFixture engine;
    const std::string bytes =
        aulotest::WriteNativeMusic("{" + std::string(aulotest::kTaggedSegments) + "," + kStereoMusic + "}");
    const aulo::DataHandle data =
        engine.Load(bytes.data(), static_cast<int32_t>(bytes.size()), aulo::AuloEngine::kDecoderNative, nullptr, 0);
    const aulo::EmitterHandle emitter = engine.engine->CreateEmitter(data, aulo::EmitterParams{});
    engine.engine->Play(emitter);
    std::vector<int16_t> left;
    auto tick = [&]() {
        const std::vector<int16_t> block = engine.Tick();
        for (size_t i = 0; i < block.size(); i += 2) {
            left.push_back(block[i]);
        }
    };
    for (int i = 0; i < 65; ++i) {
        tick();
    }
    Heard heard;
    heard.requestFrame = left.size();
    *takenBack = 0;
    if (ask == Ask::kEngine) {
        EXPECT_TRUE(engine.engine->RequestMusicState(emitter, "fight"));
    }
    EXPECT_TRUE(ask == Ask::kEngine || engine.Inspect(emitter, [&](aulo::EmitterObj& object) {
        auto* cursor = static_cast<aulo::DecoderNativeCursor*>(object.GetCursor());
        ASSERT_NE(cursor, nullptr);
        ASSERT_TRUE(cursor->CanSetState("fight"));
        cursor->RequestState("fight");
        if (ask == Ask::kByHand) {
            const int32_t rewindable = cursor->GetRewindableBytes();
            EXPECT_GT(rewindable, 0);
            *takenBack = object.UnqueueNewest(rewindable);
            cursor->RewindBytes(*takenBack);
        }
    }));
    for (int i = 0; i < 40; ++i) {
        tick();
    }
    // Calm loops 100 to 200 from its entry cue; fight starts at its entry cue 50.
    int32_t expected = 100;
    size_t i = 0;
    for (; i < left.size() && left[i] / 4096 == 1; ++i) {
        heard.calmUnbroken = heard.calmUnbroken && left[i] == aulotest::NativeTag(1, expected);
        expected = expected == 200 ? 100 : expected + 1;
    }
    heard.fightFrame = i;
    expected = 50;
    for (; i < left.size(); ++i) {
        heard.fightUnbroken = heard.fightUnbroken && left[i] == aulotest::NativeTag(3, expected);
        expected = expected == 250 ? 50 : expected + 1;
    }
    engine.engine->Stop(emitter, 0.0f);
    engine.Tick();
    return heard;
}

// Taking back the queued output lets a request be heard after the margin
// the driver protects instead of after every buffer the emitter queued,
// without a gap or a repeated frame.
TEST(NativeMusicEmitterTest, AnImmediateStateChangeIsHeardAfterTheProtectedMargin)
{
    int32_t notTaken = 0;
    const Heard queued = RequestFight(Ask::kQueued, &notTaken);
    int32_t taken = 0;
    const Heard immediate = RequestFight(Ask::kByHand, &taken);
    for (const Heard* heard : {&queued, &immediate}) {
        EXPECT_TRUE(heard->calmUnbroken);
        EXPECT_TRUE(heard->fightUnbroken);
        EXPECT_GT(heard->fightFrame, heard->requestFrame);
    }
    const size_t queuedDelay = queued.fightFrame - queued.requestFrame;
    const size_t immediateDelay = immediate.fightFrame - immediate.requestFrame;
    EXPECT_GT(taken, 0);
    // What was taken back is heard that much earlier.
    EXPECT_EQ(queuedDelay - immediateDelay, size_t(taken / 4));
    // The margin covers the next block or two of the mix.
    EXPECT_LE(immediateDelay, size_t(3 * EngineFixture::kBlockFrames));
    EXPECT_LT(immediateDelay, queuedDelay);
}

// The engine's own request does what a caller would by hand, on the tick
// that fills the emitter's buffers: the state is heard after the same margin.
TEST(NativeMusicEmitterTest, TheEnginesRequestIsHeardAsSoonAsTakingBackByHand)
{
    int32_t taken = 0;
    const Heard byHand = RequestFight(Ask::kByHand, &taken);
    int32_t none = 0;
    const Heard engine = RequestFight(Ask::kEngine, &none);
    EXPECT_TRUE(engine.calmUnbroken);
    EXPECT_TRUE(engine.fightUnbroken);
    EXPECT_EQ(engine.fightFrame - engine.requestFrame, byHand.fightFrame - byHand.requestFrame);
}

// What the engine's request answers, and a request made before the emitter
// started, which the music starts in.
TEST(NativeMusicEmitterTest, TheEnginesRequestAnswersWhetherTheStateIsTaken)
{
    EngineFixture engine;
    const std::string bytes =
        aulotest::WriteNativeMusic("{" + std::string(aulotest::kTaggedSegments) + "," + kStereoMusic + "}");
    const aulo::DataHandle music =
        engine.Load(bytes.data(), static_cast<int32_t>(bytes.size()), aulo::AuloEngine::kDecoderNative, nullptr, 0);
    const aulo::DataHandle tone = engine.LoadRaw(emittertest::Level(44100, 2, 1000), 2);
    const aulo::EmitterHandle early = engine.engine->CreateEmitter(music, aulo::EmitterParams{});
    engine.engine->Play(early);
    EXPECT_TRUE(engine.engine->RequestMusicState(early, "fight")) << "waits for the start";
    const aulo::EmitterHandle playing = engine.engine->CreateEmitter(music, aulo::EmitterParams{});
    // Bound by the first tick, as every emitter is, without being heard.
    const aulo::EmitterHandle plain = engine.engine->CreateEmitter(tone, aulo::EmitterParams{});
    const std::vector<int16_t> first = engine.Tick();
    EXPECT_EQ(first[0], aulotest::NativeTag(3, 50)) << "started in fight";
    engine.engine->Play(playing);
    engine.Tick();
    struct Row {
        const char* what;
        const aulo::EmitterHandle* emitter;
        const char* state;
        bool taken;
    };
    const aulo::EmitterHandle invalid;
    const Row rows[] = {
        {"no rule from fight", &early, "calm", false},
        {"no such state", &playing, "storm", false},
        {"no name", &playing, nullptr, false},
        {"no music", &plain, "fight", false},
        {"no emitter", &invalid, "fight", false},
        {"a rule from calm", &playing, "fight", true},
        {"then none from fight", &playing, "fight", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(engine.engine->RequestMusicState(*row.emitter, row.state), row.taken) << row.what;
    }
    for (const aulo::EmitterHandle* emitter : {&early, &playing, &plain}) {
        engine.engine->Stop(*emitter, 0.0f);
    }
    engine.Tick();
}

}  // namespace
