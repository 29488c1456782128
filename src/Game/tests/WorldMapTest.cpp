// The world map on the kit's "worldmap.swf" and "hud.swf", clicked through
// the movies' cursor: the places' ribbon, the fixed lock badges, and the
// hand-offs behind the clouds to track map 1 (loaded one object a frame,
// a track builder pushed) and back to the town (found cached, no file
// read, the map popped), with the clouds opening when a builder comes back.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Core/DiskUtils.h"
#include "Game/Flash/FlashManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_TownTycoon.h"
#include "Game/States/GS_TrackTycoon.h"
#include "Game/States/GS_WorldMap.h"
#include "Game/Town/TycoonMapManager.h"
#include "KitMovie.h"
#include "ModelSceneFixture.h"
#include "MovieScreenPoint.h"
#include "TownRecords.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"
#include "zktest/AssertRecorder.h"

namespace worldmaptest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kMap = GS_WorldMap::kMovie;
constexpr const char* kHud = "hud.swf";
constexpr const char* kClouds = "mc_clouds";
constexpr const char* kRibbon = "mc_worldmap.anim.TownInfo";
// Long enough for the clouds (five frames) and the maps below.
constexpr int kFrameBound = 60;
constexpr int kTrackObjects = 3;

// The town builder as the world map finds it below itself, without the
// town's own set-up: only the flag the map hands back matters here.
class TownBelow : public GS_TownTycoon {
public:
    int Create() override { return 1; }
    void Release() override {}
    void Update(int64_t) override {}
    void Render() override {}
    void Pause() override {}
    void Resume() override {}
};

// The files the game reads.
struct Reads {
    static void Add(const char* name, int /*location*/, void* user)
    {
        static_cast<Reads*>(user)->names.push_back(name);
    }
    std::vector<std::string> names;
};

// A map file of `records` objects of the map's kind, as the game writes it.
std::string MapImage(int records, bool town)
{
    sociallib::CDynamicMemoryStream profile;
    UserData::GetInstance()->WriteMapProfilePart(profile);
    std::string image(reinterpret_cast<const char*>(profile.GetBuffer()), profile.GetLength());
    image += townrecords::Header(1, records);
    for (int i = 0; i < records; ++i) {
        townrecords::Record record(town ? "RD_TOWN_STRAIGHT" : "RD_STRAIGHT");
        record.X(2.0f * static_cast<float>(i)).Z(4.0f);
        image += townrecords::Bytes(record);
    }
    townrecords::PutBytes(image, 0xFFFFFFFFu, 4);
    return image;
}

class WorldMapTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        m_folder.MakeDir("home");
        m_fs->SetHomeDir((m_folder / "home").c_str());
        // Made here: a new data manager finds no profile and empties the
        // map saves.
        LoadList(DataManager::kElementTemplates, "element_templates", "name,type\nRD_STRAIGHT,8\nRD_TOWN_STRAIGHT,0\n");
        m_folder.Write("home/map_town.dat", MapImage(2, true));
        m_folder.Write("first_map_track_1.dat", MapImage(kTrackObjects, false));
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{"tycoon.swf", kHud, kMap, "dialog_bubble.swf"});
        ASSERT_TRUE(m_movies->written);
        PlayerHUD::GetInstance()->Load(0, 0, 0.0f, 0.0f);
        // The town as the game boots into it.
        TycoonMapManager* maps = TycoonMapManager::GetInstance();
        maps->LoadMapStart(GS_WorldMap::kTownMapName);
        for (int i = 0; i < kFrameBound && !maps->LoadMapStep(); ++i) {}
        ASSERT_TRUE(maps->IsTownMapLoaded());
        m_town = new TownBelow();
        Stack()->PushState(m_town);
        Stack()->Update(16);
        m_map = new GS_WorldMap();
        m_map->m_ReturnedFromTycoon = 1;
        m_game.PushState(m_map);
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), m_map);
        DiskUtils::SetReadObserver(&Reads::Add, &m_reads);
    }
    void TearDown() override
    {
        DiskUtils::SetReadObserver(nullptr, nullptr);
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_movies.reset();
        ModelSceneTest::TearDown();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static void Frame()
    {
        Flash()->Update(33);
        Stack()->Update(33);
    }
    template <class Done>
    static bool FramesUntil(Done done)
    {
        for (int i = 0; i < kFrameBound && !done(); ++i) {
            Frame();
        }
        return done();
    }
    // A press and release through the world map's cursor at a point of a
    // clip, given as fractions of its bounds.
    static void ClickClip(const char* clip, float fx = 0.5f, float fy = 0.5f)
    {
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMap, clip);
        ASSERT_TRUE(handle.isValid()) << clip;
        swfcore::Rect bounds;
        handle.getWorldBounds(bounds);
        for (bool pressed : {false, true, false}) {
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = bounds.xMin + (bounds.xMax - bounds.xMin) * fx;
            cursor.y = bounds.yMin + (bounds.yMax - bounds.yMin) * fy;
            cursor.pressed = pressed;
            moviescreenpoint::StageToScreen(Flash()->GetMovie(kMap), cursor.x, cursor.y);
            Flash()->GetMovie(kMap)->updateCursor(cursor, 0);
            Flash()->Update(0);
        }
    }
    // The background layer where no place is.
    static void ClickLayer() { ClickClip("mc_worldmap.anim.btn_layer", 0.03f, 0.95f); }
    static std::string Text(const char* clip)
    {
        swfcore::ASValue value;
        Flash()->GetCharacterHandle(kMap, clip).getMember(value, swfcore::String("text"));
        return value.toCString();
    }
    static int FrameOf(const char* movie, const char* clip)
    {
        return Flash()->GetCharacterHandle(movie, clip).getCurrentFrame();
    }
    static bool Visible(const char* clip) { return Flash()->IsVisible(kMap, clip); }
    static bool CloudsPlaying() { return Flash()->IsPlaying(kHud, kClouds); }
    static int CloudsLabel(const char* label)
    {
        return Flash()->GetCharacterHandle(kHud, kClouds).getFrameByLabel(label);
    }
    static size_t TrackObjects() { return Data()->tracks.size() + Data()->track_decorations.size(); }
    // Until the outro the map came in with has played.
    static void CloudsOpen()
    {
        ASSERT_TRUE(FramesUntil([] { return !Flash()->IsVisible(kHud, kClouds); }));
    }

    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    Reads m_reads;
    // Owned by the stack.
    TownBelow* m_town = nullptr;
    GS_WorldMap* m_map = nullptr;
};

// Each place: its title, ribbon and icon frames, the go button or the lock
// message, the ribbon at the button, and what the go button would open.
// The layer hides the ribbon; the badges never follow the player.
TEST_F(WorldMapTest, ThePlacesShowTheirRibbonAndTheLayerHidesIt)
{
    struct Row {
        const char* button;
        const char* title;
        int ribbonFrame;
        int iconFrame;
        bool go;
        const char* lockMessage;  // null: the lock message stays hidden
        int selected;
    };
    const Row rows[] = {
        {"mc_worldmap.anim.btn_town", "GASKET HOLLOW", 0, 0, true, nullptr, 0},
        {"mc_worldmap.anim.btn_track1", "DUSTY SPUR INN", 1, 1, true, nullptr, 1},
        {"mc_worldmap.anim.btn_track2", "CLOVER RIDGE", 1, 2, false, "Unlock 3 more cars!", 1},
        {"mc_worldmap.anim.btn_track3", "WATERFALL", 1, 2, false, "Unlock 7 more cars!", 1},
    };
    EXPECT_TRUE(Visible("mc_worldmap"));
    EXPECT_FALSE(Visible(kRibbon)) << "the clouds' return hides the ribbon";
    EXPECT_FALSE(Visible("mc_worldmap.anim.btn_track1.lock"));
    EXPECT_TRUE(Visible("mc_worldmap.anim.btn_track2.lock"));
    EXPECT_TRUE(Visible("mc_worldmap.anim.btn_track3.lock"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        ClickClip(row.button);
        EXPECT_TRUE(Visible(kRibbon));
        EXPECT_EQ(Text("mc_worldmap.anim.TownInfo.tf_title"), row.title);
        EXPECT_EQ(FrameOf(kMap, "mc_worldmap.anim.TownInfo.ribbon"), row.ribbonFrame);
        EXPECT_EQ(FrameOf(kMap, "mc_worldmap.anim.TownInfo.icon"), row.iconFrame);
        EXPECT_EQ(Visible("mc_worldmap.anim.TownInfo.btn_goto"), row.go);
        EXPECT_EQ(Visible("mc_worldmap.anim.TownInfo.lockmsg"), row.lockMessage != nullptr);
        if (row.lockMessage != nullptr) {
            EXPECT_EQ(Text("mc_worldmap.anim.TownInfo.lockmsg.tf_text"), row.lockMessage);
            EXPECT_EQ(Text("mc_worldmap.anim.TownInfo.lockmsg.tf_shadow"), row.lockMessage);
        }
        float bx = 0.0f;
        float by = 0.0f;
        float rx = 1.0f;
        float ry = 1.0f;
        Flash()->GetCharacterHandle(kMap, row.button).getPosition(bx, by);
        Flash()->GetCharacterHandle(kMap, kRibbon).getPosition(rx, ry);
        EXPECT_EQ(rx, bx);
        EXPECT_EQ(ry, by);
        EXPECT_EQ(m_map->GetSelectedMap(), row.selected);
        ClickLayer();
        EXPECT_FALSE(Visible(kRibbon));
    }
    // A locked place's ribbon has no go button to tap, so nothing starts.
    EXPECT_FALSE(m_map->IsLoadingMap());
    EXPECT_FALSE(Visible("mc_worldmap.anim.btn_track1.lock"));
    EXPECT_TRUE(Visible("mc_worldmap.anim.btn_track2.lock"));
}

// Track 1's go: the clouds close with their sound and nothing is read
// while they play, nor does the state base's update run; then the track map
// loads an object a frame and a track builder comes over the map, told to
// open the clouds. Popped back, the map opens them with their sound; the
// town's go finds the town cached, reads no file, tells the town to open
// the clouds and pops the map.
TEST_F(WorldMapTest, ToTrackOneAndBackToTheTownBehindTheClouds)
{
    zktest::AssertRecorder reports;
    TownTraceCatcher trace;
    CloudsOpen();
    ClickClip("mc_worldmap.anim.btn_track1");
    ClickClip("mc_worldmap.anim.TownInfo.btn_goto");
    EXPECT_TRUE(m_map->IsLoadingMap());
    EXPECT_EQ(m_map->GetMapInfo().name, "map_track_1");
    EXPECT_TRUE(m_map->GetMapInfo().cloudsTransition);
    EXPECT_TRUE(Flash()->IsVisible(kHud, kClouds));
    EXPECT_TRUE(CloudsPlaying());
    EXPECT_EQ(FrameOf(kHud, kClouds), CloudsLabel("intro"));
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_clouds_in"), 1);

    const float elapsed = m_map->GetElapsedTime();
    // The frame whose movies stop the clouds starts the load and hides the
    // map; nothing is read before.
    while (CloudsPlaying()) {
        EXPECT_TRUE(m_reads.names.empty()) << "read before the clouds covered the screen";
        EXPECT_FALSE(m_map->GetMapInfo().loadingStarted);
        Frame();
        ASSERT_LT(FrameOf(kHud, kClouds), CloudsLabel("intro") + kFrameBound);
    }
    EXPECT_EQ(FrameOf(kHud, kClouds), CloudsLabel("intro") + 4);
    EXPECT_TRUE(m_map->GetMapInfo().loadingStarted);
    EXPECT_FALSE(Visible("mc_worldmap"));
    EXPECT_EQ(m_reads.names, (std::vector<std::string>{"map_track_1.dat", "first_map_track_1.dat"}));
    EXPECT_EQ(TrackObjects(), 0u);
    // One object a frame, then the builder.
    for (size_t objects = 1; objects <= kTrackObjects; ++objects) {
        Frame();
        EXPECT_EQ(TrackObjects(), objects);
    }
    EXPECT_EQ(m_map->GetElapsedTime(), elapsed) << "the state base's update ran during the hand-off";
    Frame();
    EXPECT_FALSE(m_map->IsLoadingMap());
    Frame();
    auto* track = dynamic_cast<GS_TrackTycoon*>(Stack()->GetCurrentState());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetParentState(), m_map);
    EXPECT_TRUE(TycoonMapManager::GetInstance()->IsTrackMapLoaded());
    EXPECT_TRUE(TycoonMapManager::GetInstance()->IsMapSceneCached("map_town"));

    // The track builder's world button, as it ends.
    m_map->SetCloudsOutroOnResume();
    Stack()->PopState();
    Stack()->Update(16);
    ASSERT_EQ(Stack()->GetCurrentState(), m_map);
    EXPECT_EQ(trace.Count("AuloSoundManager::Play ev_sfx_clouds_out"), 1);
    EXPECT_TRUE(CloudsPlaying());
    EXPECT_EQ(FrameOf(kHud, kClouds), CloudsLabel("outro"));
    EXPECT_TRUE(Visible("mc_worldmap"));
    CloudsOpen();

    m_reads.names.clear();
    ClickClip("mc_worldmap.anim.btn_town");
    ClickClip("mc_worldmap.anim.TownInfo.btn_goto");
    EXPECT_EQ(m_map->GetMapInfo().name, "map_town");
    m_game.SetStateChanging(false);
    ASSERT_TRUE(FramesUntil([&] { return Stack()->GetCurrentState() == m_town; }));
    EXPECT_TRUE(m_reads.names.empty()) << m_reads.names.front();
    EXPECT_TRUE(m_town->m_CloudsOutPending);
    EXPECT_TRUE(m_game.IsStateChanging());
    EXPECT_TRUE(TycoonMapManager::GetInstance()->IsTownMapLoaded());
    EXPECT_EQ(Data()->townTracks.size(), 2u);
    EXPECT_EQ(TrackObjects(), 0u) << "the track map stayed";
    EXPECT_EQ(reports.Count(), 0) << reports.Last();
}

// Without a builder's hand-over the map shows no clouds; a tap on the
// layer with nothing open changes nothing, and the alias sets the flag.
TEST_F(WorldMapTest, AMapNotComingFromABuilderShowsNoClouds)
{
    Stack()->Clear();
    Stack()->DeleteDeferred();
    Flash()->SetVisible(kHud, kClouds, true);
    TownTraceCatcher trace;
    auto* map = new GS_WorldMap();
    Stack()->PushState(map);
    Stack()->Update(16);
    ASSERT_EQ(Stack()->GetCurrentState(), map);
    EXPECT_FALSE(Flash()->IsVisible(kHud, kClouds));
    EXPECT_FALSE(trace.Saw("AuloSoundManager::Play ev_sfx_clouds_out"));
    EXPECT_TRUE(map->IsType(GS_WORLDMAP));
    EXPECT_TRUE(map->IsType(GS_BASE));
    EXPECT_TRUE(map->isKindOf(GS_WORLDMAP));
    EXPECT_FALSE(map->isKindOf(GS_BASE));
    EXPECT_EQ(map->m_ReturnedFromTycoon, 0);
    map->SetCloudsOutroOnResume();
    EXPECT_EQ(map->m_ReturnedFromTycoon, 1);
}

}  // namespace worldmaptest
