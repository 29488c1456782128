/*
 * Checks how listener, environment and emitter settings travel from the engine's setters to the
 * driver. Setters only record a change; a Tick sends what changed, and the fixture's driver logs
 * each value with its type number, which the tests compare as lists. Distance gain is the
 * exception: it is read from the emitter object itself, without a Tick.
 */
#include <gtest/gtest.h>

#include <vector>

#include "EmitterFixtures.h"
#include "aulo/engine/Emitter3DParams.h"
#include "aulo/engine/Environment3DParams.h"

namespace {

using emittertest::EngineFixture;
using emittertest::Level;
using emittertest::Sent;

class Listener3DTest : public ::testing::Test {
protected:
    aulo::EmitterHandle MakeMono(aulo::EmitterParams params = {})
    {
        return mEngine.engine->CreateEmitter(mEngine.LoadRaw(Level(44100, 1, 100), 1), params);
    }

    // Drops the values and keeps the order, so one comparison covers which types were sent, how
    // often and in what sequence.
    std::vector<int> Types(const std::vector<Sent>& log)
    {
        std::vector<int> types;
        for (const Sent& sent : log) {
            types.push_back(sent.type);
        }
        return types;
    }

    // A member of the fixture, so each test starts with its own engine and empty settings history.
    EngineFixture mEngine;
};

TEST_F(Listener3DTest, ParametersOfTheWrongKindChangeNothing)
{
    // A copy, taken before the calls, so that later changes cannot show up in it.
    const aulo::Environment3DParams before = mEngine.internal->GetEnvironment();
    // 2 is the distance model, which is set as an integer, and 7 is a float value; each is offered
    // here through the other setter.
    mEngine.engine->Set3DGeneralParameterf(2, 1.0f);
    mEngine.engine->Set3DGeneralParameteri(7, 1);
    mEngine.engine->Set3DGeneralParameterf(4, 1.0f);
    mEngine.engine->Set3DGeneralParameterf(25, 1.0f);
    mEngine.engine->Set3DGeneralParameteri(-1, 1);
    const aulo::Environment3DParams after = mEngine.internal->GetEnvironment();
    EXPECT_EQ(after.distanceModel, before.distanceModel);
    EXPECT_EQ(after.values[7], before.values[7]);
    mEngine.Tick();
    EXPECT_TRUE(mEngine.driver.environmentLog.empty()) << "nothing changed, nothing sent";
}

TEST_F(Listener3DTest, DistanceGainFollowsTheModel)
{
    struct Row {
        const char* what;
        int model;
        float maximum;
        int positioning;
        float listenerX;
        float x, y;
        float gain;
    };
    // The expected gains follow from a reference distance of 5 and a rolloff of 1. Linear at 15
    // with a maximum of 25 gives (25 - 15) / (25 - 5) = 0.5, inverse at 10 gives 5 / 10 = 0.5, and
    // exponential at 20 gives 5 / 20 = 0.25. Inside the reference the gain stays 1.
    const Row rows[] = {
        {"linear, 15 away", 2, 25.0f, 0, 0.0f, 15.0f, 0.0f, 0.5f},
        {"linear, beyond the maximum", 2, 25.0f, 0, 0.0f, 40.0f, 0.0f, 0.0f},
        {"linear, inside the reference", 2, 25.0f, 0, 0.0f, 4.0f, 0.0f, 1.0f},
        {"inverse, 10 away", 1, 3.4e38f, 0, 0.0f, 10.0f, 0.0f, 0.5f},
        {"inverse, from the listener", 1, 3.4e38f, 0, 20.0f, 30.0f, 0.0f, 0.5f},
        {"exponential, 20 away", 3, 3.4e38f, 0, 0.0f, 20.0f, 0.0f, 0.25f},
        {"relative, listener far off", 1, 3.4e38f, 1, 100.0f, 3.0f, 4.0f, 1.0f},
        {"relative at 10", 1, 3.4e38f, 1, -50.0f, 6.0f, 8.0f, 0.5f},
        {"unknown model", 7, 25.0f, 0, 0.0f, 40.0f, 0.0f, 1.0f},
    };
    for (const Row& row : rows) {
        // The model and listener belong to the engine and carry over between rows, so each row
        // sets both again.
        mEngine.engine->Set3DGeneralParameteri(2, row.model);
        mEngine.engine->SetListenerPosition(row.listenerX, 0.0f, 0.0f);
        aulo::EmitterParams params;
        params.params3D.maxDistance = row.maximum;
        params.params3D.positioning = row.positioning;
        params.position[0] = row.x;
        params.position[1] = row.y;
        const aulo::EmitterHandle emitter = MakeMono(params);
        // No real gain is negative, so a callback that never ran fails the comparison.
        float gain = -1.0f;
        mEngine.Inspect(emitter, [&](aulo::EmitterObj& object) { gain = object.GetDistanceGain(); });
        EXPECT_NEAR(gain, row.gain, 1e-5) << row.what;
    }
}

TEST_F(Listener3DTest, AnUnpositionedMonoSoundIsSentAtTheListener)
{
    aulo::EmitterParams params;
    params.is3D = false;
    params.position[0] = 9.0f;
    const aulo::EmitterHandle emitter = MakeMono(params);
    mEngine.engine->Play(emitter);
    mEngine.Tick();
    // A reference to the driver's own log: it shows what later ticks add and is emptied by the
    // clear below.
    const std::vector<Sent>& log = mEngine.driver.sourceLog;
    // The first tick of a playing emitter sends the full set of types, in ascending order.
    ASSERT_EQ(Types(log), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(log[0].values[0], 1.0f) << "relative";
    // Type 7 is the position. Relative and zero puts the sound at the listener, and the 9 given
    // above is held back.
    EXPECT_EQ(log[7].values[0], 0.0f);
    EXPECT_EQ(log[7].values[1], 0.0f);
    EXPECT_EQ(log[7].values[2], 0.0f);
    // Placing it later (as the sound manager does) sends the mode and then
    // the position it kept.
    mEngine.driver.sourceLog.clear();
    mEngine.engine->Set3DEmitterParameteri(emitter, 0, aulo::Emitter3DParams::kWorld);
    // This call adds nothing to the log: only the mode and the position follow.
    mEngine.engine->Set3DEmitterParameteri(emitter, 3, 5);
    mEngine.Tick();
    ASSERT_EQ(Types(log), (std::vector<int>{0, 7}));
    EXPECT_EQ(log[0].values[0], 0.0f);
    EXPECT_EQ(log[1].values[0], 9.0f);
}

TEST_F(Listener3DTest, OnlyChangedValuesAreSentOncePerTickInOrder)
{
    const aulo::EmitterHandle emitter = MakeMono();
    mEngine.engine->Play(emitter);
    mEngine.Tick();
    std::vector<Sent>& sources = mEngine.driver.sourceLog;
    std::vector<Sent>& environment = mEngine.driver.environmentLog;
    // Removes the full set sent at the start, so that what follows is changes alone.
    sources.clear();
    mEngine.Tick();
    EXPECT_TRUE(sources.empty());

    struct Row {
        const char* what;
        // A plain function pointer; the lambdas below can convert to it because they capture
        // nothing.
        void (*change)(aulo::AuloEngine&, const aulo::EmitterHandle&);
        std::vector<int> sourceTypes;
        std::vector<int> environmentTypes;
    };
    // The rows run on one emitter and one engine, so each change is measured against the state the
    // rows before it left.
    const Row rows[] = {
        {"velocity then position",
         [](aulo::AuloEngine& engine, const aulo::EmitterHandle& e) {
             // Set in the opposite order to the one expected: sending goes by type number, not by
             // call order. The two positions collapse into one entry.
             engine.SetVelocity(e, 1, 0, 0);
             engine.SetPosition(e, 1, 0, 0);
             engine.SetPosition(e, 2, 0, 0);
         },
         {7, 8},
         {}},
        {"emitter values",
         [](aulo::AuloEngine& engine, const aulo::EmitterHandle& e) {
             aulo::Emitter3DParams params;
             params.referenceDistance = 2.0f;
             // Replacing the whole parameter block sends types 0 to 7 again, though one value was
             // edited; velocity, type 8, is not part of it.
             engine.Set3DEmitterParameters(e, params);
         },
         {0, 1, 2, 3, 4, 5, 6, 7},
         {}},
        {"environment",
         [](aulo::AuloEngine& engine, const aulo::EmitterHandle&) {
             engine.Set3DGeneralParameterf(24, 0.5f);
             engine.SetListenerOrientation(0, 0, 1, 0, 1, 0);
             engine.Set3DGeneralParameteri(3, 1);
             engine.SetListenerPosition(1, 2, 3);
             // Overwrites the position of the line above before any tick, so it is sent once.
             engine.SetListenerPosition(4, 5, 6);
             engine.Set3DGeneralParameterf(0, 2.0f);
         },
         {},
         {0, 3, 4, 6, 24}},
    };
    for (const Row& row : rows) {
        sources.clear();
        environment.clear();
        row.change(*mEngine.engine, emitter);
        mEngine.Tick();
        EXPECT_EQ(Types(sources), row.sourceTypes) << row.what;
        EXPECT_EQ(Types(environment), row.environmentTypes) << row.what;
        sources.clear();
        environment.clear();
        // A second tick without a change shows that sending cleared the marks.
        mEngine.Tick();
        EXPECT_TRUE(sources.empty() && environment.empty()) << row.what << ": sent once";
    }
    mEngine.engine->SetPosition(emitter, 7, 8, 9);
    mEngine.Tick();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].values[2], 9.0f) << "the last value";
    // The x of the second listener position, 4, and not the 1 set before it.
    EXPECT_EQ(mEngine.internal->GetEnvironment().listenerPosition[0], 4.0f);
}

}  // namespace
