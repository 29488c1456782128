/*
 * Plays emitters through a real engine in manual-tick mode and checks the mixed samples, effective
 * gains, states and logged driver calls. A test loads a synthetic sound from memory, creates an
 * emitter on it, and then advances time itself, either with Tick (an emitter update followed by
 * one mixed block) or with UpdateEmitters alone when no samples are needed. Inspect reads the
 * emitter's internals under the emitter lock between those steps. Requests such as Play and Stop
 * take effect in a later tick, so the number of ticks between a request and its check matters.
 */
#include "aulo/engine/EmitterObj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "EmitterFixtures.h"
#include "aulo/core/Random.h"
#include "aulo/engine/DriverSourceInterface.h"

namespace {

using emittertest::EngineFixture;
using emittertest::Level;

class EmitterTest : public ::testing::Test {
protected:
    // A stereo emitter (no 3D) on a sound whose first `headFrames` hold
    // 8000 and the rest 2000, so that a block shows where it plays.
    aulo::EmitterHandle MakeMarked(int headFrames, int totalFrames, aulo::EmitterParams params = {})
    {
        // The samples are interleaved stereo, hence headFrames * 2. MakeMarked(4410, 44100) gives
        // 0.1 s of 8000 followed by 0.9 s of 2000. headFrames must not exceed totalFrames, or the
        // fill runs past the vector.
        std::vector<int16_t> samples = Level(totalFrames, 2, 2000);
        std::fill(samples.begin(), samples.begin() + headFrames * 2, 8000);
        return mEngine.engine->CreateEmitter(mEngine.LoadRaw(samples, 2), params);
    }

    // Answers -9 when the handle resolves to nothing, because Inspect then skips the lambda;
    // `requested` is left untouched in that case. Loops that wait for a state to change therefore
    // also end when the emitter is gone.
    int32_t State(const aulo::EmitterHandle& emitter, int32_t* requested = nullptr)
    {
        int32_t state = -9;
        mEngine.Inspect(emitter, [&](aulo::EmitterObj& object) {
            state = object.GetState();
            if (requested) {
                *requested = object.GetRequestedState();
            }
        });
        return state;
    }

    // gtest builds a new fixture object for each test, so the engine is created and destroyed
    // around each one and no emitter carries over.
    EngineFixture mEngine;
};

TEST_F(EmitterTest, PlayingAgainRestartsFromTheStartWithTheFadeIn)
{
    struct Row {
        float fade;
        float gainRightAfter;  // effective gain once the restart advanced one tick
    };
    // A tick lasts 1024 / 44100 = 0.0232 s, so a 0.5 s fade has reached 0.0232 / 0.5 = 0.046 after
    // one tick. With no fade the gain is 1 at once.
    const Row rows[] = {{0.0f, 1.0f}, {0.5f, EngineFixture::kTick / 0.5f}};
    for (const Row& row : rows) {
        const aulo::EmitterHandle emitter = MakeMarked(4410, 44100);
        mEngine.engine->Play(emitter);
        std::vector<int16_t> block;
        // Ten blocks are 10240 frames, well past the 4410-frame head, so a restart shows as a
        // change from 2000 back to 8000. Index 512 is the left sample of frame 256.
        for (int i = 0; i < 10; ++i) {
            block = mEngine.Tick();
        }
        EXPECT_EQ(block[512], 2000) << "past the head";
        mEngine.engine->PlayWithFade(emitter, row.fade);
        EXPECT_TRUE(mEngine.engine->IsPlaying(emitter));
        mEngine.Tick();  // rewinds and resets the driver source
        mEngine.Tick();  // starts it again from the first frame
        float gain = 0.0f;
        mEngine.Inspect(emitter, [&](aulo::EmitterObj& object) { gain = object.GetEffectiveGain(); });
        EXPECT_NEAR(gain, row.gainRightAfter, 1e-4) << row.fade;
        block = mEngine.Tick();
        if (row.fade == 0.0f) {
            EXPECT_EQ(block[512], 8000) << "back at the head";
        } else {
            // The fade is about two ticks in by now, near 0.09, which puts the sample around 740.
            // The bound of four ticks' worth, 8000 * 4 * 0.046 = 1486, leaves room for ramping yet
            // stays far below a restart that skipped the fade.
            EXPECT_GT(block[512], 0);
            EXPECT_LT(block[512], 8000 * 4 * EngineFixture::kTick / 0.5f) << "still fading in";
        }
        // Silences this emitter before the next row, whose blocks would otherwise contain both
        // voices.
        mEngine.engine->Stop(emitter, 0.0f);
        mEngine.Tick();
    }
}

TEST_F(EmitterTest, AStopThatRunsIsOnlyEverShortened)
{
    struct Row {
        float second;
        int minTicks;
        int maxTicks;
    };
    // The first stop fades over 1 s (44 ticks, and one more to stop the
    // voice); the second comes one tick later.
    const Row rows[] = {{2.0f, 42, 46}, {1.0f, 42, 46}, {0.1f, 5, 8}};
    // The 2 s row must take as long as the 1 s row: had the second stop replaced the first, the
    // voice would last about 87 ticks. The 0.1 s row needs 5 ticks for its fade, plus the tick
    // between the stops and the one that stops the voice, 7 in all.
    for (const Row& row : rows) {
        // 441000 frames last 10 s, far longer than the 100 ticks (2.3 s) the loop allows, so the
        // playing state can only end through the stop and not because the sound ran out.
        const aulo::EmitterHandle emitter = MakeMarked(10, 441000);
        mEngine.engine->Play(emitter);
        mEngine.Tick();
        mEngine.Tick();
        mEngine.engine->Stop(emitter, 1.0f);
        mEngine.Tick();
        mEngine.engine->Stop(emitter, row.second);
        // Starts at 1 to count the tick already spent between the two stops. The limit of 100
        // keeps the loop finite, and reaching it fails the upper bound below.
        int ticks = 1;
        while (State(emitter) == aulo::EmitterObj::kStatePlaying && ticks < 100) {
            mEngine.Tick();
            ++ticks;
        }
        EXPECT_GE(ticks, row.minTicks) << row.second;
        EXPECT_LE(ticks, row.maxTicks) << row.second;
    }
}

TEST_F(EmitterTest, TheTickStepIsClampedToATenthOfASecond)
{
    struct Row {
        double step;
        double applied;
    };
    const Row rows[] = {{0.5, 0.1}, {-0.25, 0.0}, {0.05, 0.05}};
    for (const Row& row : rows) {
        aulo::EmitterParams params;
        // Starting from gain 0 makes the effective gain equal to the part of the 0.05 s glide that
        // has passed, so it shows how much time the emitter really received.
        params.gain = 0.0f;
        const aulo::EmitterHandle emitter = MakeMarked(10, 44100, params);
        mEngine.engine->Play(emitter);
        mEngine.Tick();
        mEngine.engine->SetGain(emitter, 1.0f);  // glides over 0.05 s
        // Called directly rather than through Tick, which takes a float: 0.05 rounded to float
        // would not pass the double comparison below.
        mEngine.internal->UpdateEmitters(row.step);
        EXPECT_DOUBLE_EQ(mEngine.internal->GetLastEmitterStep(), row.applied);
        float gain = 0.0f;
        mEngine.Inspect(emitter, [&](aulo::EmitterObj& object) { gain = object.GetEffectiveGain(); });
        // A step of 0.5 is cut to 0.1, twice the glide, so the gain ends at 1. The negative step
        // counts as 0 and leaves the gain at 0, and 0.05 just completes the glide.
        EXPECT_NEAR(gain, std::min(row.applied / 0.05, 1.0), 1e-5) << row.step;
        mEngine.engine->Stop(emitter, 0.0f);
        mEngine.Tick();
    }
}

TEST_F(EmitterTest, AnEndedSoundIsDeletedOnlyOnceNoHandleHoldsIt)
{
    for (bool released : {true, false}) {
        // 0.05 s: three blocks.
        aulo::EmitterHandle emitter = MakeMarked(10, 2205);
        mEngine.engine->Play(emitter);
        if (released) {
            // Overwrites the only handle while the sound plays. The emitter must still play to its
            // end before it is deleted.
            emitter = aulo::EmitterHandle();
        }
        int ended = -1;
        for (int tick = 0; tick < 12; ++tick) {
            const std::vector<int16_t> block = mEngine.Tick();
            // Checks the first left and the last right sample of the block. 2205 frames fill two
            // blocks and 157 frames of a third, whose first sample is still sound, so the earliest
            // silent block is tick 3, as asserted after the loop.
            if (ended < 0 && tick > 0 && block[0] == 0 && block[2047] == 0) {
                ended = tick;
            }
            if (released && mEngine.internal->CountEmitters() == 0) {
                EXPECT_LE(tick - ended, 2) << "deleted within two ticks of the end";
                break;
            }
        }
        ASSERT_GE(ended, 3);
        if (released) {
            EXPECT_EQ(mEngine.internal->CountEmitters(), 0);
            continue;
        }
        int32_t requested = -9;
        // With a handle still held the emitter survives its end. Both the actual and the requested
        // state must return to idle, and a new Play then starts it again.
        EXPECT_EQ(State(emitter, &requested), aulo::EmitterObj::kStateIdle);
        EXPECT_EQ(requested, aulo::EmitterObj::kStateIdle);
        mEngine.engine->Play(emitter);
        EXPECT_EQ(mEngine.Tick()[1000], 2000) << "plays again, past the first ramp";
        EXPECT_TRUE(mEngine.engine->IsPlaying(emitter));
    }
}

TEST_F(EmitterTest, ModifiersDrawFromTheSeededGenerator)
{
    struct Row {
        bool gain;
        float minimum;
        float maximum;
    };
    // The pitch range is in cents: -1200 is one octave down, a factor of 2^(-1200/1200) = 0.5, and
    // 0 is a factor of 1. That is where the bounds of the pitch checks below come from.
    const Row rows[] = {{true, 0.5f, 1.5f}, {false, -1200.0f, 0.0f}};
    for (const Row& row : rows) {
        aulo::EmitterParams params;
        (row.gain ? params.gainModifier : params.pitchModifier) = true;
        (row.gain ? params.minGainModifier : params.minPitchCents) = row.minimum;
        (row.gain ? params.maxGainModifier : params.maxPitchCents) = row.maximum;
        // A base gain of 1 makes the effective gain equal to the drawn modifier.
        params.gain = 1.0f;
        const aulo::EmitterHandle emitter = MakeMarked(10, 44100, params);
        std::vector<float> drawn[2];
        for (std::vector<float>& values : drawn) {
            // Reseeding before each pass must replay the same 60 values. The first start of the
            // first pass has nothing to rewind while later ones do, so the match also depends on
            // rewinding drawing no numbers.
            aulo::SeedRandom(1234);
            for (int start = 0; start < 60; ++start) {
                mEngine.engine->Play(emitter);
                // A restart spends its first tick rewinding.
                mEngine.internal->UpdateEmitters(0.0);
                mEngine.internal->UpdateEmitters(0.0);
                mEngine.Inspect(emitter, [&](aulo::EmitterObj& object) {
                    values.push_back(row.gain ? object.GetEffectiveGain() : object.GetEffectivePitch());
                });
            }
        }
        EXPECT_EQ(drawn[0], drawn[1]) << "the same seed replays the same values";
        std::set<float> distinct(drawn[0].begin(), drawn[0].end());
        // Asks for more than 40 and not for 60, because the gain has only 1001 possible steps and
        // a few of the draws may coincide.
        EXPECT_GT(distinct.size(), 40u);
        for (float value : drawn[0]) {
            if (row.gain) {
                // One of 0.5, 0.501, ... 1.5.
                const double thousandths = value * 1000.0;
                EXPECT_NEAR(thousandths, std::round(thousandths), 1e-3) << value;
                EXPECT_GE(value, 0.5f);
                EXPECT_LE(value, 1.5f);
            } else {
                EXPECT_GE(value, 0.5f - 1e-6f);
                EXPECT_LE(value, 1.0f + 1e-6f);
            }
        }
    }
}

TEST_F(EmitterTest, OnlyMonoEmittersSendTheir3DValues)
{
    struct Row {
        int channels;
        size_t sent;
    };
    // `sent` leaves out the one further value caused by moving the emitter between the two ticks:
    // a mono emitter logs 10 + 1 = 11 calls, a stereo one none.
    const Row rows[] = {{1, 10}, {2, 0}};
    for (const Row& row : rows) {
        // The driver and its log are shared by the rows, so the earlier row's calls must go first.
        mEngine.driver.sourceLog.clear();
        const aulo::EmitterHandle emitter =
            mEngine.engine->CreateEmitter(mEngine.LoadRaw(Level(4410, row.channels, 100), row.channels), {});
        mEngine.engine->SetPosition(emitter, 1, 2, 3);
        mEngine.engine->Play(emitter);
        mEngine.Tick();
        mEngine.engine->SetPosition(emitter, 4, 5, 6);
        mEngine.Tick();
        EXPECT_EQ(mEngine.driver.sourceLog.size(), row.sent + (row.sent ? 1 : 0)) << row.channels;
    }
}

TEST_F(EmitterTest, AnEmitterMadeBeforeItsDataLoadedStartsOnceBound)
{
    const aulo::DataHandle data = mEngine.LoadWav(Level(44100, 2, 3000), 2, 44100, aulo::DataSourceParams::kLoadAsync);
    const aulo::EmitterHandle emitter = mEngine.engine->CreateEmitter(data, {});
    ASSERT_TRUE(emitter.IsValid());
    mEngine.engine->Play(emitter);
    EXPECT_TRUE(mEngine.engine->IsPlaying(emitter)) << "the request is remembered";
    EXPECT_EQ(mEngine.Tick()[100], 0) << "nothing to play yet";
    // The asynchronous load is completed here, by hand, because the engine runs on manual ticks.
    // The emitter can bind to its data only in a tick after this call.
    mEngine.internal->UpdateSources();
    mEngine.Tick();
    EXPECT_EQ(mEngine.Tick()[100], 3000);
}

TEST_F(EmitterTest, AFailedSourceOrBindingDeletesTheEmitterDespiteItsHandles)
{
    static const char kGarbage[] = "RIFF but not a wave at all";
    // bitsPerSample is not set here, unlike in LoadRaw. The source itself loads, and the failure
    // comes when the emitter is bound to it.
    aulo::TrackParams noBits;
    noBits.channels = 1;
    noBits.sampleRate = 44100;
    noBits.frames = 100;
    const std::vector<int16_t> samples = Level(100, 1, 1);
    struct Row {
        const char* what;
        aulo::DataHandle data;
    };
    // The garbage is loaded asynchronously so that CreateEmitter still succeeds; the failure only
    // surfaces in UpdateSources. In the other row 200 bytes are 100 mono frames of 16 bits.
    const Row rows[] = {
        {"failed load", mEngine.Load(kGarbage, sizeof(kGarbage), aulo::AuloEngine::kDecoderMSWav, nullptr,
                                     aulo::DataSourceParams::kLoadAsync)},
        {"no buffer size", mEngine.Load(samples.data(), 200, aulo::AuloEngine::kDecoderRaw, &noBits, 0)},
    };
    for (const Row& row : rows) {
        const aulo::EmitterHandle emitter = mEngine.engine->CreateEmitter(row.data, {});
        ASSERT_TRUE(emitter.IsValid()) << row.what;
        mEngine.engine->Play(emitter);
        mEngine.internal->UpdateSources();
        mEngine.Tick();
        mEngine.Tick();
        // `emitter` is still in scope and still holds its handle. Unlike a sound that simply
        // ended, a failed one is removed anyway, and the handle then resolves to nothing.
        EXPECT_EQ(mEngine.internal->CountEmitters(), 0) << row.what;
        EXPECT_FALSE(mEngine.engine->IsPlaying(emitter)) << row.what;
        EXPECT_FALSE(mEngine.Inspect(emitter, [](aulo::EmitterObj&) {})) << row.what;
    }
}

TEST_F(EmitterTest, CreationFailsWithoutADriverOrChannels)
{
    const aulo::DataHandle data = mEngine.LoadRaw(Level(10, 1, 1), 1);
    EXPECT_FALSE(mEngine.engine->CreateEmitter(aulo::DataHandle(), {}).IsValid());
    mEngine.internal->SetDriver(nullptr);
    EXPECT_FALSE(mEngine.engine->CreateEmitter(data, {}).IsValid());
    mEngine.internal->SetDriver(&mEngine.driver);
    EXPECT_TRUE(mEngine.engine->CreateEmitter(data, {}).IsValid());
    // The count also shows that the two refused calls left nothing behind. The successful call's
    // handle was a temporary that is already gone, but no tick has run since to delete its
    // emitter.
    EXPECT_EQ(mEngine.internal->CountEmitters(), 1);
}

}  // namespace
