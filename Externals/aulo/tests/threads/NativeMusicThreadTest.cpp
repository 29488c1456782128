#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "../DecoderFixtures.h"
#include "../EmitterFixtures.h"
#include "../NativeMusicFixtures.h"
#include "aulo/decoder/DecoderNative.h"
#include "aulo/decoder/DecoderNativeCursor.h"

namespace {

// Segments that overlap all the time (tails and pick-ups), so that every
// block is mixed.
const char* const kOverlapping = R"("states": [{"name": "calm", "playlist": 0}],
  "playlists": [{"loops": -1, "groups": [{"loops": -1, "elements": [
      {"segment": 1, "tail": 1}, {"segment": 3, "start": 1, "tail": 1}, {"segment": 4, "loops": 2, "tail": 1},
      {"segment": 3, "start": 1}]}]}])";

// Native music decodes on several threads at once (music emitters, every
// vehicle sound's update thread): two instances mixing at the same time
// each produce what one alone does.
TEST(NativeMusicThreadTest, TwoInstancesMixOnTwoThreadsAsOneAlone)
{
    const std::string bytes =
        aulotest::WriteNativeMusic("{" + std::string(aulotest::kTaggedSegments) + "," + kOverlapping + "}");
    ASSERT_FALSE(bytes.empty());
    aulotest::OpenedSource source(bytes, aulo::DecoderNativeFactory);
    // Different block sizes: the instances grow their mix buffers apart. (A
    // dropped segment fades out within one block, so each size has its own
    // reference.)
    const int32_t blocks[2] = {61, 997};
    std::vector<int16_t> alone[2];
    aulo::DecoderCursorInterface* cursors[2] = {source.OpenCursor(), source.OpenCursor()};
    for (int t = 0; t < 2; ++t) {
        ASSERT_NE(cursors[t], nullptr);
        alone[t] = aulotest::DecodeNative(cursors[t], 60000, blocks[t]);
        ASSERT_EQ(alone[t].size(), 60000u);
        cursors[t]->Rewind();
    }
    std::vector<int16_t> outputs[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t]() { outputs[t] = aulotest::DecodeNative(cursors[t], 60000, blocks[t]); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 2; ++t) {
        EXPECT_TRUE(outputs[t] == alone[t]) << "instance " << t;
        source.CloseCursor(cursors[t]);
    }
}

// The game asks for music states on its own thread while the engine's tick
// fills and takes back the emitter's buffers: every request is answered, the
// ones taken are applied in turn, and the thread sanitizer sees both sides.
TEST(NativeMusicThreadTest, StatesRequestedFromTheGameThreadWhileTheTickFills)
{
    emittertest::EngineFixture engine;
    const std::string bytes = aulotest::WriteNativeMusic("{" + std::string(aulotest::kTaggedSegments) +
                                                         R"(, "format": {"channels": 2, "rate": 44100, "blockAlign": 4},
             "states": [{"name": "calm", "playlist": 0}, {"name": "fight", "playlist": 1}],
             "rules": [{"sync": 0}],
             "transitions": [{"from": 0, "to": 0}, {"from": 0, "to": 1, "rule": 0, "reset": 1},
                             {"from": 1, "to": 0, "rule": 0, "reset": 1}, {"from": 1, "to": 1}],
             "playlists": [{"groups": [{"elements": [{"segment": 1, "loops": 100000}]}]},
                           {"groups": [{"elements": [{"segment": 3, "loops": 100000}]}]}]})");
    ASSERT_FALSE(bytes.empty());
    const aulo::DataHandle data =
        engine.Load(bytes.data(), static_cast<int32_t>(bytes.size()), aulo::AuloEngine::kDecoderNative, nullptr, 0);
    const aulo::EmitterHandle music = engine.engine->CreateEmitter(data, aulo::EmitterParams{});
    engine.engine->Play(music);
    engine.Tick();

    constexpr int kRequests = 200;
    std::atomic<bool> done{false};
    int taken = 0;
    std::thread game([&] {
        for (int i = 0; i < kRequests; ++i) {
            taken += engine.engine->RequestMusicState(music, i % 2 == 0 ? "fight" : "calm") ? 1 : 0;
        }
        done = true;
    });
    while (!done.load()) {
        engine.Tick();
    }
    game.join();
    // Each state is taken only from the other one and every request is
    // measured from the newest before it (or, once the tick applied them
    // all, the state they led to), so every answer is yes, however the
    // tick's decodes fell between them. The requests are applied one per
    // decode, as the buffers free up.
    EXPECT_EQ(taken, kRequests);
    for (int i = 0; i < 8; ++i) {
        engine.Tick();
    }
    EXPECT_TRUE(engine.engine->IsPlaying(music));
    engine.engine->Stop(music, 0.0f);
    engine.Tick();
}

}  // namespace
