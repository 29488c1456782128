/*
 * Checks the Vorbis, Musepack and raw decoders through their cursors. Stored files are decoded
 * whole and compared with reference samples, first by size and then by level and peak of the
 * difference. Further tests cover looping, seeking, reading past the end, conversion from float
 * and damaged input. A source owns the bytes and the format, while each cursor keeps its own
 * position, so one source can be played by several cursors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DecoderFixtures.h"
#include "aulo/decoder/DecoderMPC8.h"
#include "aulo/decoder/DecoderRaw.h"
#include "aulo/decoder/DecoderStbVorbis.h"

namespace {

using aulotest::DecodeAll;
using aulotest::DecoderFixture;
using aulotest::OpenedSource;

// Copies the bytes because a string need not be aligned for 16-bit access. They are read in the
// machine's byte order, and an odd last byte is dropped.
std::vector<int16_t> Samples(const std::string& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

struct Difference {
    double rmsDbfs = 0;
    int peak = 0;
};

// Compares the common length but divides by the size of `ours`, so the figures only mean something
// for equal sizes, which the caller asserts first.
Difference Compare(const std::string& ours, const std::string& reference)
{
    const std::vector<int16_t> a = Samples(ours);
    const std::vector<int16_t> b = Samples(reference);
    Difference d;
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Computed as int: two 16-bit samples can differ by up to 65535.
        const int diff = std::abs(a[i] - b[i]);
        d.peak = diff > d.peak ? diff : d.peak;
        sum += double(diff) * diff;
    }
    const double rms = std::sqrt(sum / (a.empty() ? 1 : double(a.size()))) / 32768.0;
    // Identical data has no logarithm and is given -200. A difference of one step in every sample
    // comes to about -90 dB, and the limit of -80 used below corresponds to about 3.3 steps.
    d.rmsDbfs = rms > 0 ? 20 * std::log10(rms) : -200;
    return d;
}

struct CodecCase {
    const char* file;
    OpenedSource::Factory factory;
    // Largest difference from the reference decoder allowed per sample.
    int peak;
};

TEST(DecoderCodecTest, MatchesTheReferenceDecodersAndLoopsWithoutAGap)
{
    const CodecCase cases[] = {
        {"tone44m.ogg", aulo::DecoderStbVorbisFactory, 4},
        {"sweep22s.ogg", aulo::DecoderStbVorbisFactory, 4},
        // Our conversion truncates where mpcdec rounds.
        {"tone44m.mpc", aulo::DecoderMPC8Factory, 1},
        {"sweep44s.mpc", aulo::DecoderMPC8Factory, 1},
    };
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string reference = DecoderFixture(std::string(c.file) + ".ref.raw");
        ASSERT_FALSE(reference.empty());
        OpenedSource source(DecoderFixture(c.file), c.factory);
        ASSERT_GT(source.Channels(), 0);
        const aulo::TrackParams& format = source.Cursor()->GetFormat();
        EXPECT_EQ(format.bitsPerSample, 16);
        // The announced length has to be exact to the frame, since looping and seeking count on
        // it.
        EXPECT_EQ(static_cast<size_t>(format.frames) * format.channels * 2, reference.size());
        const std::string ours = DecodeAll(source.Cursor());
        ASSERT_EQ(ours.size(), reference.size());
        const Difference d = Compare(ours, reference);
        EXPECT_LT(d.rmsDbfs, -80.0);
        EXPECT_LE(d.peak, c.peak);
        EXPECT_FALSE(source.Cursor()->HasData());

        // A second cursor on the same source starts at the beginning although the first has
        // reached the end.
        aulo::DecoderCursorInterface* looping = source.OpenCursor();
        looping->SetLoop(true);
        // A looping cursor never ends, so the byte limit stops it. Comparing three rounds exactly
        // shows a single lost, repeated or silent sample at the joins.
        EXPECT_EQ(DecodeAll(looping, ours.size() * 3), ours + ours + ours);
        source.CloseCursor(looping);
    }
}

TEST(DecoderCodecTest, EdgesOfTheCursors)
{
    const std::string ogg = DecoderFixture("sweep22s.ogg");
    const std::string mpc = DecoderFixture("sweep44s.mpc");
    char buffer[8] = {};

    // Seven bytes asked: whole stereo frames from the codecs, every byte from raw.
    OpenedSource vorbis(ogg, aulo::DecoderStbVorbisFactory);
    OpenedSource musepack(mpc, aulo::DecoderMPC8Factory);
    aulo::TrackParams rawFormat{2, 22050, 16, 10};
    OpenedSource raw(std::string(40, 'x'), aulo::DecoderRawFactory, &rawFormat);
    // One stereo frame takes 4 bytes, so 7 bytes hold one whole frame and the other 3 stay unused.
    EXPECT_EQ(vorbis.Cursor()->Decode(buffer, 7), 4);
    // This frame is now consumed, so it is kept to put the full stream together again further
    // down.
    const std::string vorbisFirst(buffer, 4);
    EXPECT_EQ(musepack.Cursor()->Decode(buffer, 7), 4);
    const std::string musepackFirst(buffer, 4);
    EXPECT_EQ(raw.Cursor()->Decode(buffer, 7), 7);

    // Vorbis reaches frame 0 only.
    const std::string start = DecodeAll(vorbis.Cursor(), 400);
    EXPECT_EQ(vorbis.Cursor()->Seek(100), -1);
    EXPECT_EQ(vorbis.Cursor()->Seek(0), 0);
    EXPECT_EQ(DecodeAll(vorbis.Cursor(), 404), vorbisFirst + start);

    // Without looping an ended Vorbis or raw cursor stays ended.
    DecodeAll(vorbis.Cursor());
    EXPECT_EQ(vorbis.Cursor()->Decode(buffer, 8), 0);
    // Rewinding does not bring an ended cursor back, unlike a seek on the Musepack cursor below.
    vorbis.Cursor()->Rewind();
    EXPECT_FALSE(vorbis.Cursor()->HasData());
    // DecodeInto may point the holder at the cursor's own bytes, so `buffer` itself is not looked
    // at afterwards.
    void* holder = buffer;
    while (raw.Cursor()->DecodeInto(&holder, 8) > 0) {}
    raw.Cursor()->Rewind();
    EXPECT_FALSE(raw.Cursor()->HasData());

    // A looping Musepack seek past the end lands that far into the next round.
    const std::string whole = DecodeAll(musepack.Cursor());
    musepack.Cursor()->SetLoop(true);
    const int32_t frames = musepack.Cursor()->GetFormat().frames;
    EXPECT_EQ(musepack.Cursor()->Seek(frames + 10), 0);
    // Ten frames into the next round is 40 bytes at 4 bytes a frame. `whole` lacks the first
    // frame, which was read earlier, so it is put back in front.
    EXPECT_EQ(DecodeAll(musepack.Cursor(), 4000), (musepackFirst + whole).substr(40, 4000));
    musepack.Cursor()->SetLoop(false);
    // Without looping the same seek still reports success but leaves the cursor at its end.
    EXPECT_EQ(musepack.Cursor()->Seek(frames + 10), 0);
    EXPECT_FALSE(musepack.Cursor()->HasData());
    EXPECT_EQ(musepack.Cursor()->Seek(0), 0) << "a seek revives the cursor";
    EXPECT_TRUE(musepack.Cursor()->HasData());
}

TEST(DecoderCodecTest, FloatConversionTruncatesAndSaturates)
{
    // The scale is 32768, so 1.0 has to be limited to 32767. 0.99999 gives 32767.67 and is cut to
    // 32767; -0.00002 gives -0.66 and becomes 0, where rounding down would make it -1.
    const struct {
        float in;
        int16_t out;
    } cases[] = {{1.0f, 32767},   {-1.0f, -32768},   {0.5f, 16384},  {-0.5f, -16384}, {2.0f, 32767},
                 {-3.0f, -32768}, {0.99999f, 32767}, {-0.00002f, 0}, {0.00004f, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(aulo::FloatToPCM16(c.in), c.out) << c.in;
    }
}

TEST(DecoderCodecTest, RawCursor)
{
    // No format: nothing to play.
    OpenedSource none("abcd", aulo::DecoderRawFactory);
    EXPECT_EQ(none.Channels(), 0);

    // A looping memory cursor hands out its own bytes and starts again at the end.
    const std::string pcm = aulotest::Ramp(6);
    aulo::TrackParams format{1, 22050, 16, 6};
    OpenedSource raw(pcm, aulo::DecoderRawFactory, &format);
    aulo::DecoderCursorInterface* cursor = raw.Cursor();
    EXPECT_TRUE(cursor->IsMemoryResident());
    cursor->SetLoop(true);
    char buffer[16];
    void* holder = buffer;
    EXPECT_EQ(cursor->DecodeInto(&holder, 8), 8);
    // The holder was redirected, so the bytes were handed out without copying them to `buffer`.
    EXPECT_NE(holder, static_cast<void*>(buffer));
    EXPECT_EQ(std::string(static_cast<char*>(holder), 8), pcm.substr(0, 8));
    // 4 of the 12 bytes are left. A read that hands out memory stops at the end instead of
    // wrapping, because the bytes must lie in one piece; the next one starts at the front.
    EXPECT_EQ(cursor->DecodeInto(&holder, 8), 4);
    EXPECT_EQ(cursor->DecodeInto(&holder, 2), 2);
    EXPECT_EQ(std::string(static_cast<char*>(holder), 2), pcm.substr(0, 2));
    EXPECT_EQ(cursor->Decode(buffer, 16), 16) << "a copying read wraps as well";
    // The cursor stood at byte 2, so 10 bytes reach the end and 6 more come from the start.
    EXPECT_EQ(std::string(buffer, 16), pcm.substr(2) + pcm.substr(0, 6));
    // There are 6 frames, so 7 is refused even while looping, unlike the Musepack cursor. Frame 5
    // begins at byte 10.
    EXPECT_EQ(cursor->Seek(7), -1);
    EXPECT_EQ(cursor->Seek(5), 0);
    EXPECT_EQ(cursor->Decode(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), pcm.substr(10, 2));
}

TEST(DecoderCodecTest, DamagedInputGivesNoFormat)
{
    const std::string ogg = DecoderFixture("tone44m.ogg");
    const std::string mpc = DecoderFixture("tone44m.mpc");
    const struct {
        const char* what;
        std::string bytes;
        OpenedSource::Factory factory;
    } cases[] = {
        {"empty Vorbis", "", aulo::DecoderStbVorbisFactory},
        {"not Vorbis", std::string(300, 'x'), aulo::DecoderStbVorbisFactory},
        {"Vorbis headers cut", ogg.substr(0, 60), aulo::DecoderStbVorbisFactory},
        {"empty Musepack", "", aulo::DecoderMPC8Factory},
        {"not Musepack", std::string(300, 'x'), aulo::DecoderMPC8Factory},
        {"Musepack headers cut", mpc.substr(0, 20), aulo::DecoderMPC8Factory},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedSource source(c.bytes, c.factory);
        EXPECT_EQ(source.Channels(), 0);
        // A cursor without a format must still accept reads and simply yield nothing.
        EXPECT_EQ(DecodeAll(source.Cursor()), "");
    }
    // Cut inside the audio: what is there plays, then the cursor ends.
    const std::pair<std::string, OpenedSource::Factory> cut[] = {
        {ogg.substr(0, ogg.size() / 2), aulo::DecoderStbVorbisFactory},
        {mpc.substr(0, mpc.size() / 2), aulo::DecoderMPC8Factory}};
    for (const auto& [bytes, factory] : cut) {
        OpenedSource source(bytes, factory);
        const std::string decoded = DecodeAll(source.Cursor());
        // Just an upper bound, as the cut costs an unknown number of frames. It counts 2 bytes a
        // frame and so suits input with one channel.
        EXPECT_LE(decoded.size(), size_t(source.Cursor()->GetFormat().frames) * 2);
    }
}

}  // namespace
