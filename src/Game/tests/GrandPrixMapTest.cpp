// The grand-prix map on the kit's "grandprix.swf": the selected race's
// title, challenge and best time with its medal, the race shown again when
// the cup screen or the start-race popup comes back, the town movie's input
// focus keeping touches off the map, the garage request, the developer keys
// and a race without its challenge.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CameraTestOptions.h"
#include "Core/DiskUtils.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/States/GS_GrandPrixMain.h"
#include "Game/States/GS_GrandPrixMap.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/States/GS_StartRace.h"
#include "Game/Town/TycoonObject.h"
#include "KitMovie.h"
#include "MkdataLists.h"
#include "ModelSceneFixture.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "MovieScreenPoint.h"
#include "NoJoysticks.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/Rect.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/JoystickSource.h"
#include "zkf/input/Keyboard.h"
#include "zktest/AssertRecorder.h"

namespace grandprixmaptest {

using ZKLegacy::System::gxStateStack;

constexpr const char* kMovie = GS_GrandPrixMap::kMovie;
constexpr const char* kPanel = "mc_trackpreview";
constexpr const char* kTitle = "mc_trackpreview.anim.mc_title.tf";
constexpr const char* kChallenge = "mc_trackpreview.anim.mc_challenge.tf_challenge";
constexpr const char* kChallengeShadow = "mc_trackpreview.anim.mc_challenge.tf_challenge_shadow";
constexpr const char* kLimit = "mc_trackpreview.anim.mc_challenge.tf_time";
constexpr const char* kLimitShadow = "mc_trackpreview.anim.mc_challenge.tf_time_shadow";
constexpr const char* kBest = "mc_trackpreview.anim.mc_bestTime.tf_time";
constexpr const char* kBestShadow = "mc_trackpreview.anim.mc_bestTime.tf_time_shadow";
constexpr const char* kBestLabel = "mc_trackpreview.anim.mc_bestTime.tf_player";
constexpr const char* kMedals = "mc_trackpreview.anim.mc_bestTime.mc_medals";

// Races 1 and 2 have their challenge; race 3 has none.
constexpr const char* kChallenges =
    "name,laps,time_limit,progress_1,progress_2\n"
    "US_RACE01_CHALLENGE01,3,90,0,0\n"
    "US_RACE02_CHALLENGE01,5,125,0,0\n";
constexpr const char* kStrings =
    "ELEMENTS.US_RACE01.text\tPine Loop\n"
    "ELEMENTS.US_RACE02.text\tQuarry Run\n";

// Key state words of the framework's keyboard.
constexpr uint16_t kDown = 0x8000;
constexpr uint16_t kDownAtStart = 0x4000;
// Down at the start of the frame, one change: released during it.
constexpr uint16_t kReleased = kDownAtStart | 1;

using gametest::NoJoysticks;

// A bitwise CRC-32 of `data`, as zip entries carry it.
uint32_t Crc32(const std::string& data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void PutLittleEndian(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
}

// A zip archive of one stored (uncompressed) entry.
std::string StoredZip(const std::string& name, const std::string& data)
{
    const uint32_t crc = Crc32(data);
    const auto size = static_cast<uint32_t>(data.size());
    const auto nameLength = static_cast<uint32_t>(name.size());
    std::string archive;
    // Local header: signature, version, flags, method, time and date, CRC,
    // sizes, name and extra lengths.
    for (const auto& [value, bytes] : std::initializer_list<std::pair<uint32_t, int>>{{0x04034b50u, 4},
                                                                                      {10, 2},
                                                                                      {0, 2},
                                                                                      {0, 2},
                                                                                      {0, 4},
                                                                                      {crc, 4},
                                                                                      {size, 4},
                                                                                      {size, 4},
                                                                                      {nameLength, 2},
                                                                                      {0, 2}}) {
        PutLittleEndian(archive, value, bytes);
    }
    archive += name + data;
    const auto directoryOffset = static_cast<uint32_t>(archive.size());
    // Central directory entry, the local header at offset 0.
    for (const auto& [value, bytes] : std::initializer_list<std::pair<uint32_t, int>>{{0x02014b50u, 4},
                                                                                      {20, 2},
                                                                                      {10, 2},
                                                                                      {0, 2},
                                                                                      {0, 2},
                                                                                      {0, 4},
                                                                                      {crc, 4},
                                                                                      {size, 4},
                                                                                      {size, 4},
                                                                                      {nameLength, 2},
                                                                                      {0, 2},
                                                                                      {0, 2},
                                                                                      {0, 2},
                                                                                      {0, 2},
                                                                                      {0, 4},
                                                                                      {0, 4}}) {
        PutLittleEndian(archive, value, bytes);
    }
    archive += name;
    const auto directorySize = static_cast<uint32_t>(archive.size()) - directoryOffset;
    for (const auto& [value, bytes] : std::initializer_list<std::pair<uint32_t, int>>{
             {0x06054b50u, 4}, {0, 2}, {0, 2}, {1, 2}, {1, 2}, {directorySize, 4}, {directoryOffset, 4}, {0, 2}}) {
        PutLittleEndian(archive, value, bytes);
    }
    return archive;
}

class GrandPrixMapTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        LoadList(DataManager::kChallenges, "challengeList", kChallenges);
        // The races the start popup shows with their challenges.
        LoadList(DataManager::kRaces, "racingList",
                 "name,vehicle,required_tier\nUS_RACE01,BRUNDT,0\nUS_RACE02,BRUNDT,0\n");
        LoadList(DataManager::kElementTemplates, "element_templates", "name,type\nRD_STRAIGHT,8\n");
        // The race titles, read through the scene's file system as the
        // game reads its string tables.
        m_folder.MakeDir("strings");
        m_folder.Write("strings/EN.txt", kStrings);
        RunMkdata("strings '" + (m_folder / "strings/EN.txt") + "' '" + (m_folder / "strings") + "'");
        MenuStringManager::DestroyInstance();
        m_fileSystem->addFolderFileArchive((m_folder / "strings").c_str());
        MenuStringManager::SetFileSystem(m_fileSystem.get());
        m_game.InitLanguage();
        m_movies = std::make_unique<kitmovie::HostedMovies>(
            m_folder.Path(), std::initializer_list<const char*>{"tycoon.swf", "hud.swf", kMovie, "dialog_bubble.swf"});
        ASSERT_TRUE(m_movies->written);
        cameratestoptions::SetSampleCameraOptions();
        Data()->SetSelectedGrandPrixRace(0);
        m_map = new GS_GrandPrixMap();
        m_game.PushState(m_map);
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), m_map);
    }
    void TearDown() override
    {
        DiskUtils::SetReadObserver(nullptr, nullptr);
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_movies.reset();
        MenuStringManager::DestroyInstance();
        ModelSceneTest::TearDown();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static FlashManager* Flash() { return FlashManager::GetInstance(); }
    static void Frame()
    {
        Flash()->Update(33);
        Stack()->Update(33);
    }
    // A press and release through the movie's cursor at the middle of a clip.
    static void Click(const char* clip)
    {
        swfcore::CharacterHandle handle = Flash()->GetCharacterHandle(kMovie, clip);
        ASSERT_TRUE(handle.isValid()) << clip;
        swfcore::Rect bounds;
        handle.getWorldBounds(bounds);
        for (bool pressed : {false, true, false}) {
            swfcore::RenderFX::CursorInput cursor;
            cursor.x = (bounds.xMin + bounds.xMax) * 0.5f;
            cursor.y = (bounds.yMin + bounds.yMax) * 0.5f;
            cursor.pressed = pressed;
            moviescreenpoint::StageToScreen(Flash()->GetMovie(kMovie), cursor.x, cursor.y);
            Flash()->GetMovie(kMovie)->updateCursor(cursor, 0);
            Flash()->Update(0);
        }
    }
    static std::string Text(const char* clip)
    {
        swfcore::ASValue value;
        Flash()->GetCharacterHandle(kMovie, clip).getMember(value, swfcore::String("text"));
        return value.toCString();
    }
    static bool Visible(const char* clip) { return Flash()->IsVisible(kMovie, clip); }
    static int MedalFrame() { return Flash()->GetCharacterHandle(kMovie, kMedals).getCurrentFrame(); }
    // The first challenge's record in grand-prix mode, holding `best`.
    uint8_t* RaceOneWithBest(int32_t best)
    {
        uint8_t* record = Data()->GetChallenge("US_RACE01_CHALLENGE01");
        Data()->SetGrandPrix(true);
        Profile()->SetGrandPrixRecord(record);
        DataManager::SetChallengeBestTime(record, best);
        return record;
    }
    void SetKey(int key, uint16_t state) { m_input.GetKeyboard(0)->GetButton(key).mState = state; }
    // The town movie's answer to whether it holds the keyboard.
    static void TownFocus(bool focus)
    {
        Flash()->EnableMovieInput("tycoon.swf");
        Flash()
            ->GetMovie("tycoon.swf")
            ->getRootHandle()
            .setMember(swfcore::String("hasInputFocus"), swfcore::ASValue(focus));
    }

    zkf::InputManager m_input{std::make_unique<NoJoysticks>()};
    std::unique_ptr<kitmovie::HostedMovies> m_movies;
    // Owned by the stack.
    GS_GrandPrixMap* m_map = nullptr;
};

// The race time is minutes, seconds and milliseconds; a best time of none
// shows dashes and no medal; the medals need a time strictly under their
// target (95 % and 89 % of the race's target, truncated).
TEST_F(GrandPrixMapTest, BestTimeTextAndMedal)
{
    struct Row {
        int32_t best;
        float target;
        const char* text;
        bool medals;
        int frame;
    };
    const Row rows[] = {
        {65432, 100000.0f, "01:05:432", true, 2},
        {88999, 100000.0f, "01:28:999", true, 2},
        // Equal to the third target: only the second is beaten.
        {89000, 100000.0f, "01:29:000", true, 1},
        {94999, 100000.0f, "01:34:999", true, 1},
        {95000, 100000.0f, "01:35:000", true, 0},
        // Both targets are 4 ms: equal to both, no medal.
        {4, 5.0f, "00:00:004", true, 0},
        {3599999, 100000.0f, "59:59:999", true, 0},
        {0, 100000.0f, "--:--:---", false, -1},
        {-1, 100000.0f, "--:--:---", false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.best);
        RaceOneWithBest(row.best);
        Profile()->SetRaceTargetTimes(row.target);
        m_map->ShowBestTime();
        EXPECT_EQ(Text(kBest), row.text);
        EXPECT_EQ(Text(kBestShadow), row.text);
        EXPECT_EQ(Text(kBestLabel), "Time to Beat:");
        EXPECT_EQ(Visible(kMedals), row.medals);
        if (row.medals) {
            EXPECT_EQ(MedalFrame(), row.frame);
        }
    }
    EXPECT_EQ(GS_GrandPrixMap::FormatRaceTime(65432), "<font size='36'>01:05:</font><font size='24'>432</font>");
}

// Resumed, the map is in grand-prix mode and draws; the panel shows race
// 1's title and challenge, its time limit of 90 s as a race time.
TEST_F(GrandPrixMapTest, TheSelectedRaceShowsItsChallenge)
{
    EXPECT_TRUE(Data()->IsGrandPrix());
    EXPECT_TRUE(m_map->IsDrawing());
    EXPECT_TRUE(m_map->IsType(GS_GrandPrixMap::kTypeId));
    EXPECT_TRUE(m_map->IsType(GS_BASE));
    EXPECT_TRUE(Visible(kPanel));
    EXPECT_FALSE(Visible("mc_dimmer"));
    EXPECT_EQ(m_map->GetChallenge(), Data()->GetChallenge("US_RACE01_CHALLENGE01"));
    EXPECT_EQ(Text(kTitle), "Pine Loop");
    EXPECT_EQ(Text("mc_trackpreview.anim.mc_title.tf_shadow"), "Pine Loop");
    EXPECT_EQ(Text(kChallenge), "Finish 3 laps under");
    EXPECT_EQ(Text(kChallengeShadow), "Finish 3 laps under");
    EXPECT_EQ(Text(kLimit), "01:30:000");
    EXPECT_EQ(Text(kLimitShadow), "01:30:000");
}

// The back and next buttons each push their screen over the map, which
// stops drawing; whichever comes back, the map shows the race selected
// meanwhile, and the map's objects are not read again.
TEST_F(GrandPrixMapTest, ComingBackShowsTheNewlySelectedRace)
{
    struct Row {
        const char* button;
        bool cupScreen;
    };
    const Row rows[] = {
        {"mc_trackpreview.anim.btn_back", true},
        {"mc_trackpreview.anim.btn_next", false},
    };
    std::vector<std::string> reads;
    DiskUtils::SetReadObserver(
        [](const char* name, int, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(name); },
        &reads);
    int race = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        Click(row.button);
        Stack()->Update(16);
        ZKLegacy::System::gxGameState* top = Stack()->GetCurrentState();
        ASSERT_NE(top, m_map);
        if (row.cupScreen) {
            EXPECT_NE(dynamic_cast<GS_GrandPrixMain*>(top), nullptr);
        } else {
            auto* popup = dynamic_cast<GS_StartRace*>(top);
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(popup->GetMode(), GS_StartRace::kGrandPrixMode);
        }
        EXPECT_FALSE(m_map->IsDrawing());
        race = 1 - race;
        Data()->SetSelectedGrandPrixRace(race);
        Stack()->PopState();
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), m_map);
        EXPECT_TRUE(m_map->IsDrawing());
        EXPECT_TRUE(Visible(kPanel));
        EXPECT_EQ(Text(kTitle), race == 1 ? "Quarry Run" : "Pine Loop");
        EXPECT_EQ(Text(kChallengeShadow), race == 1 ? "Finish 5 laps under" : "Finish 3 laps under");
        EXPECT_EQ(Text(kLimit), race == 1 ? "02:05:000" : "01:30:000");
    }
    EXPECT_TRUE(reads.empty()) << reads.front();
}

// While the town movie holds the keyboard the map's touches are dropped
// every frame and input stays off; once it lets go, input comes back and
// the highlighted object's highlight goes, the object still remembered.
TEST_F(GrandPrixMapTest, TheTownMovieFocusKeepsTouchesOff)
{
    TycoonObject* object = Place("RD_STRAIGHT");
    object->SetHighlighted(true);
    m_map->SetHighlightedObject(object);
    TownFocus(true);
    for (int frame = 0; frame < 3; ++frame) {
        m_map->GetTouchTracker().OnTouch(0.0f, TouchTracker::kBegan, 1, 100, 100);
        m_map->GetTouchTracker().Update(0.0f);
        ASSERT_EQ(m_map->GetTouchTracker().GetTouchCount(), 1);
        Frame();
        EXPECT_EQ(m_map->GetTouchTracker().GetTouchCount(), 0);
        EXPECT_FALSE(m_map->IsInputArmed());
        EXPECT_TRUE(object->IsHighlighted());
    }
    TownFocus(false);
    Frame();
    EXPECT_TRUE(m_map->IsInputArmed());
    EXPECT_FALSE(object->IsHighlighted());
    EXPECT_EQ(m_map->GetHighlightedObject(), object);
}

// A garage request is taken once and replaces the stack with a garage
// loading.
TEST_F(GrandPrixMapTest, AGarageRequestLoadsTheGarage)
{
    Flash()->SetVisible("dialog_bubble.swf", "mc_tutorial", true);
    Data()->m_GoToGarageRequest = true;
    Frame();
    EXPECT_FALSE(Data()->m_GoToGarageRequest);
    EXPECT_FALSE(Flash()->IsVisible("dialog_bubble.swf", "mc_tutorial"));
    Stack()->Update(16);
    auto* loading = dynamic_cast<GS_LoadingSystem*>(Stack()->GetCurrentState());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->GetMode(), GS_LoadingSystem::kModeGarage);
    EXPECT_EQ(Stack()->GetStateIndex(), 0);
}

// C held with X released adds " 1" worth 1; Z released adds its label and
// makes the best time 800000 ms; neither alone, nor X still held, does a
// thing.
TEST_F(GrandPrixMapTest, DeveloperKeys)
{
    struct Row {
        uint16_t c;
        uint16_t x;
        uint16_t z;
        const char* label;  // null: none added
        int32_t best;
    };
    const Row rows[] = {
        {kDown | kDownAtStart, kReleased, 0, " 1", 1000},
        {0, kReleased, 0, nullptr, 1000},
        {kDown | kDownAtStart, kDown | kDownAtStart, 0, nullptr, 1000},
        {0, 0, kReleased, "Cheat for Best Time!", GS_GrandPrixMap::kCheatBestTime},
        {0, 0, kDown, nullptr, 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.c << " " << row.x << " " << row.z);
        uint8_t* record = RaceOneWithBest(1000);
        m_map->GetFlyingTexts().Clear();
        SetKey(GS_GrandPrixMap::kKeyC, row.c);
        SetKey(GS_GrandPrixMap::kKeyX, row.x);
        SetKey(GS_GrandPrixMap::kKeyZ, row.z);
        m_map->Update(16);
        SetKey(GS_GrandPrixMap::kKeyC, 0);
        SetKey(GS_GrandPrixMap::kKeyX, 0);
        SetKey(GS_GrandPrixMap::kKeyZ, 0);
        FlyingText& texts = m_map->GetFlyingTexts();
        if (row.label == nullptr) {
            EXPECT_EQ(texts.GetLabelCount(), 0);
        } else {
            ASSERT_EQ(texts.GetLabelCount(), 1);
            EXPECT_EQ(texts.GetLabel(0).text, std::wstring(row.label, row.label + std::string(row.label).size()));
            if (row.z == 0) {
                EXPECT_EQ(texts.GetLabel(0).value, 1);
            }
        }
        EXPECT_EQ(DataManager::GetChallengeBestTime(record), row.best);
    }
}

// A race without its challenge is reported; the challenge texts stay
// empty and the next button starts nothing.
TEST_F(GrandPrixMapTest, ARaceWithoutItsChallengeIsReported)
{
    zktest::AssertRecorder reports;
    Data()->SetSelectedGrandPrixRace(2);
    Stack()->Clear();
    Stack()->DeleteDeferred();
    Flash()->SetText(kMovie, kChallengeShadow, "");
    Flash()->SetHtmlText(kMovie, kChallenge, "");
    Flash()->SetHtmlText(kMovie, kLimit, "");
    m_map = new GS_GrandPrixMap();
    m_game.PushState(m_map);
    Stack()->Update(16);
    ASSERT_EQ(Stack()->GetCurrentState(), m_map);
    EXPECT_EQ(m_map->GetChallenge(), nullptr);
    ASSERT_EQ(reports.Count(), 1);
    EXPECT_NE(reports.Last().find("US_RACE03_CHALLENGE01"), std::string::npos) << reports.Last();
    EXPECT_EQ(Text(kChallenge), "");
    EXPECT_EQ(Text(kChallengeShadow), "");
    EXPECT_EQ(Text(kLimit), "");
    Click("mc_trackpreview.anim.btn_next");
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), m_map);
}

// The track archive "zeph" is mounted when the map is made, its names
// found whatever their case or folder; without the archive the map comes
// up all the same. The race's textures, absent here, are left empty.
TEST_F(GrandPrixMapTest, TheTrackArchiveIsMountedWhenPresent)
{
    struct Row {
        bool archive;
    };
    for (const Row row : {Row{false}, Row{true}}) {
        SCOPED_TRACE(row.archive);
        zktest::AssertRecorder reports;
        Stack()->Clear();
        Stack()->DeleteDeferred();
        m_fileSystem->removeFileArchive("zeph");
        if (row.archive) {
            m_folder.Write("zeph", StoredZip("Tracks/Loop_A.BIN", "track"));
        }
        EXPECT_FALSE(m_fileSystem->existFile("loop_a.bin"));
        m_map = new GS_GrandPrixMap();
        m_game.PushState(m_map);
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), m_map);
        EXPECT_EQ(m_fileSystem->existFile("loop_a.bin"), row.archive);
        for (int i = 0; i < GS_GrandPrixMap::kTextureCount; ++i) {
            EXPECT_FALSE(m_map->GetTexture(i)) << i;
        }
        EXPECT_EQ(reports.Count(), 0) << reports.Last();
    }
}

// Resumed, the map looks through its own camera with the map's music,
// draws the scene and zooms with the wheel. Covered, it stops drawing and its buttons no longer
// answer; released, it stops the music and forgets the highlighted object.
TEST_F(GrandPrixMapTest, CoveredAndReleased)
{
    EXPECT_EQ(m_sceneManager->getActiveCamera().get(),
              static_cast<tessel::scene::ICameraSceneNode*>(m_map->GetMapCamera().GetCameraNode().get()));
    EXPECT_EQ(AuloSoundManager::GetInstance()->GetMusicLabel(), "evt_bgm_map");
    EXPECT_FLOAT_EQ(m_map->GetMapCamera().GetFieldOfView(), 0.9f);
    m_map->GetFlyingTexts().Add(tessel::core::vector3df(0.0f, 0.0f, 0.0f), L" 1", 2);
    m_map->Render();
    m_map->OnMouseWheel(1.0f);
    EXPECT_FLOAT_EQ(m_map->GetMapCamera().GetFieldOfView(), 0.85f);

    TycoonObject* object = Place("RD_STRAIGHT");
    object->SetHighlighted(true);
    m_map->SetHighlightedObject(object);
    auto* cover = new GS_StateBase();
    m_game.PushState(cover);
    Stack()->Update(16);
    ASSERT_EQ(Stack()->GetCurrentState(), cover);
    EXPECT_FALSE(m_map->IsDrawing());
    EXPECT_FALSE(object->IsHighlighted());
    EXPECT_EQ(m_map->GetHighlightedObject(), object);
    Flash()->SetMovieVisible(kMovie, true);
    Flash()->EnableMovieInput(kMovie);
    Click("mc_trackpreview.anim.btn_back");
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), cover);

    Stack()->Clear();
    EXPECT_EQ(m_map->GetHighlightedObject(), nullptr);
    EXPECT_FALSE(AuloSoundManager::GetInstance()->IsMusicPlaying());
}

}  // namespace grandprixmaptest
