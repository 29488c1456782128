/*
 * Steps a fade through uneven time steps and checks that reaching the target and being finished
 * are separate events, the second needing one more Advance.
 */
#include <gtest/gtest.h>

#include "aulo/engine/LinearFade.h"

namespace {

TEST(LinearFadeTest, MovesInAStraightLineAndFinishesOnTheStepAfter)
{
    aulo::LinearFade fade;
    EXPECT_EQ(fade.GetValue(), 1.0f);
    EXPECT_TRUE(fade.IsFinished());

    fade.Start(2.0f, 4.0f, 2.0f);
    struct Step {
        float dt;
        float value;
        bool finished;
    };
    // The rate is (4 - 2) / 2 = 1 per second. The fourth step would reach 4.5 and is held at 4.
    const Step steps[] = {
        {0.0f, 2.0f, false}, {0.5f, 2.5f, false}, {1.0f, 3.5f, false}, {1.0f, 4.0f, false}, {1.0f, 4.0f, true}};
    for (const Step& step : steps) {
        fade.Advance(step.dt);
        EXPECT_FLOAT_EQ(fade.GetValue(), step.value);
        EXPECT_EQ(fade.IsFinished(), step.finished);
    }

    // Without duration the fade is at its target at once.
    fade.Set(7.0f);
    EXPECT_EQ(fade.GetValue(), 7.0f);
    EXPECT_FALSE(fade.IsFinished());
    // Even a step of no time is enough to finish it.
    fade.Advance(0.0f);
    EXPECT_TRUE(fade.IsFinished());
}

}  // namespace
