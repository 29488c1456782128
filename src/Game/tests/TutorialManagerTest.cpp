// The tutorial's step store: the step kept in the profile and saved when it
// changes, the sub-step counter, the skip switch and the race waypoints.
#include <gtest/gtest.h>

#include <cstdint>

#include "Game/GameData/UserData.h"
#include "Game/Tutorial/TutorialManager.h"
#include "TownDataFixture.h"

namespace tutorialmanagertest {

// The version, then the tutorial step, as the profile save starts.
int32_t SavedStep(const std::string& image)
{
    if (image.size() < 8) {
        return -1;
    }
    uint32_t value = 0;
    for (int i = 7; i >= 4; --i) {
        value = (value << 8) | static_cast<uint8_t>(image[static_cast<size_t>(i)]);
    }
    return static_cast<int32_t>(value);
}

// The profile is saved in the test's folder (the working directory).
class TutorialManagerTest : public TownDataTest {
protected:
    void TearDown() override
    {
        TutorialManager::s_SkipTutorial = true;
        TownDataTest::TearDown();
    }
    static TutorialManager* Tutorial() { return TutorialManager::GetInstance(); }
};

TEST_F(TutorialManagerTest, ANewStepSavesTheProfileAtOnceTheStoredOneDoesNot)
{
    ASSERT_EQ(Profile()->GetTutorialStep(), 61);
    std::filesystem::remove(UserData::kSaveFileName);
    const int32_t requests = Profile()->GetSaveRequestCount();
    Tutorial()->SetStep(61);
    EXPECT_EQ(Profile()->GetSaveRequestCount(), requests);
    EXPECT_FALSE(m_folder.Has(UserData::kSaveFileName));

    Tutorial()->SetStep(12);
    EXPECT_EQ(Profile()->GetSaveRequestCount(), requests + 1);
    ASSERT_TRUE(m_folder.Has(UserData::kSaveFileName));
    EXPECT_EQ(SavedStep(m_folder.Read(UserData::kSaveFileName)), 12);
    EXPECT_FALSE(Profile()->IsChanged());
    EXPECT_EQ(Profile()->GetTutorialStep(), 12);
}

TEST_F(TutorialManagerTest, TheTutorialRunsFromStepOneToSixty)
{
    struct Case {
        int32_t step;
        bool active;
        bool results;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {8, true, true},   {12, true, true},
                          {13, true, false}, {15, true, true}, {60, true, false}, {61, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Tutorial()->SetStep(c.step);
        EXPECT_EQ(Tutorial()->GetStep(), c.step);
        EXPECT_EQ(Tutorial()->IsActive(), c.active);
        EXPECT_EQ(Tutorial()->IsResultsStep(), c.results);
    }
    EXPECT_EQ(TutorialManager::GetFirstStep(), 1);
}

TEST_F(TutorialManagerTest, SubStepsCountUntilTheNextStep)
{
    Tutorial()->SetStep(14);
    EXPECT_EQ(Tutorial()->GetSubStep(), 0);
    Tutorial()->NextSubStep();
    Tutorial()->CountAction();
    Tutorial()->IncrementEventCounter();
    EXPECT_EQ(Tutorial()->GetSubStep(), 3);
    EXPECT_EQ(Tutorial()->GetEventCounter(), 3);
    // The same step again starts it over too.
    Tutorial()->SetStep(14);
    EXPECT_EQ(Tutorial()->GetSubStep(), 0);
    EXPECT_EQ(Tutorial()->GetStepTimer(), 0);
    EXPECT_EQ(Tutorial()->GetWaitTime(), 0);
}

TEST_F(TutorialManagerTest, RestartClearsTheSkipAndGoesToStepOne)
{
    ASSERT_TRUE(TutorialManager::s_SkipTutorial);
    Tutorial()->NextSubStep();
    Tutorial()->Restart();
    EXPECT_FALSE(TutorialManager::s_SkipTutorial);
    EXPECT_FALSE(TutorialManager::IsSkipped());
    EXPECT_EQ(Tutorial()->GetStep(), 1);
    EXPECT_EQ(Tutorial()->GetSubStep(), 0);
    EXPECT_EQ(Profile()->GetTutorialStep(), 1);
    EXPECT_EQ(SavedStep(m_folder.Read(UserData::kSaveFileName)), 1);
}

TEST_F(TutorialManagerTest, ANewManagerReadsTheStoredStepUnlessTheTutorialIsSkipped)
{
    Tutorial()->SetStep(37);
    struct Case {
        bool skipped;
        int32_t step;
    };
    const Case cases[] = {{true, 0}, {false, 37}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skipped);
        TutorialManager::SetSkipped(c.skipped);
        TutorialManager::DestroyInstance();
        EXPECT_EQ(Tutorial()->GetStep(), c.step);
        EXPECT_EQ(Tutorial()->GetSubStep(), 0);
    }
}

TEST_F(TutorialManagerTest, ThreeRaceWaypointsHaveEvents)
{
    struct Case {
        int32_t waypoint;
        int32_t event;
    };
    const Case cases[] = {{120, 1}, {185, 0}, {265, 2}, {0, -1}, {121, -1}, {264, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waypoint);
        EXPECT_EQ(Tutorial()->GetWaypointEvent(c.waypoint), c.event);
    }
}

}  // namespace tutorialmanagertest
