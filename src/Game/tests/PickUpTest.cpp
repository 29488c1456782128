// The race's stars: their place and effect in the map's scene, collection
// inside 150 units, the value counted once, the owner's star time and the
// map save; a decoration putting stars out again; the pending-gift entry of
// the map files, written by the game and by the content tool alike.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Game/Actors/SceneCache.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/PickUpManager.h"
#include "Game/Racing/TrackPickUp.h"
#include "Game/Town/TycoonMapManager.h"
#include "MkdataLists.h"
#include "ModelSceneFixture.h"
#include "StarDecoration.h"
#include "TownDataFixture.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/animation/ITimeline.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/ISceneNodeAnimator.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace pickuptest {

using tessel::core::vector3df;

int64_t sWallNow = 0;
int64_t WallNow()
{
    return sWallNow;
}

// The map root's children and the scene over the null driver, with the
// model kit's star and sparkle in the data folder, which is also the home
// folder the map files are saved in.
class PickUpTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        sWallNow = 500000;
        DataManager::SetWallClock(&WallNow);
        m_fs->SetHomeDir(m_folder.Path().c_str());
        Build("star.json", "star.bdae");
        Build("fx_pickup.json", "fx_pickup.bdae");
    }
    void TearDown() override
    {
        PickUpManager::DestroyInstance();
        ModelSceneTest::TearDown();
    }

    // A car without a model standing at `position`.
    std::unique_ptr<Car> CarAt(const vector3df& position) const
    {
        auto car = std::make_unique<Car>(0, 0, 0.0f);
        car->SetSimPosition(position);
        return car;
    }

    static PickUpManager* PickUps() { return PickUpManager::GetInstance(); }
    static tessel::scene::ISceneNode* MapRoot() { return TycoonMapManager::GetInstance()->GetMapRootNode(); }
    static bool UnderMapRoot(const tessel::scene::ISceneNode* node)
    {
        return node != nullptr && node->getParent() == MapRoot();
    }
};

TEST_F(PickUpTest, AStarStandsRaisedUnderTheMapRootWithItsSparkle)
{
    int64_t starTime = 1234;
    TrackPickUp* star = PickUps()->SpawnStar(&starTime, vector3df(100.0f, 0.0f, -40.0f));
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(starTime, 0);
    EXPECT_EQ(star->GetTimeReference(), &starTime);
    ASSERT_EQ(PickUps()->GetStars().size(), 1u);
    EXPECT_EQ(PickUps()->GetStars().front().get(), star);

    tessel::scene::ISceneNode* node = star->GetSceneNode();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(UnderMapRoot(node));
    EXPECT_EQ(node->getPosition(), vector3df(100.0f, 10.0f, -40.0f));
    EXPECT_EQ(node->getScale(), vector3df(100.0f, 100.0f, 100.0f));
    EXPECT_TRUE(node->isVisible());

    AnimatedObject& effect = star->GetEffect();
    tessel::scene::ISceneNode* sparkle = effect.GetRoot();
    ASSERT_NE(sparkle, nullptr);
    EXPECT_TRUE(UnderMapRoot(sparkle));
    EXPECT_EQ(sparkle->getPosition(), vector3df(100.0f, 10.0f, -40.0f));
    EXPECT_EQ(sparkle->getScale(), vector3df(300.0f, 300.0f, 300.0f));
    ASSERT_EQ(effect.GetAnimationCount(), 2);
    EXPECT_EQ(effect.GetAnimationName(0), "sparkle");
    EXPECT_EQ(effect.GetAnimationName(1), "burst");
    // Idle: the sparkle clip from its start, not looping.
    tessel::collada::ITimeline* timeline = effect.GetAnimator()->getTimeline().get();
    EXPECT_EQ(timeline->getCurrentClipIndex(), 0);
    EXPECT_FALSE(timeline->isLooping());
    EXPECT_FALSE(star->IsCollected());
    EXPECT_EQ(star->GetValue(), 10);
}

TEST_F(PickUpTest, ACarCollectsAStarOnlyInsideOneHundredFiftyUnits)
{
    struct Case {
        float distance;
        bool collected;
    };
    const Case cases[] = {{200.0f, false}, {150.0f, false}, {149.9f, true}, {0.0f, true}};
    // A map without a save file or a starting layout: current and empty.
    TycoonMapManager::GetInstance()->LoadMapStart("map_town");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        RemoveSave("map_town.dat");
        PickUps()->ResetTotal();
        int64_t starTime = 77;
        TrackPickUp* star = PickUps()->SpawnStar(&starTime, vector3df(1000.0f, 0.0f, 2000.0f));
        // Measured from the raised star, along x.
        const std::unique_ptr<Car> car = CarAt(vector3df(1000.0f + c.distance, 10.0f, 2000.0f));
        TownTraceCatcher trace;
        sWallNow = 600000;
        EXPECT_EQ(PickUps()->Update(16.0f, car.get()), c.collected ? 10 : 0);
        EXPECT_EQ(star->IsCollected(), c.collected);
        EXPECT_EQ(star->GetSceneNode()->isVisible(), !c.collected);
        EXPECT_EQ(starTime, c.collected ? 600000 : 0);
        // A collected star saves the map at once.
        EXPECT_EQ(HasSave("map_town.dat"), c.collected);
        EXPECT_EQ(PickUps()->GetTotal(), c.collected ? 10 : 0);
        EXPECT_TRUE(PickUps()->RemoveStar(star));
    }
}

TEST_F(PickUpTest, ACollectedStarCountsInItsFrameOnly)
{
    // A collected star saves the current map: the fixture makes one current
    // (no save file, no starting layout: current and empty).
    TycoonMapManager::GetInstance()->LoadMapStart("map_town");
    int64_t starTime = 0;
    TrackPickUp* star = PickUps()->SpawnStar(&starTime, vector3df(0.0f, 0.0f, 0.0f));
    const std::unique_ptr<Car> car = CarAt(vector3df(0.0f, 10.0f, 0.0f));
    EXPECT_EQ(PickUps()->Update(16.0f, car.get()), 10);
    EXPECT_TRUE(star->IsCollectedThisFrame());
    // Collected, the sparkle bursts with its emission on.
    tessel::collada::ITimeline* timeline = star->GetEffect().GetAnimator()->getTimeline().get();
    EXPECT_EQ(timeline->getCurrentClipIndex(), 1);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(PickUps()->Update(16.0f, car.get()), 0);
        EXPECT_FALSE(star->IsCollectedThisFrame());
        EXPECT_TRUE(star->IsCollected());
    }
    // Still listed until its decoration takes it; a frame without a car
    // counts nothing either.
    EXPECT_EQ(PickUps()->GetStars().size(), 1u);
    EXPECT_EQ(PickUps()->Update(16.0f, nullptr), 0);
    EXPECT_EQ(PickUps()->GetTotal(), 10);
    PickUps()->ResetTotal();
    EXPECT_EQ(PickUps()->GetTotal(), 0);
}

TEST_F(PickUpTest, NoCarCollectsNothing)
{
    // A collected star saves the current map: the fixture makes one current
    // (no save file, no starting layout: current and empty).
    TycoonMapManager::GetInstance()->LoadMapStart("map_town");
    int64_t starTime = 5;
    TrackPickUp* star = PickUps()->SpawnStar(&starTime, vector3df(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(PickUps()->Update(16.0f, nullptr), 0);
    EXPECT_FALSE(star->IsCollected());
    EXPECT_TRUE(star->GetSceneNode()->isVisible());
    EXPECT_EQ(starTime, 0);
    EXPECT_EQ(PickUps()->GetTotal(), 0);
    // Stars collected in one frame add up, in list order.
    PickUps()->SpawnStar(nullptr, vector3df(50.0f, 0.0f, 0.0f));
    PickUps()->SpawnStar(nullptr, vector3df(5000.0f, 0.0f, 0.0f));
    const std::unique_ptr<Car> car = CarAt(vector3df(25.0f, 10.0f, 0.0f));
    EXPECT_EQ(PickUps()->Update(16.0f, car.get()), 20);
    EXPECT_EQ(PickUps()->GetTotal(), 20);
}

TEST_F(PickUpTest, RemovingAStarTakesItAndItsSparkleOutOfTheScene)
{
    int64_t starTime = 0;
    TrackPickUp* first = PickUps()->SpawnStar(&starTime, vector3df(0.0f, 0.0f, 0.0f));
    TrackPickUp* second = PickUps()->SpawnStar(nullptr, vector3df(300.0f, 0.0f, 0.0f));
    const boost::intrusive_ptr<tessel::scene::ISceneNode> sparkle(first->GetEffect().GetRoot());
    const boost::intrusive_ptr<tessel::scene::ISceneNode> model(first->GetSceneNode());
    ASSERT_TRUE(UnderMapRoot(sparkle.get()));
    EXPECT_TRUE(PickUps()->RemovePickUp(first));
    EXPECT_EQ(sparkle->getParent(), nullptr);
    EXPECT_FALSE(UnderMapRoot(model.get()));
    EXPECT_FALSE(PickUps()->RemoveStar(first));
    EXPECT_FALSE(PickUps()->RemoveStar(nullptr));
    ASSERT_EQ(PickUps()->GetStars().size(), 1u);
    EXPECT_EQ(PickUps()->GetStars().front().get(), second);
}

TEST_F(PickUpTest, ADecorationPutsAStarOutAgainSixtySecondsAfterItWasCollected)
{
    // A collected star saves the current map: the fixture makes one current
    // (no save file, no starting layout: current and empty).
    TycoonMapManager::GetInstance()->LoadMapStart("map_town");
    sWallNow = 1000;
    stardecoration::StarDecoration decoration(vector3df(0.0f, 0.0f, 0.0f), 900);
    decoration.Update();
    ASSERT_NE(decoration.GetStar(), nullptr);
    EXPECT_EQ(decoration.GetStarTime(), 0);

    const std::unique_ptr<Car> car = CarAt(vector3df(0.0f, 10.0f, 100.0f));
    sWallNow = 2000;
    EXPECT_EQ(PickUps()->Update(16.0f, car.get()), 10);
    EXPECT_EQ(decoration.GetStarTime(), 2000);
    decoration.Update();
    EXPECT_EQ(decoration.GetStar(), nullptr);
    EXPECT_TRUE(PickUps()->GetStars().empty());

    struct Step {
        int64_t now;
        bool out;
    };
    for (const Step& step : {Step{2059, false}, Step{2060, true}}) {
        SCOPED_TRACE(step.now);
        sWallNow = step.now;
        decoration.Update();
        EXPECT_EQ(decoration.GetStar() != nullptr, step.out);
        EXPECT_EQ(PickUps()->GetStars().size(), step.out ? 1u : 0u);
    }
}

TEST_F(PickUpTest, TheDecorationTakesItsStarWhenItGoes)
{
    sWallNow = 100;
    {
        stardecoration::StarDecoration decoration(vector3df(0.0f, 0.0f, 0.0f), 1);
        decoration.Update();
        ASSERT_EQ(PickUps()->GetStars().size(), 1u);
    }
    EXPECT_TRUE(PickUps()->GetStars().empty());
}

TEST_F(PickUpTest, ThePendingGiftEntryIsMinusOneAndWhatIsReadChangesNothing)
{
    // A collected star saves the current map: the fixture makes one current
    // (no save file, no starting layout: current and empty).
    TycoonMapManager::GetInstance()->LoadMapStart("map_town");
    sociallib::CDynamicMemoryStream written;
    PickUps()->WritePending(written);
    ASSERT_EQ(written.GetLength(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.GetBuffer()), 4), std::string(4, '\xff'));

    int64_t starTime = 0;
    PickUps()->SpawnStar(&starTime, vector3df(0.0f, 0.0f, 0.0f));
    const std::unique_ptr<Car> car = CarAt(vector3df(0.0f, 10.0f, 0.0f));
    PickUps()->Update(16.0f, car.get());
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"minus one", std::string(4, '\xff')},
        {"zero", std::string(4, '\0')},
        {"a count of gifts", std::string("\x05\0\0\0", 4)},
        {"the lowest value", std::string("\0\0\0\x80", 4)},
        {"cut short", std::string("\x07\0", 2)},
        {"nothing", std::string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sociallib::CMemoryStream stream(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        PickUps()->ReadPending(stream);
        EXPECT_EQ(stream.GetPosition(), c.bytes.size());
        EXPECT_EQ(PickUps()->GetStars().size(), 1u);
        EXPECT_EQ(PickUps()->GetTotal(), 10);
        EXPECT_EQ(PickUps()->GetGiftCount(), 0u);
        EXPECT_EQ(PickUps()->GetLastGiftTime(), 0);
        EXPECT_EQ(PickUps()->GetDueGiftCount(), 0);
        EXPECT_TRUE(PickUps()->GetStars().front()->IsCollected());
    }
    // Gifts are never put out.
    PickUps()->SpawnGift(3, vector3df(0.0f, 0.0f, 0.0f));
    PickUps()->UpdateGifts();
    EXPECT_EQ(PickUps()->GetGiftCount(), 0u);
}

TEST_F(PickUpTest, AMapSavedByTheGameAndOneWrittenByTheContentToolReadBackAlike)
{
    UserData* profile = DataManager::GetUserData();
    profile->SetExpansionLevel(4);
    for (int32_t type = 0; type < UserData::kTypeCounterCount; ++type) {
        profile->SetTypeCounter(type < 2 ? 3 + type : 0, type);
    }
    const std::string json = R"({"expansion": {"level": 4}, "counters": [3, 4])";
    ASSERT_TRUE(Data()->SaveMap("town.map", false));
    const std::string saved = m_folder.Read("town.map");
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(saved.substr(saved.size() - 4), std::string(4, '\xff'));

    struct Case {
        const char* what;
        std::string input;
    };
    const Case cases[] = {
        {"as the game writes it", json + "}"},
        {"with another pending-gift value", json + R"(, "pending_gifts": 77})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_folder.Write("in.json", c.input);
        RunMkdata("save map '" + (m_folder / "in.json") + "' '" + (m_folder / "tool.map") + "'");
        const std::string tool = m_folder.Read("tool.map");
        ASSERT_EQ(tool.size(), saved.size());
        EXPECT_EQ(tool.substr(0, tool.size() - 4), saved.substr(0, saved.size() - 4));
        for (const char* file : {"town.map", "tool.map"}) {
            SCOPED_TRACE(file);
            profile->SetExpansionLevel(1);
            profile->SetTypeCounter(0, 0);
            TownTraceCatcher trace;
            ASSERT_TRUE(Data()->LoadMapFile(file, 1));
            while (!Data()->LoadNextTrackChunk()) {}
            Data()->FinishTrackLoading();
            EXPECT_TRUE(trace.Saw("PickUpManager::Serialize"));
            EXPECT_EQ(profile->GetExpansionLevel(), 4);
            EXPECT_EQ(profile->GetTypeCounter(0), 3);
            EXPECT_EQ(profile->GetTypeCounter(1), 4);
            EXPECT_TRUE(PickUps()->GetStars().empty());
            EXPECT_EQ(PickUps()->GetTotal(), 0);
            EXPECT_EQ(PickUps()->GetGiftCount(), 0u);
        }
    }
}

}  // namespace pickuptest
