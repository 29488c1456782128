/*
 * Feeds WAV files, some stored and some assembled in memory, to the MS WAV decoder and checks the
 * samples, frame counts and refusals that result. Each file goes through an OpenedSource, whose
 * Channels() is 0 and whose cursor is null when the decoder refuses the file; DecodeAll then
 * yields nothing, so refused and accepted files can share the same two checks. The tests go from
 * whole-file decoding, looping and seeking to damaged files, the chunk walk, the state each cursor
 * keeps and the size of ADPCM blocks. A cursor opened beside the source's own has to be closed
 * before the source is destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DecoderFixtures.h"
#include "aulo/decoder/DecoderMSWav.h"

namespace {

using aulotest::DecodeAll;
using aulotest::DecoderFixture;
using aulotest::Le16;
using aulotest::OpenedSource;
using aulotest::Ramp;
using aulotest::WavChunk;
using aulotest::WavFile;
using aulotest::WavFormat;

// Each name stands for two fixtures: the file itself and name + ".ref.raw", its expected 16-bit
// samples without a header. A new entry needs both.
const char* const kWavFixtures[] = {"tone44m.wav",     "sweep22s.wav",    "tone44m.ms.wav",
                                    "sweep22s.ms.wav", "tone44m.ima.wav", "sweep22s.ima.wav"};

// Microsoft ADPCM's "fmt " with its seven standard coefficient pairs, or
// `pairs` pairs of zeros.
std::string MsFormat(int channels, int blockAlign, int pairs = -1)
{
    static const int kPairs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    // The sign of `pairs`, not zero, picks the standard table, so that 0 can still ask for a
    // header without any pairs. The zero word in front of the count is where the format keeps its
    // samples per block, so expected frame counts have to follow from the block size.
    std::string extension = Le16(0) + Le16(0) + Le16(pairs < 0 ? 7 : pairs);
    for (int i = 0; i < (pairs < 0 ? 7 : pairs); ++i) {
        extension += pairs < 0 ? Le16(kPairs[i][0]) + Le16(kPairs[i][1]) : Le16(0) + Le16(0);
    }
    std::string fmt =
        WavFormat(2, channels, 22050, blockAlign, 4) + Le16(static_cast<int>(extension.size())) + extension.substr(2);
    return WavChunk("fmt ", fmt);
}

TEST(DecoderMSWavTest, MatchesTheReferenceDecodeAndLoopsWithoutAGap)
{
    for (const char* name : kWavFixtures) {
        SCOPED_TRACE(name);
        const std::string reference = DecoderFixture(std::string(name) + ".ref.raw");
        ASSERT_FALSE(reference.empty());
        OpenedSource source(DecoderFixture(name), aulo::DecoderMSWavFactory);
        ASSERT_GT(source.Channels(), 0);
        const aulo::TrackParams& format = source.Cursor()->GetFormat();
        EXPECT_EQ(format.bitsPerSample, 16);
        // Two bytes per sample: the announced frame count has to account for the whole reference,
        // neither rounded up to a full ADPCM block nor cut short.
        EXPECT_EQ(static_cast<size_t>(format.frames) * format.channels * 2, reference.size());
        EXPECT_EQ(DecodeAll(source.Cursor()), reference);
        EXPECT_FALSE(source.Cursor()->HasData());

        // A second cursor reuses the parsed header; looping plays on seamlessly.
        aulo::DecoderCursorInterface* looping = source.OpenCursor();
        looping->SetLoop(true);
        // A looping cursor does not run dry, so the limit is what ends DecodeAll here. Its
        // 999-byte requests may overshoot that limit, which leaves the cursor at some odd place
        // and makes the Seek(0) below necessary.
        EXPECT_EQ(DecodeAll(looping, reference.size() * 3), reference + reference + reference);
        // One request across the end wraps inside the call.
        std::string buffer(reference.size() + 400, '\0');
        EXPECT_EQ(looping->Seek(0), 0);
        EXPECT_EQ(looping->Decode(buffer.data(), static_cast<int32_t>(buffer.size())),
                  static_cast<int32_t>(buffer.size()));
        EXPECT_EQ(buffer, reference + reference.substr(0, 400));

        // A looping seek past the end lands that far into the next round.
        const int frameBytes = format.channels * 2;
        EXPECT_EQ(looping->Seek(format.frames + 10), 0);
        // For stereo, frameBytes is 4, so the comparison starts at byte 40 of the reference and
        // covers 800 bytes.
        EXPECT_EQ(DecodeAll(looping, 200 * frameBytes), reference.substr(10 * frameBytes, 200 * frameBytes));
        EXPECT_EQ(looping->Seek(format.frames / 2 + 3), 0);
        // Seeks count frames, not bytes or blocks; the 64 bytes compared are 16 stereo or 32 mono
        // frames, enough to show a landing that is off by even one frame.
        EXPECT_EQ(DecodeAll(looping, reference.size()).substr(0, 64),
                  reference.substr((format.frames / 2 + 3) * frameBytes, 64));
        // The source's destructor closes just the cursor it opened itself, so this one must be
        // given back while the decoder still exists.
        source.CloseCursor(looping);

        // Without looping it stands at the end.
        EXPECT_EQ(source.Cursor()->Seek(format.frames + 10), 0);
        EXPECT_FALSE(source.Cursor()->HasData());
    }
}

TEST(DecoderMSWavTest, TruncatedFilesDecodeAPrefixOrNothing)
{
    for (const char* name : kWavFixtures) {
        const std::string file = DecoderFixture(name);
        const std::string reference = DecoderFixture(std::string(name) + ".ref.raw");
        for (size_t cut :
             {size_t{0}, size_t{11}, size_t{30}, size_t{60}, size_t{100}, file.size() / 2, file.size() - 1}) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
            OpenedSource source(file.substr(0, cut), aulo::DecoderMSWavFactory);
            // The RIFF size now lies about the file: refused.
            EXPECT_EQ(source.Channels(), 0);
            EXPECT_EQ(DecodeAll(source.Cursor()), "");
        }
        // With the RIFF size mended the remains play as far as they go.
        std::string cut = file.substr(0, file.size() - 301);
        // Bytes 4 to 7 hold the RIFF size, which leaves out the eight bytes up to its own end.
        // Correcting it leaves the data chunk's size as the one that is too large, and a chunk
        // reaching past the file is refused, not shortened.
        cut.replace(4, 4, aulotest::Le32(static_cast<int64_t>(cut.size()) - 8));
        OpenedSource source(cut, aulo::DecoderMSWavFactory);
        EXPECT_EQ(source.Channels(), 0) << name << ": the data chunk runs past the file";
    }
}

// One assembled file and its outcome. A refused file has 0 channels and an empty `pcm`; otherwise
// `pcm` is exactly what DecodeAll must return.
struct WavCase {
    const char* what;
    std::string file;
    // Channels 0: refused.
    int channels;
    std::string pcm;
};

TEST(DecoderMSWavTest, ChunkWalk)
{
    // Most cases are built from this pair: 16-bit stereo and 40 samples, or 20 frames. Ramps make
    // the order visible: Ramp(40) followed by Ramp(20, 40) equals Ramp(60), so a lost, repeated or
    // swapped chunk shows up. The odd chunk has three bytes and a pad byte; a walk that forgot the
    // pad would look for the next header one byte early.
    const std::string fmt = WavChunk("fmt ", WavFormat(1, 2, 22050, 4, 16));
    const std::string data = WavChunk("data", Ramp(40));
    const std::vector<WavCase> cases = {
        {"fmt of 18 bytes, fact of 8",
         WavFile({WavChunk("fmt ", WavFormat(1, 2, 22050, 4, 16) + Le16(0)),
                  WavChunk("fact", aulotest::Le32(20) + "skip"), data}),
         2, Ramp(40)},
        {"odd chunk with its pad byte", WavFile({fmt, WavChunk("odd ", "abc"), data}), 2, Ramp(40)},
        {"two data chunks play in order",
         WavFile({fmt, data, WavChunk("LIST", "xxxx"), WavChunk("data", Ramp(20, 40))}), 2, Ramp(60)},
        {"bytes after the RIFF size", WavFile({fmt, data}) + WavChunk("data", Ramp(8, 100)), 2, Ramp(40)},
        {"short fact", WavFile({fmt, WavChunk("fact", "ab"), data}), 2, Ramp(40)},
        {"RIFF size 100 past the file", WavFile({fmt, data}, 100), 0, ""},
        {"zero format (IEEE float)", WavFile({WavChunk("fmt ", WavFormat(3, 2, 22050, 8, 32)), data}), 0, ""},
        {"8-bit PCM", WavFile({WavChunk("fmt ", WavFormat(1, 1, 22050, 1, 8)), data}), 0, ""},
        {"24-bit PCM", WavFile({WavChunk("fmt ", WavFormat(1, 1, 22050, 3, 24)), data}), 0, ""},
        {"fmt shorter than 16", WavFile({WavChunk("fmt ", WavFormat(1, 2, 22050, 4, 16).substr(0, 14)), data}), 0, ""},
        {"negative chunk size", WavFile({fmt, std::string("junk") + aulotest::Le32(-4), data}), 0, ""},
        {"chunk past the file", WavFile({fmt, WavChunk("junk", "", 1000), data}), 0, ""},
        {"no data chunk", WavFile({fmt}), 0, ""},
        {"no channels", WavFile({WavChunk("fmt ", WavFormat(1, 0, 22050, 0, 16)), data}), 0, ""},
        {"not WAVE", "RIFF" + aulotest::Le32(4 + 8 + 16 + 8 + 160) + "AVI " + fmt + data, 0, ""},
        {"not RIFF", "RIFX" + WavFile({fmt, data}).substr(4), 0, ""},
        {"more than 256 coefficient pairs", WavFile({MsFormat(1, 256, 257), WavChunk("data", std::string(256, '\0'))}),
         0, ""},
        {"no coefficient pairs", WavFile({MsFormat(1, 256, 0), WavChunk("data", std::string(256, '\0'))}), 0, ""},
        {"MS ADPCM of three channels", WavFile({MsFormat(3, 256), WavChunk("data", std::string(256, '\0'))}), 0, ""},
        {"IMA ADPCM of nine channels",
         WavFile({WavChunk("fmt ", WavFormat(17, 9, 22050, 36 * 4, 4)), WavChunk("data", std::string(144, '\0'))}), 0,
         ""},
    };
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedSource source(c.file, aulo::DecoderMSWavFactory);
        EXPECT_EQ(source.Channels(), c.channels);
        EXPECT_EQ(DecodeAll(source.Cursor()), c.pcm);
    }
}

TEST(DecoderMSWavTest, DataChunksBelongToEachCursor)
{
    // Mono, so a frame is two bytes: frames 0 to 29 lie in the first data chunk and 30 to 79 in
    // the second.
    const std::string file = WavFile(
        {WavChunk("fmt ", WavFormat(1, 1, 22050, 2, 16)), WavChunk("data", Ramp(30)), WavChunk("data", Ramp(50, 30))});
    OpenedSource source(file, aulo::DecoderMSWavFactory);
    aulo::DecoderCursorInterface* second = source.OpenCursor();
    EXPECT_EQ(source.Cursor()->GetFormat().frames, 80);
    // Each cursor reads its own chunk; interleaved requests do not disturb it.
    std::string first;
    std::string other;
    char buffer[14];
    for (int i = 0; i < 10; ++i) {
        // Ten requests of 14 bytes must give 70 frames. The first chunk has 60 bytes, so the fifth
        // request takes four bytes from it and ten from the second chunk; stopping short at the
        // border would leave `first` too short.
        first.append(buffer, static_cast<size_t>(source.Cursor()->Decode(buffer, sizeof(buffer))));
        if (i % 2 == 0) {
            other.append(buffer, static_cast<size_t>(second->Decode(buffer, sizeof(buffer))));
        }
    }
    // The second cursor has made five requests by now, 35 frames, and fetches the other 45 here.
    other += DecodeAll(second);
    EXPECT_EQ(first, Ramp(70));
    EXPECT_EQ(other, Ramp(80));
    // A seek into the second chunk lands there.
    EXPECT_EQ(second->Seek(45), 0);
    EXPECT_EQ(DecodeAll(second), Ramp(35, 45));
    // Frame 30 is the border itself and has to count as the start of the second chunk, not as the
    // end of the first.
    EXPECT_EQ(second->Seek(30), 0);
    EXPECT_EQ(DecodeAll(second, 4), Ramp(2, 30));
    source.CloseCursor(second);
}

TEST(DecoderMSWavTest, AdpcmBlockArithmetic)
{
    struct BlockCase {
        const char* what;
        std::string fmt;
        int dataBytes;
        int frames;
    };
    // An MS ADPCM block has 7 header bytes per channel, which carry two frames: (256 - 7) * 2 + 2
    // = 500 for mono. An IMA block has 4 per channel and carries one: (256 - 4) * 2 + 1 = 505. The
    // leftover 6 and 7 bytes are less than the headers of 7 and 8 bytes and so add no frames.
    const std::vector<BlockCase> cases = {
        {"MS ADPCM mono, 256-byte blocks", MsFormat(1, 256), 256, 500},
        {"MS ADPCM stereo, 512-byte blocks", MsFormat(2, 512), 512, 500},
        {"IMA ADPCM mono, 256-byte blocks", WavChunk("fmt ", WavFormat(17, 1, 22050, 256, 4) + Le16(2) + Le16(505)),
         256, 505},
        {"MS ADPCM, a last block shorter than its header ends the data", MsFormat(1, 256), 256 + 6, 500},
        {"IMA ADPCM, a last block shorter than its header ends the data",
         WavChunk("fmt ", WavFormat(17, 2, 22050, 512, 4)), 512 + 7, 505},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedSource source(WavFile({c.fmt, WavChunk("data", std::string(static_cast<size_t>(c.dataBytes), '\0'))}),
                            aulo::DecoderMSWavFactory);
        ASSERT_GT(source.Channels(), 0);
        EXPECT_EQ(source.Cursor()->GetFormat().frames, c.frames);
        // The data is all zeros, so it is the amount that matters here: the announced frames must
        // really be delivered.
        EXPECT_EQ(DecodeAll(source.Cursor()).size(), static_cast<size_t>(c.frames) * source.Channels() * 2);
    }
}

TEST(DecoderMSWavTest, AdpcmFormatAfterAnotherChunk)
{
    // The coefficients come from the "fmt " chunk wherever the walk found it.
    const std::string file = DecoderFixture("tone44m.ms.wav");
    // The first 12 bytes are "RIFF", the size and "WAVE". The inserted chunk is 12 bytes long and
    // moves "fmt " from offset 12 to 24, so coefficients read from a fixed offset would spoil the
    // decode.
    std::string moved = file.substr(0, 12) + WavChunk("LIST", "info") + file.substr(12);
    moved.replace(4, 4, aulotest::Le32(static_cast<int64_t>(moved.size()) - 8));
    OpenedSource source(moved, aulo::DecoderMSWavFactory);
    EXPECT_EQ(DecodeAll(source.Cursor()), DecoderFixture("tone44m.ms.wav.ref.raw"));
}

}  // namespace
