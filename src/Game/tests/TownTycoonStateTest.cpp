// The town's builder on the null driver with the kit's interface movies:
// its bubble buttons (traffic errands, coin piles, the edit popup), the
// traffic it keeps for the owned vehicles, the paving vehicle, the props'
// size and the special action of a tapped vehicle.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "CarTestOptions.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_Edit.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Town/TownPickUp.h"
#include "Game/Town/TownTrackItem.h"
#include "Game/Town/TrafficVehicle.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameStringTable.h"
#include "KitMovie.h"
#include "TownDataFixture.h"
#include "TycoonBuilderFixture.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "tessel/core/quaternion.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"

namespace towntycoonstatetest {

using namespace tycoonbuilderfixture;
using tessel::core::vector3df;

// Drives the town state through its bubble buttons and reads the result from what the managers
// hold afterwards. A case places buildings or vehicles, pushes the town, fills the shared bubble
// list with Bubbles() and taps a button, whose number is the index into that list. The outcome
// shows in the coin piles, the vehicle's activity and the state on top of the stack. These
// managers are singletons, so what a round leaves there is still present in the next one unless
// the round clears it.
class Town : public GS_TownTycoon {
public:
    using GS_TycoonMode::m_Markers;
};

// PROP_CONE and the two dirt pieces share type 3, so the scale case further down shows that the
// dirt pieces are told apart by name and not by type.
constexpr const char* kTemplates =
    "name,type\n"
    "BDG_SHOP,6\nBDG_US_COURT,6\nRD_PIECE,8\nPROP_CONE,3\nTMP_STRAIGHT_DIRT,3\nTMP_CURVE_DIRT,3\nDECO_SMALL,4\n";
// Both buildings make 100 coins over ten minutes.
constexpr const char* kUpgrades =
    "name,level_required,price,currency,xp,period_minutes,period_amount,sell_value\n"
    "BDG_SHOP_00,1,10,0,0,10,100,60\n"
    "BDG_US_COURT_00,1,10,0,0,10,100,60\n";
// Must stay equal to period_minutes in the table above, 10 * 60 = 600 seconds. Building() turns a
// share of the cycle into a start time with it, so changing only one of the two makes the shares
// wrong.
constexpr int64_t kPeriodSeconds = 600;

// Hosts the movies and the small data tables for the cases, and holds the helpers that make
// objects, fill the bubble list and tap it. Helpers that touch only the singletons are static;
// Building() needs the scene of the fixture.
class TownTycoonStateTest : public BuilderSceneTest {
protected:
    // The base comes first because the movies are written to its folder. The lists are loaded
    // before a case makes objects from their names. TearDown undoes this in reverse.
    void SetUp() override
    {
        BuilderSceneTest::SetUp();
        // Kept in a member so that the movies stay hosted for the whole case, not just for SetUp.
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{"tycoon.swf", "tycoon_popups.swf", PlayerHUD::kMovie});
        // A fatal failure here makes gtest skip the case's body, while TearDown still runs.
        ASSERT_TRUE(m_movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        LoadList(DataManager::kElementTemplates, "element_templates", kTemplates);
        LoadList(DataManager::kElementUpgrades, "element_upgrades", kUpgrades);
        // A building a tenth full may be collected.
        cartestoptions::SetFloat("CoinCollection_CollectablePercentage", 0.1f);
        // The object manager outlives the case, so the map kind is set here and not taken from
        // whatever ran before.
        Objects()->SetMapKind(TycoonObjectManager::MapKind::kTown);
        // The town makes traffic for the owned vehicles, so one left in the profile would upset
        // the cases that count m_TrafficVehicles.
        Profile()->ClearOwnedVehicles();
    }
    void TearDown() override
    {
        // The states go first, while the movies they work with are still hosted; the base goes
        // last.
        ClearStack();
        m_movies.reset();
        BuilderSceneTest::TearDown();
    }

    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    // The town stands over a plain state, so the stack still has a state below it. Objects that
    // the town must find at its start have to be made before this call.
    Town* Push() { return PushOverPlainState<Town>(); }

    // A building with a model a bubble can stand over, `earned` of its
    // cycle produced.
    TycoonObject* Building(const std::string& templateName, const vector3df& grid, float earned)
    {
        auto object = std::make_unique<TycoonObject>(templateName, grid, 0u);
        object->SetLevel(0);
        // Moves the start of production back from the fixed present. With `earned` 0.75 the start
        // is 0.75 * 600 = 450 seconds before kNow, which gives 75 of the 100 coins.
        object->SetProductionStart(kNow - static_cast<int64_t>(earned * static_cast<float>(kPeriodSeconds)));
        AttachBox(*object, *m_sceneManager->getRootSceneNode());
        // Ownership passes to the object manager and the caller gets a plain pointer. It must not
        // be used after RemoveObject().
        return Objects()->AddObject(std::move(object));
    }
    static TownTrackItem* Road(const vector3df& grid)
    {
        // Goes through AsTownTrackItem() because AddObject() does not return the road's own type.
        return Objects()->AddObject(std::make_unique<TownTrackItem>(grid, "RD_PIECE", nullptr, 0u))->AsTownTrackItem();
    }

    // The bubble list as the frame leaves it: one entry per building (by
    // its marker) and per vehicle index given.
    static void Bubbles(Town& town, std::initializer_list<TycoonObject*> buildings,
                        std::initializer_list<int32_t> vehicles = {})
    {
        std::vector<DataManager::BubbleRecord>& list = Data()->m_BubbleList;
        // Starts from an empty list, so button 0 is the first entry given in this call. It also
        // drops pointers to buildings removed since the last one.
        list.clear();
        for (TycoonObject* building : buildings) {
            town.SetMarker(building, 3);
            DataManager::BubbleRecord record;
            // SetMarker() just above guarantees that FindMarker() has something to find. The
            // record holds the marker's position in m_Markers, got by subtracting the start of the
            // storage, and not a pointer to it.
            record.MarkerIndex = static_cast<int32_t>(town.FindMarker(building) - town.m_Markers.data());
            record.Icon = "coin";
            record.Object = building;
            list.push_back(record);
        }
        for (int32_t vehicle : vehicles) {
            DataManager::BubbleRecord record;
            // For a vehicle the same field holds the index of the vehicle, not of a marker. Kind
            // is what tells the two apart, and Object stays unset.
            record.MarkerIndex = vehicle;
            record.Icon = "court";
            record.Kind = GS_TownTycoon::kVehicleBubble;
            list.push_back(record);
        }
    }
    // A tap on bubble button `button` as the movie reports it.
    static void TapBubble(int32_t button)
    {
        char path[64];
        // The buttons carry two digits, so button 3 is btn_BuildingBubble_03.
        std::snprintf(path, sizeof(path), "mc_bubbles.btn_BuildingBubble_%02d", static_cast<int>(button));
        swfcore::CharacterHandle handle = kitmovie::HostedMovies::Clip("tycoon.swf", path);
        // Inside a helper an ASSERT leaves only the helper. The case goes on without the tap, with
        // the failure recorded.
        ASSERT_TRUE(handle.isValid()) << path;
        swfcore::NativeEventCall call;
        call.currentTarget = &handle;
        call.target = &handle;
        // Calls the handler directly, past the movie's listeners, so the tap arrives whether or
        // not the town is listening. The case about listening uses TapClip() for that reason.
        GS_TownTycoon::OnBubbleTapped(call);
    }
    static std::vector<int32_t> PileAmounts()
    {
        std::vector<int32_t> amounts;
        for (const auto& pickUp : Data()->town_pickups) {
            amounts.push_back(pickUp->GetAmount());
        }
        return amounts;
    }
    // Not a pure query: it updates the stack by 16 ms first, so that a popup asked for by the tap
    // has become the current state.
    static bool EditOpen()
    {
        Stack()->Update(16);
        // The cast gives null for a state of another family as well as for an empty stack; both
        // count as no popup.
        auto* current = dynamic_cast<GS_StateBase*>(Stack()->GetCurrentState());
        return current != nullptr && current->isKindOf(GS_Edit::kTypeId);
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
};

TEST_F(TownTycoonStateTest, AnswersTheTownAndTheBuilder)
{
    Town* town = Push();
    // The town answers to its own id and to the builder's, so code that asks only for the builder
    // accepts it too.
    EXPECT_TRUE(town->IsType(GS_TownTycoon::kTypeId));
    EXPECT_TRUE(town->IsType(GS_TownTycoon::kTycoonTypeId));
    EXPECT_TRUE(town->isKindOf(27));
    EXPECT_FALSE(town->isKindOf(25));
    EXPECT_TRUE(town->isInTownTycoon());
    EXPECT_FALSE(town->isInTrackTycoon());
}

// A plain TEST, since the split is static arithmetic and needs neither scene nor movies.
TEST(TownTycoonCoins, PilesPayWhatTheCollectionGave)
{
    struct Case {
        float ratio;
        int32_t coins;
        std::vector<int32_t> piles;
    };
    // The ratio gives the number of piles: three at 1, two from 0.5, otherwise one. The whole
    // remainder goes to the first pile: 100 over three is 33 each and 1 left, so 34, 33, 33. With
    // 2 coins over three the share is 0, so the first pile gets both and the others stay at 0.
    const Case kCases[] = {
        {1.0f, 100, {34, 33, 33}}, {0.99f, 1, {1, 0}}, {0.5f, 7, {4, 3}},
        {0.49f, 7, {7}},           {0.0f, 0, {0}},     {1.0f, 2, {2, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.ratio << " " << c.coins);
        const std::vector<int32_t> piles = GS_TownTycoon::SplitCoins(c.coins, GS_TownTycoon::PileCount(c.ratio));
        EXPECT_EQ(piles, c.piles);
        EXPECT_EQ(std::accumulate(piles.begin(), piles.end(), 0), c.coins);
    }
    // No piles gives an empty list, not a division by zero.
    EXPECT_TRUE(GS_TownTycoon::SplitCoins(5, 0).empty());
}

// The buttons past the list's end, and taps the town must not act on, do
// nothing: no coins, no popup, the building's coins still there.
TEST_F(TownTycoonStateTest, ButtonsPastTheListDoNothing)
{
    Town* town = Push();
    std::vector<TycoonObject*> buildings;
    // One building for each of the buttons 0 to 9, set four units apart on the grid so that they
    // don't share a spot.
    for (int i = 0; i < 10; ++i) {
        buildings.push_back(Building("BDG_SHOP", vector3df(10.0f + 4.0f * static_cast<float>(i), 0.0f, 10.0f), 1.0f));
    }
    Bubbles(*town, {buildings[0], buildings[1], buildings[2], buildings[3], buildings[4], buildings[5], buildings[6],
                    buildings[7], buildings[8], buildings[9]});
    TapBubble(14);
    // Ten entries end at index 9, so button 10 is the first one past the list; 14 lies well beyond
    // it.
    TapBubble(10);
    EXPECT_TRUE(Data()->town_pickups.empty());
    EXPECT_FALSE(EditOpen());
    for (TycoonObject* building : buildings) {
        EXPECT_TRUE(building->HasCoinsToCollect());
    }
}

// A building's coins fall in one pile below half a cycle, two below a
// whole and three at a whole, and the piles pay what was collected.
TEST_F(TownTycoonStateTest, CoinsFallInPilesByTheShareProduced)
{
    struct Case {
        float earned;
        size_t piles;
    };
    // At 0.75 the tap collects 75 coins in two piles, at 0.3 it collects 30 in one.
    const Case kCases[] = {{1.0f, 3}, {0.75f, 2}, {0.3f, 1}};
    Town* town = Push();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.earned);
        // Nothing picks the piles up here, so those of the round before would be counted again.
        Data()->town_pickups.clear();
        TycoonObject* building = Building("BDG_SHOP", vector3df(20.0f, 0.0f, 20.0f), c.earned);
        Bubbles(*town, {building});
        const int32_t coinsBefore = Profile()->GetCoins();
        TapBubble(0);
        const std::vector<int32_t> amounts = PileAmounts();
        EXPECT_EQ(amounts.size(), c.piles);
        EXPECT_EQ(std::accumulate(amounts.begin(), amounts.end(), 0), static_cast<int32_t>(100.0f * c.earned));
        EXPECT_FALSE(building->HasCoinsToCollect());
        // The piles pay when they are picked up, not before.
        EXPECT_EQ(Profile()->GetCoins(), coinsBefore);
        EXPECT_FALSE(EditOpen());
        // The next round puts its building on the same spot.
        Objects()->RemoveObject(building);
    }
}

TEST_F(TownTycoonStateTest, ABuildingWithoutCoinsOpensItsEditPopup)
{
    Town* town = Push();
    TycoonObject* building = Building("BDG_SHOP", vector3df(20.0f, 0.0f, 20.0f), 0.0f);
    // The popup is expected only because there is nothing to collect, so this has to hold before
    // the tap means anything.
    ASSERT_FALSE(building->HasCoinsToCollect());
    Bubbles(*town, {building});
    TapBubble(0);
    EXPECT_TRUE(Data()->town_pickups.empty());
    EXPECT_TRUE(EditOpen());
}

TEST_F(TownTycoonStateTest, ARefusedGateStopsTheCollection)
{
    struct Case {
        const char* name;
        bool refuse;
        size_t piles;
    };
    // The second row is the control: the same building and tap with no filter set must give three
    // piles, so the zero in the first row comes from the filter.
    const Case kCases[] = {{"nothing allowed", true, 0}, {"no filter", false, 3}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Town* town = Push();
        Data()->town_pickups.clear();
        TycoonObject* building = Building("BDG_SHOP", vector3df(20.0f, 0.0f, 20.0f), 1.0f);
        if (c.refuse) {
            town->SetInputFilter(GS_TycoonMode::kFilterNothing, 0);
        }
        Bubbles(*town, {building});
        TapBubble(0);
        EXPECT_EQ(Data()->town_pickups.size(), c.piles);
        // A refused tap leaves the coins in the building, ready for a later one.
        EXPECT_EQ(building->HasCoinsToCollect(), c.refuse);
        // A refused collection must not fall through to the edit popup, which is what a building
        // without coins would open.
        EXPECT_FALSE(EditOpen());
        // A new town is pushed in the next round, so the filter set on this one does not carry
        // over.
        ClearStack();
        Objects()->RemoveObject(building);
    }
}

TEST_F(TownTycoonStateTest, TheCollectLessonMovesOnFromStep39)
{
    struct Case {
        int32_t step;
        int32_t after;
    };
    // Only 39 moves on, and by one. 38 checks the step just before it, 61 a step far past it.
    const Case kCases[] = {{39, 40}, {38, 38}, {61, 61}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.step);
        Town* town = Push();
        TycoonObject* building = Building("BDG_SHOP", vector3df(20.0f, 0.0f, 20.0f), 1.0f);
        TutorialManager::GetInstance()->SetStep(c.step);
        // Removes any filter in force, so the gate cannot refuse the tap and hide whether the step
        // moves.
        town->ClearInputFilter();
        Bubbles(*town, {building});
        TapBubble(0);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), c.after);
        // The tutorial manager outlives the round, so the step is put back to one that a
        // collection leaves alone.
        TutorialManager::GetInstance()->SetStep(61);
        ClearStack();
        Objects()->RemoveObject(building);
    }
}

// With a vehicle's dialog open, the bubble of the building it asks for
// sends it there and nothing else happens; another building's bubble
// collects as always.
TEST_F(TownTycoonStateTest, TheDestinationsBubbleSendsTheVehicle)
{
    Town* town = Push();
    TycoonObject* court = Building("BDG_US_COURT", vector3df(20.0f, 0.0f, 20.0f), 1.0f);
    TycoonObject* shop = Building("BDG_SHOP", vector3df(30.0f, 0.0f, 20.0f), 1.0f);
    // Lives on the stack, while interactingVehicle is a plain pointer to it. The pointer has to be
    // cleared before the case ends.
    TownNPCCar vehicle("char_KORVALE_low.bdae");
    vehicle.SetActivity("court");
    vehicle.SetDestinationName("BDG_US_COURT");
    Data()->interactingVehicle = &vehicle;
    Bubbles(*town, {court, shop});

    TapBubble(0);
    EXPECT_EQ(vehicle.GetActivity(), "busy");
    // The errand is kept beside "busy" and not lost, so the vehicle still knows what it was sent
    // for.
    EXPECT_EQ(vehicle.GetSavedActivity(), "court");
    EXPECT_EQ(Data()->interactingVehicle, nullptr);
    // The court is full, yet its coins stay: sending the vehicle takes the place of collecting.
    EXPECT_TRUE(court->HasCoinsToCollect());
    EXPECT_TRUE(Data()->town_pickups.empty());
    EXPECT_FALSE(EditOpen());

    // The first tap cleared the pointer, so it is set again. The vehicle still asks for the court,
    // and the shop's bubble is therefore an ordinary one.
    Data()->interactingVehicle = &vehicle;
    Bubbles(*town, {court, shop});
    TapBubble(1);
    EXPECT_FALSE(shop->HasCoinsToCollect());
    EXPECT_EQ(Data()->town_pickups.size(), 3u);
    Data()->interactingVehicle = nullptr;
}

// The movie's tap on a bubble button reaches the town while it is resumed,
// and no longer once a screen is over it.
TEST_F(TownTycoonStateTest, TheButtonsListenWhileTheTownIsResumed)
{
    Town* town = Push();
    TycoonObject* building = Building("BDG_SHOP", vector3df(20.0f, 0.0f, 20.0f), 1.0f);
    Bubbles(*town, {building});
    // Goes through the movie, so it arrives only if the town has its listener on the button.
    kitmovie::HostedMovies::TapClip("tycoon.swf", "mc_bubbles.btn_BuildingBubble_00");
    EXPECT_EQ(Data()->town_pickups.size(), 3u);

    Data()->town_pickups.clear();
    // The first building has just been emptied, so a full one is needed to show that the second
    // tap collects nothing.
    TycoonObject* other = Building("BDG_SHOP", vector3df(30.0f, 0.0f, 20.0f), 1.0f);
    Stack()->PushState(new PlainState());
    Stack()->Update(16);
    EXPECT_FALSE(Flash()->IsVisible("tycoon.swf", "mc_bubbles"));
    Bubbles(*town, {other});
    // The covered town has hidden its bubbles. Showing them again rules out that the tap fails
    // merely because the clip is hidden.
    Flash()->SetVisible("tycoon.swf", "mc_bubbles", true);
    kitmovie::HostedMovies::TapClip("tycoon.swf", "mc_bubbles.btn_BuildingBubble_00");
    EXPECT_TRUE(Data()->town_pickups.empty());
    EXPECT_TRUE(other->HasCoinsToCollect());
}

// A finger that dragged the map and lifts over a bubble taps nothing; the
// next press taps again.
TEST_F(TownTycoonStateTest, ADragOverABubbleIsNoTap)
{
    Town* town = Push();
    TycoonObject* building = Building("BDG_SHOP", vector3df(20.0f, 0.0f, 20.0f), 1.0f);
    Bubbles(*town, {building});
    town->OnTouchBegan(GS_StateBase::kMouseTouch, 700, 320);
    // The finger moves 250 to the left, enough for the town to take the touch as a drag.
    town->OnTouchMoved(GS_StateBase::kMouseTouch, 450, 320);
    TapBubble(0);
    EXPECT_TRUE(Data()->town_pickups.empty());
    EXPECT_TRUE(building->HasCoinsToCollect());
    // Begins a new press without ending the old touch; the new press alone must clear the drag.
    town->OnTouchBegan(GS_StateBase::kMouseTouch, 450, 320);
    TapBubble(0);
    EXPECT_EQ(Data()->town_pickups.size(), 3u);
}

// A vehicle's bubble passes the tap to the vehicle of that index.
TEST_F(TownTycoonStateTest, AVehiclesBubbleReachesTheVehicle)
{
    // The road and the owned vehicle come before the town, which puts the owned vehicles into
    // traffic as it starts.
    Road(vector3df(10.0f, 0.0f, 10.0f));
    Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList("KORVALE"));
    Town* town = Push();
    ASSERT_EQ(Objects()->m_TrafficVehicles.size(), 1u);
    TownNPCCar* vehicle = Objects()->m_TrafficVehicles.begin()->second.get();
    vehicle->SetActivity("coin");
    // No buildings, and one bubble for vehicle 0, the only one in traffic.
    Bubbles(*town, {}, {0});
    TapBubble(0);
    // Its coins drop at once, without the dialog.
    EXPECT_FALSE(Data()->town_pickups.empty());
    EXPECT_EQ(vehicle->GetActivity(), "");
    EXPECT_EQ(Data()->interactingVehicle, nullptr);
}

// An errand's tap shows the dialog as the movie holds it: the errand's line
// of the string table in the text and its shadow, the character's portrait
// asked for the dialog's bitmap, and the pointer shown at its first frame.
TEST_F(TownTycoonStateTest, AnErrandsTapShowsItsLineThePortraitAndThePointer)
{
    constexpr const char* kLine = "I have a date at the court. Drive me there?";
    const GameStringTable strings(m_folder, *Game::GetInstance(),
                                  std::string("DIALOG.KORVALE_COURT_01.text\t") + kLine + "\n");
    Push();
    // One model name has its extension and the other has not. Both lose "char_" and "_low" and
    // gain "_VS.png", so char_PELLO_low becomes PELLO_VS.png.
    const struct {
        const char* model;
        const char* portrait;
    } cases[] = {{"char_BRUNDT_low.bdae", "BRUNDT_VS.png"}, {"char_PELLO_low", "PELLO_VS.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        Flash()->SetVisible("tycoon.swf", "mc_GotoBuilding", false);
        Flash()->SetVisible("tycoon.swf", "mc_bubbles.ButtonPointer", false);
        // Dialog, pointer and frame are first set to the opposite of what is expected, so a result
        // left by the round before cannot pass for this one.
        Flash()->GotoFrame("tycoon.swf", "mc_bubbles.ButtonPointer", 2, false);
        // Has to exist before the tap, since it counts the trace lines written while it is alive.
        TownTraceCatcher trace;
        TownNPCCar vehicle(c.model);
        vehicle.SetActivity("court");
        vehicle.SetDestinationName("BDG_US_COURT");
        vehicle.OnTapped(0);
        EXPECT_TRUE(Flash()->IsVisible("tycoon.swf", "mc_GotoBuilding"));
        EXPECT_EQ(kitmovie::HostedMovies::Member("tycoon.swf", "mc_GotoBuilding.tf_text", "text"), kLine);
        EXPECT_EQ(kitmovie::HostedMovies::Member("tycoon.swf", "mc_GotoBuilding.tf_shadow", "text"), kLine);
        EXPECT_EQ(trace.Count(std::string("FlashManager::ReplaceTextureByName tycoon.swf CarIcon3 ") + c.portrait), 1);
        EXPECT_TRUE(Flash()->IsVisible("tycoon.swf", "mc_bubbles.ButtonPointer"));
        EXPECT_EQ(kitmovie::HostedMovies::Clip("tycoon.swf", "mc_bubbles.ButtonPointer").getCurrentFrame(), 0);
        // OnTapped() leaves the vehicle noted for the dialog, and this one goes out of scope here.
        Data()->interactingVehicle = nullptr;
    }
}

// Every Resume adds the vehicles bought since, once each, and stands the
// paving vehicle once.
TEST_F(TownTycoonStateTest, ResumeAddsNewVehiclesOnce)
{
    Build("Tarla.json", "Tarla.bdae");
    Road(vector3df(10.0f, 0.0f, 10.0f));
    Road(vector3df(12.0f, 0.0f, 10.0f));
    Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList("KORVALE"));
    Push();
    EXPECT_TRUE(Objects()->HasTownCar("char_KORVALE_low.bdae"));
    EXPECT_EQ(Objects()->m_TrafficVehicles.size(), 1u);

    Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList("BRUNDT"));
    // Covers the town and uncovers it again, which makes it resume a second time. The stack is
    // updated after each change so that it takes effect.
    Stack()->PushState(new PlainState());
    Stack()->Update(16);
    Stack()->PopState();
    Stack()->Update(16);
    // Two and not three: the vehicle already in traffic is not added again.
    EXPECT_EQ(Objects()->m_TrafficVehicles.size(), 2u);
    for (const auto& [name, vehicle] : Objects()->m_TrafficVehicles) {
        EXPECT_EQ(vehicle->GetTemplateName(), name);
        // rfind with position 0 looks only at the start of the name, so this is a prefix check.
        EXPECT_EQ(name.rfind("char_", 0), 0u) << name;
    }
    EXPECT_TRUE(Objects()->HasTownCar("char_BRUNDT_low.bdae"));

    tessel::scene::ISceneNode* root = TycoonMapManager::GetInstance()->GetMapRootNode();
    ASSERT_NE(root, nullptr);
    int pavers = 0;
    tessel::scene::ISceneNode* paver = nullptr;
    {
        // Walks of child lists hold the scene graph for reading.
        const tessel::scene::SSceneGraphReadLock lock;
        for (tessel::scene::ISceneNode& child : root->getChildren()) {
            if (child.getName() == GS_TownTycoon::kPavingVehicleNode) {
                ++pavers;
                paver = &child;
            }
        }
    }
    // The town has resumed twice by now, so a second node would show that Resume does not look for
    // the first. The fatal check also keeps the lines below from using a null pointer.
    ASSERT_EQ(pavers, 1);
    const vector3df position = paver->getPosition();
    EXPECT_FLOAT_EQ(position.X, 16500.0f);
    EXPECT_FLOAT_EQ(position.Y, 0.0f);
    EXPECT_FLOAT_EQ(position.Z, 5100.0f);
    EXPECT_FLOAT_EQ(paver->getScale().X, 900.0f);
    // Turning the forward axis shows the heading whatever form the rotation is stored in: +Z ends
    // up on -X, a quarter turn about Y.
    const vector3df forward = paver->getRotation().rotateVect(vector3df(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(forward.X, -1.0f, 1e-4f);
    EXPECT_NEAR(forward.Z, 0.0f, 1e-4f);
}

TEST_F(TownTycoonStateTest, PropsTakeTheTownsScaleButTheDirtPieces)
{
    cartestoptions::SetFloat("TY_town_prop_scale", 0.5f);
    struct Case {
        const char* templateName;
        float scale;
    };
    // Only the cone changes, and the size 0.5 gives it a scale of 150. The others keep the 1 they
    // were made with: the dirt pieces despite their shared type, the decoration and the building
    // because of theirs.
    const Case kCases[] = {
        {"PROP_CONE", 150.0f}, {"TMP_STRAIGHT_DIRT", 1.0f}, {"TMP_CURVE_DIRT", 1.0f},
        {"DECO_SMALL", 1.0f},  {"BDG_SHOP", 1.0f},
    };
    std::vector<TycoonObject*> objects;
    float x = 10.0f;
    for (const Case& c : kCases) {
        objects.push_back(Building(c.templateName, vector3df(x, 0.0f, 10.0f), 0.0f));
        x += 4.0f;
    }
    // The objects are made before the push because the town sizes the props it finds when it
    // starts.
    Push();
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(kCases[i].templateName);
        EXPECT_FLOAT_EQ(objects[i]->GetSceneNode()->getScale().X, kCases[i].scale);
    }
}

// Without a size for the props they keep the size they were made at.
TEST_F(TownTycoonStateTest, PropsKeepTheirSizeWithoutTheOption)
{
    // Zero counts as no size given; taken as a factor it would shrink the prop to nothing.
    cartestoptions::SetFloat("TY_town_prop_scale", 0.0f);
    TycoonObject* prop = Building("PROP_CONE", vector3df(10.0f, 0.0f, 10.0f), 0.0f);
    Push();
    EXPECT_FLOAT_EQ(prop->GetSceneNode()->getScale().X, 1.0f);
}

// Only a vehicle without an errand starts its special action; the garage
// bubble shows over the tapped vehicle either way.
TEST_F(TownTycoonStateTest, OnlyAnIdleVehicleStartsItsSpecialAction)
{
    struct Case {
        const char* activity;
        bool starts;
    };
    // The empty activity is the idle one. "busy" is refused too, so a vehicle already sent on its
    // way is not interrupted.
    const Case kCases[] = {{"", true}, {"court", false}, {"coin", false}, {"busy", false}};
    Town* town = Push();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.activity);
        Data()->specialActionVehicle = nullptr;
        TownNPCCar vehicle("char_KORVALE_low.bdae");
        vehicle.SetActivity(c.activity);
        town->OnCharacterTapped(&vehicle);
        // Compares with the expected flag, so the refused rows also prove that the pointer stays
        // unset.
        EXPECT_EQ(Data()->specialActionVehicle == &vehicle, c.starts);
        EXPECT_EQ(vehicle.GetCurrentAnimation() == "special_action", c.starts);
        EXPECT_EQ(Data()->m_GarageBubbleObject, &vehicle);
        Data()->specialActionVehicle = nullptr;
        // Both pointers lead to a vehicle that ends with this round, so neither may survive it.
        Data()->m_GarageBubbleObject = nullptr;
    }
}

}  // namespace towntycoonstatetest
