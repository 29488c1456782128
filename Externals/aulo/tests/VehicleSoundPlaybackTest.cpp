/*
 * Renders vehicle sounds block by block and compares the mixed samples with constants, a rising
 * ramp, a decoder's own output or a music timeline. Load writes and parses a package, Make builds
 * a sound on one of its segments, and Block refills that sound and mixes it into a buffer. The
 * parsed package, the sounds made from it and the static output format of VSSound are shared
 * state, so Load has to come before Make. The last test builds its own package around a native
 * music file and then uses Make and Block in the same way.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DecoderFixtures.h"
#include "NativeMusicFixtures.h"
#include "VehicleSoundFixtures.h"
#include "aulo/decoder/DecoderMPC8.h"
#include "aulo/decoder/DecoderMSWav.h"
#include "aulo/decoder/DecoderStbVorbis.h"
#include "aulo/vs/VSBufferPool.h"
#include "aulo/vs/VSLayerSound.h"
#include "aulo/vs/VSSound.h"
#include "aulo/vs/VehicleSoundsInternal.h"
#include "zktest/TempFolder.h"

namespace {

using aulo::vs::VSSound;
using aulo::vs::VSSoundRecord;

// At 44100 Hz this is about 23 ms, much longer than the 132-sample ramp, so a whole fade and the
// samples after it fit in one block.
constexpr int32_t kBlock = 1024;

class VehicleSoundPlaybackTest : public ::testing::Test {
protected:
    // The format is static and outlives a test, so it is set anew each time; one test below
    // changes it to 22050 and 6000.
    void SetUp() override { VSSound::SetOutputFormat(44100, 380); }
    void TearDown() override
    {
        // The sounds go first, while the package, the work buffer and the pool still exist.
        mSounds.clear();
        VSSound::ReleaseWorkBuffer();
        aulo::vs::VSBufferPool::DestroyInstance();
    }

    // The playback package in that mode.
    void Load(int mode)
    {
        // The sounds read the package they were made from.
        mSounds.clear();
        mPlugin = std::make_unique<aulo::vs::VehicleSoundsInternal>();
        // The configuration is named before the package is parsed. A failed assertion leaves only
        // Load, and the calling test goes on.
        ASSERT_TRUE(mPlugin->SetConfigurationName("Configuration0"));
        ASSERT_TRUE(mPlugin->ParseSoundPackage(aulotest::PlaybackPackage(mFolder, mode).c_str()));
    }
    // A sound of the segment with that id.
    VSSound& Make(int32_t segmentId, int32_t kind, bool loop)
    {
        VSSoundRecord record;
        std::snprintf(record.name, sizeof(record.name), "segment %d", segmentId);
        record.loop = loop;
        record.kind = kind;
        record.stream = mPlugin->GetStream();
        // The loop does not stop at a match, so the last of several equal ids would win, and an
        // unknown id leaves the record's segment at its default.
        for (int32_t i = 0; i < mPlugin->GetSegments().Count(); ++i) {
            if (mPlugin->GetSegments()[i].id == segmentId) {
                record.segment = mPlugin->GetSegments()[i];
            }
        }
        // Each sound has its own allocation, so references returned earlier stay valid when the
        // vector grows. They end at the next Load or at TearDown.
        mSounds.push_back(std::make_unique<VSSound>(record));
        mSounds.back()->Init();
        return *mSounds.back();
    }
    // Renders one block at the state and gain (pitch 1.0) into a fresh mix.
    std::vector<int32_t> Block(VSSound& sound, int32_t state, float gain = 1.0f, int32_t frames = kBlock,
                               bool refill = true)
    {
        // One Refill fills one buffer, so three calls cover all three buffers of a streaming
        // sound. Passing refill as false leaves the test in charge of what is buffered.
        for (int i = 0; refill && i < 3; ++i) {
            sound.Refill();
        }
        // Starts at zero, so a sample the sound does not render reads as 0, which the silence
        // checks depend on.
        std::vector<int32_t> out(size_t(frames), 0);
        VSSound::MixRecord record;
        // In these tests state 1 plays and state 2 stops.
        record.state = state;
        record.gain = gain;
        record.out = out.data();
        record.frames = frames;
        sound.Mix(record);
        return out;
    }

    // Members are destroyed in reverse order: the sounds, then the package they read, then the
    // folder with its file.
    zktest::TempFolder mFolder{"aulo-alvs-play"};
    std::unique_ptr<aulo::vs::VehicleSoundsInternal> mPlugin;
    std::vector<std::unique_ptr<VSSound>> mSounds;
};

TEST_F(VehicleSoundPlaybackTest, EachCodecGivesTheDecodersSamples)
{
    struct Codec {
        const char* file;
        aulotest::OpenedSource::Factory factory;
    };
    // The row is the codec number minus one, and the same number picks segment 10 + codec: codec 4
    // reads tone44m.mpc here and plays segment 14 below.
    const Codec codecs[] = {{"tone44m.wav", aulo::DecoderMSWavFactory},
                            {"tone44m.ms.wav", aulo::DecoderMSWavFactory},
                            {"tone44m.ima.wav", aulo::DecoderMSWavFactory},
                            {"tone44m.mpc", aulo::DecoderMPC8Factory},
                            {"tone44m.ogg", aulo::DecoderStbVorbisFactory}};
    for (int mode : {0, 1, 2}) {
        Load(mode);
        for (int codec = 1; codec <= 5; ++codec) {
            SCOPED_TRACE(::testing::Message() << "codec " << codec << " mode " << mode);
            // What the decoder gives on the file alone.
            aulotest::OpenedSource alone(aulotest::DecoderFixture(codecs[codec - 1].file), codecs[codec - 1].factory);
            ASSERT_GT(alone.Channels(), 0);
            const std::string ref = aulotest::DecodeAll(alone.Cursor());
            // 12000 bytes are the 6000 16-bit samples compared below, so the reads from ref stay
            // inside it.
            ASSERT_GE(ref.size(), 12000u);
            // A gear-change voice never switches to decoding whole by itself.
            VSSound& sound = Make(10 + codec, 0, false);
            EXPECT_EQ(sound.IsDecodedWhole(), mode == 2);
            std::vector<int32_t> played;
            // Six blocks give 6144 samples, just enough for the 6000 compared, and take the
            // streaming modes across several block borders.
            for (int b = 0; b < 6; ++b) {
                const std::vector<int32_t> out = Block(sound, 1);
                played.insert(played.end(), out.begin(), out.end());
            }
            const int32_t compare = 6000;
            for (int32_t i = 0; i < compare; ++i) {
                int16_t expected;
                // The reference is a string of raw bytes, so each sample is copied out instead of
                // being read through a cast pointer.
                std::memcpy(&expected, ref.data() + 2 * i, 2);
                ASSERT_EQ(played[size_t(i)], expected) << i;
            }
        }
    }
}

TEST_F(VehicleSoundPlaybackTest, TheStepFollowsRatesAndPitchIn64Bits)
{
    Load(0);
    // Steps and pitch are fixed point with 16384 as 1.0: half the output rate at pitch 1.0
    // advances half a source sample per output sample, 8192.
    VSSound& slow = Make(5, 0, true);
    EXPECT_EQ(slow.GetStep(16384), 8192) << "22050 Hz into 44100 Hz";
    VSSound::SetOutputFormat(22050, 380);
    // The product 44100 * 131072 is 5780275200, past 32 bits, although the resulting step is only
    // 262144.
    EXPECT_EQ(Make(3, 0, true).GetStep(16384 * 8), int64_t(44100) * 16384 / 22050 * 8);
    VSSound::SetOutputFormat(44100, 380);
    // 48 kHz at pitch 8 passes 32 bits on the way; far higher is capped.
    VSSound::SetOutputFormat(6000, 380);
    // Without the cap the step would be 44100 / 6000 * 131072, about 963379.
    EXPECT_EQ(Make(3, 0, true).GetStep(16384 * 8), VSSound::kMaxStep);
    // Pitch 0 still gives the smallest step, so the read position moves on instead of standing
    // still.
    EXPECT_EQ(Make(3, 0, true).GetStep(0), 1);
}

TEST_F(VehicleSoundPlaybackTest, AStopAtFullGainFadesOverTheRamp)
{
    Load(2);
    // Segment 4 holds a constant 1000, so each output sample shows the gain directly.
    VSSound& sound = Make(4, -1, true);
    const std::vector<int32_t> playing = Block(sound, 1);
    EXPECT_EQ(playing.front(), 1000);
    EXPECT_EQ(playing.back(), 1000);
    EXPECT_EQ(sound.GetCurrentGain(), 16384);
    const std::vector<int32_t> stopping = Block(sound, 2);
    EXPECT_LT(stopping[0], 1000);
    // Together with the next check this pins the ramp's length: sample 130 is still audible and
    // sample 131, the 132nd, is the first at zero.
    EXPECT_GT(stopping[130], 0);
    EXPECT_EQ(stopping[131], 0) << "132 samples at 44100 Hz";
    for (int32_t i = 1; i < 132; ++i) {
        ASSERT_LE(stopping[size_t(i)], stopping[size_t(i - 1)]) << i;
    }
    for (int32_t i = 132; i < kBlock; ++i) {
        ASSERT_EQ(stopping[size_t(i)], 0) << i;
    }
    EXPECT_EQ(sound.GetCurrentGain(), 0);
    EXPECT_EQ(Block(sound, 2)[0], 0) << "a stopped sound renders nothing";
}

TEST_F(VehicleSoundPlaybackTest, ARestartRisesOverTheRamp)
{
    Load(2);
    VSSound& sound = Make(4, -1, true);
    // Block cannot set restart, so its refills and its mix record are written out here.
    for (int i = 0; i < 3; ++i) {
        sound.Refill();
    }
    std::vector<int32_t> out(kBlock, 0);
    VSSound::MixRecord record;
    record.state = 1;
    record.gain = 1.0f;
    record.restart = true;
    record.out = out.data();
    record.frames = kBlock;
    sound.Mix(record);
    // The first of 132 steps is about 1000 / 132, between 7 and 8, so the rise starts near zero
    // but need not start at it.
    EXPECT_LT(out[0], 20);
    EXPECT_LT(out[130], 1000);
    EXPECT_EQ(out[131], 1000);
    EXPECT_EQ(out[1000], 1000);
}

TEST_F(VehicleSoundPlaybackTest, ASegmentEndingInsideABlockFadesItsLastSamples)
{
    struct Row {
        int32_t segment;
        int32_t frames;
        // First sample of the end fade: the length minus 132, but not below 0. That gives 500 -
        // 132 = 368, and 0 for the 100-sample segment.
        int32_t fadeFrom;
    };
    // 500 samples fade over their last 132; 100 over all of them.
    for (const Row& row : {Row{1, 500, 368}, Row{2, 100, 0}}) {
        for (int mode : {0, 2}) {
            SCOPED_TRACE(::testing::Message() << row.frames << " samples, mode " << mode);
            Load(mode);
            VSSound& sound = Make(row.segment, 0, false);
            const std::vector<int32_t> out = Block(sound, 1);
            for (int32_t i = 0; i < row.fadeFrom; ++i) {
                ASSERT_EQ(out[size_t(i)], 1000) << i;
            }
            EXPECT_LT(out[size_t(row.fadeFrom)], 1000);
            // The last sample may keep one fade step at most: below 1000 / 132 + 1 = 8 for the
            // long segment, below 1000 / 100 + 1 = 11 for the short one.
            EXPECT_LT(out[size_t(row.frames - 1)], 1000 / (row.frames - row.fadeFrom) + 1);
            for (int32_t i = row.frames; i < kBlock; ++i) {
                ASSERT_EQ(out[size_t(i)], 0) << i;
            }
            EXPECT_TRUE(sound.IsFinished());
            EXPECT_EQ(sound.GetCurrentGain(), 0);
        }
    }
}

TEST_F(VehicleSoundPlaybackTest, ASmallLayerSoundIsDecodedOnceAndLoops)
{
    Load(0);
    // Kind -1 makes it a layer sound, which may decode whole even though the package is in mode 0;
    // kind 0 would keep streaming.
    VSSound& sound = Make(1, -1, true);
    EXPECT_TRUE(sound.IsDecodedWhole()) << "500 samples fit its three buffers";
    EXPECT_EQ(sound.GetBufferCount(), 1);
    // 1500 frames are three rounds of the 500 samples. No Refill is called, and a constant 1000
    // throughout shows that the loop seam gets no fade.
    const std::vector<int32_t> out = Block(sound, 1, 1.0f, 1500, false);
    for (int32_t i = 0; i < 1500; ++i) {
        ASSERT_EQ(out[size_t(i)], 1000) << i;
    }
    EXPECT_FALSE(sound.IsFinished());
    EXPECT_FALSE(Make(3, -1, true).IsDecodedWhole()) << "20000 samples do not";
}

TEST_F(VehicleSoundPlaybackTest, ARingUnderrunRendersWhatIsThereAndFadesIt)
{
    Load(0);
    VSSound& sound = Make(3, 0, true);
    sound.Refill();
    // Two bytes per mono sample, so this is the number of samples that the single Refill put into
    // the ring.
    const int32_t inRing = sound.GetBufferBytes() / 2;
    const std::vector<int32_t> out = Block(sound, 1, 1.0f, 4096, false);
    EXPECT_EQ(out[100], 100) << "the ramp segment: sample i is i";
    // The fade covers the last 132 samples that are there, so this is the last one at full level.
    EXPECT_EQ(out[size_t(inRing - 133)], inRing - 133);
    // One fade step is inRing / 132, a little under the 1% allowed here.
    EXPECT_LT(out[size_t(inRing - 1)], inRing / 100);
    for (int32_t i = inRing; i < 4096; ++i) {
        ASSERT_EQ(out[size_t(i)], 0) << i;
    }
    EXPECT_EQ(sound.GetCurrentGain(), 0);
    const std::vector<int32_t> next = Block(sound, 1, 1.0f, 16);
    // No restart was asked for, so the gain is full at once and the sample value itself shows that
    // nothing was skipped or repeated.
    EXPECT_EQ(next[0], inRing) << "the next block goes on from there";
}

TEST_F(VehicleSoundPlaybackTest, SetSegmentSwitchesAStreamingVoice)
{
    Load(1);
    VSSound& voice = Make(3, 0, true);
    VSSound& other = Make(11, 0, true);
    EXPECT_EQ(Block(voice, 1)[5], 5);
    voice.SetSegment(other);
    EXPECT_EQ(voice.GetSegment().codec, 1);
    EXPECT_STREQ(voice.GetName(), "segment 11");
    // The switched voice reports finished until it is mixed again, yet the next block plays the
    // new segment.
    EXPECT_TRUE(voice.IsFinished());
    const std::vector<int32_t> out = Block(voice, 1);
    // The other sound has not been mixed before, so its first block is the segment's true start.
    const std::vector<int32_t> expected = Block(other, 1);
    EXPECT_EQ(out, expected) << "plays the WAV from its start";
}

// The start-up sound ends where the layers come in, fading out over the
// start-up fade from that offset, and is finished; a layer sound held back
// by it fades in from the same offset over as many samples.
TEST_F(VehicleSoundPlaybackTest, TheStartupSoundHandsOverToTheLayersAtItsOffset)
{
    Load(2);
    VSSound& startup = Make(4, 2, false);
    VSSound::MixRecord record;
    std::vector<int32_t> out(size_t(kBlock), 0);
    record.state = 1;
    record.gain = 1.0f;
    record.out = out.data();
    record.frames = kBlock;
    record.startOffset = 500;
    record.startupFade = 44;
    startup.Mix(record);
    EXPECT_EQ(out[499], 1000);
    EXPECT_LT(out[520], 1000);
    EXPECT_GT(out[520], 0);
    // The fade has 44 samples, 500 to 543, and its last one is already silent.
    for (size_t i = 543; i < out.size(); ++i) {
        ASSERT_EQ(out[i], 0) << i;
    }
    EXPECT_TRUE(startup.IsFinished());

    // A layer sound fades in from that offset instead.
    aulo::vs::VSLayerSoundRecord layer;
    // Only the record is taken from this sound; the layer sound below is what gets mixed.
    layer.sound = Make(4, -1, true).GetSoundRecord();
    layer.minRpm = 0;
    layer.maxRpm = 10000;
    // The fade-out starts at the very top of the range, so it does not lower the level at 2000
    // rpm.
    layer.fadeOutStartRpm = 10000;
    aulo::vs::VSLayerSound body(layer);
    body.Init();
    std::fill(out.begin(), out.end(), 0);
    // The record still carries the offset 500, the fade of 44 and the pointer to the cleared
    // buffer.
    record.rpm = 2000;
    body.Mix(record);
    for (size_t i = 0; i < 500; ++i) {
        ASSERT_EQ(out[i], 0) << i;
    }
    EXPECT_GT(out[500], 0);
    EXPECT_LT(out[542], 1000);
    EXPECT_EQ(out[543], 1000);
}

}  // namespace

namespace {

// A package segment of codec 6 holds a whole native music file: the voice
// plays the music's state 0 as an emitter would (round and round, so that
// the voice's end ramp stays out of the comparison).
TEST_F(VehicleSoundPlaybackTest, NativeMusicSegmentsPlayTheirMusic)
{
    mFolder.Write("music.aln", aulotest::WriteNativeMusic("{" + std::string(aulotest::kTaggedSegments) + R"(,
        "format": {"rate": 44100}, "states": [{"name": "calm", "playlist": 0}],
        "playlists": [{"loops": -1, "groups": [{"loops": -1, "elements": [{"segment": 1, "loops": 3}, {"segment": 2}]}]}]})"));
    aulotest::TaggedTimeline expected;
    // One round follows the playlist, segment 1 three times and segment 2 once. The second round
    // checks the endless loop's seam.
    for (int round = 0; round < 2; ++round) {
        expected.Then(1, 100, 200).Then(1, 100, 200).Then(1, 100, 200).Then(2, 0, 299);
    }
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        mFolder.Write("music.json", R"({"segments": [{"id": 16, "codec": 6, "rate": 44100, "frames": 2000, "mode": )" +
                                        std::to_string(mode) + R"(, "file": "music.aln"}],
            "configs": [{"id": 0, "name": "Configuration0"}]})");
        ASSERT_EQ(zktest::RunProgram({"python3", AULO_TOOLS_DIR "/alvs_writer.py", "music.json", "Music.alvs"},
                                     mFolder.Path()),
                  0);
        mSounds.clear();
        mPlugin = std::make_unique<aulo::vs::VehicleSoundsInternal>();
        ASSERT_TRUE(mPlugin->SetConfigurationName("Configuration0"));
        ASSERT_TRUE(mPlugin->ParseSoundPackage((mFolder / "Music.alvs").c_str()));
        VSSound& sound = Make(16, 0, false);
        std::vector<int32_t> played;
        // Each call adds 64 samples even if the voice is silent, so the loop ends; what the last
        // block has too much is cut off below.
        while (played.size() < expected.Samples().size()) {
            const std::vector<int32_t> out = Block(sound, 1, 1.0f, 64);
            played.insert(played.end(), out.begin(), out.end());
        }
        played.resize(expected.Samples().size());
        EXPECT_EQ(played, expected.Samples());
    }
}

}  // namespace
