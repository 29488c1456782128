// The garage's vehicle selection over the kit's "garage.swf", without the
// garage's scene: the catalogue in the list and its rows' pictures, marks
// and markers, the arrows' wrap-around, the rows' taps, the information
// texts, a locked vehicle's price and its buttons, and an empty catalogue.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "BitmapRecorder.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_StickersPopup.h"
#include "Game/States/GS_TownTycoon.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "MovieScreenPoint.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/Rect.h"
#include "tessel/IDevice.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace garagevehiclelisttest {

using bitmaprecorder::BitmapRecorder;
using bitmaprecorder::ShownBitmap;
using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = GS_GarageMode::kMovie;
constexpr const char* kList = "car_select.list";
constexpr const char* kRows[] = {"item_pre0", "item_pre1", "item0",      "item1",     "item2",
                                 "item3",     "item4",     "item_post0", "item_post1"};
// The catalogue: the eighteen vehicles the player does not own by name,
// then the current one, then the other owned one.
constexpr int32_t kVehicleCount = 20;
constexpr int32_t kKorvale = 18;
constexpr int32_t kHask = 19;
constexpr int32_t kKorvaleLevel = 3;
constexpr int32_t kHaskLevel = 7;

// A popup over the garage.
class PopupState : public GS_StateBase {};

std::string VehicleName(int32_t index)
{
    if (index == kKorvale) {
        return "KORVALE";
    }
    if (index == kHask) {
        return "HASK";
    }
    char name[16];
    std::snprintf(name, sizeof name, "CAR%02d", static_cast<int>(index));
    return name;
}

// The vehicle list: the first three locked vehicles cost 100 coins, 250
// cash and 7 in a currency the game does not know.
std::string VehicleCsv()
{
    std::string csv = "name,price,price_currency,performance_2\n";
    for (int32_t i = 0; i < kVehicleCount; ++i) {
        const char* price = i == 0 ? "100,0" : i == 1 ? "250,1" : i == 2 ? "7,2" : "50,0";
        csv += VehicleName(i) + "," + price + ",900\n";
    }
    return csv;
}

// The kit's garage movies on the UI host, a picture for "KORVALE" and the
// placeholder in the texture manager, and twenty vehicles of which the
// player owns "KORVALE" (current, level 3) and "HASK" (level 7).
class GarageVehicleListTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        // The movies' bitmaps are made as they load.
        m_previousRenderer = swfcore::set_render_handler(m_recorder.get());
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(),
            std::initializer_list<const char*>{kMovie, "garage_upgrade.swf", "garage_notifications.swf", "stickers.swf",
                                               "tycoon.swf", PlayerHUD::kMovie});
        ASSERT_TRUE(m_movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        // The host's device: a second would be a second GPU debugger.
        m_device = m_movies->Device();
        m_game.SetVideoDriver(m_device->getVideoDriver());
        m_korvale = AddTexture("korvale.png");
        m_placeholder = AddTexture("placeholder.png");
        ASSERT_TRUE(m_korvale);
        ASSERT_TRUE(m_placeholder);

        LoadList(DataManager::kVehicles, "zephList", VehicleCsv());
        for (const auto& [id, level] : {std::pair{"KORVALE", kKorvaleLevel}, std::pair{"HASK", kHaskLevel}}) {
            UserData::CarRecord record = UserData::GetCarRecordFromList(id);
            record.level = level;
            Profile()->UpdateOwnedCar(record);
        }
        Profile()->SelectCar("KORVALE");
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        SelectionVehicleManager::DestroyInstance();
        swfcore::set_render_handler(m_previousRenderer);
        m_recorder.reset();
        m_movies.reset();
        m_game.SetVideoDriver(nullptr);
        m_korvale = nullptr;
        m_placeholder = nullptr;
        m_device = nullptr;
        TownDataTest::TearDown();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static std::string Member(const std::string& clip, const char* member)
    {
        return kitmovie::HostedMovies::Member(kMovie, clip.c_str(), member);
    }
    static std::string Row(const char* row) { return std::string(kList) + "." + row; }
    static swfcore::CharacterHandle List() { return Flash()->GetCharacterHandle(kMovie, kList); }
    // The data index a row shows; -1 for a hidden row.
    static int32_t RowIndex(const char* row)
    {
        if (!Flash()->IsVisible(kMovie, Row(row).c_str())) {
            return -1;
        }
        swfcore::CharacterHandle list = List();
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, Row(row).c_str());
        return ListProtocol::GetItemDataIndex(list, handle, kVehicleCount).value_or(-1);
    }
    // The row showing data index `index`; null when none does.
    static const char* RowShowing(int32_t index)
    {
        for (const char* row : kRows) {
            if (RowIndex(row) == index) {
                return row;
            }
        }
        return nullptr;
    }

    tessel::video::CTextureManager* Textures() const { return m_device->getVideoDriver()->getTextureManager(); }
    boost::intrusive_ptr<tessel::video::ITexture> AddTexture(const char* name) const
    {
        tessel::video::STextureDesc desc;
        desc.pixelFormat = tessel::video::EPF_R8G8B8A8;
        desc.width = 4;
        desc.height = 4;
        desc.listed = 1;
        return Textures()->addTexture(name, desc);
    }
    static ShownBitmap* RowBitmap(int32_t slot)
    {
        const std::string name = "CarDummy0" + std::to_string(slot);
        swfcore::CharacterDef* exported =
            Flash()->GetMovie(kMovie)->getRoot()->getDefinition()->getExportedResource(name.c_str());
        if (exported == nullptr || !exported->is(swfcore::BitmapCharacterDef::kBitmapCharacterDefId)) {
            return nullptr;
        }
        return dynamic_cast<ShownBitmap*>(static_cast<swfcore::BitmapCharacterDef*>(exported)->getBitmapInfo());
    }

    // The garage as the loading makes it, showing the player's vehicle
    // (without the loading's steps, no vehicle: the list's first), then
    // made current over the town builder.
    GS_GarageMode* Open(bool loaded = true)
    {
        auto* garage = new GS_GarageMode();
        int32_t next = 0;
        for (int32_t step : {8, 9}) {
            if (loaded) {
                garage->LoadSceneStep(step, next);
            }
        }
        Stack()->PushState(new GS_TownTycoon());
        Stack()->Update(16);
        Stack()->PushState(garage);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), garage);
        return garage;
    }
    // Frames until the selection stands open with no transition left.
    static void Settle(GS_GarageMode* garage)
    {
        for (int frame = 0; frame < 200; ++frame) {
            if (garage->GetMode() == GS_GarageMode::kSelectOpen && !garage->GetSegment().IsActive()) {
                return;
            }
            Flash()->Update(33);
            garage->UpdateDashboards(33.0f);
        }
        ADD_FAILURE() << "the selection did not open: mode " << garage->GetMode();
    }
    // A press and release at the centre of the clip, through the movie's
    // cursor.
    static void Tap(const std::string& clip)
    {
        swfcore::Rect bounds;
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, clip.c_str());
        ASSERT_TRUE(handle.isValid()) << clip;
        handle.getWorldBounds(bounds);
        for (bool pressed : {false, true, false}) {
            CFlashFX* movie = Flash()->GetMovie(kMovie);
            ASSERT_NE(movie, nullptr);
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = (bounds.xMin + bounds.xMax) / 2.0f;
            cursor.y = (bounds.yMin + bounds.yMax) / 2.0f;
            cursor.pressed = pressed;
            moviescreenpoint::StageToScreen(movie, cursor.x, cursor.y);
            movie->updateCursor(cursor, 0);
        }
    }

    std::unique_ptr<BitmapRecorder> m_recorder = std::make_unique<BitmapRecorder>();
    swfcore::RenderHandler* m_previousRenderer = nullptr;
    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    boost::intrusive_ptr<tessel::IDevice> m_device;
    boost::intrusive_ptr<tessel::video::ITexture> m_korvale;
    boost::intrusive_ptr<tessel::video::ITexture> m_placeholder;
};

// The list opens on the player's vehicle; every row with data shows its
// vehicle's picture ("korvale.png" for "KORVALE", the placeholder for the
// vehicles without one) in the bitmap and icon frame of its slot, the lock
// of a vehicle not owned, and the marker on the selected row alone.
TEST_F(GarageVehicleListTest, TheListOpensOnThePlayersVehicleWithEveryRowDrawn)
{
    GS_GarageMode* garage = Open();
    EXPECT_EQ(garage->GetSelectedVehicleIndex(), kKorvale);
    EXPECT_EQ(garage->GetVehicleRecord(), Profile()->GetOwnedCar("KORVALE"));
    EXPECT_EQ(Member(kList, "dataLength"), std::to_string(kVehicleCount));

    swfcore::CharacterHandle list = List();
    int drawn = 0;
    for (const char* row : kRows) {
        SCOPED_TRACE(row);
        const int32_t index = RowIndex(row);
        if (index < 0) {
            continue;
        }
        ++drawn;
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, Row(row).c_str());
        const int32_t slot = ListProtocol::RowSlot(list, handle);
        ASSERT_GE(slot, 0);
        ShownBitmap* bitmap = RowBitmap(slot);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->shown, index == kKorvale ? m_korvale.get() : m_placeholder.get()) << index;
        EXPECT_EQ(kitmovie::HostedMovies::Frame(kMovie, (Row(row) + ".mc_icon").c_str()), slot);
        EXPECT_TRUE(Flash()->IsVisible(kMovie, (Row(row) + ".mc_icon").c_str()));
        EXPECT_FALSE(Flash()->IsVisible(kMovie, (Row(row) + ".mc_icon_locked").c_str()));
        EXPECT_EQ(Flash()->IsVisible(kMovie, (Row(row) + ".mc_lock_icon").c_str()), index < kKorvale) << index;
        EXPECT_EQ(Member(Row(row) + ".carrot", "visible"), index == kKorvale ? "true" : "false") << index;
    }
    EXPECT_GT(drawn, 1);
    EXPECT_NE(RowShowing(kKorvale), nullptr);
}

// The arrows step through the catalogue with wrap-around, and do nothing
// while a vehicle is leaving or being swapped.
TEST_F(GarageVehicleListTest, TheArrowsWrapAroundAndWaitForTheSwap)
{
    struct Case {
        const char* what;
        int32_t from;
        int32_t displayState;
        bool next;
        int32_t selected;
        int32_t displayStateAfter;
    };
    const Case cases[] = {
        {"next on the last", 19, GS_GarageMode::kDisplayInteractive, true, 0, GS_GarageMode::kDisplayLeaving},
        {"previous on the first", 0, GS_GarageMode::kDisplayInteractive, false, 19, GS_GarageMode::kDisplayLeaving},
        {"next in the middle", 5, GS_GarageMode::kDisplayWait, true, 6, GS_GarageMode::kDisplayLeaving},
        {"next while leaving", 5, GS_GarageMode::kDisplayLeaving, true, 5, GS_GarageMode::kDisplayLeaving},
        {"previous during a swap", 5, GS_GarageMode::kDisplaySwap, false, 5, GS_GarageMode::kDisplaySwap},
    };
    GS_GarageMode* garage = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        garage->SetVehicleIndex(c.from);
        garage->SetDisplayState(c.displayState);
        if (c.next) {
            garage->NextVehicle();
        } else {
            garage->PreviousVehicle();
        }
        EXPECT_EQ(garage->GetSelectedVehicleIndex(), c.selected);
        EXPECT_EQ(garage->GetVehicleRecord()->id, VehicleName(c.selected));
        EXPECT_EQ(garage->GetDisplayState(), c.displayStateAfter);
    }
}

// A locked vehicle is shown but the player keeps driving the current one,
// whose level the type line still gives; an owned one becomes current.
TEST_F(GarageVehicleListTest, ALockedVehicleKeepsThePlayersCurrentVehicle)
{
    struct Case {
        int32_t index;
        const char* current;
        const char* type;
        bool owned;
        const char* vehicleClass;  // when owned
    };
    const Case cases[] = {
        {1, "KORVALE", "Level 3", false, nullptr},
        {kHask, "HASK", "Level 7", true, "7"},
        {0, "HASK", "Level 7", false, nullptr},
        {kKorvale, "KORVALE", "Level 3", true, "3"},
    };
    GS_GarageMode* garage = Open();
    Settle(garage);
    for (const Case& c : cases) {
        const std::string name = VehicleName(c.index);
        SCOPED_TRACE(name);
        garage->SetDisplayState(GS_GarageMode::kDisplayInteractive);
        garage->SelectVehicle(c.index);
        ASSERT_NE(Profile()->GetCurrentCar(), nullptr);
        EXPECT_EQ(Profile()->GetCurrentCar()->id, c.current);
        EXPECT_EQ(garage->GetVehicleRecord()->id, name);
        EXPECT_EQ(garage->IsVehicleOwned(), c.owned);
        EXPECT_EQ(garage->GetDisplayState(), GS_GarageMode::kDisplayLeaving);
        EXPECT_EQ(Member("car_info.tf_name", "text"), "ELEMENTS." + name + ".text");
        EXPECT_EQ(Member("car_info.tf_type", "text"), c.type);
        EXPECT_FALSE(Flash()->IsVisible(kMovie, "car_info.tf_class"));
        if (c.owned) {
            EXPECT_EQ(Member("car_info.tf_class", "text"), c.vehicleClass);
        }
    }
}

// The selected row's tap changes nothing; another row's tap closes the
// popup over the garage, selects its vehicle and moves the marker there.
TEST_F(GarageVehicleListTest, ARowTapSelectsItsVehicleAfterClosingAPopup)
{
    GS_GarageMode* garage = Open();
    Settle(garage);
    garage->SetDisplayState(GS_GarageMode::kDisplayInteractive);
    const int32_t mode = garage->GetMode();
    const char* selectedRow = RowShowing(kKorvale);
    ASSERT_NE(selectedRow, nullptr);
    Tap(Row(selectedRow));
    EXPECT_EQ(garage->GetSelectedVehicleIndex(), kKorvale);
    EXPECT_EQ(garage->GetDisplayState(), GS_GarageMode::kDisplayInteractive);
    EXPECT_EQ(garage->GetMode(), mode);

    auto* popup = new PopupState();
    Stack()->PushState(popup);
    Stack()->Update(16);
    ASSERT_EQ(Stack()->GetCurrentState(), popup);
    const char* otherRow = RowShowing(kHask);
    ASSERT_NE(otherRow, nullptr);
    Tap(Row(otherRow));
    EXPECT_EQ(garage->GetSelectedVehicleIndex(), kHask);
    EXPECT_EQ(garage->GetDisplayState(), GS_GarageMode::kDisplayLeaving);
    EXPECT_EQ(Profile()->GetCurrentCar()->id, "HASK");
    EXPECT_EQ(Member(Row(otherRow) + ".carrot", "visible"), "true");
    EXPECT_EQ(Member(Row(selectedRow) + ".carrot", "visible"), "false");
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), garage);
}

// The buy button shows the price in the currency's icon: coins for 0, cash
// for 1, none for any other word.
TEST_F(GarageVehicleListTest, TheBuyButtonShowsThePriceInItsCurrency)
{
    struct Case {
        int32_t index;
        const char* icon;
        const char* label;
    };
    const Case cases[] = {{0, "coins", "100"}, {1, "cash", "250"}, {2, "", "7"}};
    GS_GarageMode* garage = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        garage->SetVehicleIndex(c.index);
        garage->SetBuyPrice();
        EXPECT_EQ(Member("locked_buttons.btn_buy", "icon"), c.icon);
        EXPECT_EQ(Member("locked_buttons.btn_buy", "label"), c.label);
    }
}

// The video button only traces its link. Collect opens the stickers popup
// with no pieces through the game, buy with all twelve straight on the
// stack; the popup's record outlives a rebuild of the catalogue.
TEST_F(GarageVehicleListTest, TheLockedVehiclesButtonsOpenTheStickersPopup)
{
    struct Case {
        const char* button;
        bool stateChange;
        int32_t pieces;
    };
    const Case cases[] = {
        {"locked_buttons.btn_collect", true, 0},
        {"locked_buttons.btn_buy", false, GS_StickersPopup::kPieceCount},
    };
    GS_GarageMode* garage = Open(false);
    Settle(garage);
    ASSERT_FALSE(garage->IsVehicleOwned());
    {
        TownTraceCatcher trace;
        Tap("video_button.btn_video");
        EXPECT_TRUE(trace.Saw("Going to Youtube link.."));
        EXPECT_EQ(Stack()->GetPendingPushCount(), 0);
    }
    // The buy button's popup reveals the pieces with the garage deaf: it
    // comes last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        m_game.SetStateChanging(false);
        Tap(c.button);
        EXPECT_EQ(Stack()->GetPendingPushCount(), 1);
        EXPECT_EQ(m_game.IsStateChanging(), c.stateChange);
        Stack()->Update(16);
        auto* popup = dynamic_cast<GS_StickersPopup*>(Stack()->GetCurrentState());
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->GetRecord(), garage->GetVehicleRecord());
        for (int32_t piece = 0; piece < GS_StickersPopup::kPieceCount; ++piece) {
            EXPECT_EQ(popup->GetPiece(piece), piece < c.pieces ? piece : -1) << piece;
        }
        garage->FillVehicleList();
        ASSERT_NE(popup->GetRecord(), nullptr);
        EXPECT_EQ(popup->GetRecord()->id, "CAR00");
        EXPECT_EQ(popup->GetRecord(), garage->GetVehicleRecord());
        Stack()->PopState();
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), garage);
        Settle(garage);
    }
}

// With no vehicle at all nothing is selected, the vehicle on show stays
// and the list shows no row; the arrows have nothing to step through.
TEST_F(GarageVehicleListTest, AnEmptyCatalogueSelectsNothing)
{
    GS_GarageMode* garage = Open();
    garage->SelectVehicle(1);
    const UserData::CarRecord* shown = garage->GetVehicleRecord();
    ASSERT_NE(shown, nullptr);
    Profile()->ClearOwnedVehicles();
    LoadList(DataManager::kVehicles, "zephList", "name,price\n");
    garage->FillVehicleList();
    EXPECT_EQ(garage->GetSelectedVehicleIndex(), -1);
    EXPECT_EQ(garage->GetVehicleRecord(), shown);
    EXPECT_EQ(shown->id, "CAR01");
    EXPECT_EQ(Member(kList, "dataLength"), "0");
    for (const char* row : kRows) {
        EXPECT_FALSE(Flash()->IsVisible(kMovie, Row(row).c_str())) << row;
    }
    garage->SetDisplayState(GS_GarageMode::kDisplayInteractive);
    garage->NextVehicle();
    garage->PreviousVehicle();
    EXPECT_EQ(garage->GetSelectedVehicleIndex(), -1);
    EXPECT_EQ(garage->GetVehicleRecord(), shown);
    EXPECT_EQ(garage->GetDisplayState(), GS_GarageMode::kDisplayInteractive);
}

}  // namespace garagevehiclelisttest
