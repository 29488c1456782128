#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DecoderFixtures.h"
#include "NativeMusicFixtures.h"
#include "aulo/decoder/DecoderNative.h"

namespace {

// A segment's frames as its codec decodes them on its own.
struct CodedSegment {
    std::string json;
    std::vector<int16_t> frames;
};

std::vector<int16_t> ReferenceFrames(const std::string& name, size_t first, size_t count)
{
    const std::string raw = aulotest::DecoderFixture(name + ".ref.raw");
    std::vector<int16_t> out(count);
    if (raw.size() >= (first + count) * 2) {
        std::memcpy(out.data(), raw.data() + first * 2, count * 2);
    } else {
        out.clear();
    }
    return out;
}

// The segments of the wanted codec: blocks of the mono 44.1 kHz tone of the
// decoder fixtures, or the whole Musepack tone twice.
std::vector<CodedSegment> Segments(const std::string& codec)
{
    const std::string folder = AULO_TESTS_DIR "/decoders/";
    if (codec == "mpc") {
        const std::vector<int16_t> all = ReferenceFrames("tone44m.mpc", 0, 6615);
        const std::string json = R"({"mpc": ")" + folder + R"(tone44m.mpc", "frames": 6615)";
        return {{json, all}, {json, all}};
    }
    const std::string file = codec == "ima" ? "tone44m.ima.wav" : "tone44m.ms.wav";
    const int32_t perBlock = codec == "ima" ? 505 : 2036;
    const int32_t blocks = codec == "ima" ? 4 : 1;
    std::vector<CodedSegment> out;
    for (int32_t s = 0; s < 2; ++s) {
        out.push_back({R"({"wav": ")" + folder + file + R"(", "first": )" + std::to_string(s * blocks) +
                           R"(, "blocks": )" + std::to_string(blocks),
                       ReferenceFrames(file, size_t(s * blocks * perBlock), size_t(blocks * perBlock))});
    }
    return out;
}

// The PCM twins' structure played with coded segments: the first segment
// twice from its entry cue with its tail, the second picked up so that its
// entry cue meets the first one's exit cue. Every sample matches the codec's
// own decoding of the same frames, mixed alike.
TEST(NativeMusicCodecTest, CodedSegmentsPlayTheRunsOfTheirPcmTwins)
{
    struct Row {
        const char* codec;
        int tolerance;
    };
    for (const Row& row : {Row{"ima", 0}, Row{"ms", 0}, Row{"mpc", 0}}) {
        SCOPED_TRACE(row.codec);
        std::vector<CodedSegment> segments = Segments(row.codec);
        ASSERT_FALSE(segments[0].frames.empty());
        ASSERT_FALSE(segments[1].frames.empty());
        const int32_t lengthA = int32_t(segments[0].frames.size());
        const int32_t lengthB = int32_t(segments[1].frames.size());
        const int32_t entryA = lengthA / 4;
        const int32_t exitA = lengthA / 2;
        const int32_t entryB = lengthB / 8;
        const int32_t exitB = lengthB * 3 / 4;
        // The writer takes an ADPCM format from the WAV file; Musepack's is given.
        const std::string format = std::string(row.codec) == "mpc"
                                       ? R"("format": {"tag": 2048, "channels": 1, "rate": 44100, "blockAlign": 2}, )"
                                       : "";
        const std::string scenario = "{" + format + R"("segments": [)" + segments[0].json + R"(, "cues": [)" +
                                     std::to_string(entryA) + ", " + std::to_string(exitA) + "]}, " + segments[1].json +
                                     R"(, "cues": [)" + std::to_string(entryB) + ", " + std::to_string(exitB) + R"(]}],
               "states": [{"name": "calm", "playlist": 0}],
               "playlists": [{"groups": [{"elements": [{"segment": 0, "loops": 2, "tail": 1},
                                                       {"segment": 1, "start": 1}]}]}]})";
        const std::string bytes = aulotest::WriteNativeMusic(scenario);
        ASSERT_FALSE(bytes.empty());
        aulotest::OpenedSource source(bytes, aulo::DecoderNativeFactory);
        ASSERT_NE(source.Cursor(), nullptr);
        ASSERT_EQ(source.Cursor()->GetFormat().channels, 1);

        std::vector<int32_t> expected;
        auto add = [&expected](size_t at, const std::vector<int16_t>& frames, int32_t first, int32_t last) {
            for (int32_t f = first; f <= last; ++f, ++at) {
                if (expected.size() <= at) {
                    expected.resize(at + 1, 0);
                }
                expected[at] += frames[size_t(f)];
            }
        };
        const size_t secondPass = size_t(exitA - entryA + 1);
        add(0, segments[0].frames, entryA, exitA);
        add(secondPass, segments[0].frames, entryA, lengthA - 1);
        add(secondPass + size_t(exitA - entryB - entryA), segments[1].frames, 0, exitB);
        for (int32_t& sample : expected) {
            sample = sample < -32768 ? -32768 : sample > 32767 ? 32767 : sample;
        }

        const std::vector<int16_t> out = aulotest::DecodeNative(source.Cursor(), 100000, 441);
        ASSERT_EQ(out.size(), expected.size());
        int worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            const int difference = std::abs(out[i] - expected[i]);
            if (difference > worst) {
                worst = difference;
                at = i;
            }
        }
        EXPECT_LE(worst, row.tolerance) << "at output frame " << at;
    }
}

}  // namespace
