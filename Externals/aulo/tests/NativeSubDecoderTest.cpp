/*
 * Tests the sub-decoders that play music segments from three slots, A, B and C, against reference
 * output and against one another. OneSegment wraps the data of a WAV fixture as a single segment;
 * ConstantSegments builds segments of constant samples in memory, so that mixes and fades can be
 * worked out by hand. A test starts segments in slots, then decodes, seeks or skips, and compares
 * samples or slot fields. Skipping and restored snapshots are held to the results of plain
 * decoding. Both helpers keep bytes, cues and layout as members, because the stream and the layout
 * point into them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "DecoderFixtures.h"
#include "aulo/core/Random.h"
#include "aulo/decoder/AuloNativeSubDecoderIMAADPCM.h"
#include "aulo/decoder/AuloNativeSubDecoderMPC.h"
#include "aulo/decoder/AuloNativeSubDecoderMSADPCM.h"
#include "aulo/decoder/AuloNativeSubDecoderPCM.h"
#include "aulo/decoder/DecoderMPC8.h"
#include "aulo/decoder/NativePlaylistsManager.h"
#include "aulo/io/StreamMemoryBuffer.h"
#include "zkf/mem/MemoryImpl.h"

namespace {

using aulo::AuloNativeSubDecoder;

// Reads in the host's byte order, which is the file's on a little-endian machine. memcpy allows an
// offset of any alignment; the caller makes sure that four bytes are there.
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
    // Walks the chunks of the WAV file to fill the layout, then picks the decoder by format tag.
    // `cues` holds the first frame, the loop start, the loop end and the last frame, ends
    // included; left empty, the loop spans the whole segment.
    explicit OneSegment(const char* name, const std::vector<int32_t>& cues = {})
        : mFile(aulotest::DecoderFixture(name)),
          mReference(aulotest::DecoderFixture(std::string(name) + ".ref.raw")),
          mStream(aulo::MemoryBufferDesc{mFile.data(), static_cast<int32_t>(mFile.size())})
    {
        // Skips the 12-byte RIFF header, to the first chunk.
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
                    // MS ADPCM follows the 18 bytes of the common format fields with the samples
                    // per block, then the coefficient count at byte 20 and the pairs from byte 22.
                    // Pair 1 thus lies at `at + 34` and `at + 36`.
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
            // Chunks are padded to an even length: one of 21 bytes moves `at` on by 8 + 21 + 1 =
            // 30.
            at += 8 + size + (size & 1);
        }
        // The reference holds 16-bit samples, so its size gives the exact frame count, which whole
        // ADPCM blocks may exceed.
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
        // The decoder was built on the cursor, so it goes first; the stream, which destroys the
        // cursor, outlives both as a member.
        mDecoder.reset();
        mStream.DestroyCursor(mCursor);
    }

    AuloNativeSubDecoder& Decoder() { return *mDecoder; }
    // Valid for the MS and IMA fixtures only: the cast is unchecked, and a PCM decoder is of
    // another type.
    aulo::AuloNativeSubDecoderADPCM& Adpcm() { return static_cast<aulo::AuloNativeSubDecoderADPCM&>(*mDecoder); }
    int BlockAlign() const { return mLayout.blockAlign; }
    // Keeps only the first `bytes` bytes of the segment, of `frames` frames.
    void Truncate(uint32_t bytes, uint32_t frames)
    {
        // The layout points at this record. Call it before the segment is started, as positions
        // and ends are set up from there.
        mSegment.byteSize = bytes;
        mSegment.frames = frames;
    }
    const std::string& Reference() const { return mReference; }
    int FrameBytes() const { return mLayout.channels * 2; }

    // Everything slot C delivers, up to `limit` bytes, in odd-sized requests.
    std::string DecodeAll(size_t limit = 1 << 22)
    {
        std::string out;
        // An odd size is no multiple of a 16-bit frame, so requests end in the middle of one and
        // the decoder has to cope with that.
        char buffer[999];
        while (out.size() < limit) {
            // The last request is cut to what is missing, so the decoder is not moved beyond
            // `limit`. Tests that save a state or skip afterwards depend on this.
            const size_t want = limit - out.size() < sizeof(buffer) ? limit - out.size() : sizeof(buffer);
            const int32_t n = mDecoder->DecodeCurrentSegment(buffer, static_cast<int32_t>(want));
            if (n <= 0) {
                break;
            }
            out.append(buffer, static_cast<size_t>(n));
        }
        return out.substr(0, limit);
    }

private:
    // Declared before the stream, which is constructed from a pointer to these bytes.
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

// Two fixtures each for PCM, MS ADPCM and IMA ADPCM. Each must have more than 3000 frames, as the
// snapshot test sets its last cue there.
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

        // The arguments are the slot, the segment index, the loop count and the tail flag.
        decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 1, 0);
        EXPECT_EQ(one.DecodeAll(), one.Reference());

        // Seeking lands inside a block; skipping reads nothing yet lands alike.
        decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 1, 0);
        // The IMA fixtures hold 505 frames per block, so frame 1000 is frame 495 of the second
        // block, and the decoder has to drop what comes before it.
        EXPECT_EQ(decoder.SeekCurrentSegment(1000), 0);
        EXPECT_EQ(one.DecodeAll(400 * fb), one.Reference().substr(1000 * fb, 400 * fb));
        EXPECT_EQ(decoder.SeekSegment(frames + 1, AuloNativeSubDecoder::kSlotC), -1);
        EXPECT_EQ(decoder.SeekSegment(-1, AuloNativeSubDecoder::kSlotC), 0) << "the restart position";
        // The restart position is frame 0 here, so skipping 777 frames from it must land on frame
        // 777.
        EXPECT_EQ(decoder.SkipCurrentSegment(777 * fb), 777 * fb);
        EXPECT_EQ(one.DecodeAll(300 * fb), one.Reference().substr(777 * fb, 300 * fb));

        // Loop count 2 over cues 0, 100, 200, last: frames 0 to 200, then 100 to 200.
        OneSegment looped(name, {0, 100, 200, frames - 1});
        looped.Decoder().StartSegment(AuloNativeSubDecoder::kSlotC, 0, 2, 0);
        const std::string& ref = looped.Reference();
        // The loop end is included: the first pass gives 201 frames, the second 101.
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
        // There are three buffers, as many as slots. The lowest free index is handed out, and -1
        // when none is left.
        EXPECT_EQ(decoder.AcquireBlockBuffer(), 0);
        EXPECT_EQ(decoder.AcquireBlockBuffer(), 1);
        EXPECT_EQ(decoder.AcquireBlockBuffer(), 2);
        EXPECT_EQ(decoder.AcquireBlockBuffer(), -1);
        decoder.ReleaseBlockBuffer(1);
        EXPECT_EQ(decoder.AcquireBlockBuffer(), 1);
        decoder.Reset();
        // Getting index 0 again shows that Reset freed all that were taken.
        EXPECT_EQ(decoder.AcquireBlockBuffer(), 0);
        decoder.Reset();
    }
    OneSegment pcm("tone44m.wav");
    EXPECT_EQ(pcm.Decoder().AcquireBlockBuffer(), -1) << "PCM needs none";
}

// The fields a skip or a decode moves on, side by side.
std::vector<int32_t> SlotFields(const aulo::SegmentSlot& s)
{
    // Fade fields are left out; the test that sets fades compares them itself.
    return {s.segment, s.position, s.restartPosition, s.endPosition, s.loopsRemaining, s.state, s.blockBuffer};
}

TEST(NativeSubDecoderTest, ARestoredSnapshotReplaysWhatFollowedItsSave)
{
    for (const char* name : kSegmentFixtures) {
        SCOPED_TRACE(name);
        // With three loops and no tail the segment delivers 2601 + 2 * 2501 = 7603 frames, enough
        // for the 1234 + 4000 decoded below.
        OneSegment one(name, {0, 100, 2600, 3000});
        AuloNativeSubDecoder& decoder = one.Decoder();
        const int fb = one.FrameBytes();
        decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 3, 0);
        one.DecodeAll(1234 * fb);
        aulo::NativeSubDecoderState saved;
        decoder.SaveState(saved);
        // These frames run from 1234 to 5234 of the output and cross both jumps back to the loop
        // start, at 2601 and 5102.
        const std::string after = one.DecodeAll(4000 * fb);
        ASSERT_EQ(after.size(), size_t(4000 * fb)) << "the loop region is passed more than once";

        // Another position and fresh buffers: the restore brings the moment back.
        decoder.Reset();
        decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 1, 0);
        one.DecodeAll(77 * fb);
        decoder.RestoreState(saved);
        EXPECT_EQ(decoder.ActiveSlots(), 1);
        EXPECT_EQ(one.DecodeAll(4000 * fb), after);

        // Skipping after a restore ends where decoding ends, and the output
        // goes on alike.
        decoder.RestoreState(saved);
        // The skip crosses a jump as well: it ends 3734 frames into the output, 1133 beyond the
        // first jump, which is frame 1233 of the segment.
        ASSERT_EQ(decoder.SkipCurrentSegment(2500 * fb), 2500 * fb);
        aulo::NativeSubDecoderState skipped;
        decoder.SaveState(skipped);
        // Taken after the save above, so that decoding these frames does not alter the state to be
        // compared.
        const std::string skippedNext = one.DecodeAll(500 * fb);
        decoder.RestoreState(saved);
        one.DecodeAll(2500 * fb);
        aulo::NativeSubDecoderState decoded;
        decoder.SaveState(decoded);
        EXPECT_EQ(SlotFields(skipped.slots[AuloNativeSubDecoder::kSlotC]),
                  SlotFields(decoded.slots[AuloNativeSubDecoder::kSlotC]));
        EXPECT_EQ(skippedNext, after.substr(2500 * fb, 500 * fb));
        decoder.Reset();
    }
}

TEST(NativeSubDecoderTest, ARestoredSnapshotKeepsTheBlockBuffersInUse)
{
    OneSegment one("tone44m.ima.wav");
    aulo::AuloNativeSubDecoderADPCM& decoder = one.Adpcm();
    decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 1, 0);
    decoder.StartSegment(AuloNativeSubDecoder::kSlotB, 0, 1, 0);
    // Given to the slot by hand, as nothing has been decoded that would make it take one. Slot C
    // stays without a buffer.
    decoder.Slot(AuloNativeSubDecoder::kSlotB).blockBuffer = decoder.AcquireBlockBuffer();
    decoder.Slot(AuloNativeSubDecoder::kSlotA).state = aulo::SegmentSlot::kFinished;
    aulo::NativeSubDecoderState saved;
    decoder.SaveState(saved);
    decoder.Reset();
    // Without this check the next one could pass merely because the buffer had never been freed.
    EXPECT_FALSE(decoder.IsBlockBufferInUse(0));
    decoder.RestoreState(saved);
    EXPECT_TRUE(decoder.IsBlockBufferInUse(0));
    EXPECT_FALSE(decoder.IsBlockBufferInUse(1));
    EXPECT_EQ(decoder.Slot(AuloNativeSubDecoder::kSlotB).resync, 1) << "playing: decoded again before use";
    EXPECT_EQ(decoder.Slot(AuloNativeSubDecoder::kSlotC).resync, 1);
    // Slot A is marked finished, so there is nothing to decode again for it.
    EXPECT_EQ(decoder.Slot(AuloNativeSubDecoder::kSlotA).resync, 0);
    decoder.Reset();
}

TEST(NativeSubDecoderTest, ClearingSlots)
{
    OneSegment one("tone44m.ms.wav");
    aulo::AuloNativeSubDecoderADPCM& decoder = one.Adpcm();
    decoder.StartSegment(AuloNativeSubDecoder::kSlotB, 0, 1, 0);
    decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 1, 0);
    char buffer[64];
    // Decoding makes slot B take the first block buffer, which the clearing below has to give
    // back.
    ASSERT_GT(decoder.DecodeSegment(buffer, sizeof(buffer), AuloNativeSubDecoder::kSlotB), 0);
    ASSERT_TRUE(decoder.IsBlockBufferInUse(0));

    // A slot still playing keeps counting; its block buffer is freed.
    decoder.ClearSlot(AuloNativeSubDecoder::kSlotB);
    EXPECT_FALSE(decoder.IsBlockBufferInUse(0));
    // Clearing takes a slot off the count if it has finished. Slot B was still playing, so the
    // count stays although the slot is idle now.
    EXPECT_EQ(decoder.ActiveSlots(), 2);
    EXPECT_EQ(decoder.Slot(AuloNativeSubDecoder::kSlotB).state, aulo::SegmentSlot::kIdle);
    EXPECT_EQ(decoder.Slot(AuloNativeSubDecoder::kSlotB).kind, aulo::SegmentSlot::kFading);
    EXPECT_TRUE(decoder.IsPlaying());

    // A finished slot C leaves the count and stops the music.
    decoder.Slot(AuloNativeSubDecoder::kSlotC).state = aulo::SegmentSlot::kFinished;
    decoder.ClearSlot(AuloNativeSubDecoder::kSlotC);
    EXPECT_EQ(decoder.ActiveSlots(), 1);
    EXPECT_FALSE(decoder.IsPlaying());
}

// Skipping counts the frames of the block it lands in from the block's size
// alone; a short last block counts what decoding it yields (a partial group
// of IMA nibbles gives none), and one shorter than its header ends the data.
TEST(NativeSubDecoderTest, SkippingCountsTheBlockItLandsIn)
{
    struct Row {
        const char* name;
        int32_t samplesPerBlock;
        uint32_t tailBytes;
        int32_t tailFrames;
    };
    // With one channel an MS block has a 7-byte header that yields 2 frames, then 2 per byte: 10
    // bytes give 2 + 3 * 2 = 8. With two channels the header takes 14 bytes and each further byte
    // gives one frame, so 17 give 5. A mono IMA block has a 4-byte header for 1 frame, then 8
    // frames per 4 bytes: 12 bytes give 17, while 7 give 1.
    const Row rows[] = {
        {"tone44m.ms.wav", 2036, 1024, 2036}, {"tone44m.ms.wav", 2036, 10, 8},  {"tone44m.ms.wav", 2036, 6, 0},
        {"sweep22s.ms.wav", 1012, 17, 5},     {"tone44m.ima.wav", 505, 7, 1},   {"tone44m.ima.wav", 505, 12, 17},
        {"tone44m.ima.wav", 505, 3, 0},       {"sweep22s.ima.wav", 505, 11, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " tail " + std::to_string(row.tailBytes));
        OneSegment one(row.name);
        const int fb = one.FrameBytes();
        // The first frame of the third block, the one that is cut short.
        const int32_t start = 2 * row.samplesPerBlock;
        // Claims more frames than the tail can yield, so that the bytes and not the frame count
        // end the data.
        one.Truncate(2 * one.BlockAlign() + row.tailBytes, static_cast<uint32_t>(start + 3000));
        aulo::AuloNativeSubDecoderADPCM& decoder = one.Adpcm();
        decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 1, 0);
        ASSERT_EQ(one.DecodeAll(5 * fb), one.Reference().substr(0, 5 * fb));
        const int index = decoder.Slot(AuloNativeSubDecoder::kSlotC).blockBuffer;
        // Lands exactly on the third block. In the first row that is 5 + 4067 = 4072 = 2 * 2036.
        ASSERT_EQ(decoder.SkipCurrentSegment((start - 5) * fb), (start - 5) * fb);
        EXPECT_EQ(decoder.BlockBufferFrames(index), row.tailFrames);
        // None of the block's frames has been passed yet. The count is known before the decoding
        // below takes place.
        EXPECT_EQ(decoder.BlockBufferTaken(index), 0);
        EXPECT_EQ(one.DecodeAll(), one.Reference().substr(start * fb, row.tailFrames * fb)) << "decoding agrees";

        decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 1, 0);
        ASSERT_EQ(one.DecodeAll(fb), one.Reference().substr(0, fb));
        EXPECT_EQ(decoder.Slot(AuloNativeSubDecoder::kSlotC).blockBuffer, index) << "a new start frees the buffer";
        // This skip stays inside the first block, so the one frame decoded and the 8 skipped add
        // up to 9 taken.
        ASSERT_EQ(decoder.SkipCurrentSegment(8 * fb), 8 * fb);
        EXPECT_EQ(decoder.BlockBufferFrames(index), row.samplesPerBlock) << "a whole block";
        EXPECT_EQ(decoder.BlockBufferTaken(index), 9);
    }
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
        // The offset counts from `dataOffset`: 100 + 20 leads to the first byte of the fixture.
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
            // Both decoders live in this inner block, because they must be gone before the cursor
            // is destroyed.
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
            // The segment has been decoded to its end and a seek has just been refused; a valid
            // seek still brings it back to life.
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

namespace {

// Mono PCM segments of constant samples, in memory, with a PCM sub-decoder.
class ConstantSegments {
public:
    // Lays the segments end to end, one per value: with 500 frames each, the second starts at byte
    // 1000. A playlist manager passed in is only pointed to, so it has to outlive this object.
    ConstantSegments(std::initializer_list<int16_t> values, int32_t frames,
                     aulo::NativePlaylistsManager* playlists = nullptr)
    {
        for (int16_t value : values) {
            mSegments.push_back({static_cast<uint32_t>(mBytes.size()), uint32_t(frames) * 2, uint32_t(frames)});
            for (int32_t i = 0; i < frames; ++i) {
                mBytes.append(reinterpret_cast<const char*>(&value), 2);
            }
        }
        // One set of cues serves all segments, as they have the same length.
        mCues = {0, 0, frames - 1, frames - 1};
        for (size_t i = 0; i < mSegments.size(); ++i) {
            mCueLists.push_back({mCues.data(), 4});
        }
        mLayout.formatTag = 1;
        mLayout.channels = 1;
        mLayout.sampleRate = 22050;
        mLayout.blockAlign = 2;
        // The pointers are taken once the vectors are complete, since growing them could move
        // their contents.
        mLayout.segments = mSegments.data();
        mLayout.segmentCount = static_cast<int32_t>(mSegments.size());
        mLayout.cueLists = mCueLists.data();
        mLayout.playlists = playlists;
        // Created only now for the same reason: appending to `mBytes` could have moved the bytes
        // it reads.
        mStream = std::make_unique<aulo::StreamMemoryBuffer>(
            aulo::MemoryBufferDesc{mBytes.data(), static_cast<int32_t>(mBytes.size())});
        mCursor = mStream->CreateNewCursor();
        mDecoder = std::make_unique<aulo::AuloNativeSubDecoderPCM>(mCursor, mLayout);
    }
    ~ConstantSegments()
    {
        mDecoder.reset();
        mStream->DestroyCursor(mCursor);
        // The mix buffer is static, shared by the sub-decoders, so no single decoder's destructor
        // accounts for it.
        AuloNativeSubDecoder::ReleaseMixBuffer();
    }

    AuloNativeSubDecoder& Decoder() { return *mDecoder; }
    std::vector<int16_t> Decode(int32_t frames)
    {
        std::vector<int16_t> out(static_cast<size_t>(frames));
        // Decode counts in bytes, two per mono frame. The result shrinks to what was delivered, so
        // a test can see a short or empty answer.
        out.resize(size_t(mDecoder->Decode(out.data(), frames * 2) / 2));
        return out;
    }

private:
    std::string mBytes;
    std::vector<aulo::SegmentInfo> mSegments;
    std::vector<int32_t> mCues;
    std::vector<aulo::CueList> mCueLists;
    aulo::NativeMusicLayout mLayout;
    std::unique_ptr<aulo::StreamMemoryBuffer> mStream;
    aulo::StreamCursorInterface* mCursor = nullptr;
    std::unique_ptr<aulo::AuloNativeSubDecoder> mDecoder;
};

// Sets a fade that waits `delay` frames, then adds `step` to the volume once per frame for
// `length` frames. The volume is a fixed-point factor with 0x40000000 as 1, so a full fade over 16
// frames has steps of 0x40000000 / 16.
void SetSlotFade(aulo::SegmentSlot& slot, int32_t delay, int32_t length, int32_t step, int32_t volume)
{
    slot.fadeDelay = delay;
    slot.fadeLength = length;
    slot.fadeRemaining = length;
    slot.fadeStep = step;
    slot.volume = volume;
}

TEST(NativeSubDecoderTest, SoundingSlotsAreMixedWithSaturation)
{
    struct Row {
        int16_t value;
        int16_t expected;
    };
    // Both slots play the same segment, so each sample is doubled: 40000 is cut to 32767, -40000
    // to -32768, and 20000 fits.
    for (const Row& row : {Row{20000, 32767}, Row{-20000, -32768}, Row{10000, 20000}}) {
        SCOPED_TRACE(row.value);
        ConstantSegments segments({row.value}, 100);
        AuloNativeSubDecoder& decoder = segments.Decoder();
        decoder.StartSegment(AuloNativeSubDecoder::kSlotB, 0, 1, 0);
        decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 1, 0);
        EXPECT_EQ(segments.Decode(64), std::vector<int16_t>(64, row.expected));
        EXPECT_EQ(decoder.ActiveSlots(), 2);
    }
}

TEST(NativeSubDecoderTest, FadesRunThroughTheirDelayAndLength)
{
    // A fade-in of 16 frames after a delay of 4: silence, a ramp, then the
    // samples unscaled.
    ConstantSegments segments({16384, 8192}, 100);
    AuloNativeSubDecoder& decoder = segments.Decoder();
    decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 1, 0);
    SetSlotFade(decoder.Slot(AuloNativeSubDecoder::kSlotC), 4, 16, 0x40000000 / 16, 0);
    const std::vector<int16_t> in = segments.Decode(30);
    ASSERT_EQ(in.size(), 30u);
    EXPECT_EQ(std::vector<int16_t>(in.begin(), in.begin() + 4), std::vector<int16_t>(4, 0));
    for (int i = 0; i < 16; ++i) {
        // The volume is applied before the step is added: the ramp starts at 0, rises by 1024 a
        // frame and ends at 15360. The full 16384 follows only after the fade.
        EXPECT_EQ(in[4 + i], 16384 * i / 16) << "frame " << i;
    }
    EXPECT_EQ(std::vector<int16_t>(in.begin() + 20, in.end()), std::vector<int16_t>(10, 16384));
    const aulo::SegmentSlot& c = decoder.Slot(AuloNativeSubDecoder::kSlotC);
    EXPECT_EQ(c.fadeRemaining, 0);
    // The volume is back at 0 after the fade although the samples sound in full: with no fade left
    // it no longer scales them.
    EXPECT_EQ(c.volume, 0);

    // A fading-out slot B plays unscaled through its delay, fades, and is
    // cleared once silent; the current segment sounds on.
    decoder.StartSegment(AuloNativeSubDecoder::kSlotB, 1, 1, 0);
    SetSlotFade(decoder.Slot(AuloNativeSubDecoder::kSlotB), 2, 4, -(0x40000000 / 4), 0x40000000);
    const std::vector<int16_t> out = segments.Decode(8);
    // Slot C gives 16384 throughout. Slot B adds 8192 for the two frames of delay and the first of
    // the fade, then 6144, 4096, 2048 and nothing.
    EXPECT_EQ(out, (std::vector<int16_t>{24576, 24576, 24576, 22528, 20480, 18432, 16384, 16384}));
    EXPECT_EQ(decoder.Slot(AuloNativeSubDecoder::kSlotB).state, aulo::SegmentSlot::kIdle);
    EXPECT_EQ(decoder.ActiveSlots(), 1) << "a slot that faded out no longer sounds";

    // A dropped slot whose delay covers the whole block sounds through it and
    // finishes, with no frame left to fade.
    decoder.StartSegment(AuloNativeSubDecoder::kSlotA, 1, 1, 0);
    // The block has 8 frames, far fewer than the delay, so the step never applies. The slot still
    // ends with the block, although its segment has 100 frames.
    SetSlotFade(decoder.Slot(AuloNativeSubDecoder::kSlotA), 100, 10, -1000, 0x40000000);
    EXPECT_EQ(segments.Decode(8), std::vector<int16_t>(8, 16384 + 8192));
    EXPECT_EQ(decoder.Slot(AuloNativeSubDecoder::kSlotA).state, aulo::SegmentSlot::kIdle);
    EXPECT_EQ(decoder.ActiveSlots(), 1);
}

TEST(NativeSubDecoderTest, SkippingMovesFadesAsDecodingDoes)
{
    ConstantSegments segments({1000, 2000, 3000}, 500);
    AuloNativeSubDecoder& decoder = segments.Decoder();
    decoder.StartSegment(AuloNativeSubDecoder::kSlotA, 0, 1, 0);
    SetSlotFade(decoder.Slot(AuloNativeSubDecoder::kSlotA), 0, 300, -1000, 0x40000000);
    decoder.StartSegment(AuloNativeSubDecoder::kSlotB, 1, 1, 0);
    SetSlotFade(decoder.Slot(AuloNativeSubDecoder::kSlotB), 10, 40, -(0x40000000 / 40), 0x40000000);
    decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 2, 1, 0);
    SetSlotFade(decoder.Slot(AuloNativeSubDecoder::kSlotC), 5, 100, 0x40000000 / 100, 0);
    aulo::NativeSubDecoderState saved;
    decoder.SaveState(saved);
    // One frame stays within the delays of slots B and C. After 30, B is 20 frames into its fade
    // and C 25; 64 passes the end of B's fade at 50, and 200 the end of C's at 105.
    for (int32_t frames : {1, 30, 64, 200}) {
        SCOPED_TRACE(frames);
        decoder.RestoreState(saved);
        ASSERT_EQ(segments.Decode(frames).size(), size_t(frames));
        aulo::NativeSubDecoderState decoded;
        decoder.SaveState(decoded);
        decoder.RestoreState(saved);
        // Skip takes and returns bytes, like Decode.
        ASSERT_EQ(decoder.Skip(frames * 2), frames * 2);
        aulo::NativeSubDecoderState skipped;
        decoder.SaveState(skipped);
        EXPECT_EQ(skipped.activeSlots, decoded.activeSlots);
        for (int slot = 0; slot < 3; ++slot) {
            const aulo::SegmentSlot& a = skipped.slots[slot];
            const aulo::SegmentSlot& b = decoded.slots[slot];
            EXPECT_EQ(SlotFields(a), SlotFields(b)) << "slot " << slot;
            EXPECT_EQ((std::vector<int32_t>{a.fadeDelay, a.fadeRemaining, a.fadeStep, a.volume}),
                      (std::vector<int32_t>{b.fadeDelay, b.fadeRemaining, b.fadeStep, b.volume}))
                << "slot " << slot;
        }
    }
}

TEST(NativeSubDecoderTest, ASnapshotKeepsItsOwnPlaylists)
{
    aulo::NativePlaylistsManager playlists;
    playlists.Init(1);
    playlists.AddPlaylist(0, {0, -1});
    playlists.AddGroup({0, 0, 1, -1, -1, -1});
    for (uint32_t e = 0; e < 4; ++e) {
        // Four elements share two segments, so a segment number would not tell which element was
        // picked. The weights run from 1 to 4.
        playlists.AddPlaylistElement({0, e, 0, int32_t(e % 2), 0, 0, 1, 1 + e});
    }
    ASSERT_TRUE(playlists.IsValid());
    ConstantSegments segments({1, 2}, 10, &playlists);
    AuloNativeSubDecoder& decoder = segments.Decoder();
    aulo::SeedRandom(9);
    playlists.GetElement(0, aulo::NativePlaylistsManager::kNext);
    aulo::NativeSubDecoderState saved;
    decoder.SaveState(saved);
    ASSERT_NE(saved.playlists, nullptr);
    aulo::SeedRandom(4);
    std::vector<int32_t> ahead;
    for (int i = 0; i < 10; ++i) {
        // The distance from element 0 is the index of the pick. Unlike the pointer itself, it
        // stays comparable if the restore puts the elements elsewhere.
        ahead.push_back(playlists.GetElement(0, aulo::NativePlaylistsManager::kNext) -
                        playlists.GetElement(0, aulo::NativePlaylistsManager::kAtIndex, 0));
    }
    decoder.RestoreState(saved);
    // The same seed as before the first run: with the playlist's state restored, the same ten
    // picks must follow.
    aulo::SeedRandom(4);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(playlists.GetElement(0, aulo::NativePlaylistsManager::kNext) -
                      playlists.GetElement(0, aulo::NativePlaylistsManager::kAtIndex, 0),
                  ahead[size_t(i)])
            << "pick " << i;
    }
    // A second save reuses the snapshot's copy.
    aulo::NativePlaylistsManager* copy = saved.playlists;
    decoder.SaveState(saved);
    EXPECT_EQ(saved.playlists, copy);
}

// Acts as an allocator that has run out of memory.
void* RefuseNativeMix(size_t, uint32_t)
{
    return nullptr;
}

void FreeNativeMix(void* block)
{
    free(block);
}

TEST(NativeSubDecoderTest, WithoutAMixBufferTheSoundEnds)
{
    ConstantSegments segments({1000}, 100);
    AuloNativeSubDecoder& decoder = segments.Decoder();
    decoder.StartSegment(AuloNativeSubDecoder::kSlotB, 0, 1, 0);
    decoder.StartSegment(AuloNativeSubDecoder::kSlotC, 0, 1, 0);
    // A mix buffer left from an earlier decode would spare the allocation that is meant to fail.
    // Two slots are sounding, so mixing needs the buffer.
    AuloNativeSubDecoder::ReleaseMixBuffer();
    MemoryImpl::SetHandlers(RefuseNativeMix, FreeNativeMix);
    // An EXPECT, not an ASSERT: a failing ASSERT would leave the test with the refusing handler
    // still installed for those that follow.
    EXPECT_TRUE(segments.Decode(16).empty());
    MemoryImpl::SetHandlers(nullptr, nullptr);
    // The decoder drops both slots instead of keeping them for another try.
    EXPECT_EQ(decoder.ActiveSlots(), 0);
    EXPECT_FALSE(decoder.IsPlaying());
}

}  // namespace
