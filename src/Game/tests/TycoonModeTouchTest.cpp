// The builder's fingers and taps on the null driver: which gesture moves the
// camera how, and what a tap does to what lies under the finger.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CarTestOptions.h"
#include "Game/States/GS_Help.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TrackEditor.h"
#include "Game/States/GS_TrackTycoon.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/States/TouchTracker.h"
#include "Game/Town/TownPickUp.h"
#include "Game/Town/TrafficVehicle.h"
#include "GameTestDevice.h"
#include "NoJoysticks.h"
#include "TownCameraTestOptions.h"
#include "TownDataFixture.h"
#include "TycoonBuilderFixture.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/JoystickSource.h"
#include "zkf/input/Keyboard.h"

namespace tycoonmodetouchtest {

using namespace tycoonbuilderfixture;
using tessel::core::vector2df;
using tessel::core::vector2di;
using tessel::core::vector3df;
using ZKLegacy::System::gxStateStack;

// Key state words of the framework's keyboard.
constexpr uint16_t kDown = 0x8000;
constexpr uint16_t kDownAtStart = 0x4000;

using gametest::NoJoysticks;

class TouchTown : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_Expansions;
    using GS_TycoonMode::m_LastCollectRatio;
    using GS_TycoonMode::m_PavingVehicleModel;
};

constexpr int32_t B = TouchTracker::kBegan;
constexpr int32_t M = TouchTracker::kMoved;
constexpr int32_t E = TouchTracker::kEnded;

struct Touch {
    int32_t phase;
    int32_t id;
    int16_t x;
    int16_t y;
};

class TycoonModeTouchTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        DataManager::SetWallClock(&FixedClock);
        cartestoptions::SetInt("TouchDragThr", 10);
        // A camera looking down at 45 degrees, without bounds.
        towncameratestoptions::SetTownCameraOptions();
        cartestoptions::SetFloat("TY_cam_pinch_factor", 1.0f);
        // Buildings: only they produce coins.
        LoadList(DataManager::kElementTemplates, "element_templates",
                 "name,type\nBDG_US_B_BODYART,2\nBDG_FOURTEEN,2\nBDG_ELEVEN,2\nBDG_PLAIN,2\n");
        LoadList(DataManager::kElementUpgrades, "element_upgrades",
                 "name,level_required,price,currency,xp,period_minutes,period_amount\n"
                 "BDG_US_B_BODYART_00,15,900,0,0,30,0\n"
                 "BDG_FOURTEEN_00,1,10,0,0,10,14\n"
                 "BDG_ELEVEN_00,1,10,0,0,10,11\n"
                 "BDG_PLAIN_00,1,10,0,0,0,0\n");
        m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
        m_game.SetSceneManager(m_scene.get());
    }
    void TearDown() override
    {
        ClearStack();
        m_game.SetSceneManager(nullptr);
        TownDataTest::TearDown();
        m_scene->getRootSceneNode()->removeAll();
    }

    template <class Builder = TouchTown>
    Builder* Push()
    {
        auto* builder = PushOverPlainState<Builder>();
        builder->GetCamera().clearBounds();
        return builder;
    }
    // An object of `templateName` at grid cell `grid`, its coins earned over
    // `earned` of its period.
    // It stands in a box of one cell a side, its model.
    TycoonObject* Put(const std::string& templateName, const vector3df& grid, float earned = 0.0f)
    {
        auto object = std::make_unique<TycoonObject>(templateName, grid, 0);
        object->SetLevel(0);
        object->SetProductionStart(kNow - static_cast<int64_t>(earned * 600.0f));
        AttachBox(*object, *m_scene->getRootSceneNode());
        return TycoonObjectManager::GetInstance()->AddObject(std::move(object));
    }
    static void Feed(GS_TycoonMode& builder, const std::vector<Touch>& touches, float time)
    {
        for (const Touch& t : touches) {
            builder.GetTouchTracker().OnTouch(time, t.phase, t.id, t.x, t.y);
        }
        builder.GetTouchTracker().Update(time);
        builder.touch_update(16.0f);
        // A tap acts on the next frame's update.
        builder.touch_update(16.0f);
    }
    void SetKey(int key, uint16_t state) { m_input.GetKeyboard(0)->GetButton(key).mState = state; }
    static std::vector<int32_t> PickUpAmounts()
    {
        std::vector<int32_t> amounts;
        for (const auto& pickUp : DataManager::GetInstance()->town_pickups) {
            amounts.push_back(pickUp->GetAmount());
        }
        return amounts;
    }

    zkf::InputManager m_input{std::make_unique<NoJoysticks>()};
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
};

// A drag pans and leaves the zoom; a pinch zooms and leaves the target; a
// drag's start forgets the vehicle whose wish was shown.
TEST_F(TycoonModeTouchTest, GesturesReachTheCamera)
{
    struct Row {
        const char* name;
        std::vector<std::vector<Touch>> frames;
        bool pans;
        bool zooms;
    };
    const Row rows[] = {
        {"a tap", {{{B, 1, 400, 300}, {E, 1, 400, 300}}}, false, false},
        {"a drag", {{{B, 1, 400, 300}}, {{M, 1, 460, 340}}, {{M, 1, 520, 380}}}, true, false},
        {"a pinch", {{{B, 1, 400, 300}, {B, 2, 700, 300}}, {{M, 1, 300, 300}}, {{M, 2, 850, 300}}}, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TouchTown* town = Push();
        TownNPCCar vehicle("van");
        DataManager::GetInstance()->m_HintVehicle = &vehicle;
        const vector3df target = town->GetCamera().getTarget();
        const float zoom = town->GetCamera().getZoom();
        float time = 0.0f;
        for (const std::vector<Touch>& frame : row.frames) {
            Feed(*town, frame, time);
            time += 0.05f;
        }
        EXPECT_EQ(town->GetCamera().getTarget() != target, row.pans);
        EXPECT_EQ(town->GetCamera().getZoom() != zoom, row.zooms);
        EXPECT_EQ(DataManager::GetInstance()->m_HintVehicle == nullptr, row.pans);
        EXPECT_FALSE(town->GetTouchTracker().HasGesture());
        DataManager::GetInstance()->m_HintVehicle = nullptr;
        ClearStack();
    }
}

// What lies under the finger and what the tap does with it.
TEST_F(TycoonModeTouchTest, TapsActOnWhatLiesUnderTheFinger)
{
    struct Row {
        const char* name;
        int32_t step;
        const char* templateName;
        vector3df grid;
        float earned;
        // Where the finger lands: on the object, or on empty ground.
        bool onObject;
        std::vector<int32_t> pickUps;
        float ratio;
        const char* help;
        bool selectionKept;
        // The expansion the object belongs to, and that expansion's state.
        int32_t expansion;
        int32_t expansionState;
    };
    const Row rows[] = {
        {"empty ground deselects",
         61,
         "BDG_PLAIN",
         vector3df(10.0f, 0.0f, 10.0f),
         0.0f,
         false,
         {},
         0.0f,
         nullptr,
         false,
         0,
         0},
        {"10 coins at 0.75 drop two of 5",
         61,
         "BDG_FOURTEEN",
         vector3df(12.0f, 0.0f, 8.0f),
         0.75f,
         true,
         {5, 5},
         0.75f,
         nullptr,
         true,
         0,
         0},
        {"11 coins at 1.0 drop three piles paying all 11, the remainder on the first",
         61,
         "BDG_ELEVEN",
         vector3df(12.0f, 0.0f, 8.0f),
         1.0f,
         true,
         {5, 3, 3},
         1.0f,
         nullptr,
         true,
         0,
         0},
        {"step 19 off its anchor does nothing",
         19,
         "BDG_FOURTEEN",
         vector3df(23.0f, 0.0f, 18.4f),
         0.75f,
         true,
         {},
         0.0f,
         nullptr,
         true,
         0,
         0},
        // The tutorial holds every building's coins until step 39.
        {"step 19 on its anchor: no coins yet, so it is selected",
         19,
         "BDG_FOURTEEN",
         vector3df(23.0f, 0.0f, 18.5f),
         0.75f,
         true,
         {},
         0.0f,
         nullptr,
         false,
         0,
         0},
        {"a locked special building explains itself",
         61,
         "BDG_US_B_BODYART",
         vector3df(6.0f, 0.0f, 6.0f),
         0.0f,
         true,
         {},
         0.0f,
         "MESSAGE.UNLOCK_BodyArt.text",
         true,
         0,
         0},
        {"but not during the tutorial",
         30,
         "BDG_US_B_BODYART",
         vector3df(6.0f, 0.0f, 6.0f),
         0.0f,
         true,
         {},
         0.0f,
         nullptr,
         true,
         0,
         0},
        {"an incomplete, unavailable expansion changes nothing",
         61,
         "BDG_FOURTEEN",
         vector3df(12.0f, 0.0f, 8.0f),
         0.75f,
         true,
         {},
         0.0f,
         nullptr,
         true,
         2,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TutorialManager::GetInstance()->SetStep(61);
        TouchTown* town = Push();
        TycoonObject* selected = Put("BDG_PLAIN", vector3df(40.0f, 0.0f, 40.0f));
        town->SelectObject(selected, true);
        TycoonObject* tapped = Put(row.templateName, row.grid, row.earned);
        tapped->SetGroupId(row.expansion);
        town->m_Expansions.assign(3, ExpansionRecord{});
        town->m_Expansions[static_cast<size_t>(row.expansion)].State = row.expansionState;
        const vector3df aimed = row.onObject ? row.grid : row.grid + vector3df(5.0f, 0.0f, 5.0f);
        const vector2di finger = Aim(*town, aimed);
        TutorialManager::GetInstance()->SetStep(row.step);
        const int32_t coins = Profile()->GetCoins();

        town->HandleTap(finger, 16.0f);
        // Popups go on at the stack's next frame.
        Stack()->Update(16);

        EXPECT_EQ(PickUpAmounts(), row.pickUps);
        EXPECT_EQ(town->m_LastCollectRatio, row.ratio);
        // The coins of the collect are paid once, by the pick-ups when they
        // are tapped: the tap itself pays nothing.
        EXPECT_EQ(Profile()->GetCoins(), coins);
        int32_t carried = 0;
        for (const auto& pickUp : DataManager::GetInstance()->town_pickups) {
            carried += pickUp->GetAmount();
            town->CollectPickUp(pickUp.get());
        }
        EXPECT_EQ(Profile()->GetCoins(), coins + carried);
        auto* help = dynamic_cast<GS_Help*>(Stack()->GetCurrentState());
        if (row.help != nullptr) {
            ASSERT_NE(help, nullptr);
            EXPECT_EQ(help->GetTextKey(), row.help);
            EXPECT_EQ(help->GetPortrait(), 1);
            EXPECT_EQ(help->GetSlot(), 1);
        } else {
            EXPECT_EQ(help, nullptr);
        }
        EXPECT_EQ(town->GetSelectedObject() == selected, row.selectionKept);
        DataManager::GetInstance()->town_pickups.clear();
        ClearStack();
        TycoonObjectManager::GetInstance()->ClearObjects();
        m_scene->getRootSceneNode()->removeAll();
    }
}

// While a vehicle's wish is shown, a tap on any other building does
// nothing: its coins stay and the selection with them.
TEST_F(TycoonModeTouchTest, AShownWishKeepsTapsForTheWantedBuilding)
{
    TouchTown* town = Push();
    TycoonObject* selected = Put("BDG_PLAIN", vector3df(40.0f, 0.0f, 40.0f));
    town->SelectObject(selected, true);
    TycoonObject* building = Put("BDG_FOURTEEN", vector3df(12.0f, 0.0f, 8.0f), 0.75f);
    TownNPCCar vehicle("van");
    vehicle.SetDestinationName("BDG_ELEVEN");
    DataManager::GetInstance()->m_HintVehicle = &vehicle;
    town->HandleTap(Aim(*town, building->GetPosition()), 16.0f);
    EXPECT_TRUE(PickUpAmounts().empty());
    EXPECT_TRUE(building->HasCoinsToCollect());
    EXPECT_EQ(town->GetSelectedObject(), selected);
    DataManager::GetInstance()->m_HintVehicle = nullptr;
}

// The paving vehicle answers a finger on its box only while it is shown.
TEST_F(TycoonModeTouchTest, ThePavingVehicleIsHitOnlyWhenShown)
{
    TouchTown* town = Push();
    const vector2di finger = Aim(*town, vector3df(9.0f, 0.0f, 9.0f));
    EXPECT_FALSE(town->HitPavingVehicle(finger));
    boost::intrusive_ptr<tessel::scene::CMesh> mesh = new tessel::scene::CMesh();
    mesh->setBoundingBox(tessel::core::aabbox3df(-150.0f, 0.0f, -150.0f, 150.0f, 300.0f, 150.0f));
    town->m_PavingVehicleModel =
        new tessel::scene::CMeshSceneNode(mesh.get(), -1, TycoonObject::GridToWorld(vector3df(9.0f, 0.0f, 9.0f)));
    town->m_PavingVehicleModel->updateAbsolutePosition();
    EXPECT_TRUE(town->HitPavingVehicle(finger));
    EXPECT_FALSE(town->HitPavingVehicle(vector2di(5, 5)));
    town->m_PavingVehicleModel->setVisible(false);
    EXPECT_FALSE(town->HitPavingVehicle(finger));

    // A loaded model: a root of no size over its mesh, hit anywhere on the
    // mesh and not only at the root's point.
    town->m_PavingVehicleModel = new tessel::scene::CEmptySceneNode();
    town->m_PavingVehicleModel->setPosition(TycoonObject::GridToWorld(vector3df(9.0f, 0.0f, 9.0f)));
    town->m_PavingVehicleModel->addChild(new tessel::scene::CMeshSceneNode(mesh.get()));
    town->m_PavingVehicleModel->updateAbsolutePositionRecursive(true, true);
    EXPECT_TRUE(town->HitPavingVehicle(Aim(*town, vector3df(9.3f, 0.0f, 9.3f))));
    EXPECT_FALSE(town->HitPavingVehicle(Aim(*town, vector3df(10.0f, 0.0f, 10.0f))));
    town->m_PavingVehicleModel = nullptr;
}

// A pick-up under the finger is collected once: its value goes to the coins
// and it flies away.
TEST_F(TycoonModeTouchTest, APickUpIsCollectedOnce)
{
    TouchTown* town = Push();
    TownPickUp* pickUp =
        TycoonObjectManager::GetInstance()->newTownPickUp(vector3df(3.0f, 0.0f, 3.0f), "coin", 90.0f, 7, nullptr);
    const int32_t coins = Profile()->GetCoins();
    town->CollectPickUp(pickUp);
    town->CollectPickUp(pickUp);
    EXPECT_EQ(Profile()->GetCoins(), coins + 7);
    EXPECT_EQ(pickUp->GetState(), TownPickUp::kStateFlyingAway);
}

// Ctrl+E pushes the track editor, told whether it came from the town, and
// reads no gesture in that frame.
TEST_F(TycoonModeTouchTest, CtrlEPushesTheTrackEditor)
{
    struct Row {
        const char* name;
        int ctrl;
        bool town;
    };
    for (const Row row : {Row{"left ctrl, town", 93, true}, Row{"right ctrl, track", 94, false}}) {
        SCOPED_TRACE(row.name);
        GS_TycoonMode* builder = row.town ? static_cast<GS_TycoonMode*>(Push<TouchTown>())
                                          : static_cast<GS_TycoonMode*>(Push<GS_TrackTycoon>());
        builder->GetTouchTracker().OnTouch(0.0f, B, 1, 400, 300);
        builder->GetTouchTracker().Update(0.0f);
        ASSERT_TRUE(builder->GetTouchTracker().HasGesture());
        SetKey(row.ctrl, kDown | kDownAtStart);
        SetKey(14, kDownAtStart | 1);
        builder->touch_update(16.0f);
        SetKey(row.ctrl, 0);
        SetKey(14, 0);
        EXPECT_TRUE(builder->GetTouchTracker().HasGesture());
        Stack()->Update(16);
        auto* editor = dynamic_cast<GS_TrackEditor*>(Stack()->GetCurrentState());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->IsOpenedFromTown(), row.town);
        ClearStack();
    }
    // E alone, or Ctrl alone, opens nothing.
    TouchTown* town = Push();
    SetKey(14, kDownAtStart | 1);
    town->touch_update(16.0f);
    SetKey(14, 0);
    SetKey(93, kDown | kDownAtStart);
    town->touch_update(16.0f);
    SetKey(93, 0);
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), town);
}

}  // namespace tycoonmodetouchtest
