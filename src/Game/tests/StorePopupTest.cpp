// The cash store over the kit's "IAP.swf" on the game's UI host, without a
// window: the rows the list fills from the packs, the buy taps through the
// movie's cursor that credit a pack at once, the index rule for a buy tap,
// and the input the store takes from the status bar and gives back.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/States/GS_IAP.h"
#include "Game/States/GS_StateBase.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "Modules/SystemSanityCheck/StateUtils.h"
#include "MovieScreenPoint.h"
#include "TownDataFixture.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"

namespace storepopuptest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kStore = "IAP.swf";
constexpr const char* kHud = "hud.swf";
constexpr const char* kGarage = "garage.swf";
constexpr const char* kList = "mc_IAP.mc_list";
constexpr const char* kCashText = "mc_IAP.mc_cash.tf_cash";

// A screen under the store that counts the frames it is kept alive.
class Screen : public GS_StateBase {
public:
    void Update(int64_t) override { ++updates; }
    void Render() override { ++renders; }
    int updates = 0;
    int renders = 0;
};

class StorePopupTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        movies = std::make_unique<kitmovie::HostedMovies>(m_folder.Path(),
                                                          std::initializer_list<const char*>{kGarage, kHud, kStore});
        ASSERT_TRUE(movies->written);
        ASSERT_NE(Flash()->GetMovie(kStore), nullptr);
        MenuStringManager::SetLanguage("EN");
        m_scene = new tessel::scene::CSceneManager(m_driver.get(), nullptr);
        m_camera = new tessel::scene::CCameraSceneNode();
        m_scene->setActiveCamera(m_camera.get());
        m_game.SetSceneManager(m_scene.get());
        Profile()->SetCash(40);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_game.SetSceneManager(nullptr);
        m_scene->setActiveCamera(nullptr);
        movies.reset();
        MenuStringManager::DestroyInstance();
        TownDataTest::TearDown();
        m_scene->getRootSceneNode()->removeAll();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static bool InputOn(const char* movie) { return Flash()->GetMovie(movie)->IsInputActive(); }
    static std::string Text(swfcore::CharacterHandle clip)
    {
        swfcore::ASValue value;
        clip.getMember(value, swfcore::String("text"));
        swfcore::String scratch;
        return value.toString(scratch).c_str();
    }
    static swfcore::CharacterHandle Child(swfcore::CharacterHandle row, const char* path)
    {
        return row.getRenderFX()->findCharacterHandle(path, row);
    }

    // The store pushed over a screen as the game opens a popup, made and
    // resumed.
    GS_IAP* OpenStore()
    {
        screen = new Screen();
        Stack()->PushState(screen);
        Stack()->Update(16);
        auto* store = new GS_IAP(0);
        StateUtils::PushOverCurrent(store);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), store);
        return store;
    }

    // The list laid out from `index`, and the row that shows it.
    static swfcore::CharacterHandle RowOf(int32_t index)
    {
        swfcore::CharacterHandle list = Flash()->GetCharacterHandle(kStore, kList);
        ListProtocol::Fill(list, GS_IAP::kPackCount, index);
        return ListProtocol::GetItemByDataIndex(list, index);
    }

    // A press and release at the centre of the clip, through the store
    // movie's cursor.
    static void Click(swfcore::CharacterHandle clip)
    {
        ASSERT_TRUE(clip.isValid());
        swfcore::Rect bounds;
        clip.getWorldBounds(bounds);
        for (bool pressed : {false, true, false}) {
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = (bounds.xMin + bounds.xMax) / 2.0f;
            cursor.y = (bounds.yMin + bounds.yMax) / 2.0f;
            cursor.pressed = pressed;
            moviescreenpoint::StageToScreen(Flash()->GetMovie(kStore), cursor.x, cursor.y);
            Flash()->GetMovie(kStore)->updateCursor(cursor, 0);
            Flash()->Update(0);
        }
    }

    std::unique_ptr<kitmovie::HostedMovies> movies;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_driver = new RecordingDriver();
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_scene;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> m_camera;
    Screen* screen = nullptr;
};

// Each row shows its pack (the cash grouped as the language groups it, the
// icon by size, the price) and nothing of the bonus; its buy button credits
// the pack at once, as often as it is tapped.
TEST_F(StorePopupTest, ARowShowsItsPackAndEachBuyCreditsItAtOnce)
{
    struct Case {
        int32_t index;
        const char* cash;
        int icon;
        const char* price;
        int32_t credited;
        const char* productId;
        const char* bonus;
        const char* fullPrice;
    };
    const Case cases[] = {
        // 1500 is not above 1500.
        {6, "1,500", 1, "$109.99", 1500, "com.zerkanto.Zeph.cashpack7", "+1100 bonus cash", "$110.99"},
        // 100 is not above 200.
        {2, "100", 0, "$9.99", 100, "com.zerkanto.Zeph.cashpack3", "+10 bonus cash", "$10.99"},
        {8, "15,000", 2, "$299.99", 15000, "com.zerkanto.Zeph.cashpack9", "+11000 bonus cash", "$300.99"},
        {0, "20", 0, "$1.99", 20, "com.zerkanto.Zeph.cashpack1", "+0 bonus cash", "$2.99"},
        {9, "30,000", 2, "$499.99", 30000, "com.zerkanto.Zeph.cashpack10", "+23000 bonus cash", "$500.99"},
    };
    GS_IAP* store = OpenStore();
    ASSERT_EQ(store->GetPacks().size(), size_t(GS_IAP::kPackCount));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.productId);
        const GS_IAP::CashPack& pack = store->GetPacks()[size_t(c.index)];
        EXPECT_EQ(pack.productId, c.productId);
        EXPECT_EQ(pack.bonusText, c.bonus);
        EXPECT_EQ(pack.fullPriceText, c.fullPrice);
        EXPECT_EQ(pack.currencyKind, 2);

        swfcore::CharacterHandle row = RowOf(c.index);
        ASSERT_TRUE(row.isValid());
        EXPECT_EQ(Text(Child(row, "tf_cash")), c.cash);
        EXPECT_EQ(Child(row, "icon").getCurrentFrame(), c.icon);
        EXPECT_FALSE(Child(row, "icon").isPlaying());
        EXPECT_EQ(Text(Child(row, "mc_cost.tf_text")), c.price);
        EXPECT_EQ(Text(Child(row, "mc_cost.tf_shadow")), c.price);
        for (const char* hidden : {"promolabel", "free", "mc_cost.discount"}) {
            EXPECT_FALSE(Child(row, hidden).isVisible()) << hidden;
        }

        TownTraceCatcher trace;
        const int32_t before = Profile()->GetCash();
        for (int32_t taps = 1; taps <= 2; ++taps) {
            Click(Child(row, "btn_buy"));
            const int32_t now = before + taps * c.credited;
            EXPECT_EQ(Profile()->GetCash(), now);
            // The store's figure follows at once, without a frame.
            EXPECT_EQ(kitmovie::HostedMovies::Member(kStore, kCashText, "text"), MenuStringManager::FormatNumber(now));
        }
        EXPECT_EQ(trace.Count("Buy IAP Package " + std::to_string(c.index)), 2);
        EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_buy_cash"), 2);
    }
}

// The button's index comes from the movie: one that names no pack is
// dropped, and so is every tap while the store is leaving.
TEST_F(StorePopupTest, ABuyTapWhoseIndexNamesNoPackIsIgnored)
{
    OpenStore();
    swfcore::CharacterHandle buy = Child(RowOf(0), "btn_buy");
    ASSERT_TRUE(buy.isValid());
    const struct {
        const char* what;
        swfcore::ASValue index;
    } cases[] = {
        {"past the last pack", swfcore::ASValue(10.0)},
        {"below the first", swfcore::ASValue(-1.0)},
        {"between two packs", swfcore::ASValue(2.5)},
        {"not a number", swfcore::ASValue(std::numeric_limits<double>::quiet_NaN())},
        {"beyond 32 bits", swfcore::ASValue(4294967296.0)},
        {"a text", swfcore::ASValue("3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        buy.setMember(swfcore::String("index"), c.index);
        TownTraceCatcher trace;
        Click(buy);
        EXPECT_EQ(Profile()->GetCash(), 40);
        EXPECT_EQ(trace.Starting("Buy IAP Package").size(), 0u);
        EXPECT_FALSE(trace.Saw("AuloSoundManager::Play ev_sfx_buy_cash"));
    }
    // The same button with a pack's index buys it.
    buy.setMember(swfcore::String("index"), swfcore::ASValue(1.0));
    Click(buy);
    EXPECT_EQ(Profile()->GetCash(), 90);
}

// Up, the store holds the input and keeps the screen below alive; covered
// by another popup it lets go of everything and gives the status bar its
// input back, and takes it all again when uncovered; its back button closes
// it and gives the scene its camera back.
TEST_F(StorePopupTest, TheStoreHoldsTheInputOnlyWhileItIsOnTop)
{
    TownTraceCatcher opening;
    GS_IAP* store = OpenStore();
    EXPECT_TRUE(store->IsType(GS_IAP::kTypeId));
    EXPECT_FALSE(store->IsType(GS_BASE));
    EXPECT_TRUE(opening.Saw("AuloSoundManager::Play ev_sfx_ui_popup"));
    EXPECT_TRUE(Flash()->IsVisible(kStore, "mc_IAP"));
    EXPECT_TRUE(Flash()->IsVisible(kStore, "mc_Bkg"));
    EXPECT_EQ(kitmovie::HostedMovies::Frame(kStore, "mc_IAP.btn_freecash.label.mc_currency"), 1);
    EXPECT_EQ(kitmovie::HostedMovies::Member(kStore, kCashText, "text"), "40");
    // The not-enough panels of the same movie stay hidden.
    EXPECT_FALSE(Flash()->IsVisible(kStore, "mc_MoreFuel"));
    EXPECT_FALSE(Flash()->IsVisible(kStore, "mc_MoreCredits"));
    const auto takenFromTheOthers = [] {
        EXPECT_TRUE(Flash()->GetMovie(kStore)->IsVisible());
        EXPECT_TRUE(InputOn(kStore));
        EXPECT_FALSE(InputOn(kHud));
        EXPECT_FALSE(InputOn(kGarage));
    };
    takenFromTheOthers();
    // Once the screen has settled (nothing is drawn while it changes).
    m_game.SetStateChanging(false);
    store->Render();
    EXPECT_EQ(screen->renders, 1);
    const int updates = screen->updates;
    Stack()->Update(16);
    EXPECT_EQ(screen->updates, updates + 1);

    // Another popup over the store.
    auto* over = new Screen();
    Stack()->PushState(over);
    Stack()->Update(16);
    ASSERT_EQ(Stack()->GetCurrentState(), over);
    EXPECT_TRUE(store->IsPaused());
    EXPECT_FALSE(Flash()->GetMovie(kStore)->IsVisible());
    EXPECT_FALSE(InputOn(kStore));
    EXPECT_TRUE(InputOn(kHud));
    // A tap on the covered store reaches nothing.
    Click(Flash()->GetCharacterHandle(kStore, "mc_IAP.back_container.btn_back"));
    Click(Child(RowOf(3), "btn_buy"));
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), over);
    EXPECT_EQ(Profile()->GetCash(), 40);

    Stack()->PopState();
    Stack()->Update(16);
    ASSERT_EQ(Stack()->GetCurrentState(), store);
    takenFromTheOthers();
    Click(Child(RowOf(3), "btn_buy"));
    EXPECT_EQ(Profile()->GetCash(), 240);

    // A camera the screens below switched to while the store was up.
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> other = new tessel::scene::CCameraSceneNode();
    m_scene->setActiveCamera(other.get());
    Click(Flash()->GetCharacterHandle(kStore, "mc_IAP.back_container.btn_back"));
    EXPECT_FALSE(Flash()->IsVisible(kStore, "mc_IAP"));
    EXPECT_FALSE(Flash()->IsVisible(kStore, "mc_Bkg"));
    EXPECT_TRUE(m_game.IsStateChanging());
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), screen);
    EXPECT_TRUE(InputOn(kHud));
    EXPECT_FALSE(InputOn(kStore));
    EXPECT_EQ(m_scene->getActiveCamera(), m_camera.get());
}

}  // namespace storepopuptest
