#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DecoderFixtures.h"
#include "NativeMusicFixtures.h"
#include "aulo/decoder/AuloNativeSubDecoder.h"
#include "aulo/decoder/DecoderNative.h"
#include "aulo/decoder/DecoderNativeCursor.h"

namespace {

// Calm plays segments of every kind round and round; fight plays segment
// 2 round and round; the rules between them act at once.
const char* const kRoundAndRound = R"("states": [{"name": "calm", "playlist": 0}, {"name": "fight", "playlist": 1}],
  "rules": [{"sync": 0}],
  "transitions": [{"from": 0, "to": 0}, {"from": 0, "to": 1, "rule": 0}, {"from": 1, "to": 0, "rule": 0}],
  "playlists": [{"loops": -1, "groups": [{"loops": -1, "elements": [{"segment": 1, "loops": 5}, {"segment": 2},
                  {"segment": 3, "start": 1}, {"segment": 4, "loops": 3, "tail": 1}, {"segment": 5}]}]},
                {"loops": -1, "groups": [{"loops": -1, "elements": [{"segment": 2}]}]}])";

// One second of the files' mono 22050 Hz output, and a tenth of it.
constexpr int32_t kSecond = 44100;
constexpr int32_t kTenth = 4410;

class NativeCursorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mBytes = aulotest::WriteNativeMusic("{" + std::string(aulotest::kTaggedSegments) + "," + kRoundAndRound + "}");
        ASSERT_FALSE(mBytes.empty());
        mSource = std::make_unique<aulotest::OpenedSource>(mBytes, aulo::DecoderNativeFactory);
        ASSERT_NE(Cursor(), nullptr);
        ASSERT_EQ(Cursor()->GetFormat().channels, 1);
    }
    aulo::DecoderNativeCursor* Cursor() const { return static_cast<aulo::DecoderNativeCursor*>(mSource->Cursor()); }
    // `count` Decode calls of `bytes` each, as raw bytes.
    static std::string Decode(aulo::DecoderCursorInterface* cursor, int32_t count, int32_t bytes)
    {
        std::string out;
        std::string buffer(size_t(bytes), '\0');
        for (int32_t i = 0; i < count; ++i) {
            const int32_t n = cursor->Decode(buffer.data(), bytes);
            out.append(buffer.data(), size_t(n > 0 ? n : 0));
        }
        return out;
    }
    // What an untouched cursor of the same file produces.
    std::string Reference(int32_t count, int32_t bytes)
    {
        aulo::DecoderCursorInterface* other = mSource->OpenCursor();
        std::string out = Decode(other, count, bytes);
        mSource->CloseCursor(other);
        return out;
    }

    std::string mBytes;
    std::unique_ptr<aulotest::OpenedSource> mSource;
};

// The first Decode enters state 0 unless a request came first; later
// requests are applied one per Decode, in the order made.
TEST_F(NativeCursorTest, RequestsAreAppliedInOrderOnePerDecode)
{
    int16_t buffer[8];
    aulo::DecoderNativeCursor* cursor = Cursor();
    EXPECT_TRUE(cursor->CanSetState("fight")) << "nothing plays yet";
    EXPECT_TRUE(cursor->CanSetState("nowhere")) << "nothing plays yet";
    cursor->RequestState("nowhere");
    cursor->RequestState("fight");
    ASSERT_EQ(cursor->Decode(buffer, sizeof(buffer)), int32_t(sizeof(buffer)));
    EXPECT_EQ(cursor->GetSubDecoder()->GetCurrentState(), 1) << "the request instead of state 0";
    EXPECT_EQ(aulotest::DescribeTag(buffer[0]), "2:0");

    cursor->Rewind();
    ASSERT_EQ(cursor->Decode(buffer, sizeof(buffer)), int32_t(sizeof(buffer)));
    EXPECT_EQ(cursor->GetSubDecoder()->GetCurrentState(), 0) << "a restart enters state 0";
    EXPECT_EQ(aulotest::DescribeTag(buffer[0]), "1:100");
    EXPECT_FALSE(cursor->CanSetState("nowhere"));
    EXPECT_FALSE(cursor->CanSetState("calm")) << "calm has no rule to itself";
    cursor->RequestState("fight");
    EXPECT_TRUE(cursor->CanSetState("calm")) << "measured from the pending request";
    cursor->RequestState("calm");
    for (int32_t expected : {1, 0, 0}) {
        cursor->Decode(buffer, sizeof(buffer));
        EXPECT_EQ(cursor->GetSubDecoder()->GetCurrentState(), expected);
    }
}

// Rewindable output: none until a snapshot follows the last change, then
// back to the newer snapshot, and once the older one follows the change,
// back to that one.
TEST_F(NativeCursorTest, RewindableBytesStartAfterTheLastChange)
{
    struct Row {
        int32_t decodes;
        const char* request;
        int32_t rewindable;
    };
    const Row rows[] = {
        {6, nullptr, 0},                  // the only snapshot is as old as the start
        {6, nullptr, kTenth},             // a second on: the newer snapshot
        {10, nullptr, kSecond + kTenth},  // two seconds on: the older one follows the start too
        {1, "fight", 0},                  // right after a change
        {11, nullptr, kSecond + kTenth},
    };
    aulo::DecoderNativeCursor* cursor = Cursor();
    int32_t decodes = 0;
    for (const Row& row : rows) {
        if (row.request) {
            cursor->RequestState(row.request);
        }
        Decode(cursor, row.decodes, kTenth);
        decodes += row.decodes;
        EXPECT_EQ(cursor->GetRewindableBytes(), row.rewindable) << "after " << decodes << " decodes";
    }
}

// Taking output back and decoding again gives the same samples, whether
// it goes back to the newer or the older snapshot; beyond what may be taken
// back nothing happens.
TEST_F(NativeCursorTest, TakenBackOutputIsDecodedAgainAlike)
{
    // The output does not depend on the block sizes: other ones after the
    // take-back.
    const std::string reference = Reference(1200, 128);
    for (int32_t amount : {1, 2, 3, 0}) {
        SCOPED_TRACE(amount);
        aulo::DecoderNativeCursor* cursor = Cursor();
        cursor->Rewind();
        std::string out = Decode(cursor, 900, 128);
        const int32_t most = cursor->GetRewindableBytes();
        ASSERT_GT(most, kSecond) << "back to the older snapshot";
        // A whole, a half (to a frame), a frame, or more than allowed.
        const int32_t n = amount == 1 ? most : amount == 2 ? most / 4 * 2 : amount == 3 ? 2 : most + 2;
        cursor->RewindBytes(n);
        if (amount != 0) {
            out.resize(out.size() - size_t(n));
        }
        while (out.size() < reference.size()) {
            out += Decode(cursor, 1, 74);
        }
        EXPECT_EQ(out.substr(0, reference.size()), reference);
    }
}

// Native music has no frame positions: seeking changes nothing; restarting
// plays the beginning again and forgets the requests.
TEST_F(NativeCursorTest, SeekKeepsTheOutputAndRewindRestarts)
{
    const std::string reference = Reference(12, kTenth);
    aulo::DecoderNativeCursor* cursor = Cursor();
    std::string out = Decode(cursor, 5, kTenth);
    EXPECT_EQ(cursor->Seek(12345), 0);
    EXPECT_EQ(cursor->Seek(0), 0);
    out += Decode(cursor, 7, kTenth);
    EXPECT_EQ(out, reference);

    cursor->RequestState("fight");
    cursor->Rewind();
    EXPECT_EQ(Decode(cursor, 12, kTenth), reference);
}

// Files that cannot play give a cursor of a zero format that decodes
// nothing.
TEST(NativeCursorFailureTest, FilesThatCannotPlayGiveAZeroFormat)
{
    const char* const rows[] = {
        R"("format": {"tag": 3}, )",
        R"("format": {"tag": 2, "blockAlign": 36}, )",  // MS ADPCM without its coefficients
        R"("magic": "AulX", )",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        const std::string bytes = aulotest::WriteNativeMusic(std::string("{") + row + aulotest::kTaggedSegments +
                                                             R"(, "states": [{"name": "calm", "playlist": 0}],
            "playlists": [{"groups": [{"elements": [{"segment": 1}]}]}]})");
        ASSERT_FALSE(bytes.empty());
        aulotest::OpenedSource source(bytes, aulo::DecoderNativeFactory);
        auto* cursor = static_cast<aulo::DecoderNativeCursor*>(source.Cursor());
        ASSERT_NE(cursor, nullptr);
        const aulo::TrackParams& format = cursor->GetFormat();
        EXPECT_EQ((std::vector<int32_t>{format.channels, format.sampleRate, format.bitsPerSample, format.frames}),
                  std::vector<int32_t>(4, 0));
        int16_t buffer[8];
        EXPECT_EQ(cursor->Decode(buffer, sizeof(buffer)), 0);
        EXPECT_FALSE(cursor->HasData());
        EXPECT_EQ(cursor->GetRewindableBytes(), 0);
        cursor->RewindBytes(4);
        EXPECT_FALSE(cursor->CanSetState("calm"));
    }
}

}  // namespace
