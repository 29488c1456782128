// The not-enough popup over the kit's "IAP.swf": the fuel panel's clock and
// refill, the coin panel's missing count, name and picture, the purchases,
// the store it opens without the cash, and the ways out.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "BitmapRecorder.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_IAP.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_NotEnough.h"
#include "Game/States/GS_StateBase.h"
#include "GameStringTable.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "MovieScreenPoint.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/Library.h"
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
#include "zkf/event/EventManager.h"

namespace notenoughpopuptest {

using bitmaprecorder::BitmapRecorder;
using bitmaprecorder::ShownBitmap;
using ZKLegacy::System::gxStateStack;

// Seconds handed to the profile as its wall clock. SetUp puts it back to 1000000 for each test,
// and a test lets time pass only by adding to it.
int64_t sNow = 0;
int64_t Clock()
{
    return sNow;
}

gxStateStack* Stack()
{
    return gxStateStack::GetInstance();
}

// The screen the popup comes up over.
class TownScreen : public GS_StateBase {
public:
    void Render() override {}
};

// The kit's "IAP.swf" on the UI host, the profile on a clock the test moves
// (a refill every 10 minutes, a full tank of 3), a string table with one
// element's name, and a town screen at the bottom of the stack.
class NotEnoughPopupTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        sNow = 1000000;
        UserData::SetWallClock(&Clock);
        LoadList(DataManager::kSystemParameters, "sysParams",
                 "name,value\nFuel_Base,3\nFuel_PerCar,1\nFuel_RefillRate,10\n");
        // A manager that already exists is left alone. m_events then stays null, and its reset in
        // TearDown destroys nothing that belongs to someone else.
        if (zkf::EventManager::GetInstance() == nullptr) {
            m_events = std::make_unique<zkf::EventManager>();
        }
        // The movies have to be in the folder before LoadMovie looks for "IAP.swf" below.
        ASSERT_TRUE(kitmovie::WriteMovies(m_folder.Path()));
        m_device = GameTestDevice::Make(nullptr);
        Flash()->Init(m_device, nullptr);
        // Installed before the movie loads, so that the movie's bitmaps are made by the recorder;
        // PictureBitmap relies on that when it casts to ShownBitmap. The handler it replaces is
        // kept for TearDown.
        m_previousRenderer = swfcore::set_render_handler(m_recorder.get());
        ASSERT_NE(Flash()->LoadMovie(kMovie, 1, 0), nullptr);
        Flash()->Update(0);
        m_game.SetVideoDriver(m_device->getVideoDriver());
        // Key and text are separated by a tab. The coin panel's "BAKERY" case expects this text as
        // the element's name.
        m_strings = std::make_unique<GameStringTable>(m_folder, m_game, "ELEMENTS.BAKERY.text\tCorner Bakery\n");

        // Empty balances to begin with: a test that needs coins, cash or fuel states the amount
        // itself.
        Profile()->SetCoins(0);
        Profile()->SetCash(0);
        Profile()->SetFuel(0);
        m_town = new TownScreen();
        Stack()->PushState(m_town);
        Stack()->Update(0);
        ASSERT_EQ(Stack()->GetCurrentState(), m_town);
    }
    void TearDown() override
    {
        // The states go first, while the movie host, the strings and the device they were opened
        // with still exist.
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_strings.reset();
        // The recorder's storage comes from the player, which the host
        // stops: it goes first.
        swfcore::set_render_handler(m_previousRenderer);
        m_recorder.reset();
        FlashManager::DestroyInstance();
        // The game lets go of the driver before the device that supplied it is released.
        m_game.SetVideoDriver(nullptr);
        m_device = nullptr;
        UserData::SetWallClock(nullptr);
        TownDataTest::TearDown();
        m_events.reset();
    }

    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static bool Visible(const char* clip) { return Flash()->IsVisible(kMovie, clip); }
    static std::string Text(const std::string& clip)
    {
        return kitmovie::HostedMovies::Member(kMovie, clip.c_str(), "text");
    }
    // The text, which its shadow must repeat.
    static std::string Shadowed(const std::string& clip)
    {
        const std::string text = Text(clip);
        // A mismatch is reported without stopping, and the main text is returned either way, so
        // the caller's own comparison still runs.
        EXPECT_EQ(Text(clip + "_shadow"), text) << clip;
        return text;
    }
    static int Frame(const char* clip) { return kitmovie::HostedMovies::Frame(kMovie, clip); }

    // The popup pushed over the town as its callers do, and made.
    GS_NotEnough* Open(const char* kind, int32_t needed)
    {
        // The kind is kRefuel, kExpansion or an element's name such as "BAKERY". For the last two,
        // needed is the full cost in coins, not the shortfall: 250 with 180 in the profile means
        // 70 missing. The stack owns the popup once it is pushed, so the returned pointer is good
        // only until the popup closes.
        auto* popup = new GS_NotEnough(kind, needed);
        StateUtils::PushOverCurrent(popup);
        Stack()->Update(0);
        EXPECT_EQ(Stack()->GetCurrentState(), popup);
        return popup;
    }
    // A press and release at the centre of the clip, through the movie's
    // cursor, then a frame of the stack.
    static void Tap(const char* clip)
    {
        swfcore::Rect bounds;
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, clip);
        // A failed assertion leaves only Tap, not the test that called it; the checks after the
        // call still run.
        ASSERT_TRUE(handle.isValid()) << clip;
        handle.getWorldBounds(bounds);
        // Released, pressed, released: the first pass brings the cursor over the clip with the
        // button up, so the press starts there as a change of its own.
        for (bool pressed : {false, true, false}) {
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = (bounds.xMin + bounds.xMax) / 2.0f;
            cursor.y = (bounds.yMin + bounds.yMax) / 2.0f;
            cursor.pressed = pressed;
            // The bounds are in stage units while the cursor is given in screen units. A clip from
            // 100 to 180 has its centre at 140; with a stage 480 wide on a viewport 960 wide
            // starting at 0, that becomes 280.
            moviescreenpoint::StageToScreen(Flash()->GetMovie(kMovie), cursor.x, cursor.y);
            Flash()->GetMovie(kMovie)->updateCursor(cursor, 0);
            // The movie is updated after every cursor step, so the three are not merged into one.
            Flash()->Update(0);
        }
        // Lets the stack act on what the button asked for, such as closing the popup or bringing
        // up the store, before the caller looks.
        Stack()->Update(16);
    }
    // The popup went and the town is back on top.
    void ExpectClosedOverTown()
    {
        EXPECT_EQ(Stack()->GetCurrentState(), m_town);
        // Nothing at index 1 means that the town is the only state left.
        EXPECT_EQ(Stack()->GetState(1), nullptr);
        EXPECT_FALSE(Visible("mc_MoreFuel"));
        EXPECT_FALSE(Visible("mc_MoreCredits"));
    }
    // The store came up over the popup, which waits under it.
    static GS_IAP* ExpectStoreOver(GS_NotEnough* popup)
    {
        auto* store = dynamic_cast<GS_IAP*>(Stack()->GetCurrentState());
        EXPECT_NE(store, nullptr);
        // Town, popup and store are stacked here, so the popup is the middle one, at index 1
        // counted from either end.
        EXPECT_EQ(Stack()->GetState(1), popup);
        EXPECT_TRUE(popup->IsPaused());
        return store;
    }
    tessel::video::CTextureManager* Textures() const { return m_device->getVideoDriver()->getTextureManager(); }
    // Registers a 4 by 4 texture under the given name. The caller holds the returned reference for
    // as long as the test compares against it.
    boost::intrusive_ptr<tessel::video::ITexture> AddTexture(const char* name) const
    {
        tessel::video::STextureDesc desc;
        desc.pixelFormat = tessel::video::EPF_R8G8B8A8;
        desc.width = 4;
        desc.height = 4;
        desc.listed = 1;
        return Textures()->addTexture(name, desc);
    }
    ShownBitmap* PictureBitmap() const
    {
        swfcore::CharacterDef* exported =
            Flash()->GetMovie(kMovie)->getRoot()->getDefinition()->getExportedResource("dummy_01.png");
        // The kind is checked before the static_cast below, which would not notice a resource of
        // another type. Null tells the test that there is no such bitmap.
        if (exported == nullptr || !exported->is(swfcore::BitmapCharacterDef::kBitmapCharacterDefId)) {
            return nullptr;
        }
        return dynamic_cast<ShownBitmap*>(static_cast<swfcore::BitmapCharacterDef*>(exported)->getBitmapInfo());
    }

    static constexpr const char* kMovie = GS_NotEnough::kMovie;
    std::unique_ptr<zkf::EventManager> m_events;
    boost::intrusive_ptr<tessel::IDevice> m_device;
    // Made together with the fixture, so it is there when SetUp installs it.
    std::unique_ptr<BitmapRecorder> m_recorder = std::make_unique<BitmapRecorder>();
    swfcore::RenderHandler* m_previousRenderer = nullptr;
    std::unique_ptr<GameStringTable> m_strings;
    // Owned by the stack.
    TownScreen* m_town = nullptr;
};

TEST_F(NotEnoughPopupTest, TheFuelPanelCountsDownToTheNextUnit)
{
    struct Case {
        const char* what;
        int64_t elapsed;  // seconds since the last fuel change
        const char* shown;
    };
    // The period is 10 minutes, or 600 seconds: 600 - 200 leaves 400, shown as 6:40, and 600 - 595
    // leaves 5, padded to 0:05. With nothing elapsed the full 10:00 shows.
    const Case cases[] = {
        {"a third of the period gone", 200, "6:40"},
        {"five seconds left", 595, "0:05"},
        {"the period just begun", 0, "10:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous pass left the clock further on. Setting the fuel has to start a new period
        // at the present time, or the elapsed seconds of this case would be counted from the wrong
        // moment.
        Profile()->SetFuel(0);
        // Has to exist before Open, since the popup's sound is played as it comes up.
        TownTraceCatcher trace;
        GS_NotEnough* popup = Open(GS_NotEnough::kRefuel, 0);
        EXPECT_TRUE(popup->IsType(GS_NotEnough::kTypeId));
        EXPECT_FALSE(popup->IsType(GS_BASE));
        EXPECT_TRUE(popup->IsFuel());
        EXPECT_EQ(popup->GetPrice(), 5);
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_ui_popup"), 1);
        EXPECT_TRUE(Visible("mc_MoreFuel"));
        EXPECT_FALSE(Visible("mc_MoreCredits"));
        EXPECT_FALSE(Visible("mc_IAP"));
        EXPECT_EQ(Shadowed("mc_MoreFuel.btn_buynow.label.tf_cash"), "5");
        EXPECT_EQ(Frame("mc_MoreFuel.btn_buynow.mc_currency"), 1);

        sNow += c.elapsed;
        Stack()->Update(16);
        EXPECT_EQ(Shadowed("mc_MoreFuel.tf_time"), c.shown);
        // The clock follows every frame.
        sNow += 60;
        // One minute more turns 6:40 into 5:40 and 10:00 into 9:00, while five seconds left run
        // out altogether. The check therefore asks only for a different text, which suits all
        // three cases.
        Stack()->Update(16);
        EXPECT_NE(Text("mc_MoreFuel.tf_time"), c.shown);
        Tap("mc_MoreFuel.btn_cancel");
        ExpectClosedOverTown();
    }
}

TEST_F(NotEnoughPopupTest, TheRefillCostsFiveCashElseTheStoreOpensAndThePopupComesBack)
{
    // Exactly the price: a full tank and nothing left.
    Profile()->SetCash(5);
    Open(GS_NotEnough::kRefuel, 0);
    // Cleared after the popup is up, so that the flag found set below comes from the purchase and
    // not from the opening.
    m_game.SetStateChanging(false);
    Tap("mc_MoreFuel.btn_buynow");
    EXPECT_EQ(Profile()->GetFuel(), 3);
    EXPECT_EQ(Profile()->GetFuel(), Profile()->GetMaxFuel());
    EXPECT_EQ(Profile()->GetCash(), 0);
    EXPECT_TRUE(m_game.IsStateChanging());
    ExpectClosedOverTown();

    // One short: the store instead, and nothing spent.
    Profile()->SetCash(4);
    // One unit instead of none: a refill made by mistake would show as 3, and a tank emptied by
    // mistake as 0.
    Profile()->SetFuel(1);
    GS_NotEnough* popup = Open(GS_NotEnough::kRefuel, 0);
    Tap("mc_MoreFuel.btn_buynow");
    GS_IAP* store = ExpectStoreOver(popup);
    // The store is dereferenced next, so the test has to stop here if another state came up.
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetPage(), 0);
    EXPECT_EQ(Profile()->GetCash(), 4);
    EXPECT_EQ(Profile()->GetFuel(), 1);
    EXPECT_FALSE(Visible("mc_MoreFuel"));

    // Cash bought in the store; as it leaves the popup shows its own panel
    // again, and the offer now goes through.
    Profile()->AddCash(10);
    // Shown by hand, so that the check below proves the returning popup hides the store's panel
    // rather than finding it hidden already.
    Flash()->SetVisible(kMovie, "mc_IAP", true);
    Stack()->PopState();
    Stack()->Update(16);
    ASSERT_EQ(Stack()->GetCurrentState(), popup);
    EXPECT_FALSE(popup->IsPaused());
    EXPECT_TRUE(Visible("mc_MoreFuel"));
    EXPECT_FALSE(Visible("mc_MoreCredits"));
    EXPECT_FALSE(Visible("mc_IAP"));
    Tap("mc_MoreFuel.btn_buynow");
    // 4 left before the store plus 10 added makes 14, less the price of 5.
    EXPECT_EQ(Profile()->GetCash(), 9);
    EXPECT_EQ(Profile()->GetFuel(), 3);
    ExpectClosedOverTown();
}

TEST_F(NotEnoughPopupTest, TheCoinPanelShowsTheMissingCoinsTheItemsNameAndPicture)
{
    // Bears the same name as the picture exported by the movie. The expansion case still expects
    // no texture to be put in the picture's place.
    const boost::intrusive_ptr<tessel::video::ITexture> movieBitmap = AddTexture("dummy_01.png");
    const boost::intrusive_ptr<tessel::video::ITexture> bakery = AddTexture("BAKERY.png");
    ASSERT_TRUE(movieBitmap);
    ASSERT_TRUE(bakery);
    ShownBitmap* picture = PictureBitmap();
    ASSERT_NE(picture, nullptr);

    struct Case {
        const char* kind;
        const char* name;
        tessel::video::ITexture* picture;  // null: the movie's own
    };
    const Case cases[] = {
        {GS_NotEnough::kExpansion, "Expansion", nullptr},
        {"BAKERY", "Corner Bakery", bakery.get()},
    };
    Profile()->SetCoins(180);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The recorded picture is cleared before each popup, so a case cannot pass on what an
        // earlier one left there.
        picture->shown = nullptr;
        GS_NotEnough* popup = Open(c.kind, 250);
        EXPECT_FALSE(popup->IsFuel());
        // The price is in cash, the missing amount in coins: 250 needed less 180 owned is 70.
        EXPECT_EQ(popup->GetPrice(), 10);
        EXPECT_EQ(popup->GetMissing(), 70);
        EXPECT_FALSE(Visible("mc_MoreFuel"));
        EXPECT_TRUE(Visible("mc_MoreCredits"));
        EXPECT_FALSE(Visible("mc_IAP"));
        EXPECT_EQ(Shadowed("mc_MoreCredits.tf_needcurrency"), "70");
        EXPECT_EQ(Shadowed("mc_MoreCredits.tf_element"), c.name);
        EXPECT_EQ(Shadowed("mc_MoreCredits.btn_getnow.label.tf_cash"), "10");
        EXPECT_EQ(Frame("mc_MoreCredits.btn_getnow.mc_currency"), 1);
        EXPECT_EQ(Frame("mc_MoreCredits.mc_coin"), 0);
        EXPECT_EQ(picture->shown, c.picture);
        Tap("mc_MoreCredits.btn_cancel");
        ExpectClosedOverTown();
        EXPECT_EQ(Profile()->GetCoins(), 180);
    }
}

TEST_F(NotEnoughPopupTest, BuyingTheMissingCoinsAnswersWhoeverAsked)
{
    struct Case {
        const char* kind;
        int32_t townResult;
        int32_t shopResult;
    };
    // An expansion is answered through the popup result of the state below, an element through the
    // shop's purchase result. The value is 2 in both, and the channel not used has to stay at 0.
    const Case cases[] = {
        {GS_NotEnough::kExpansion, 2, 0},
        {"BAKERY", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Profile()->SetCoins(180);
        Profile()->SetCash(10);
        Data()->m_ShopPurchaseResult = 0;
        // Called for its effect: taking the result empties it, so an answer from an earlier pass
        // cannot be read again below.
        m_town->TakePopupResult();
        Open(c.kind, 250);
        m_game.SetStateChanging(false);
        Tap("mc_MoreCredits.btn_getnow");
        // Only the shortfall is bought: 180 + 70 gives exactly the 250 needed, and the 10 cash are
        // spent to the last.
        EXPECT_EQ(Profile()->GetCoins(), 250);
        EXPECT_EQ(Profile()->GetCash(), 0);
        EXPECT_TRUE(m_game.IsStateChanging());
        ExpectClosedOverTown();
        EXPECT_EQ(m_town->TakePopupResult(), c.townResult);
        EXPECT_EQ(Data()->m_ShopPurchaseResult, c.shopResult);
        EXPECT_EQ(Data()->shopResumeAction, c.shopResult);
    }

    // Short of the price: the store, nothing bought and nobody answered.
    Profile()->SetCoins(180);
    // One less than the price of 10, the nearest amount that must be refused.
    Profile()->SetCash(9);
    Data()->m_ShopPurchaseResult = 0;
    GS_NotEnough* popup = Open("BAKERY", 250);
    Tap("mc_MoreCredits.btn_getnow");
    ExpectStoreOver(popup);
    EXPECT_EQ(Profile()->GetCoins(), 180);
    EXPECT_EQ(Profile()->GetCash(), 9);
    EXPECT_EQ(Data()->m_ShopPurchaseResult, 0);
    EXPECT_EQ(m_town->TakePopupResult(), 0);
}

TEST_F(NotEnoughPopupTest, TheGarageButtonReplacesTheWholeStackWithTheGaragesLoading)
{
    // More than enough for the refill, so the unchanged balance at the end means that no purchase
    // was made, not that none was possible.
    Profile()->SetCash(100);
    Open(GS_NotEnough::kRefuel, 0);
    m_game.SetStateChanging(false);
    Tap("mc_MoreFuel.btn_goto");
    auto* loading = dynamic_cast<GS_LoadingSystem*>(Stack()->GetCurrentState());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->GetMode(), GS_LoadingSystem::kModeGarage);
    // Index 0 holds the loading state and index 1 nothing: neither the popup nor the town is left
    // beneath it.
    EXPECT_EQ(Stack()->GetState(0), loading);
    EXPECT_EQ(Stack()->GetState(1), nullptr);
    EXPECT_TRUE(m_game.IsStateChanging());
    EXPECT_FALSE(Visible("mc_MoreFuel"));
    // Nothing bought on the way.
    EXPECT_EQ(Profile()->GetCash(), 100);
    // The town went with the stack that owned it, so the fixture drops its pointer.
    m_town = nullptr;
}

}  // namespace notenoughpopuptest
