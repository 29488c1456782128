// The vehicle collection popup on the game's own "track_progress.swf",
// written from the interface movies' description and played by the Flash
// host over a screen state: the title counts the owned vehicles, each row
// shows one vehicle of the data manager's list, last first, with its level
// and experience or its lock and price, and the popup goes away through its
// close button or a click beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/ListProtocol.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_ProgressPopup.h"
#include "Game/States/GS_StateBase.h"
#include "Game/Tutorial/TutorialManager.h"
#include "KitMovie.h"
#include "MkdataLists.h"
#include "MovieScreenPoint.h"
#include "WorkingFolder.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"
#include "swfcore/text/EditTextCharacter.h"
#include "zktest/TempFolder.h"

namespace progresspopuptest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = GS_ProgressPopup::kMovie;
constexpr int64_t kFrame = 16;

// A screen under the popup, as the town is.
class ScreenState : public GS_StateBase {};

// The game's trace lines while it lives.
class TraceCatcher {
public:
    TraceCatcher() { ZKLegacy::Api::SetTraceSink(&Catch, this); }
    ~TraceCatcher() { ZKLegacy::Api::SetTraceSink(nullptr, nullptr); }
    TraceCatcher(const TraceCatcher&) = delete;
    TraceCatcher& operator=(const TraceCatcher&) = delete;
    bool Saw(const std::string& text) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    std::vector<std::string> lines;

private:
    static void Catch(const char* line, void* user) { static_cast<TraceCatcher*>(user)->lines.push_back(line); }
};

// An owned vehicle of the profile.
struct Owned {
    const char* id;
    int32_t level;
    int32_t xp;
};

class ProgressPopupTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.Path().empty());
        ASSERT_TRUE(kitmovie::WriteMovies(m_folder.Path()));
        // What a level needs to pass is listed under the next level: level 3
        // needs nothing, level 9 600, level 10 and above are not listed.
        LoadMkdataList(m_folder, DataManager::kLevels, "levelingList",
                       "name,xp\nlevel_1,0\nlevel_2,100\nlevel_3,100\nlevel_4,0\nlevel_5,200\nlevel_6,300\n"
                       "level_7,400\nlevel_8,500\nlevel_9,550\nlevel_10,600\n");
        m_host.Open(m_folder.Path());
        Game::CreateInstance();
        Flash()->Init(m_host.device, nullptr);
        ASSERT_NE(Flash()->LoadMovie(kMovie, 1, 0), nullptr);
        Flash()->Update(0);
        m_screen = new ScreenState();
        Stack()->PushState(m_screen);
        Stack()->Update(0);
        ASSERT_EQ(Stack()->GetCurrentState(), m_screen);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        TutorialManager::DestroyInstance();
        PlayerHUD::DestroyInstance();
        FlashManager::DestroyInstance();
        Game::DestroyInstance();
        m_host.device = nullptr;
        User()->SetChanged(false);
        UserData::DestroyInstance();
        DataManager::DestroyInstance();
        m_host.Close();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static UserData* User() { return DataManager::GetUserData(); }

    // The game's vehicles "CAR_00" to "CAR_<count - 1>", and the profile
    // owning `owned`, the first of them driven.
    void Vehicles(int count, std::initializer_list<Owned> owned)
    {
        std::string csv = "name,performance_2\n";
        for (int i = 0; i < count; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "CAR_%02d,10\n", i);
            csv += line;
        }
        LoadMkdataList(m_folder, DataManager::kVehicles, "zephList", csv);
        User()->ClearOwnedVehicles();
        for (const Owned& vehicle : owned) {
            UserData::CarRecord car;
            car.id = vehicle.id;
            car.level = vehicle.level;
            car.xp = vehicle.xp;
            User()->UpdateOwnedCar(car);
        }
        if (owned.size() > 0) {
            User()->SelectCar(owned.begin()->id);
        }
    }

    // The popup pushed over the screen and made current.
    GS_ProgressPopup* Open()
    {
        auto* popup = new GS_ProgressPopup();
        Stack()->PushState(popup);
        Stack()->Update(0);
        EXPECT_EQ(Stack()->GetCurrentState(), popup);
        return popup;
    }
    // Frames of the game: the movie, then the stack.
    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            Flash()->Update(33);
            Stack()->Update(kFrame);
        }
    }

    static swfcore::CharacterHandle Clip(const char* path) { return Flash()->GetCharacterHandle(kMovie, path); }
    static std::string Text(swfcore::CharacterHandle handle)
    {
        if (!handle.isEditText()) {
            ADD_FAILURE() << "no text field";
            return std::string();
        }
        return static_cast<swfcore::EditTextCharacter*>(handle.getCharacter())->getText().c_str();
    }
    // The list's row showing data index `index`.
    static swfcore::CharacterHandle Row(int32_t index)
    {
        swfcore::CharacterHandle list = Clip("popup.anim.mc_owned.mc_list");
        return ListProtocol::GetItemByDataIndex(list, index);
    }
    static swfcore::CharacterHandle Below(swfcore::CharacterHandle row, const char* path)
    {
        return row.getRenderFX()->findCharacterHandle(path, row);
    }

    // One step of the movie's cursor at a stage point, then a frame of the
    // movie.
    static void Point(float x, float y, bool pressed)
    {
        swfcore::RenderFX::CursorInput cursor;
        cursor.x = x;
        cursor.y = y;
        cursor.pressed = pressed;
        moviescreenpoint::StageToScreen(Flash()->GetMovie(kMovie), cursor.x, cursor.y);
        Flash()->GetMovie(kMovie)->updateCursor(cursor, 0);
        Flash()->Update(33);
    }
    static void Click(float x, float y)
    {
        Point(x, y, false);
        Point(x, y, true);
        Point(x, y, false);
    }
    static void ClickClip(const char* clip)
    {
        swfcore::Rect bounds;
        Clip(clip).getWorldBounds(bounds);
        Click((bounds.xMin + bounds.xMax) / 2.0f, (bounds.yMin + bounds.yMax) / 2.0f);
    }

    zktest::TempFolder m_folder{"progress_popup"};
    WorkingFolder m_working{m_folder.Path()};
    kitmovie::HeadlessDevice m_host;
    // Owned by the stack.
    ScreenState* m_screen = nullptr;
};

TEST_F(ProgressPopupTest, TheTitleCountsTheOwnedVehiclesOfTheGames)
{
    Vehicles(14, {{"CAR_01", 10, 0}, {"CAR_02", 9, 150}, {"CAR_03", 3, 50}});
    Open();
    EXPECT_EQ(Text(Clip("popup.anim.mc_title.tf_text")), "You have 3 of 14 cars!");
    EXPECT_EQ(Text(Clip("popup.anim.mc_title.tf_shadow")), "You have 3 of 14 cars!");
    // The panel, hidden at rest, shows itself and fades in.
    EXPECT_TRUE(Clip("popup").isVisible());
    EXPECT_TRUE(Clip("popup.dimmer").isVisible());
}

// The list holds not owned vehicles first, then the driven one, then the
// other owned ones; the rows show it from its end.
TEST_F(ProgressPopupTest, EachRowShowsAVehicleFromTheEndOfTheList)
{
    Vehicles(14, {{"CAR_01", 10, 0}, {"CAR_02", 9, 150}, {"CAR_03", 3, 50}});
    TraceCatcher trace;
    Open();
    struct Case {
        int32_t index;
        const char* vehicle;
        const char* price;
        bool locked;
        bool max;
        bool progress;
        int32_t level;  // the "rightnumber" frame
        int32_t bar;    // -1: not looked at
    };
    const Case cases[] = {
        // Level 3 needs nothing: the bar is full.
        {0, "CAR_03", "1000", false, false, true, 3, 100},
        // 150 of 600.
        {1, "CAR_02", "80", false, false, true, 9, 25},
        // Level 10 is past the bar.
        {2, "CAR_01", "80", false, true, false, 0, -1},
        {3, "CAR_13", "250", true, false, false, 1, -1},
        {5, "CAR_11", "750", true, false, false, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        swfcore::CharacterHandle row = Row(c.index);
        ASSERT_TRUE(row.isValid());
        EXPECT_EQ(Text(Below(row, "tf_text")), c.vehicle);
        EXPECT_EQ(Text(Below(row, "locked.btnUnlock.info.tf_text")), c.price);
        EXPECT_EQ(Text(Below(row, "locked.btnUnlock.info.tf_shadow")), c.price);
        EXPECT_EQ(Below(row, "locked").isVisible(), c.locked);
        EXPECT_EQ(Below(row, "max").isVisible(), c.max);
        EXPECT_EQ(Below(row, "progress").isVisible(), c.progress);
        EXPECT_EQ(Below(row, "progress.rightnumber").getCurrentFrame(), c.level);
        if (c.bar >= 0) {
            EXPECT_EQ(Below(row, "progress.bar").getCurrentFrame(), c.bar);
        }
        EXPECT_EQ(Below(row, "ribbon").getCurrentFrame(), c.locked ? 1 : 0);
        EXPECT_EQ(Below(row, "icon").getCurrentFrame(), c.locked ? 1 : 0);
        swfcore::CharacterHandle unlock = Below(row, "locked.btnUnlock");
        swfcore::ASValue index;
        unlock.getMember(index, swfcore::String("index"));
        EXPECT_EQ(index.toNumber(), c.index);
        // The row's slot picks the car frame and the bitmap the vehicle's
        // picture goes on.
        swfcore::CharacterHandle list = Clip("popup.anim.mc_owned.mc_list");
        const int32_t slot = ListProtocol::RowSlot(list, row);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(Below(row, "car").getCurrentFrame(), slot);
        EXPECT_TRUE(trace.Saw("ReplaceTextureByName track_progress.swf CarIcon" + std::to_string(slot) + " " +
                              c.vehicle + "_VS.png"));
    }
}

// The price table covers the first fourteen rows; a longer list shows no
// price past them.
TEST_F(ProgressPopupTest, RowsPastThePriceTableShowNoPrice)
{
    Vehicles(16, {{"CAR_00", 1, 0}});
    Open();
    swfcore::CharacterHandle list = Clip("popup.anim.mc_owned.mc_list");
    ListProtocol::Fill(list, 16, 12);
    const struct {
        int32_t index;
        const char* price;
    } cases[] = {{12, "110"}, {13, "220"}, {14, ""}, {15, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        swfcore::CharacterHandle row = Row(c.index);
        ASSERT_TRUE(row.isValid());
        EXPECT_EQ(Text(Below(row, "locked.btnUnlock.info.tf_text")), c.price);
        EXPECT_EQ(Text(Below(row, "locked.btnUnlock.info.tf_shadow")), c.price);
    }
}

TEST(ProgressPopupBar, TheBarIsTheExperienceInHundredthsOfTheLevel)
{
    const struct {
        int32_t experience;
        int32_t needed;
        int32_t frame;
    } cases[] = {
        {150, 600, 25},
        {599, 600, 99},
        {600, 600, 100},
        {0, 600, 0},
        // A level that needs nothing (a list entry of 0, or less) is full.
        {0, 0, 100},
        {50, -5, 100},
        // Experience past the level or below nothing stays on the bar.
        {1200, 600, 100},
        {-30, 600, 0},
        // No overflow on the way.
        {2000000000, 2100000000, 95},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GS_ProgressPopup::BarFrame(c.experience, c.needed), c.frame) << c.experience << " / " << c.needed;
    }
}

// The close button plays the panel out and pops it at its end; the panel
// then hides itself, so that its dimmer no longer holds the screen.
TEST_F(ProgressPopupTest, TheCloseButtonPlaysThePanelOutAndPops)
{
    Vehicles(14, {{"CAR_01", 1, 0}});
    GS_ProgressPopup* popup = Open();
    swfcore::CharacterHandle panel = Clip("popup");
    Frames(8);
    ASSERT_EQ(panel.getCurrentFrame(), panel.getFrameByLabel("open"));
    ASSERT_FALSE(popup->GetTransition().IsActive());

    ClickClip("popup.anim.btn_close");
    ASSERT_TRUE(popup->GetTransition().IsActive());
    EXPECT_EQ(popup->GetTransition().GetFromFrame(), panel.getFrameByLabel("hide"));
    EXPECT_EQ(popup->GetTransition().GetToFrame(), panel.getFrameByLabel("close"));
    Stack()->Update(kFrame);
    // Still up while it fades.
    EXPECT_EQ(Stack()->GetCurrentState(), popup);
    for (int i = 0; i < 10 && Stack()->GetCurrentState() != m_screen; ++i) {
        Frames(1);
    }
    EXPECT_EQ(Stack()->GetCurrentState(), m_screen);
    EXPECT_FALSE(panel.isVisible());
}

// A click beside the panel pops it at once: on the movie's strip, or on
// the dimmer the panel holds under itself, which covers the rest of the
// stage. A click on the panel's own clips leaves it up.
TEST_F(ProgressPopupTest, AClickBesideThePanelPopsItAtOnce)
{
    const struct {
        const char* what;
        float x;
        float y;
        bool pops;
    } cases[] = {
        {"the strip", 400.0f, 4.0f, true},
        {"the dimmer", 40.0f, 240.0f, true},
        {"a row", -1.0f, -1.0f, false},
    };
    Vehicles(14, {{"CAR_01", 1, 0}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GS_ProgressPopup* popup = Open();
        Frames(8);
        if (c.x < 0.0f) {
            ClickClip("popup.anim.mc_owned.mc_list.item0");
        } else {
            Click(c.x, c.y);
        }
        Stack()->Update(kFrame);
        if (!c.pops) {
            EXPECT_EQ(Stack()->GetCurrentState(), popup);
            EXPECT_FALSE(popup->GetTransition().IsActive());
            Stack()->PopState();
            Stack()->Update(kFrame);
        }
        ASSERT_EQ(Stack()->GetCurrentState(), m_screen);
        // The release plays the panel out, and it hides itself at the end.
        swfcore::CharacterHandle panel = Clip("popup");
        for (int i = 0; i < 8; ++i) {
            Flash()->Update(33);
        }
        EXPECT_EQ(panel.getCurrentFrame(), panel.getFrameByLabel("close"));
        EXPECT_FALSE(panel.isVisible());
    }
}

// Clicks before the panel has opened reach no one.
TEST_F(ProgressPopupTest, ThePanelAnswersOnlyOnceOpen)
{
    Vehicles(14, {{"CAR_01", 1, 0}});
    GS_ProgressPopup* popup = Open();
    Click(400.0f, 4.0f);
    Stack()->Update(kFrame);
    EXPECT_EQ(Stack()->GetCurrentState(), popup);
}

// The town's tutorial opens the popup at step 54 and waits for it to go.
TEST_F(ProgressPopupTest, TheReleaseMovesTheTutorialOnAtItsStep)
{
    Vehicles(14, {{"CAR_01", 1, 0}});
    const struct {
        int32_t step;
        int32_t added;
    } cases[] = {{54, 1}, {53, 0}, {55, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TutorialManager* tutorial = TutorialManager::GetInstance();
        tutorial->SetStep(c.step);
        const int32_t before = tutorial->GetSubStep();
        Open();
        Frames(8);
        Click(400.0f, 4.0f);
        Stack()->Update(kFrame);
        ASSERT_EQ(Stack()->GetCurrentState(), m_screen);
        EXPECT_EQ(tutorial->GetSubStep(), before + c.added);
    }
}

}  // namespace progresspopuptest
