// The garage's stats preview over the kit's "garage.swf", inside a garage
// over the town builder: its binding and texts, segments that find their
// clip already in place, taps held back while a segment plays, a segment cut
// short by its partner, the panel's visibility and the vehicle's bars.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_GarageMode.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GarageStatsPreview.h"
#include "KitMovie.h"
#include "MovieScreenPoint.h"
#include "TownDataFixture.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"

namespace garagestatspreviewtest {

using ZKLegacy::System::gxStateStack;
using Preview = GarageStatsPreview;

constexpr const char* kMovie = GS_GarageMode::kMovie;
constexpr const char* kPanel = "stats_preview";
constexpr const char* kAnim = "stats_preview.anim";
constexpr const char* kOpen = "stats_preview.anim.btn_open";
constexpr const char* kClose = "stats_preview.anim.preview.btn_close";

// The kit's labels, on both the panel and its animation.
constexpr int32_t kShowFrame = 1;
constexpr int32_t kOpenFrame = 5;
constexpr int32_t kHideFrame = 6;
constexpr int32_t kCloseFrame = 10;

// A screen over the garage.
class PlainState : public GS_StateBase {};

// The kit's garage movies, the town's and the status bar on the UI host; a
// catalogue of two vehicles, both owned.
class GarageStatsPreviewTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(),
            std::initializer_list<const char*>{kMovie, "garage_upgrade.swf", "garage_notifications.swf", "stickers.swf",
                                               "tycoon.swf", PlayerHUD::kMovie});
        ASSERT_TRUE(m_movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        LoadList(DataManager::kVehicles, "zephList", "name,performance_2\nHASK,950\nKORVALE,1000\n");
        for (const char* id : {"KORVALE", "HASK"}) {
            Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList(id));
        }
        Profile()->SelectCar("KORVALE");
        Data()->GetCarLists(true);
        Stack()->PushState(new GS_TownTycoon());
        Stack()->Update(16);
        m_garage = new GS_GarageMode();
        Stack()->PushState(m_garage);
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), m_garage);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        SelectionVehicleManager::DestroyInstance();
        m_movies.reset();
        TownDataTest::TearDown();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    Preview& StatsPreview() { return m_garage->GetStatsPreview(); }
    static std::string Member(const char* clip, const char* member)
    {
        return kitmovie::HostedMovies::Member(kMovie, clip, member);
    }
    static int Frame(const char* clip) { return kitmovie::HostedMovies::Frame(kMovie, clip); }
    static int32_t TapListeners(const char* clip)
    {
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, clip);
        swfcore::Character* character = handle.getCharacter();
        return character != nullptr ? character->getListenerCount(swfcore::String("tap"), false) : -1;
    }
    // Listeners on the open and close buttons.
    static std::vector<int32_t> ButtonListeners() { return {TapListeners(kOpen), TapListeners(kClose)}; }

    // A frame of the movies, then of the garage's dashboards (which update
    // the preview).
    void Step()
    {
        Flash()->Update(33);
        m_garage->UpdateDashboards(33.0f);
    }
    // Frames until the dashboards and the preview rest.
    void Settle()
    {
        const auto resting = [this] {
            const int32_t mode = m_garage->GetMode();
            const bool open = mode == GS_GarageMode::kSelectOpen || mode == GS_GarageMode::kUpgradesOpen;
            return open && !m_garage->GetSegment().IsActive() && !StatsPreview().IsBusy();
        };
        for (int frame = 0; frame < 200 && !resting(); ++frame) {
            Step();
        }
        ASSERT_TRUE(resting()) << m_garage->GetMode();
    }
    // The preview expanded by its own button, at rest.
    void Expanded()
    {
        Settle();
        Tap(kOpen);
        ASSERT_TRUE(StatsPreview().IsBusy());
        Settle();
        ASSERT_EQ(Frame(kAnim), kOpenFrame);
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

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    GS_GarageMode* m_garage = nullptr;
};

// Create binds every clip, writes the fixed texts and leaves the preview
// collapsed; a later Bind collapses an expanded preview at once and leaves
// its listeners where they are.
TEST_F(GarageStatsPreviewTest, BindingWritesTheTextsAndCollapsesAtOnce)
{
    for (int32_t clip = 0; clip < Preview::kClipCount; ++clip) {
        EXPECT_TRUE(StatsPreview().GetClip(static_cast<Preview::Clip>(clip)).isValid()) << Preview::kClipPaths[clip];
    }
    struct Row {
        const char* clip;
        const char* member;
        const char* value;
    };
    const Row rows[] = {
        {kOpen, "label", "stats"},
        {"stats_preview.anim.preview.tf_title", "text", "Type:"},
        {"stats_preview.anim.preview.speed.tf_title", "text", "Speed"},
        {"stats_preview.anim.preview.acceleration.tf_title", "text", "Acceleration"},
        {"stats_preview.anim.preview.handling.tf_title", "text", "Handling"},
        {"stats_preview.anim.preview.nitro.tf_title", "text", "Boost"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Member(row.clip, row.member), row.value) << row.clip;
    }
    EXPECT_EQ(Frame(kAnim), kCloseFrame);

    Expanded();
    ASSERT_EQ(ButtonListeners(), (std::vector<int32_t>{1, 1}));
    StatsPreview().Bind();
    EXPECT_EQ(Frame(kAnim), kCloseFrame);
    EXPECT_FALSE(StatsPreview().GetSegment(Preview::kCollapse).IsPlaying());
    EXPECT_FALSE(StatsPreview().IsBusy());
    EXPECT_FALSE(Flash()->IsVisible(kMovie, kPanel));
    EXPECT_EQ(ButtonListeners(), (std::vector<int32_t>{1, 1}));
}

// A segment whose clip already stands within it starts nothing: the clip
// stays, the preview is not busy and both buttons keep their listeners. A
// tap on a garage that is not on top reaches nothing either.
TEST_F(GarageStatsPreviewTest, ASegmentItsClipAlreadyStandsInDoesNothing)
{
    struct Case {
        const char* name;
        bool expandFirst;
        bool covered;
        void (*act)(Preview&);
        int32_t frame;
    };
    const Case cases[] = {
        {"expand an expanded preview", true, false, [](Preview& preview) { preview.Expand(false); }, kOpenFrame},
        {"tap open on an expanded preview", true, false, [](Preview&) { Tap(kOpen); }, kOpenFrame},
        {"collapse a collapsed preview", false, false, [](Preview& preview) { preview.Collapse(false); }, kCloseFrame},
        {"tap close under another screen", true, true, [](Preview&) { Tap(kClose); }, kOpenFrame},
        {"tap open under another screen", false, true, [](Preview&) { Tap(kOpen); }, kCloseFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expandFirst) {
            Expanded();
        } else {
            Settle();
        }
        if (c.covered) {
            Stack()->PushState(new PlainState());
            Stack()->Update(16);
        }
        c.act(StatsPreview());
        EXPECT_FALSE(StatsPreview().IsBusy());
        EXPECT_EQ(ButtonListeners(), (std::vector<int32_t>{1, 1}));
        Flash()->Update(33);
        EXPECT_EQ(Frame(kAnim), c.frame);
        if (c.covered) {
            Stack()->PopState();
            Stack()->Update(16);
        }
        // Back to collapsed for the next case.
        StatsPreview().Collapse(false);
        Settle();
    }
}

// While the collapse plays, neither button listens: a tap on open does not
// turn it into an expand. The first update that finds nothing playing gives
// both listeners back, and open expands again.
TEST_F(GarageStatsPreviewTest, TapsDuringACollapseAreNotDeliveredAndTheListenersReturnAfterIt)
{
    Expanded();
    Tap(kClose);
    ASSERT_TRUE(StatsPreview().IsBusy());
    EXPECT_EQ(ButtonListeners(), (std::vector<int32_t>{0, 0}));
    Step();
    Tap(kOpen);
    // The update that sees the clip reach its end still holds the
    // listeners back; the next one gives them.
    int updatesAtTheEnd = 0;
    for (int frame = 0; frame < 100 && StatsPreview().IsBusy(); ++frame) {
        EXPECT_GE(Frame(kAnim), kHideFrame);
        EXPECT_LE(Frame(kAnim), kCloseFrame);
        EXPECT_EQ(ButtonListeners(), (std::vector<int32_t>{0, 0}));
        Step();
        updatesAtTheEnd += Frame(kAnim) == kCloseFrame ? 1 : 0;
    }
    EXPECT_EQ(updatesAtTheEnd, 2);
    EXPECT_FALSE(StatsPreview().IsBusy());
    EXPECT_EQ(Frame(kAnim), kCloseFrame);
    EXPECT_EQ(ButtonListeners(), (std::vector<int32_t>{1, 1}));
    Tap(kOpen);
    EXPECT_TRUE(StatsPreview().IsBusy());
    Step();
    EXPECT_GE(Frame(kAnim), kShowFrame);
    EXPECT_LE(Frame(kAnim), kOpenFrame);
}

// A segment cut short by its partner on the same clip (a vehicle change
// while the preview expands, the garage's end while it does, the owned set
// leaving while the panel arrives) ends where the partner does, and the
// buttons listen again.
TEST_F(GarageStatsPreviewTest, ASegmentCutShortByItsPartnerEndsWithTheListenersBack)
{
    struct Case {
        const char* name;
        Preview::Segment first;
        Preview::Segment second;
        bool instant;
        const char* clip;
        int32_t frame;
    };
    const Case cases[] = {
        {"collapse during expand", Preview::kExpand, Preview::kCollapse, false, kAnim, kCloseFrame},
        {"instant collapse during expand", Preview::kExpand, Preview::kCollapse, true, kAnim, kCloseFrame},
        {"expand during collapse", Preview::kCollapse, Preview::kExpand, false, kAnim, kOpenFrame},
        {"panel out during panel in", Preview::kPanelIn, Preview::kPanelOut, false, kPanel, kCloseFrame},
    };
    const auto play = [this](Preview::Segment segment, bool instant) {
        switch (segment) {
        case Preview::kPanelIn:
            StatsPreview().OpenPanel(instant);
            return;
        case Preview::kPanelOut:
            StatsPreview().ClosePanel(instant);
            return;
        case Preview::kExpand:
            StatsPreview().Expand(instant);
            return;
        default:
            StatsPreview().Collapse(instant);
            return;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settle();
        // Each starts from its clip at the far end of the first segment.
        if (c.first == Preview::kCollapse) {
            StatsPreview().Expand(true);
        }
        if (c.first == Preview::kPanelIn) {
            StatsPreview().ClosePanel(true);
        }
        play(c.first, false);
        ASSERT_TRUE(StatsPreview().IsBusy());
        Step();
        play(c.second, c.instant);
        Settle();
        EXPECT_EQ(Frame(c.clip), c.frame);
        EXPECT_EQ(ButtonListeners(), (std::vector<int32_t>{1, 1}));
        StatsPreview().OpenPanel(false);
        StatsPreview().Collapse(false);
    }
}

// The panel shows itself as it arrives; asked to arrive while it is in, it
// stays as it is and shown (the selection hands over to the upgrades
// dashboard without the panel leaving).
TEST_F(GarageStatsPreviewTest, ThePanelShowsAsItArrivesAndStaysShownWhenAlreadyIn)
{
    Settle();
    EXPECT_TRUE(Flash()->IsVisible(kMovie, kPanel));
    EXPECT_EQ(Frame(kPanel), kOpenFrame);
    StatsPreview().ClosePanel(false);
    Settle();
    ASSERT_EQ(Frame(kPanel), kCloseFrame);
    StatsPreview().OpenPanel(false);
    ASSERT_TRUE(StatsPreview().IsBusy());
    Step();
    EXPECT_TRUE(Flash()->IsVisible(kMovie, kPanel));
    Settle();
    m_garage->RequestMode(GS_GarageMode::kUpgradesOpen);
    Settle();
    ASSERT_EQ(m_garage->GetMode(), GS_GarageMode::kUpgradesOpen);
    EXPECT_TRUE(Flash()->IsVisible(kMovie, kPanel));
    EXPECT_EQ(Frame(kPanel), kOpenFrame);
}

// Level n stops the blue bar at frame n - 1, the green bars at 0 and the
// type reads "A CAR"; a level the bar has no frame for is reported and
// shown at the nearest end.
TEST_F(GarageStatsPreviewTest, TheVehiclesLevelsStopTheBlueBars)
{
    const char* const blue[] = {
        "stats_preview.anim.preview.speed.blue_bar", "stats_preview.anim.preview.acceleration.blue_bar",
        "stats_preview.anim.preview.handling.blue_bar", "stats_preview.anim.preview.nitro.blue_bar"};
    const char* const green[] = {
        "stats_preview.anim.preview.speed.green_bar", "stats_preview.anim.preview.acceleration.green_bar",
        "stats_preview.anim.preview.handling.green_bar", "stats_preview.anim.preview.nitro.green_bar"};
    struct Case {
        std::vector<int32_t> levels;
        std::vector<int> frames;
        size_t reports;
    };
    const Case cases[] = {
        {{1, 1, 1, 1}, {0, 0, 0, 0}, 0},
        {{2, 5, 11, 3}, {1, 4, 10, 2}, 0},
        {{0, 12, INT_MIN, INT_MAX}, {0, 10, 0, 10}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.levels));
        for (int32_t bar = 0; bar < 4; ++bar) {
            Flash()->GetCharacterHandle(kMovie, blue[bar]).gotoAndStop(7);
            Flash()->GetCharacterHandle(kMovie, green[bar]).gotoAndStop(7);
        }
        Flash()->SetText(kMovie, "stats_preview.anim.preview.tf_type", "");
        UserData::CarRecord record;
        record.id = "KORVALE";
        for (int32_t bar = 0; bar < 4; ++bar) {
            record.upgradeLevels[bar] = c.levels[bar];
        }
        TownTraceCatcher trace;
        StatsPreview().SetVehicle(&record);
        for (int32_t bar = 0; bar < 4; ++bar) {
            EXPECT_EQ(Frame(blue[bar]), c.frames[bar]) << blue[bar];
            EXPECT_EQ(Frame(green[bar]), 0) << green[bar];
        }
        EXPECT_EQ(Member("stats_preview.anim.preview.tf_type", "text"), "A CAR");
        EXPECT_EQ(trace.Starting("GarageStatsPreview: vehicle \"KORVALE\"").size(), c.reports);
    }
    // No record: the bars stay.
    StatsPreview().SetVehicle(nullptr);
    EXPECT_EQ(Frame(blue[1]), 10);
}

}  // namespace garagestatspreviewtest
