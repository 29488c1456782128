/*
 * Tests the engine with a clock and ticks that are moved by hand, so that no result depends on
 * real time or on a background thread. The fixture installs both before each test and destroys the
 * engine afterwards, since the engine is a single shared instance. The tests take it from creation
 * through Initialize, which fills the stream and decoder tables, to destruction, and check what
 * its operations answer when they have nothing to work on. Others check default values and plain
 * calculations.
 */
#include "aulo/engine/AuloEngine.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>

#include "aulo/core/AuloThread.h"
#include "aulo/core/Timing.h"
#include "aulo/decoder/DecoderMPC8.h"
#include "aulo/decoder/DecoderMSWav.h"
#include "aulo/decoder/DecoderNative.h"
#include "aulo/decoder/DecoderRaw.h"
#include "aulo/decoder/DecoderStbVorbis.h"
#include "aulo/engine/AuloEngineInternal.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/engine/EmitterParams.h"
#include "aulo/engine/MiniBusManager.h"
#include "aulo/engine/TrackParams.h"
#include "aulo/io/StreamMemoryBuffer.h"

namespace {

// Time in seconds that FakeClock reports. It changes only when a test assigns it, and SetUp puts
// it back to 100 so that tests don't inherit each other's time.
double sFakeSeconds = 0.0;

double FakeClock()
{
    return sFakeSeconds;
}

// Each test starts with no engine and must create its own through GetAuloEngine.
class AuloEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        aulo::SetClock(FakeClock);
        sFakeSeconds = 100.0;
        // Manual mode has to be on before a test calls Initialize, or that call could start the
        // emitter thread.
        aulo::AuloEngine::SetManualTicks(true);
    }
    void TearDown() override
    {
        // The engine goes while the fake clock is still installed; manual mode and the clock are
        // reset after it.
        aulo::AuloEngine::DestroyAuloEngine();
        aulo::AuloEngine::SetManualTicks(false);
        aulo::SetClock(nullptr);
    }
};

TEST_F(AuloEngineTest, LifeCycle)
{
    // GetInstance only looks and may answer null, whereas GetAuloEngine creates the engine on
    // first use and then returns the same one.
    EXPECT_EQ(aulo::AuloEngine::GetInstance(), nullptr);
    aulo::AuloEngine* engine = aulo::AuloEngine::GetAuloEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(aulo::AuloEngine::GetAuloEngine(), engine);
    aulo::AuloEngineInternal* internal = aulo::AuloEngineInternal::GetInstance();
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(*aulo::AuloEngineInternal::GetInstanceCell(), internal);
    EXPECT_EQ(internal->GetStreamFactoryCount(), 0) << "nothing registered before Initialize";

    engine->Initialize();
    // Initialize must be repeatable: a second call that registered everything again would raise
    // the counts below to 4 and 12.
    engine->Initialize();
    EXPECT_TRUE(engine->IsInitialized());
    EXPECT_FALSE(engine->HasEmitterThread()) << "manual ticks start no thread";
    EXPECT_EQ(internal->GetStreamFactoryCount(), 2);
    EXPECT_EQ(internal->GetDecoderFactoryCount(), 6);
    EXPECT_EQ(internal->GetStreamFactory(aulo::AuloEngine::kStreamMemoryBuffer), &aulo::StreamMemoryBufferFactory);
    EXPECT_NE(internal->GetStreamFactory(aulo::AuloEngine::kStreamCFile), nullptr);
    EXPECT_EQ(internal->GetDecoderFactory(aulo::AuloEngine::kDecoderRaw), &aulo::DecoderRawFactory);
    EXPECT_EQ(internal->GetDecoderFactory(aulo::AuloEngine::kDecoderMSWav), &aulo::DecoderMSWavFactory);
    EXPECT_EQ(internal->GetDecoderFactory(aulo::AuloEngine::kDecoderStbVorbis), &aulo::DecoderStbVorbisFactory);
    EXPECT_EQ(internal->GetDecoderFactory(aulo::AuloEngine::kDecoderMPC8), &aulo::DecoderMPC8Factory);
    EXPECT_EQ(internal->GetDecoderFactory(aulo::AuloEngine::kDecoderNative), &aulo::DecoderNativeFactory);
    EXPECT_EQ(internal->GetDecoderFactory(aulo::AuloEngine::kDecoderNone), nullptr);

    aulo::AuloEngine::DestroyAuloEngine();
    EXPECT_EQ(aulo::AuloEngine::GetInstance(), nullptr);
    EXPECT_EQ(aulo::AuloEngineInternal::GetInstance(), nullptr);
    // Destroying twice in a row must be harmless, and the next engine must start empty instead of
    // keeping the old tables.
    aulo::AuloEngine::DestroyAuloEngine();
    aulo::AuloEngine* fresh = aulo::AuloEngine::GetAuloEngine();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->IsInitialized());
    EXPECT_EQ(aulo::AuloEngineInternal::GetInstance()->GetStreamFactoryCount(), 0);
}

TEST_F(AuloEngineTest, FactoryTablesHoldThirtyOneEntries)
{
    aulo::AuloEngine::GetAuloEngine();
    aulo::AuloEngineInternal* internal = aulo::AuloEngineInternal::GetInstance();
    // A null factory takes up an entry like any other, so the calls return 0, 1, 2 and so on until
    // the table is full, and the next one gets -1.
    for (int i = 0; i < aulo::AuloEngineInternal::kMaxFactories; ++i) {
        ASSERT_EQ(internal->RegisterStreamFactory(nullptr), i);
    }
    EXPECT_EQ(internal->RegisterStreamFactory(nullptr), -1);
    EXPECT_EQ(internal->GetStreamFactory(-1), nullptr);
    EXPECT_EQ(internal->GetStreamFactory(31), nullptr);
}

TEST_F(AuloEngineTest, LoadsThroughEmptyEntriesFail)
{
    aulo::AuloEngine* engine = aulo::AuloEngine::GetAuloEngine();
    aulo::DataSourceParams params;
    EXPECT_FALSE(engine->LoadDataSource(params).IsValid()) << "before Initialize";
    engine->Initialize();
    char bytes[16] = {};
    aulo::MemoryBufferDesc desc;
    desc.data = bytes;
    desc.size = sizeof(bytes);
    params.streamType = aulo::AuloEngine::kStreamMemoryBuffer;
    params.streamArgument = &desc;
    // Six decoders are registered, so 0 to 5 are the table's indexes while -1 and 6 lie just
    // outside it. None of them may produce a valid handle from sixteen zero bytes.
    for (int decoder = -1; decoder <= 6; ++decoder) {
        params.decoderType = decoder;
        EXPECT_EQ(engine->LoadDataSource(params).GetId(), aulo::Handle::kInvalidId) << decoder;
    }
}

// Every operation answers its failure value, with or without an engine.
void ExpectFailureValues(aulo::AuloEngine& engine)
{
    // Default handles carry the id -1, so they refer to no object.
    const aulo::DataHandle data;
    const aulo::EmitterHandle emitter;
    EXPECT_EQ(engine.GetPriorityBankId("bank"), -1);
    EXPECT_EQ(engine.GetDataSourceUserId(data), -1);
    EXPECT_FALSE(engine.IsDataSourceValid(data));
    EXPECT_FALSE(engine.CreateEmitter(data, aulo::EmitterParams()).IsValid());
    EXPECT_FALSE(engine.IsPlaying(emitter));
    EXPECT_EQ(engine.GetGroupId("no such group"), -1);
    engine.SetGain(emitter, 0.5f);
    engine.Play(emitter);
    engine.PlayWithFade(emitter, 1.0f);
    engine.Stop(emitter, 1.0f);
    engine.SetPosition(emitter, 1, 2, 3);
    engine.SetVelocity(emitter, 1, 2, 3);
    engine.Set3DEmitterParameters(emitter, aulo::Emitter3DParams());
    engine.Set3DEmitterParameteri(emitter, 0, -1);
    engine.SetListenerPosition(1, 2, 3);
    engine.SetListenerOrientation(0, 0, 1, 0, 1, 0);
    engine.SetGroupGain("master", 2.0f, 0.1f);
    // No minibus mixer exists, so none of its operations gets through.
    EXPECT_EQ(aulo::MiniBusManager::GetInstance(), nullptr);
    EXPECT_FALSE(engine.SetBusDSP("AUX1", nullptr));
    EXPECT_FALSE(engine.RemoveBusDSP("AUX1"));
    EXPECT_FALSE(engine.AttachDataGeneratorToBus(nullptr, "AUX1"));
    engine.DetachDataGenerator(nullptr);
}

TEST_F(AuloEngineTest, ForwardingOperationsAnswerTheirFailureValues)
{
    aulo::AuloEngine* engine = aulo::AuloEngine::GetAuloEngine();
    // The first pass runs before Initialize, the second after it, and both must give the same
    // answers.
    ExpectFailureValues(*engine);
    engine->Initialize();
    ExpectFailureValues(*engine);
    EXPECT_NE(aulo::AuloEngineInternal::GetInstance(), nullptr);
}

TEST_F(AuloEngineTest, EmitterTickStepsByTheClockAndNeverBackwards)
{
    aulo::AuloEngine* engine = aulo::AuloEngine::GetAuloEngine();
    engine->Initialize();
    aulo::AuloEngineInternal* internal = aulo::AuloEngineInternal::GetInstance();
    struct Case {
        double advance;
        double step;
    };
    // Starting from 100 s, the clock goes to 100.015, stays, drops to 99.015 and rises to 99.515.
    // The drop gives a step of 0, not -1, and the last move of 0.5 is cut to 0.1. That last step
    // also shows that the engine follows the clock back: measured from 100.015, 99.515 would still
    // lie in the past.
    const Case cases[] = {{0.015, 0.015}, {0.0, 0.0}, {-1.0, 0.0}, {0.5, 0.1}};
    for (const Case& c : cases) {
        sFakeSeconds += c.advance;
        aulo::AuloEngine::UpdateEmitters(engine, nullptr);
        EXPECT_NEAR(internal->GetLastEmitterStep(), c.step, 1e-9) << c.advance;
    }
    aulo::AuloEngine::UpdateSources(engine, nullptr);
    // Passes are counted even when their step is 0, and the two kinds have separate counters.
    EXPECT_EQ(internal->GetEmitterTicks(), 4u);
    EXPECT_EQ(internal->GetSourceTicks(), 1u);
}

TEST_F(AuloEngineTest, BusNamesPickTheAuxiliaryBuses)
{
    // Case is ignored, and the names here that are not auxiliary buses, null included, get index
    // 2, the same as AUX3.
    const std::pair<const char*, int> cases[] = {{"AUX1", 0},   {"aux1", 0}, {"Aux2", 1}, {"AUX3", 2},
                                                 {"master", 2}, {"", 2},     {nullptr, 2}};
    for (const auto& [name, bus] : cases) {
        EXPECT_EQ(aulo::MiniBusManager::BusIndexOf(name), bus) << (name ? name : "(null)");
    }
}

TEST_F(AuloEngineTest, RecordDefaults)
{
    const aulo::DataSourceParams source;
    const aulo::EmitterParams emitter;
    const aulo::TrackParams track;
    // Every field is turned into a double so that one table can hold numbers, flags and pointers,
    // a pointer becoming 1 when set and 0 when null.
    struct Case {
        const char* field;
        double value;
        double expected;
    };
    const Case cases[] = {
        {"source stream type", double(source.streamType), -1},
        {"source stream argument", source.streamArgument ? 1.0 : 0.0, 0},
        {"source decoder type", double(source.decoderType), -1},
        {"source loading flags", double(source.loadingFlags), 0},
        {"source user id", double(source.userId), -1},
        {"source group", double(source.groupId), 0},
        {"source custom count", double(source.customParameterCount), 0},
        {"gain", emitter.gain, 1},
        {"min gain modifier", emitter.minGainModifier, 1},
        {"max gain modifier", emitter.maxGainModifier, 1},
        {"gain modifier flag", double(emitter.gainModifier), 0},
        {"pitch", emitter.pitch, 1},
        {"min pitch cents", emitter.minPitchCents, 0},
        {"max pitch cents", emitter.maxPitchCents, 0},
        {"pitch modifier flag", double(emitter.pitchModifier), 0},
        {"loop", double(emitter.loop), 0},
        {"group", double(emitter.groupId), -1},
        {"priority bank", double(emitter.priorityBankId), 0},
        {"priority", double(emitter.priority), 0},
        {"3D flag", double(emitter.is3D), 1},
        {"positioning", double(emitter.params3D.positioning), 0},
        {"max distance", emitter.params3D.maxDistance, double(FLT_MAX)},
        {"reference distance", emitter.params3D.referenceDistance, 5},
        {"rolloff", emitter.params3D.rolloff, 1},
        {"inner cone", emitter.params3D.innerConeDegrees, 360},
        {"outer cone", emitter.params3D.outerConeDegrees, 360},
        {"outer cone gain", emitter.params3D.outerConeGain, 0},
        {"position x", emitter.position[0], 0},
        {"velocity z", emitter.velocity[2], 0},
        {"direction y", emitter.direction[1], 0},
        {"bus name", emitter.busName ? 1.0 : 0.0, 0},
        {"kill on resume", double(emitter.killOnResume), 1},
        {"fade on play", emitter.fadeOnPlaySeconds, 0},
        {"fade on stop", emitter.fadeOnStopSeconds, double(0.05f)},
        {"user id", double(emitter.userId), -1},
        {"reserved pointer", emitter.reservedPair ? 1.0 : 0.0, 0},
        {"reserved pair", double(emitter.reserved[0] + emitter.reserved[1]), 0},
        {"custom count", double(emitter.customParameterCount), 0},
        {"driver buffers", double(emitter.driverSource.bufferCount), 3},
        {"driver buffer ms", double(emitter.driverSource.bufferDurationMs), 250},
        {"track channels", double(track.channels + track.sampleRate + track.bitsPerSample + track.frames), 0},
        {"handle id", double(aulo::EmitterHandle().GetId()), -1},
    };
    for (const Case& c : cases) {
        // Exact comparison works because float defaults are widened without loss: the stop fade is
        // compared with double(0.05f), which is not the same number as 0.05.
        EXPECT_EQ(c.value, c.expected) << c.field;
    }
}

TEST(AuloThreadPace, SleepFollowsTheWorkAndTheInterval)
{
    struct Case {
        const char* name;
        double start;
        double end;
        double previousStart;
        int sleep;
    };
    // The values fit a period of 15 ms less the lateness and the work, with at least 1 ms of
    // sleep. The late pass began 25 ms after the one before, 10 ms late, so 15 - 10 = 5. The long
    // callback worked for 50 ms and gets the minimum, and a clock that went back gives the full
    // 15.
    const Case cases[] = {
        {"first pass", 100.0, 100.0, 0.0, 1},         {"instant callback", 100.015, 100.015, 100.0, 15},
        {"long callback", 100.0, 100.05, 99.99, 1},   {"late pass", 100.0, 100.0, 99.975, 5},
        {"clock going back", 100.0, 99.0, 101.0, 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(aulo::AuloThread::PaceMilliseconds(c.start, c.end, c.previousStart), c.sleep) << c.name;
    }
}

}  // namespace
