// The unlock popup over the kit's "unlock_rewards.swf": the congratulation
// panel first, the next button listening once it has opened, the rewards
// after it with the OK button listening once they have opened, the sticker
// picture and its placeholder, and what OK gives the player.
#include <gtest/gtest.h>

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
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_UnlockCar.h"
#include "GameTestDevice.h"
#include "KitMovie.h"
#include "MovieScreenPoint.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/Library.h"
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
#include "tessel/IDevice.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/core/Assert.h"
#include "zkf/event/EventManager.h"

namespace unlockcartest {

using bitmaprecorder::BitmapRecorder;
using bitmaprecorder::ShownBitmap;
using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = GS_UnlockCar::kMovie;
constexpr int64_t kFrameMs = 33;

// The screen the popup comes up over.
class PlainState : public GS_StateBase {};

// The assertion reports of the popup made while it lives.
struct ReportCatcher {
    ReportCatcher() { zkf::SetAssertHook(&Catch, this); }
    ~ReportCatcher() { zkf::SetAssertHook(nullptr, nullptr); }
    ReportCatcher(const ReportCatcher&) = delete;
    ReportCatcher& operator=(const ReportCatcher&) = delete;
    static int Catch(const zkf::AssertReport& report, void* user)
    {
        if (std::string(report.file) == "GS_UnlockCar") {
            ++static_cast<ReportCatcher*>(user)->count;
        }
        return zkf::ASSERT_CONTINUE;
    }
    int count = 0;
};

// The kit's unlock movie on the UI host with a driver for the pictures; a
// catalogue of three vehicles of which the player owns "HASK"; the popup
// over a plain screen for a copy of the catalogue's "KORVALE".
class UnlockCarTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        LoadList(DataManager::kVehicles, "zephList", "name,performance_2\nBRUNDT,900\nHASK,950\nKORVALE,1000\n");
        Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList("HASK"));
        Profile()->SelectCar("HASK");
        Data()->GetCarLists(true);
        if (zkf::EventManager::GetInstance() == nullptr) {
            m_events = std::make_unique<zkf::EventManager>();
        }
        ASSERT_TRUE(kitmovie::WriteMovies(m_folder.Path()));
        m_device = GameTestDevice::Make(nullptr);
        Flash()->Init(m_device, nullptr);
        m_previousRenderer = swfcore::set_render_handler(m_recorder.get());
        ASSERT_NE(Flash()->LoadMovie(kMovie, 1, 0), nullptr);
        Flash()->Update(0);
        m_game.SetVideoDriver(m_device->getVideoDriver());
        m_record = UserData::GetCarRecordFromList("KORVALE");
        Stack()->PushState(new PlainState());
        Stack()->Update(16);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        DialogVehicleManager::DestroyInstance();
        // The recorder's storage comes from the player, which the host
        // stops: it goes first.
        swfcore::set_render_handler(m_previousRenderer);
        m_recorder.reset();
        FlashManager::DestroyInstance();
        m_game.SetVideoDriver(nullptr);
        m_textures.clear();
        m_device = nullptr;
        TownDataTest::TearDown();
        m_events.reset();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static std::string Member(const char* clip, const char* member)
    {
        return kitmovie::HostedMovies::Member(kMovie, clip, member);
    }
    static int32_t TapListeners(const char* clip)
    {
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, clip);
        swfcore::Character* character = handle.getCharacter();
        return character != nullptr ? character->getListenerCount(swfcore::String("tap"), false) : -1;
    }
    static bool AtLabel(const char* clip, const char* label)
    {
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, clip);
        return handle.isValid() && handle.getCurrentFrame() == handle.getFrameByLabel(label);
    }

    GS_UnlockCar* Open()
    {
        auto* popup = new GS_UnlockCar(&m_record);
        Stack()->PushState(popup);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), popup);
        return popup;
    }
    // A frame of the movie, then of the popup.
    static void Frame()
    {
        Flash()->Update(kFrameMs);
        Stack()->Update(kFrameMs);
    }
    // Frames until the button listens; whether it came to.
    static bool FramesUntilListening(const char* button)
    {
        for (int frame = 0; frame < 30 && TapListeners(button) == 0; ++frame) {
            Frame();
        }
        return TapListeners(button) == 1;
    }
    // A press and release at the centre of the clip, through the movie's
    // cursor.
    static void Tap(const char* clip)
    {
        swfcore::Rect bounds;
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, clip);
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
    // A picture in the driver's textures.
    tessel::video::ITexture* AddPicture(const char* name)
    {
        tessel::video::STextureDesc desc;
        desc.pixelFormat = tessel::video::EPF_R8G8B8A8;
        desc.width = 4;
        desc.height = 4;
        desc.listed = 1;
        m_textures.push_back(m_device->getVideoDriver()->getTextureManager()->addTexture(name, desc));
        EXPECT_TRUE(m_textures.back());
        return m_textures.back().get();
    }
    // The texture the sticker picture shows; null for the movie's own.
    static tessel::video::ITexture* ShownPicture()
    {
        swfcore::CharacterDef* exported =
            Flash()->GetMovie(kMovie)->getRoot()->getDefinition()->getExportedResource("Reward1Dummy");
        if (exported == nullptr || !exported->is(swfcore::BitmapCharacterDef::kBitmapCharacterDefId)) {
            ADD_FAILURE() << "no bitmap Reward1Dummy";
            return nullptr;
        }
        auto* bitmap = dynamic_cast<ShownBitmap*>(static_cast<swfcore::BitmapCharacterDef*>(exported)->getBitmapInfo());
        EXPECT_NE(bitmap, nullptr);
        return bitmap != nullptr ? bitmap->shown : nullptr;
    }

    std::unique_ptr<zkf::EventManager> m_events;
    boost::intrusive_ptr<tessel::IDevice> m_device;
    std::unique_ptr<BitmapRecorder> m_recorder = std::make_unique<BitmapRecorder>();
    swfcore::RenderHandler* m_previousRenderer = nullptr;
    std::vector<boost::intrusive_ptr<tessel::video::ITexture>> m_textures;
    UserData::CarRecord m_record;
};

// The congratulation panel opens with the vehicle's name and the movie's
// texts; the rewards wait hidden; next listens once its holder has opened,
// OK not yet.
TEST_F(UnlockCarTest, TheCongratulationOpensFirstAndNextListensOnceItHasOpened)
{
    Open();
    EXPECT_TRUE(Flash()->GetMovie(kMovie)->IsVisible());
    EXPECT_EQ(Member("rewards.btn_ok", "label"), "OKAY!");
    EXPECT_EQ(Member("ribbon.anim.tf_title", "text"), "Congratulations");
    EXPECT_EQ(Member("panel.anim.tf_msg", "text"), "Congratulations! " + m_record.displayName + " is now unlocked!");
    for (const char* clip : {"panel", "next_container", "rewards"}) {
        EXPECT_TRUE(Flash()->IsVisible(kMovie, clip)) << clip;
    }
    EXPECT_TRUE(AtLabel("rewards", "hidden"));
    EXPECT_EQ(TapListeners("next_container.btn_next"), 0);
    ASSERT_TRUE(FramesUntilListening("next_container.btn_next"));
    EXPECT_TRUE(AtLabel("next_container", "open"));
    EXPECT_EQ(TapListeners("rewards.btn_ok"), 0);
}

// After next the rewards open; next is deaf at once, so a second tap during
// the opening changes nothing; OK listens only once "rewards" stands at
// "open", and a tap before that gives nothing.
TEST_F(UnlockCarTest, OkListensOnlyOnceTheRewardsHaveOpened)
{
    GS_UnlockCar* popup = Open();
    ASSERT_TRUE(FramesUntilListening("next_container.btn_next"));
    Tap("next_container.btn_next");
    EXPECT_EQ(TapListeners("next_container.btn_next"), 0);
    EXPECT_EQ(TapListeners("rewards.btn_ok"), 0);
    Frame();
    const int32_t rewardsFrame = Flash()->GetCharacterHandle(kMovie, "rewards").getCurrentFrame();
    ASSERT_FALSE(AtLabel("rewards", "open"));
    Tap("next_container.btn_next");
    EXPECT_EQ(Flash()->GetCharacterHandle(kMovie, "rewards").getCurrentFrame(), rewardsFrame);
    Tap("rewards.btn_ok");
    EXPECT_FALSE(popup->IsClosing());
    EXPECT_EQ(Profile()->GetOwnedCar("KORVALE"), nullptr);

    ASSERT_TRUE(FramesUntilListening("rewards.btn_ok"));
    EXPECT_TRUE(AtLabel("rewards", "open"));
    EXPECT_FALSE(popup->GetTransition().IsActive());
    EXPECT_EQ(TapListeners("next_container.btn_next"), 0);
}

// OK closes the popup and gives the player the catalogue's vehicle, saved; a
// vehicle the catalogue does not list is reported and nothing is given.
TEST_F(UnlockCarTest, OkGivesTheListedVehicleAndClosesThePopup)
{
    struct Case {
        const char* vehicle;
        bool given;
        int reports;
    };
    const Case cases[] = {{"KORVALE", true, 0}, {"ZORPMOBILE", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        m_record = UserData::GetCarRecordFromList(c.vehicle);
        GS_UnlockCar* popup = Open();
        ASSERT_TRUE(FramesUntilListening("next_container.btn_next"));
        Tap("next_container.btn_next");
        ASSERT_TRUE(FramesUntilListening("rewards.btn_ok"));
        RemoveSave(UserData::kSaveFileName);
        ReportCatcher reports;
        Tap("rewards.btn_ok");
        EXPECT_TRUE(popup->IsClosing());
        EXPECT_EQ(Profile()->GetOwnedCar(c.vehicle) != nullptr, c.given);
        EXPECT_EQ(HasSave(UserData::kSaveFileName), c.given);
        EXPECT_EQ(reports.count, c.reports);
        Stack()->Update(16);
        EXPECT_FALSE(Stack()->GetCurrentState()->IsType(GS_UnlockCar::kTypeId));
        EXPECT_FALSE(Flash()->GetMovie(kMovie)->IsVisible());
    }
}

// The vehicle's own sticker picture, else the placeholder, else the movie's
// own picture.
TEST_F(UnlockCarTest, AMissingStickerPictureFallsBackToThePlaceholder)
{
    struct Case {
        const char* what;
        const char* added;  // the picture added before the popup opens
        const char* shown;  // null: the movie's own
    };
    const Case cases[] = {
        {"no picture", nullptr, nullptr},
        {"the placeholder only", GS_UnlockCar::kPlaceholderPicture, GS_UnlockCar::kPlaceholderPicture},
        {"the vehicle's own too", "korvale_sticker.png", "korvale_sticker.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.added != nullptr) {
            AddPicture(c.added);
        }
        Open();
        tessel::video::ITexture* shown = ShownPicture();
        if (c.shown == nullptr) {
            EXPECT_EQ(shown, nullptr);
        } else {
            ASSERT_NE(shown, nullptr);
            EXPECT_STREQ(shown->getName(), c.shown);
        }
        Stack()->PopState();
        Stack()->Update(16);
    }
}

}  // namespace unlockcartest
