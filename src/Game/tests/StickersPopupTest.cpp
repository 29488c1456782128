// The stickers popup over the kit's "stickers.swf": the tiles of owned
// pieces uncovered, the given pieces revealed one after another with the
// garage's input off, the buy button's price, the unlock once the twelfth
// piece is in, the background click that waits for a reveal, the hint
// panel, and the sticker picture with its placeholder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "BitmapRecorder.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_Help.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_StickersPopup.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameStringTable.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "MovieScreenPoint.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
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
#include "swfcore/text/EditTextCharacter.h"
#include "tessel/IDevice.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/core/Assert.h"
#include "zkf/event/EventManager.h"

namespace stickerspopuptest {

using bitmaprecorder::BitmapRecorder;
using bitmaprecorder::ShownBitmap;
using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = GS_StickersPopup::kMovie;
constexpr const char* kGarageMovie = GS_GarageMode::kMovie;
// The vehicle the player has not unlocked.
constexpr const char* kLocked = "BRUNDT";
constexpr const char* kPanel = "popup_stickers";
constexpr const char* kHint = "popup_sticker_hint";
constexpr const char* kCloseButton = "popup_stickers.anim.mask.btn_close";
constexpr const char* kBuyButton = "popup_stickers.anim.mask.btn_buy";
constexpr int32_t kPieces = GS_StickersPopup::kPieceCount;
constexpr int64_t kFrame = 16;

// A screen under the popup that is no garage, as the race results are.
class ScreenState : public GS_StateBase {};

std::string Lock(int32_t piece)
{
    return "popup_stickers.anim.mask.btn_lock" + std::to_string(piece);
}

// A catalogue of three vehicles; the player owns "KORVALE" and none of
// "BRUNDT"'s pieces.
class StickersPopupTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(),
            std::initializer_list<const char*>{kGarageMovie, "garage_upgrade.swf", "garage_notifications.swf", kMovie,
                                               "tycoon.swf", PlayerHUD::kMovie, GS_Help::kMovie});
        ASSERT_TRUE(m_movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        LoadList(DataManager::kVehicles, "zephList", "name,performance_2\nBRUNDT,900\nHASK,950\nKORVALE,1000\n");
        Profile()->ClearOwnedVehicles();
        Profile()->ClearStickers();
        Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList("KORVALE"));
        Profile()->SelectCar("KORVALE");
        Data()->GetCarLists(true);
        m_record = UserData::GetCarRecordFromList(kLocked);
        m_strings = std::make_unique<GameStringTable>(m_folder, m_game, "MESSAGE.Hint_Freerace.text\tWin a race\n");
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        SelectionVehicleManager::DestroyInstance();
        DialogVehicleManager::DestroyInstance();
        m_movies.reset();
        m_game.SetVideoDriver(nullptr);
        m_strings.reset();
        TownDataTest::TearDown();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static swfcore::CharacterHandle Clip(const std::string& path)
    {
        return Flash()->GetCharacterHandle(kMovie, path.c_str());
    }
    static std::string Member(const std::string& clip, const char* member)
    {
        return kitmovie::HostedMovies::Member(kMovie, clip.c_str(), member);
    }
    static std::string Text(const char* clip)
    {
        swfcore::CharacterHandle handle = Clip(clip);
        if (!handle.isEditText()) {
            ADD_FAILURE() << clip << " is no text field";
            return std::string();
        }
        return static_cast<swfcore::EditTextCharacter*>(handle.getCharacter())->getText().c_str();
    }
    static std::string Key(int32_t piece) { return UserData::GetStickerName(kLocked, piece + 1); }
    static void Own(std::initializer_list<int32_t> pieces)
    {
        for (const int32_t piece : pieces) {
            Profile()->AddSticker(Key(piece));
        }
    }
    static void OwnAllBut(int32_t missing)
    {
        for (int32_t piece = 0; piece < kPieces; ++piece) {
            if (piece != missing) {
                Profile()->AddSticker(Key(piece));
            }
        }
    }
    static bool GarageInput() { return Flash()->GetMovie(kGarageMovie)->IsInputActive(); }
    // Whether every button of the panel says it is enabled (false) or
    // disabled (true) as `disabled`.
    static bool ButtonsAre(bool disabled)
    {
        const std::string expected = disabled ? "true" : "false";
        bool all = Member(kCloseButton, "disabled") == expected && Member(kBuyButton, "disabled") == expected;
        for (int32_t piece = 0; piece < kPieces; ++piece) {
            all = all && Member(Lock(piece), "disabled") == expected;
        }
        return all;
    }

    // The popup for "BRUNDT" with the piece numbers, made current over a
    // plain screen, or over the garage (itself over the town builder).
    GS_StickersPopup* Open(std::vector<int32_t> pieces, bool overGarage = false)
    {
        if (overGarage) {
            Stack()->PushState(new GS_TownTycoon());
            Stack()->Update(kFrame);
            m_garage = new GS_GarageMode();
            Stack()->PushState(m_garage);
            Stack()->Update(kFrame);
            m_below = m_garage;
        } else {
            m_below = new ScreenState();
            Stack()->PushState(m_below);
            Stack()->Update(kFrame);
        }
        auto* popup = new GS_StickersPopup(&m_record, pieces.data(), static_cast<int32_t>(pieces.size()));
        Stack()->PushState(popup);
        Stack()->Update(kFrame);
        EXPECT_EQ(Stack()->GetCurrentState(), popup);
        return popup;
    }
    // Frames of the game: the movies, then the stack.
    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            Flash()->Update(33);
            Stack()->Update(kFrame);
        }
    }
    // A press and release at a stage point of the movie, through its
    // cursor, then a frame of the movies.
    static void Click(float x, float y)
    {
        CFlashFX* movie = Flash()->GetMovie(kMovie);
        ASSERT_NE(movie, nullptr);
        moviescreenpoint::StageToScreen(movie, x, y);
        for (bool pressed : {false, true, false}) {
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = x;
            cursor.y = y;
            cursor.pressed = pressed;
            movie->updateCursor(cursor, 0);
        }
        Flash()->Update(33);
    }
    static void Tap(const std::string& clip)
    {
        swfcore::Rect bounds;
        swfcore::CharacterHandle handle = Clip(clip);
        ASSERT_TRUE(handle.isValid()) << clip;
        handle.getWorldBounds(bounds);
        Click((bounds.xMin + bounds.xMax) / 2.0f, (bounds.yMin + bounds.yMax) / 2.0f);
    }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    std::unique_ptr<GameStringTable> m_strings;
    UserData::CarRecord m_record;
    // Owned by the stack.
    GS_StateBase* m_below = nullptr;
    GS_GarageMode* m_garage = nullptr;
};

// Owned pieces show uncovered, the others covered and whole; nothing is
// revealed or saved, and the panel is filled in.
TEST_F(StickersPopupTest, WithoutPiecesTheOwnedOnesShowUncovered)
{
    Own({0, 5, 11});
    const int32_t saves = Profile()->GetSaveRequestCount();
    Open({});
    for (int32_t piece = 0; piece < kPieces; ++piece) {
        const bool owned = piece == 0 || piece == 5 || piece == 11;
        EXPECT_EQ(Clip(Lock(piece)).isVisible(), !owned) << piece;
        if (!owned) {
            EXPECT_EQ(Clip(Lock(piece)).getCurrentFrame(), 0) << piece;
        }
    }
    Frames(10);
    EXPECT_EQ(Profile()->GetSaveRequestCount(), saves);
    EXPECT_TRUE(GarageInput());
    EXPECT_TRUE(ButtonsAre(false));

    struct Row {
        const char* clip;
        const char* member;
        std::string value;
    };
    const Row rows[] = {
        {"popup_sticker_hint.anim.tf_title", "text", "HINT:"},
        {"popup_sticker_hint.anim.tf_hint", "text", "Win a race"},
        {"popup_sticker_hint.anim.btn_shortcut", "label", "DO IT!"},
        {"popup_stickers.anim.mask.tf_buy_now", "text", "Unlock this car by finding all the pieces or"},
        {"popup_stickers.anim.mask.tf_congrats", "text",
         "Congratulations! " + m_record.displayName + " is now unlocked!"},
        {kBuyButton, "icon", "cash"},
        {kBuyButton, "label", "1,000"},
        {"popup_stickers.anim.mask.btn_buy.tf_title", "text", "BUY"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Member(row.clip, row.member), row.value) << row.clip;
    }
    EXPECT_TRUE(Clip(kPanel).isVisible());
    EXPECT_TRUE(Clip("popup_stickers.anim.mask.tf_buy_now").isVisible());
    EXPECT_FALSE(Clip("popup_stickers.anim.mask.tf_congrats").isVisible());
    EXPECT_FALSE(Clip(kHint).isVisible());
}

// Only pieces the player lacks are revealed, up to the first number
// outside 0..11; with none the buttons stay enabled and nothing is saved.
TEST_F(StickersPopupTest, OnlyMissingPiecesBeforeABadNumberAreRevealed)
{
    struct Case {
        const char* what;
        std::vector<int32_t> owned;
        std::vector<int32_t> given;
        std::vector<int32_t> revealed;
    };
    const Case cases[] = {
        {"all owned already", {2, 3}, {2, 3}, {}},
        {"a negative number ends the list", {}, {4, -1, 5}, {4}},
        {"12 ends the list", {}, {12, 4}, {}},
        {"owned ones are skipped", {1}, {1, 6}, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Profile()->ClearStickers();
        for (const int32_t piece : c.owned) {
            Own({piece});
        }
        const int32_t saves = Profile()->GetSaveRequestCount();
        Open(c.given);
        const bool reveals = !c.revealed.empty();
        EXPECT_EQ(Profile()->GetSaveRequestCount(), saves + (reveals ? 1 : 0));
        EXPECT_EQ(GarageInput(), !reveals);
        EXPECT_TRUE(ButtonsAre(reveals));
        for (const int32_t piece : c.revealed) {
            EXPECT_TRUE(Profile()->HasSticker(Key(piece))) << piece;
        }
        for (const int32_t piece : c.given) {
            const bool kept = std::find(c.owned.begin(), c.owned.end(), piece) != c.owned.end();
            const bool revealed = std::find(c.revealed.begin(), c.revealed.end(), piece) != c.revealed.end();
            if (piece >= 0 && piece < kPieces && !kept && !revealed) {
                EXPECT_FALSE(Profile()->HasSticker(Key(piece))) << piece;
            }
        }
        Frames(20);
        EXPECT_TRUE(GarageInput());
        EXPECT_TRUE(ButtonsAre(reveals));
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// The tiles play in the order given, each waiting whole until the one
// before it is done; the garage hears nothing meanwhile and keeps moving.
// The buttons stay disabled after the last reveal.
TEST_F(StickersPopupTest, RevealsPlayOneAfterAnotherWithTheGarageDeaf)
{
    GS_StickersPopup* popup = Open({7, 1, 3}, true);
    ASSERT_EQ(m_garage->GetMode(), GS_GarageMode::kSelectOpening);
    EXPECT_FALSE(GarageInput());
    for (const int32_t piece : {7, 1, 3}) {
        EXPECT_TRUE(Profile()->HasSticker(Key(piece))) << piece;
    }
    const std::vector<int32_t> order = {7, 1, 3};
    std::vector<int32_t> finished;
    for (int frame = 0; frame < 60 && finished.size() < order.size(); ++frame) {
        Frames(1);
        int32_t moving = 0;
        for (const int32_t piece : order) {
            swfcore::CharacterHandle tile = Clip(Lock(piece));
            const bool done = tile.getCurrentFrame() == tile.getFrameByLabel("hide_end");
            if (done && std::find(finished.begin(), finished.end(), piece) == finished.end()) {
                finished.push_back(piece);
            }
            moving += !done && tile.getCurrentFrame() != 0 ? 1 : 0;
        }
        EXPECT_LE(moving, 1) << "frame " << frame;
        if (finished.size() < order.size()) {
            EXPECT_FALSE(GarageInput()) << "frame " << frame;
        }
    }
    EXPECT_EQ(finished, order);
    Frames(1);
    EXPECT_TRUE(GarageInput());
    EXPECT_TRUE(ButtonsAre(true));
    // Three pieces of twelve unlock nothing.
    EXPECT_EQ(Stack()->GetCurrentState(), popup);
    EXPECT_EQ(Profile()->GetOwnedCar(kLocked), nullptr);
    // The garage below moved on with the popup's frames: its selection
    // opened.
    EXPECT_NE(m_garage->GetMode(), GS_GarageMode::kSelectOpening);
}

// The buy button charges its price and reveals the one missing piece; the
// vehicle is the player's once that reveal is over, and the popup closes
// over the garage, which comes back.
TEST_F(StickersPopupTest, BuyingTheLastPieceUnlocksTheVehicleWhenItsRevealEnds)
{
    OwnAllBut(6);
    Profile()->SetCash(1500);
    RemoveSave(UserData::kSaveFileName);
    GS_StickersPopup* popup = Open({}, true);
    Frames(10);
    Tap(kBuyButton);
    EXPECT_EQ(Profile()->GetCash(), 500);
    EXPECT_TRUE(Profile()->HasSticker(Key(6)));
    EXPECT_TRUE(HasSave(UserData::kSaveFileName));
    EXPECT_FALSE(GarageInput());
    Stack()->Update(kFrame);
    EXPECT_EQ(Profile()->GetOwnedCar(kLocked), nullptr);
    EXPECT_EQ(Stack()->GetCurrentState(), popup);

    for (int frame = 0; frame < 30 && Stack()->GetCurrentState() == popup; ++frame) {
        Frames(1);
    }
    EXPECT_EQ(Stack()->GetCurrentState(), m_garage);
    ASSERT_NE(Profile()->GetOwnedCar(kLocked), nullptr);
    EXPECT_EQ(Profile()->GetOwnedCar(kLocked)->displayName, m_record.displayName);
    EXPECT_TRUE(GarageInput());
    // Written at once.
    EXPECT_FALSE(Profile()->IsChanged());
    // The panel plays out and hides itself, dimmer and all, and shows
    // again for the next popup.
    Frames(10);
    EXPECT_FALSE(Clip(kPanel).isVisible());
    Stack()->PushState(new GS_StickersPopup(&m_record, nullptr, 0));
    Frames(10);
    EXPECT_TRUE(Clip(kPanel).isVisible());
    EXPECT_TRUE(Clip("popup_stickers.dimmer").isVisible());
    // The vehicle's tiles are all gone now.
    for (int32_t piece = 0; piece < kPieces; ++piece) {
        EXPECT_FALSE(Clip(Lock(piece)).isVisible()) << piece;
    }
}

// Short of the price, the help popup says so and nothing is revealed; the
// exact price leaves nothing.
TEST_F(StickersPopupTest, BuyingNeedsTheWholePrice)
{
    struct Case {
        int32_t cash;
        bool help;
        int32_t left;
    };
    const Case cases[] = {{999, true, 999}, {1000, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cash);
        Profile()->ClearStickers();
        Profile()->SetCash(c.cash);
        GS_StickersPopup* popup = Open({});
        Frames(10);
        Tap(kBuyButton);
        Stack()->Update(kFrame);
        EXPECT_EQ(Profile()->GetCash(), c.left);
        EXPECT_EQ(Profile()->HasSticker(Key(0)), !c.help);
        auto* help = dynamic_cast<GS_Help*>(Stack()->GetCurrentState());
        if (c.help) {
            ASSERT_NE(help, nullptr);
            EXPECT_EQ(help->GetTextKey(), "MESSAGE.IAP_Notenough_Cash.text");
            EXPECT_EQ(help->GetPortrait(), 1);
            EXPECT_EQ(help->GetSlot(), 0);
            EXPECT_FALSE(Flash()->GetMovie(kMovie)->IsInputActive());
            EXPECT_TRUE(GarageInput());
            help->Close();
            Stack()->Update(kFrame);
            EXPECT_EQ(Stack()->GetCurrentState(), popup);
            EXPECT_TRUE(Flash()->GetMovie(kMovie)->IsInputActive());
        } else {
            EXPECT_EQ(help, nullptr);
            EXPECT_EQ(Stack()->GetCurrentState(), popup);
        }
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// A click on the background (the dimmer the panel holds under itself)
// closes the popup, but not while a reveal plays, unless the tutorial leads
// (steps 1 to 60), where any click closes it.
TEST_F(StickersPopupTest, ABackgroundClickWaitsForTheReveals)
{
    struct Case {
        const char* what;
        int32_t step;
        bool revealing;
        bool onDimmer;  // else on the picture
        bool closes;
    };
    const Case cases[] = {
        {"the dimmer during a reveal", 61, true, true, false},
        {"the dimmer during a reveal in the tutorial", 30, true, true, true},
        {"the picture in the tutorial", 1, false, false, true},
        {"the dimmer at rest", 61, false, true, true},
        {"the dimmer without a tutorial", 0, false, true, true},
        {"the picture at rest", 61, false, false, false},
        {"the picture past the tutorial's steps", 62, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Profile()->ClearStickers();
        TutorialManager::GetInstance()->SetStep(c.step);
        GS_StickersPopup* popup = c.revealing ? Open({0, 1, 2, 3}) : Open({});
        if (c.onDimmer) {
            // Beside the panel, below the hint.
            Click(650.0f, 460.0f);
        } else {
            Tap("popup_stickers.anim.mask.dummy");
        }
        Stack()->Update(kFrame);
        EXPECT_EQ(Stack()->GetCurrentState(), c.closes ? m_below : popup);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// A tile opens the hint and holds the buttons; the hint's close gives them
// back, outside the tutorial only.
TEST_F(StickersPopupTest, TheHintHoldsTheButtonsWhileOpen)
{
    for (const int32_t step : {61, 0, 62}) {
        SCOPED_TRACE(step);
        TutorialManager::GetInstance()->SetStep(step);
        GS_StickersPopup* popup = Open({});
        Frames(10);
        Tap(Lock(4));
        EXPECT_TRUE(Clip(kHint).isVisible());
        EXPECT_TRUE(ButtonsAre(true));
        Frames(10);
        Tap("popup_sticker_hint.anim.btn_close");
        EXPECT_TRUE(ButtonsAre(step == 62));
        Frames(10);
        EXPECT_FALSE(Clip(kHint).isVisible());
        EXPECT_EQ(Stack()->GetCurrentState(), popup);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// Without a vehicle the popup says so and shows every tile; the buy button
// sells nothing, and the close button still closes it.
TEST_F(StickersPopupTest, WithoutAVehicleItReportsAndSellsNothing)
{
    struct Reports {
        static int Catch(const zkf::AssertReport& report, void* user)
        {
            static_cast<std::vector<std::string>*>(user)->push_back(report.file);
            return zkf::ASSERT_CONTINUE;
        }
    };
    std::vector<std::string> reports;
    zkf::SetAssertHook(&Reports::Catch, &reports);
    Profile()->SetCash(5000);
    m_below = new ScreenState();
    Stack()->PushState(m_below);
    Stack()->Update(kFrame);
    const int32_t pieces[] = {0, 1};
    auto* popup = new GS_StickersPopup(nullptr, pieces, 2);
    Stack()->PushState(popup);
    Stack()->Update(kFrame);
    zkf::SetAssertHook(nullptr, nullptr);
    ASSERT_EQ(Stack()->GetCurrentState(), popup);
    EXPECT_EQ(reports, std::vector<std::string>{"GS_StickersPopup"});
    for (int32_t piece = 0; piece < kPieces; ++piece) {
        EXPECT_TRUE(Clip(Lock(piece)).isVisible()) << piece;
    }
    EXPECT_TRUE(GarageInput());
    Frames(10);
    Tap(kBuyButton);
    EXPECT_EQ(Profile()->GetCash(), 5000);
    EXPECT_TRUE(Profile()->GetStickers().empty());
    Tap(kCloseButton);
    Stack()->Update(kFrame);
    EXPECT_EQ(Stack()->GetCurrentState(), m_below);
}

// The vehicle's sticker picture takes the bitmap's place; without it the
// placeholder does, and without both the movie keeps its own.
TEST_F(StickersPopupTest, AMissingPictureFallsBackToThePlaceholder)
{
    // The movie again, its bitmaps made by the recorder: the host and its
    // player go first.
    m_movies.reset();
    std::unique_ptr<zkf::EventManager> events;
    if (zkf::EventManager::GetInstance() == nullptr) {
        events = std::make_unique<zkf::EventManager>();
    }
    boost::intrusive_ptr<tessel::IDevice> device = GameTestDevice::Make(nullptr);
    Flash()->Init(device, nullptr);
    auto recorder = std::make_unique<BitmapRecorder>();
    swfcore::RenderHandler* previous = swfcore::set_render_handler(recorder.get());
    ASSERT_NE(Flash()->LoadMovie(kMovie, 1, 0), nullptr);
    Flash()->Update(0);
    m_game.SetVideoDriver(device->getVideoDriver());

    swfcore::CharacterDef* exported =
        Flash()->GetMovie(kMovie)->getRoot()->getDefinition()->getExportedResource("StickerDummy");
    ASSERT_TRUE(exported != nullptr && exported->is(swfcore::BitmapCharacterDef::kBitmapCharacterDefId));
    auto* bitmap = dynamic_cast<ShownBitmap*>(static_cast<swfcore::BitmapCharacterDef*>(exported)->getBitmapInfo());
    ASSERT_NE(bitmap, nullptr);
    const auto add = [&device](const char* name) {
        tessel::video::STextureDesc desc;
        desc.pixelFormat = tessel::video::EPF_R8G8B8A8;
        desc.width = 4;
        desc.height = 4;
        desc.listed = 1;
        return device->getVideoDriver()->getTextureManager()->addTexture(name, desc);
    };
    const auto open = [this] {
        Open({});
        Stack()->Clear();
        Stack()->DeleteDeferred();
    };

    open();
    EXPECT_EQ(bitmap->shown, nullptr);
    boost::intrusive_ptr<tessel::video::ITexture> placeholder = add("placeholder_sticker.png");
    ASSERT_TRUE(placeholder);
    open();
    EXPECT_EQ(bitmap->shown, placeholder.get());
    boost::intrusive_ptr<tessel::video::ITexture> picture = add("brundt_sticker.png");
    ASSERT_TRUE(picture);
    open();
    EXPECT_EQ(bitmap->shown, picture.get());

    // The recorder's storage comes from the player, which the host stops.
    swfcore::set_render_handler(previous);
    recorder.reset();
    FlashManager::DestroyInstance();
    m_game.SetVideoDriver(nullptr);
}

}  // namespace stickerspopuptest
