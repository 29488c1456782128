/*
 * Runs the software mixer by hand and checks the samples it writes and the state its sources
 * report. A test makes sources through the fixture, queues 16-bit data on them and calls Block(),
 * which has the driver mix one block and returns its left channel. Gains and resampling steps are
 * fixed-point numbers with 16384 for 1.0, and most expected values are worked out in that scale.
 * All sources of a test share one driver, so a source that is still playing would be heard in
 * later rows; tests with several rows stop or destroy theirs first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "MixerFixtures.h"

namespace {

using mixertest::Constant;
using mixertest::MakeSource;

constexpr int kBlock = 1024;

class DriverMixerTest : public ::testing::Test {
protected:
    void SetUp() override { mDriver.Init(nullptr); }
    // Destroys what is left in mSources before the bus manager goes. A test that destroys a source
    // itself must also take it out of mSources, or it would be destroyed a second time here.
    void TearDown() override
    {
        for (aulo::DriverSourceInterface* source : mSources) {
            mDriver.DestroyDriverSource(source);
        }
        aulo::MiniBusManager::DestroyInstance();
    }

    aulo::DriverCallbackSourceInterface* Source(int channels, int rate, int bits = 16, int bufferCount = 4)
    {
        aulo::DriverCallbackSourceInterface* source = MakeSource(mDriver, channels, rate, bits, bufferCount);
        mSources.push_back(source);
        return source;
    }

    // One block, left channel of each frame.
    std::vector<int> Block(int frames = kBlock)
    {
        // The driver writes stereo pairs, hence two samples per frame, with the left one at the
        // even index.
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0);
        mDriver.FillBuffer(out.data(), frames);
        std::vector<int> left(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            left[static_cast<size_t>(i)] = out[static_cast<size_t>(i) * 2];
        }
        return left;
    }

    mixertest::ManualDriver mDriver;
    std::vector<aulo::DriverSourceInterface*> mSources;
};

TEST_F(DriverMixerTest, TheLastBufferFadesOutOverTheFramesItHas)
{
    // A ring of three with a single buffer queued: the end has to be noticed although the ring is
    // not full.
    aulo::DriverCallbackSourceInterface* source = Source(2, 44100, 16, 3);
    ASSERT_NE(source, nullptr);
    const std::vector<int16_t> data = Constant(100, 2, 10000);
    source->QueueBuffer(data.data(), 400);
    const std::vector<int> out = Block();
    // The gain falls by 16384 / 100 per frame from the first frame on.
    EXPECT_EQ(out[0], (10000 * (16384 - 163)) >> 14);
    for (int i = 1; i < 100; ++i) {
        ASSERT_LT(out[static_cast<size_t>(i)], out[static_cast<size_t>(i) - 1]) << i;
    }
    EXPECT_LT(out[99], 200);
    EXPECT_EQ(out[100], 0);
    EXPECT_TRUE(source->IsWriteBufferFree());
    EXPECT_EQ(source->GetState(), aulo::DriverSourceInterface::kStopped);
    EXPECT_EQ(source->GetPlayedBytes(), 400);
}

// However the ring is sized, the block in which the data runs out fades its
// last frames to silence instead of stopping at full level.
TEST_F(DriverMixerTest, TheEndOfTheDataFadesWhateverTheRingHolds)
{
    struct Row {
        const char* what;
        int channels;
        int ringSize;
        int buffers;  // queued, each of `frames` frames
        int frames;
        int steady;      // a frame before the fade
        int fadeLength;  // frames that fall towards 0 at the end
    };
    // A fade takes 132 frames, 3 ms at 44100 Hz, or the whole sound if that is shorter. The last
    // row has 180 frames, so its fade starts at frame 48, inside the first of three buffers, and
    // must run on across both borders. The mono row is steady at 7070 because the centred pan
    // scales 10000 by 11585 / 16384.
    const Row rows[] = {
        {"a one-buffer ring shorter than the ramp", 2, 1, 1, 100, 10000, 100},
        {"a one-buffer ring over two blocks", 2, 1, 1, 1500, 10000, 132},
        {"a mono one-buffer ring", 1, 1, 1, 700, 7070, 132},
        {"a full ring of short buffers", 2, 3, 3, 60, 10000, 132},
    };
    for (const Row& row : rows) {
        aulo::DriverCallbackSourceInterface* source = Source(row.channels, 44100, 16, row.ringSize);
        const std::vector<int16_t> data = Constant(row.frames, row.channels, 10000);
        for (int i = 0; i < row.buffers; ++i) {
            source->QueueBuffer(data.data(), row.frames * row.channels * 2);
        }
        const int total = row.buffers * row.frames;
        std::vector<int> out;
        // Whole blocks are collected until the data is covered: 1500 frames take two, and the fade
        // then lies in the second.
        while (static_cast<int>(out.size()) < total) {
            const std::vector<int> block = Block();
            out.insert(out.end(), block.begin(), block.end());
        }
        const int fadeStart = total - row.fadeLength;
        // In the first row the fade covers all 100 frames, so there is no steady frame before it
        // to look at.
        if (fadeStart > 0) {
            EXPECT_EQ(out[static_cast<size_t>(fadeStart) - 1], row.steady) << row.what;
        }
        EXPECT_LT(out[static_cast<size_t>(fadeStart)], row.steady) << row.what;
        for (int i = fadeStart + 1; i < total; ++i) {
            ASSERT_LT(out[static_cast<size_t>(i)], out[static_cast<size_t>(i) - 1]) << row.what << " frame " << i;
        }
        // The last frame may be at most two average steps above silence, for example 2 * 10000 /
        // 132 = 151.
        EXPECT_LE(out[static_cast<size_t>(total) - 1], 2 * row.steady / row.fadeLength) << row.what;
        // This index exists because no row's total is a multiple of 1024; a new row has to keep to
        // that.
        EXPECT_EQ(out[static_cast<size_t>(total)], 0) << row.what;
        EXPECT_EQ(source->GetState(), aulo::DriverSourceInterface::kStopped) << row.what;
        mDriver.DestroyDriverSource(source);
        mSources.pop_back();
    }
}

TEST_F(DriverMixerTest, GainChangesRampOverThreeMilliseconds)
{
    aulo::DriverCallbackSourceInterface* source = Source(2, 44100, 16, 1);
    // Eight blocks of data, of which the rows use four, so that the fade at the end of the data
    // stays out of the results. A sample of 16384 makes each output value equal to the gain
    // applied.
    const std::vector<int16_t> data = Constant(kBlock * 8, 2, 16384);
    source->QueueBuffer(data.data(), static_cast<int>(data.size() * 2));
    source->SetGain(0.5f);
    EXPECT_EQ(source->GetRampLength(), 132);
    struct Row {
        const char* what;
        float gain;    // set before the block; negative: pause and resume
        int frame;     // output frame looked at
        int expected;  // its gain (the sample is 1.0)
    };
    // The rows depend on their order, each starting from the gain the one before left. (16384 -
    // 8192) / 132 is 62 in integers, so the ramp ends at 8192 + 8184 = 16376, 8 short of the
    // target. Dividing those 8 by 132 would give a step of 0, so the next block moves by one unit
    // per frame and arrives at frame 7.
    const Row rows[] = {
        {"first block jumps to the target", 0.5f, 0, 8192},
        {"a change ramps by (16384 - 8192) / 132 per frame", 1.0f, 0, 8192 + 62},
        {"for 132 frames", 1.0f, 131, 8192 + 132 * 62},
        {"a change below 132 units moves one unit per frame", 1.0f, 0, 8192 + 132 * 62 + 1},
        {"and arrives", 1.0f, 7, 16384},
        {"resuming after a pause ramps up from 0", -1.0f, 0, 16384 / 132},
    };
    std::vector<int> out;
    for (const Row& row : rows) {
        // Frame 0 stands for a new block: the change is made first and then mixed. Rows with
        // another frame look at the block already in `out`.
        if (row.frame == 0) {
            if (row.gain < 0.0f) {
                source->Pause();
                source->Play();
            } else {
                source->SetGain(row.gain);
            }
            out = Block();
        }
        EXPECT_EQ(out[static_cast<size_t>(row.frame)], row.expected) << row.what;
    }
}

TEST_F(DriverMixerTest, HalfRateSourcesResample)
{
    aulo::DriverCallbackSourceInterface* source = Source(2, 22050);
    const std::vector<int16_t> data = Constant(kBlock * 2, 2, 1000);
    source->QueueBuffer(data.data(), static_cast<int>(data.size() * 2));
    const std::vector<int> out = Block();
    // 22050 / 44100 * 16384 = 8192, half a source frame per output frame. A block of 1024 thus
    // needs 512 source frames and asks for three more, 515 in all, at four bytes each.
    EXPECT_EQ(source->GetStep(), 8192);
    EXPECT_EQ(source->GetLastGatherRequest(), 515 * 4);
    // Interpolating between equal samples must give the same sample, at the start of the block as
    // well as at its end.
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[kBlock - 1], 1000);
    EXPECT_EQ(source->GetPlayedBytes(), 515 * 4);
}

TEST_F(DriverMixerTest, PitchIsKeptWithinItsLimits)
{
    aulo::DriverCallbackSourceInterface* source = Source(2, 44100);
    // Zero and negative pitch both end at 1/16384, one unit of the fixed-point scale, so the
    // source still moves forward instead of standing still or running backwards.
    const std::pair<float, float> rows[] = {{0.0f, 1.0f / 16384.0f}, {-3.0f, 1.0f / 16384.0f}, {1.5f, 1.5f}};
    for (const auto& [pitch, stored] : rows) {
        source->SetPitch(pitch);
        EXPECT_FLOAT_EQ(source->GetPitch(), stored) << pitch;
    }
    source->SetPitch(10.0f);
    EXPECT_NEAR(source->GetPitch(), 3.64f, 0.01f);
}

TEST_F(DriverMixerTest, UnmixableFormatsStaySilentAndKeepTheirBuffers)
{
    struct Row {
        int channels;
        int bits;
    };
    const Row rows[] = {{2, 8}, {1, 24}, {3, 16}};
    const std::vector<int16_t> data = Constant(kBlock, 4, 3000);
    for (const Row& row : rows) {
        aulo::DriverCallbackSourceInterface* source = Source(row.channels, 44100, row.bits, 1);
        source->QueueBuffer(data.data(), 2048);
        const std::vector<int> out = Block();
        EXPECT_EQ(out[0], 0) << row.channels << "x" << row.bits;
        // The ring has one buffer, so a write buffer that is not free means the mixer has left the
        // queued data alone.
        EXPECT_FALSE(source->IsWriteBufferFree()) << row.channels << "x" << row.bits;
        EXPECT_EQ(source->GetPlayedBytes(), 0);
        source->Stop();
    }
}

TEST_F(DriverMixerTest, MonoSourcesTakeTheCentredPan)
{
    aulo::DriverCallbackSourceInterface* source = Source(1, 44100);
    const std::vector<int16_t> data = Constant(kBlock * 2, 1, 16384);
    source->QueueBuffer(data.data(), static_cast<int>(data.size() * 2));
    // 11585 is 16384 divided by the square root of two: each side gets half the power of a mono
    // source.
    EXPECT_EQ(Block()[10], 11585);
}

TEST_F(DriverMixerTest, BlocksSaturateToSixteenBits)
{
    // Two equal sources are added: 40000 and -40000 are held at the 16-bit limits instead of
    // wrapping round, while 20000 fits and must come through unchanged.
    const std::pair<int16_t, int> rows[] = {{20000, 32767}, {-20000, -32768}, {10000, 20000}};
    for (const auto& [sample, expected] : rows) {
        const std::vector<int16_t> data = Constant(kBlock * 2, 2, sample);
        for (int i = 0; i < 2; ++i) {
            Source(2, 44100)->QueueBuffer(data.data(), static_cast<int>(data.size() * 2));
        }
        EXPECT_EQ(Block()[5], expected) << sample;
        // Sources of earlier rows stay in mSources until TearDown, so without this stop the next
        // row would add them to its own two.
        for (aulo::DriverSourceInterface* source : mSources) {
            source->Stop();
        }
    }
}

TEST_F(DriverMixerTest, UnqueueNewestKeepsTheProtectedMargin)
{
    // Four 1024-frame stereo buffers of 4096 bytes; the margin of a 1024-frame
    // block is 1027 frames (8216 bytes), 24 bytes into the third buffer.
    struct Row {
        int queued;
        int bufferBytes;
        int bytes;
        int freed;
        int dropped;
        int writeFree;  // the write buffer is free afterwards
    };
    // In the first row 16384 bytes are queued and 8168 lie beyond the margin, so all 5000 can go:
    // the whole fourth buffer, which counts as freed, and 904 bytes of the third. In the second
    // row 12288 - 8216 = 4072 bytes go, but 24 stay in the third buffer, so none is freed. Two
    // buffers, 8192 bytes, lie wholly inside the margin.
    const Row rows[] = {{4, 4096, 5000, 1, 5000, true},
                        {3, 4096, 10000, 0, 4072, true},
                        {2, 4096, 10000, 0, 0, true},
                        {4, 4096, 0, 0, 0, false},
                        // The whole ring inside the margin: nothing may go.
                        {4, 1024, 3000, 0, 0, false}};
    const std::vector<int16_t> data = Constant(kBlock, 2, 100);
    for (const Row& row : rows) {
        aulo::DriverCallbackSourceInterface* source = Source(2, 44100, 16, 4);
        for (int i = 0; i < row.queued; ++i) {
            source->QueueBuffer(data.data(), row.bufferBytes);
        }
        // Starting at -1, which no row expects, shows whether the call really sets both results.
        int freed = -1;
        int dropped = -1;
        source->UnqueueNewest(row.bytes, &freed, &dropped);
        EXPECT_EQ(freed, row.freed) << row.queued << " " << row.bytes;
        EXPECT_EQ(dropped, row.dropped) << row.queued << " " << row.bytes;
        EXPECT_EQ(source->IsWriteBufferFree(), row.writeFree != 0) << row.queued << " " << row.bytes;
        source->Stop();
    }
}

TEST_F(DriverMixerTest, NothingIsMadeOrWrittenBeforeTheDeviceRuns)
{
    // This driver has not had Init called, unlike the fixture's. The sevens show that FillBuffer
    // leaves the output untouched, where silence would have overwritten them with zeros.
    mixertest::ManualDriver idle;
    EXPECT_EQ(idle.CreateDriverSource(), nullptr);
    std::vector<int16_t> out(8, 7);
    idle.FillBuffer(out.data(), 4);
    EXPECT_EQ(out, std::vector<int16_t>(8, 7));
    idle.DestroyDriverSource(nullptr);
}

// The 3D values follow the source's parameters and the environment of the
// block (the driver's, copied when a block starts).
TEST_F(DriverMixerTest, ThreeDValuesFollowTheSourceAndTheBlocksEnvironment)
{
    struct Row {
        const char* what;
        float relative;
        aulo::spatial::Vec3 position;
        int32_t spatialSwitch;
        bool spatialised;
        int delay;
        bool leftDelayed;
    };
    // The ear farther from the source is the delayed one, so a source on the right delays the left
    // ear. Delay and ear are compared just for spatialised rows; in the others those columns have
    // no effect.
    const Row rows[] = {
        {"right, plain", 0.0f, {10.0f, 0.0f, 0.0f}, 0, false, 0, false},
        {"right, spatialised", 0.0f, {10.0f, 0.0f, 0.0f}, 1, true, 24, true},
        {"behind on the left", 0.0f, {-0.8f, 0.0f, 0.6f}, 1, true, 13, false},
        {"relative, at the origin", 1.0f, {0.0f, 0.0f, 0.0f}, 1, false, 0, false},
        {"relative, to the right", 1.0f, {1.0f, 0.0f, 0.0f}, 1, true, 24, true},
    };
    for (const Row& row : rows) {
        aulo::DriverCallbackSourceInterface* source = Source(1, 44100);
        const float maximum = 11.0f;
        const float position[3] = {row.position.x, row.position.y, row.position.z};
        source->Set3DParameter(0, &row.relative);
        source->Set3DParameter(1, &maximum);
        source->Set3DParameter(7, position);
        mDriver.SetDriverParameter(3, &row.spatialSwitch);
        // An unknown parameter number and a null value must both be ignored: the rows that expect
        // spatialising hold only if the switch set just before survives these two calls.
        mDriver.SetDriverParameter(99, &row.spatialSwitch);
        mDriver.SetDriverParameter(3, nullptr);
        const std::vector<int16_t> data = Constant(kBlock * 2, 1, 1000);
        source->QueueBuffer(data.data(), static_cast<int>(data.size() * 2));
        // The switch reaches the source when a block starts, so the values are read after mixing
        // one.
        Block();
        EXPECT_EQ(source->IsSpatialised(), row.spatialised) << row.what;
        if (row.spatialised) {
            EXPECT_EQ(source->GetEarDelay(), row.delay) << row.what;
            EXPECT_EQ(source->IsLeftEarDelayed(), row.leftDelayed) << row.what;
        }
        mDriver.DestroyDriverSource(source);
        mSources.pop_back();
    }
    // Model 2 (the default) with reference 1 and maximum 11 at distance 10.
    aulo::DriverCallbackSourceInterface* source = Source(1, 44100);
    const float maximum = 11.0f;
    const float position[3] = {0.0f, 0.0f, -10.0f};
    source->Set3DParameter(1, &maximum);
    source->Set3DParameter(7, position);
    // The gain is reference over distance, 16384 / 10 = 1638. No block has been mixed since the
    // parameters were set: a source's own parameters count at once, unlike the driver's, which
    // wait for the next block.
    EXPECT_EQ(source->GetDistanceGain(), 1638);
    const int32_t noModel = 0;
    mDriver.SetDriverParameter(2, &noModel);
    EXPECT_EQ(source->GetDistanceGain(), 1638) << "not before the next block";
    Block();
    // Without a distance model the source is at full gain, however far away it is.
    EXPECT_EQ(source->GetDistanceGain(), 16384);
}

}  // namespace
