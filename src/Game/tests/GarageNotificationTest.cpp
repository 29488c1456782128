// The garage's notification popup over the kit's "garage_notifications.swf":
// what it shows for each kind of notification, the notifications it cannot
// show, the tutorial's bubble, and what its close button applies to the
// profile and to the garage below (the null driver's scene with the kit's
// room and vehicle, where the lighting and the upgrade clip are seen).
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Game/Actors/GarageVehicle.h"
#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_GarageNotification.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/Tutorial/TutorialManager.h"
#include "KitMovie.h"
#include "MenuVehicleFixture.h"
#include "ModelSceneFixture.h"
#include "MovieScreenPoint.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "bdae/ShadowProjection.h"
#include "bdae/Writer.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/CShadowProjectionSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "zkf/core/Assert.h"
#include "zktest/tessel/DefaultEffects.h"

namespace garagenotificationtest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = GS_GarageNotification::kMovie;
constexpr const char* kBubbleMovie = "dialog_bubble.swf";
constexpr int32_t kWidth = 1136;
constexpr int32_t kHeight = 640;
constexpr int64_t kFrameMs = 33;
// Enough frames for any of the vehicle's clips and the spin's delay.
constexpr int kFrameBound = 400;

uint64_t sNowMicroseconds = 0;

uint64_t Now()
{
    return sNowMicroseconds;
}

// The town builder under the garage, without the town's own set-up.
class TownBelow : public GS_TownTycoon {
public:
    int Create() override { return 1; }
    void Release() override {}
    void Update(int64_t) override {}
    void Render() override {}
    void Pause() override {}
    void Resume() override {}
};

// The assertion reports of the popup made while it lives.
struct ReportCatcher {
    ReportCatcher() { zkf::SetAssertHook(&Catch, this); }
    ~ReportCatcher() { zkf::SetAssertHook(nullptr, nullptr); }
    ReportCatcher(const ReportCatcher&) = delete;
    ReportCatcher& operator=(const ReportCatcher&) = delete;
    static int Catch(const zkf::AssertReport& report, void* user)
    {
        if (std::string(report.file) == "GS_GarageNotification") {
            ++static_cast<ReportCatcher*>(user)->count;
        }
        return zkf::ASSERT_CONTINUE;
    }
    int count = 0;
};

// The kit's garage movies, the tutorial's bubbles and the status bar on the
// UI host; a catalogue of three vehicles of which the player owns "KORVALE"
// (selected) and "HASK".
class GarageNotificationTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        sNowMicroseconds = 5'000'000;
        tessel::os::Timer::setTimeSource(&Now);
        tessel::os::Timer::tick();
        m_game.SetVideoDriver(m_driver.get());
        LoadList(DataManager::kVehicles, "zephList", "name,performance_2\nBRUNDT,900\nHASK,950\nKORVALE,1000\n");
        for (const char* id : {"KORVALE", "HASK"}) {
            Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList(id));
        }
        Profile()->SelectCar("KORVALE");
        Data()->GetCarLists(true);
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{GS_GarageMode::kMovie, kMovie, "stickers.swf",
                                                                "garage_upgrade.swf", kBubbleMovie, PlayerHUD::kMovie});
        ASSERT_TRUE(m_movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        DialogVehicleManager::DestroyInstance();
        SelectionVehicleManager::DestroyInstance();
        m_movies.reset();
        m_game.SetVideoDriver(nullptr);
        tessel::os::Timer::setTimeSource(nullptr);
        ModelSceneTest::TearDown();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static std::string Member(const char* clip, const char* member)
    {
        return kitmovie::HostedMovies::Member(kMovie, clip, member);
    }

    static void Notify(int32_t type, const char* vehicle, int32_t category = 0)
    {
        UserData::Notification notification;
        notification.title = "Great Job!";
        notification.message = std::string(vehicle) + " news";
        notification.flag = type;
        notification.vehicleId = vehicle;
        notification.upgradeType = category;
        Profile()->PushNotification(notification);
    }

    // The garage (without its scene unless given a loaded one) made current
    // over the town builder.
    GS_GarageMode* Open(GS_GarageMode* garage = new GS_GarageMode())
    {
        // A garage that went before took its movies with it.
        if (Flash()->GetMovie(kMovie) == nullptr) {
            m_movies->Reload();
            PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        }
        Stack()->PushState(new TownBelow());
        Stack()->Update(16);
        Stack()->PushState(garage);
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), garage);
        return garage;
    }
    // The room and "KORVALE" written, the garage loaded step by step as the
    // loading state does, then opened and run until the vehicle idles.
    GS_GarageMode* OpenLoaded()
    {
        m_driver->onResize(tessel::core::dimension2di(kWidth, kHeight));
        m_driver->pushRenderTarget(
            new tessel::video::CScreenRenderTarget(m_driver.get(), tessel::core::dimension2di(kWidth, kHeight)));
        EXPECT_TRUE(zktest::tessel::InstallDefaultEffects(m_driver.get(), m_folder / "DefaultEffects.bdae"));
        const std::vector<uint8_t> shadow = bdae::writePackage(bdae::buildResource(bdae::shadowProjection()));
        m_folder.Write(tessel::scene::CShadowProjectionSceneNode::kEffectFile,
                       std::string(shadow.begin(), shadow.end()));
        for (const char* floor : {GS_GarageMode::kLitFloorFile, GS_GarageMode::kUnlitFloorFile}) {
            EXPECT_TRUE(menuvehiclefixture::RunModelkit(m_folder, "garage_floor.json", floor, ""));
        }
        EXPECT_TRUE(menuvehiclefixture::WriteShared(m_folder));
        for (const menuvehiclefixture::Vehicle& vehicle : menuvehiclefixture::Characters()) {
            if (vehicle.name == "KORVALE") {
                EXPECT_TRUE(menuvehiclefixture::WriteVehicle(m_folder, vehicle));
            }
        }
        EXPECT_TRUE(menuvehiclefixture::RunModelkit(m_folder, "fx_vroosh.json", GarageVehicle::kEffectFile, ""));
        auto* garage = new GS_GarageMode();
        int32_t step = 0;
        for (int frame = 0; frame < 100; ++frame) {
            int32_t next = step;
            if (garage->LoadSceneStep(step, next)) {
                break;
            }
            step = next;
        }
        Open(garage);
        for (int frame = 0; frame < kFrameBound && !(garage->GetDisplayState() == GS_GarageMode::kDisplayInteractive &&
                                                     garage->GetMode() == GS_GarageMode::kSelectOpen);
             ++frame) {
            Frame();
        }
        EXPECT_EQ(garage->GetDisplayState(), GS_GarageMode::kDisplayInteractive);
        EXPECT_NE(garage->GetVehicle(), nullptr);
        return garage;
    }
    static void Frame()
    {
        sNowMicroseconds += static_cast<uint64_t>(kFrameMs) * 1000;
        tessel::os::Timer::tick();
        Flash()->Update(kFrameMs);
        Stack()->Update(kFrameMs);
        if (tessel::scene::CSceneManager* scene = Game::GetInstance()->GetSceneManager()) {
            scene->update(tessel::scene::CSceneManager::kReadTimer, false);
        }
    }
    // The popup the garage pushes for the front notification, once its
    // opening has played.
    static GS_GarageNotification* PushedPopup(GS_GarageMode* garage)
    {
        garage->UpdateDashboards(16.0f);
        EXPECT_EQ(Stack()->GetPendingPushCount(), 1);
        Stack()->Update(16);
        for (int frame = 0; frame < 10; ++frame) {
            Flash()->Update(kFrameMs);
        }
        return dynamic_cast<GS_GarageNotification*>(Stack()->GetCurrentState());
    }
    // A press and release at the centre of the close button, through the
    // movie's cursor.
    static void TapClose()
    {
        swfcore::Rect bounds;
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, "popup.anim.btn_close");
        ASSERT_TRUE(handle.isValid());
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
    static int32_t CloseListeners()
    {
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, "popup.anim.btn_close");
        swfcore::Character* character = handle.getCharacter();
        return character != nullptr ? character->getListenerCount(swfcore::String("tap"), false) : -1;
    }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
};

// An unlock shows its marker; an upgrade its category's icon, the arrow and
// the class it reaches. The notification stays queued until the close tap.
TEST_F(GarageNotificationTest, ThePopupShowsTheNotificationByItsType)
{
    struct Case {
        const char* what;
        int32_t type;
        const char* vehicle;
        int32_t category;
        int32_t level;  // the category's level before the upgrade
        const char* icon;
        const char* classLabel;
    };
    const Case cases[] = {
        {"an unlock", GS_GarageNotification::kTypeUnlock, "BRUNDT", 0, 1, nullptr, nullptr},
        {"a tire upgrade", GS_GarageNotification::kTypeUpgrade, "KORVALE", 2, 3, "tire", "class 4"},
        {"an engine upgrade", GS_GarageNotification::kTypeUpgrade, "HASK", 0, 1, "engine", "class 2"},
        {"a nitro upgrade", GS_GarageNotification::kTypeUpgrade, "KORVALE", 3, 9, "nitro", "class 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (UserData::CarRecord* owned = Profile()->GetOwnedCar(c.vehicle)) {
            owned->upgradeLevels[c.category] = c.level;
        }
        GS_GarageMode* garage = Open();
        Notify(c.type, c.vehicle, c.category);
        GS_GarageNotification* popup = PushedPopup(garage);
        ASSERT_NE(popup, nullptr);
        EXPECT_FALSE(popup->IsClosing());
        EXPECT_EQ(Profile()->GetNotificationCount(), 1);
        EXPECT_EQ(popup->GetVehicle().id, c.vehicle);
        EXPECT_EQ(Member("popup.anim.tf_title", "text"), "Great Job!");
        EXPECT_EQ(Member("popup.anim.tf_msg", "text"), std::string(c.vehicle) + " news");
        EXPECT_TRUE(Flash()->IsVisible(kMovie, "popup"));
        EXPECT_TRUE(Flash()->GetMovie(kMovie)->IsInputActive());
        EXPECT_EQ(CloseListeners(), 1);
        const bool upgrade = c.icon != nullptr;
        EXPECT_EQ(Flash()->IsVisible(kMovie, "popup.anim.unlock_dummy"), !upgrade);
        for (const char* clip :
             {"popup.anim.btn_class", "popup.anim.icon_upgrade", "popup.anim.arrow", "popup.anim.upgrade_dummy"}) {
            EXPECT_EQ(Flash()->IsVisible(kMovie, clip), upgrade) << clip;
        }
        if (upgrade) {
            swfcore::CharacterHandle icon = Flash()->GetCharacterHandle(kMovie, "popup.anim.icon_upgrade");
            EXPECT_EQ(icon.getCurrentFrame(), icon.getFrameByLabel(c.icon));
            EXPECT_EQ(Member("popup.anim.btn_class", "label"), c.classLabel);
        }
        Stack()->Clear();
        Stack()->DeleteDeferred();
        Profile()->ClearNotifications();
    }
}

// A notification the popup cannot show is taken off the queue and the popup
// closes at once, so the garage pushes no other for it; a vehicle the
// catalogue does not list and a category out of range are reported.
TEST_F(GarageNotificationTest, ANotificationItCannotShowIsDroppedAtOnce)
{
    struct Case {
        const char* what;
        int32_t type;
        const char* vehicle;
        int32_t category;
        int reports;
    };
    const Case cases[] = {
        {"another type", 7, "KORVALE", 0, 0},
        {"a vehicle not in the catalogue", GS_GarageNotification::kTypeUpgrade, "ZORPMOBILE", 0, 1},
        {"an unlock of a vehicle not in the catalogue", GS_GarageNotification::kTypeUnlock, "ZORPMOBILE", 0, 1},
        {"a category out of range", GS_GarageNotification::kTypeUpgrade, "KORVALE", 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GS_GarageMode* garage = Open();
        Notify(c.type, c.vehicle, c.category);
        RemoveSave(UserData::kSaveFileName);
        ReportCatcher reports;
        GS_GarageNotification* popup = PushedPopup(garage);
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->IsClosing());
        EXPECT_EQ(Profile()->GetNotificationCount(), 0);
        EXPECT_TRUE(HasSave(UserData::kSaveFileName));
        EXPECT_EQ(reports.count, c.reports);
        EXPECT_EQ(CloseListeners(), 0);
        EXPECT_FALSE(Flash()->IsVisible(kMovie, "popup"));
        for (int frame = 0; frame < 3; ++frame) {
            Stack()->Update(16);
        }
        EXPECT_EQ(Stack()->GetCurrentState(), garage);
        EXPECT_EQ(Stack()->GetPendingPushCount(), 0);
        EXPECT_EQ(Profile()->GetOwnedCar(c.vehicle) != nullptr, std::string(c.vehicle) != "ZORPMOBILE");
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// At the tutorial's step 46 the tutorial's bubble hides while the popup is
// up, and closing the popup moves the tutorial on to step 47; at another
// step neither happens.
TEST_F(GarageNotificationTest, AtTheTutorialsStep46TheBubbleHidesAndClosingMovesItOn)
{
    struct Case {
        int32_t step;
        bool bubbleShown;
        int32_t stepAfter;
    };
    const Case cases[] = {{46, false, 47}, {45, true, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        GS_GarageMode* garage = Open();
        Flash()->SetVisible(kBubbleMovie, "mc_tutorial", true);
        TutorialManager::GetInstance()->SetStep(c.step);
        Notify(GS_GarageNotification::kTypeUnlock, "BRUNDT");
        ASSERT_NE(PushedPopup(garage), nullptr);
        EXPECT_EQ(Flash()->IsVisible(kBubbleMovie, "mc_tutorial"), c.bubbleShown);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), c.step);
        TapClose();
        Stack()->Update(16);
        EXPECT_EQ(Stack()->GetCurrentState(), garage);
        EXPECT_EQ(TutorialManager::GetInstance()->GetStep(), c.stepAfter);
        Stack()->Clear();
        Stack()->DeleteDeferred();
    }
}

// Closing an unlock gives the player the vehicle, saved, and the garage below
// turns to its owned vehicle's lighting.
TEST_F(GarageNotificationTest, ClosingAnUnlockGivesTheVehicleAndLightsTheGarage)
{
    GS_GarageMode* garage = OpenLoaded();
    ASSERT_NE(garage->GetLitFloorRoot(), nullptr);
    garage->SetLockedLighting();
    ASSERT_FALSE(garage->GetLitFloorRoot()->isVisible());
    Notify(GS_GarageNotification::kTypeUnlock, "BRUNDT");
    GS_GarageNotification* popup = PushedPopup(garage);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Profile()->GetOwnedCar("BRUNDT"), nullptr);
    RemoveSave(UserData::kSaveFileName);
    TapClose();
    EXPECT_TRUE(popup->IsClosing());
    EXPECT_EQ(Profile()->GetNotificationCount(), 0);
    EXPECT_NE(Profile()->GetOwnedCar("BRUNDT"), nullptr);
    EXPECT_TRUE(HasSave(UserData::kSaveFileName));
    EXPECT_TRUE(garage->GetLitFloorRoot()->isVisible());
    EXPECT_FALSE(garage->GetUnlitFloorRoot()->isVisible());
    // A second tap while the popup goes applies nothing more.
    Notify(GS_GarageNotification::kTypeUnlock, "BRUNDT");
    TapClose();
    EXPECT_EQ(Profile()->GetNotificationCount(), 1);
    Profile()->ClearNotifications();
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), garage);
}

// Closing the notification of a finished upgrade raises the category's level
// and stops its timer, rewrites the profile, plays the upgrade sound and the
// vehicle's upgrade clip.
TEST_F(GarageNotificationTest, ClosingAFinishedUpgradeRaisesTheLevelAndPlaysTheUpgrade)
{
    GS_GarageMode* garage = OpenLoaded();
    UserData::CarRecord* korvale = Profile()->GetOwnedCar("KORVALE");
    ASSERT_NE(korvale, nullptr);
    korvale->upgradeLevels[1] = 4;
    korvale->upgradeTimers[1] = 0.0;
    Notify(GS_GarageNotification::kTypeUpgrade, "KORVALE", 1);
    ASSERT_NE(PushedPopup(garage), nullptr);
    EXPECT_EQ(Member("popup.anim.btn_class", "label"), "class 5");
    ASSERT_EQ(garage->GetDisplayState(), GS_GarageMode::kDisplayInteractive);
    ASSERT_NE(garage->GetVehicle(), nullptr);
    EXPECT_NE(garage->GetVehicle()->GetCurrentClipSlot(), GarageVehicle::kSlotUpgrade);
    RemoveSave(UserData::kSaveFileName);
    TownTraceCatcher trace;
    TapClose();
    EXPECT_EQ(korvale->upgradeLevels[1], 5);
    EXPECT_EQ(korvale->upgradeTimers[1], -1.0);
    EXPECT_EQ(Profile()->GetNotificationCount(), 0);
    EXPECT_TRUE(HasSave(UserData::kSaveFileName));
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_upgrade_complete"), 1);
    EXPECT_EQ(garage->GetVehicle()->GetCurrentClipSlot(), GarageVehicle::kSlotUpgrade);
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), garage);
}

}  // namespace garagenotificationtest
