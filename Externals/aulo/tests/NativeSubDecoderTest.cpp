#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DecoderFixtures.h"
#include "aulo/decoder/AuloNativeSubDecoderIMAADPCM.h"
#include "aulo/decoder/AuloNativeSubDecoderMPC.h"
#include "aulo/decoder/AuloNativeSubDecoderMSADPCM.h"
#include "aulo/decoder/AuloNativeSubDecoderPCM.h"
#include "aulo/decoder/DecoderMPC8.h"
#include "aulo/io/StreamMemoryBuffer.h"

namespace {

using aulo::AuloNativeSubDecoder;

uint32_t NativeLe32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

uint16_t NativeLe16(const std::string& bytes, size_t at)
{
    uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

// One segment over the "data" chunk of a WAV fixture, read in place: the
// segment bytes are those the WAV path decodes, so both must agree.
class OneSegment {
public:
    explicit OneSegment(const char* name, const std::vector<int32_t>& cues = {})
        : mFile(aulotest::DecoderFixture(name)),
          mReference(aulotest::DecoderFixture(std::string(name) + ".ref.raw")),
          mStream(aulo::MemoryBufferDesc{mFile.data(), static_cast<int32_t>(mFile.size())})
    {
        size_t at = 12;
        while (at + 8 <= mFile.size()) {
            const std::string id = mFile.substr(at, 4);
            const uint32_t size = NativeLe32(mFile, at + 4);
            if (id == "fmt ") {
                mLayout.formatTag = NativeLe16(mFile, at + 8);
                mLayout.channels = NativeLe16(mFile, at + 10);
                mLayout.sampleRate = NativeLe32(mFile, at + 12);
                mLayout.blockAlign = NativeLe16(mFile, at + 20);
                if (mLayout.formatTag == 2) {
                    mExtension.count = NativeLe16(mFile, at + 8 + 20);
                    for (int i = 0; i < mExtension.count; ++i) {
                        mExtension.coefficients[i][0] = static_cast<int16_t>(NativeLe16(mFile, at + 30 + 4 * i));
                        mExtension.coefficients[i][1] = static_cast<int16_t>(NativeLe16(mFile, at + 32 + 4 * i));
                    }
                }
            } else if (id == "data") {
                mLayout.dataOffset = static_cast<int32_t>(at + 8);
                mSegment.byteSize = size;
            }
            at += 8 + size + (size & 1);
        }
        const int32_t frames = static_cast<int32_t>(mReference.size() / (mLayout.channels * 2u));
        mSegment.frames = static_cast<uint32_t>(frames);
        mCues = cues.empty() ? std::vector<int32_t>{0, 0, frames - 1, frames - 1} : cues;
        mCueList = {mCues.data(), static_cast<int32_t>(mCues.size())};
        mLayout.segments = &mSegment;
        mLayout.segmentCount = 1;
        mLayout.cueLists = &mCueList;
        mCursor = mStream.CreateNewCursor();
        switch (mLayout.formatTag) {
        case 1:
            mDecoder = std::make_unique<aulo::AuloNativeSubDecoderPCM>(mCursor, mLayout);
            break;
        case 2:
            mDecoder = std::make_unique<aulo::AuloNativeSubDecoderMSADPCM>(mCursor, mLayout, &mExtension);
            break;
        default:
            mDecoder = std::make_unique<aulo::AuloNativeSubDecoderIMAADPCM>(mCursor, mLayout);
            break;
        }
    }
    ~OneSegment()
    {
        mDecoder.reset();
        mStream.DestroyCursor(mCursor);
    }

    AuloNativeSubDecoder& Decoder() { return *mDecoder; }
    const std::string& Reference() const { return mReference; }
    int FrameBytes() const { return mLayout.channels * 2; }

    // Everything slot C delivers, in odd-sized requests.
    std::string DecodeAll(size_t limit = 1 << 22)
    {
        std::string out;
        char buffer[999];
        while (out.size() < limit) {
            const int32_t n = mDecoder->DecodeCurrentSegment(buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            out.append(buffer, static_cast<size_t>(n));
        }
        return out.substr(0, limit);
    }

private:
    std::string mFile;
    std::string mReference;
    aulo::StreamMemoryBuffer mStream;
    aulo::StreamCursorInterface* mCursor = nullptr;
    aulo::NativeMusicLayout mLayout;
    aulo::SegmentInfo mSegment;
    std::vector<int32_t> mCues;
    aulo::CueList mCueList;
    aulo::FmtExtendedInfos mExtension;
    std::unique_ptr<AuloNativeSubDecoder> mDecoder;
};

const char* const kSegmentFixtures[] = {"tone44m.wav",     "sweep22s.wav",    "tone44m.ms.wav",
                                        "sweep22s.ms.wav", "tone44m.ima.wav", "sweep22s.ima.wav"};

TEST(NativeSubDecoderTest, ASegmentDecodesLikeTheWavPath)
{
    for (const char* name : kSegmentFixtures) {
        SCOPED_TRACE(name);
        OneSegment one(name);
        AuloNativeSubDecoder& decoder = one.Decoder();
        ASSERT_GT(decoder.GetFormat().channels, 0);
        const int fb = one.FrameBytes();
        const int32_t frames = static_cast<int32_t>(one.Reference().size()) / fb;

        decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 1, 0);
        EXPECT_EQ(one.DecodeAll(), one.Reference());

        // Seeking lands inside a block; skipping reads nothing yet lands alike.
        decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 1, 0);
        EXPECT_EQ(decoder.SeekCurrentSegment(1000), 0);
        EXPECT_EQ(one.DecodeAll(400 * fb), one.Reference().substr(1000 * fb, 400 * fb));
        EXPECT_EQ(decoder.SeekSegment(frames + 1, AuloNativeSubDecoder::kSlotC), -1);
        EXPECT_EQ(decoder.SeekSegment(-1, AuloNativeSubDecoder::kSlotC), 0) << "the restart position";
        EXPECT_EQ(decoder.SkipCurrentSegment(777 * fb), 777 * fb);
        EXPECT_EQ(one.DecodeAll(300 * fb), one.Reference().substr(777 * fb, 300 * fb));

        // Loop count 2 over cues 0, 100, 200, last: frames 0 to 200, then 100 to 200.
        OneSegment looped(name, {0, 100, 200, frames - 1});
        looped.Decoder().StartSegment(AuloNativeSubDecoder::kSlotC, 0, 2, 0);
        const std::string& ref = looped.Reference();
        EXPECT_EQ(looped.DecodeAll(), ref.substr(0, 201 * fb) + ref.substr(100 * fb, 101 * fb));
        // With the tail flag the last pass runs on to the last frame (what
        // follows it is the hand-over to the next segment's business).
        looped.Decoder().StartSegment(AuloNativeSubDecoder::kSlotC, 0, 2, 1);
        const std::string tail = ref.substr(0, 201 * fb) + ref.substr(100 * fb);
        EXPECT_EQ(looped.DecodeAll(tail.size()), tail);
    }
}

TEST(NativeSubDecoderTest, BlockBuffers)
{
    for (const char* name : {"tone44m.ms.wav", "tone44m.ima.wav"}) {
        SCOPED_TRACE(name);
        OneSegment one(name);
        AuloNativeSubDecoder& decoder = one.Decoder();
        EXPECT_EQ(decoder.AcquireBlockBuffer(), 0);
        EXPECT_EQ(decoder.AcquireBlockBuffer(), 1);
        EXPECT_EQ(decoder.AcquireBlockBuffer(), 2);
        EXPECT_EQ(decoder.AcquireBlockBuffer(), -1);
        decoder.ReleaseBlockBuffer(1);
        EXPECT_EQ(decoder.AcquireBlockBuffer(), 1);
        decoder.Reset();
        EXPECT_EQ(decoder.AcquireBlockBuffer(), 0);
        decoder.Reset();
    }
    OneSegment pcm("tone44m.wav");
    EXPECT_EQ(pcm.Decoder().AcquireBlockBuffer(), -1) << "PCM needs none";
}

}  // namespace

namespace {

TEST(NativeSubDecoderTest, MusepackSegmentsDecodeLikeTheMusepackPath)
{
    for (const char* name : {"tone44m.mpc", "sweep44s.mpc"}) {
        SCOPED_TRACE(name);
        const std::string mpc = aulotest::DecoderFixture(name);
        aulotest::OpenedSource direct(mpc, aulo::DecoderMPC8Factory);
        const std::string expected = aulotest::DecodeAll(direct.Cursor());
        const int32_t channels = direct.Channels();
        ASSERT_GT(channels, 0);
        const int32_t frames = direct.Cursor()->GetFormat().frames;

        // The segment lies inside a larger file.
        const std::string file = std::string(100, 'h') + std::string(20, 's') + mpc + std::string(30, 't');
        aulo::StreamMemoryBuffer stream(aulo::MemoryBufferDesc{file.data(), static_cast<int32_t>(file.size())});
        aulo::StreamCursorInterface* cursor = stream.CreateNewCursor();
        const aulo::SegmentInfo segment{20, static_cast<uint32_t>(mpc.size()), static_cast<uint32_t>(frames)};
        const int32_t cues[] = {0, 0, frames - 1, frames - 1};
        const aulo::CueList cueList{cues, 4};
        aulo::NativeMusicLayout layout;
        layout.formatTag = 0x800;
        layout.channels = static_cast<uint16_t>(channels);
        layout.sampleRate = 44100;
        layout.dataOffset = 100;
        layout.segments = &segment;
        layout.segmentCount = 1;
        layout.cueLists = &cueList;
        {
            aulo::AuloNativeSubDecoderMPC decoder(cursor, layout);
            decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 1, 0);
            std::string out;
            char buffer[999];
            int32_t n;
            while ((n = decoder.DecodeCurrentSegment(buffer, sizeof(buffer))) > 0) {
                out.append(buffer, static_cast<size_t>(n));
            }
            EXPECT_EQ(out, expected);

            const int fb = channels * 2;
            EXPECT_EQ(decoder.SeekCurrentSegment(frames + 1), -1);
            EXPECT_EQ(decoder.SeekCurrentSegment(3000), 0);
            ASSERT_EQ(decoder.DecodeCurrentSegment(buffer, 100 * fb), 100 * fb);
            EXPECT_EQ(std::string(buffer, size_t(100 * fb)), expected.substr(3000 * fb, 100 * fb));

            // A segment that is not Musepack stops the music.
            const aulo::SegmentInfo junk{0, 20, 100};
            layout.segments = &junk;
            aulo::AuloNativeSubDecoderMPC broken(cursor, layout);
            broken.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 1, 0);
            EXPECT_EQ(broken.DecodeCurrentSegment(buffer, sizeof(buffer)), 0);
            EXPECT_FALSE(broken.IsPlaying());
        }
        stream.DestroyCursor(cursor);
    }
}

}  // namespace
