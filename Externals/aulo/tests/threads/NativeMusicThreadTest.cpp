#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../DecoderFixtures.h"
#include "../NativeMusicFixtures.h"
#include "aulo/decoder/DecoderNative.h"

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

}  // namespace
