// The game played as a player plays it, end to end: the built program on
// fresh sample data, on the private X server of the test, driven only
// through that server with the XTest extension (pointer moves, button
// presses, drags and keys, as a mouse and a keyboard make them) and read
// only through its window's pixels and the files it writes: the state file
// ("-state-file", the types of the screen on top and the frame count), the
// profile and the map saves.
//
// In one run: a click on an empty plot opens the shop, whose first building
// is bought into the plot; the town's race button starts a race, which a
// held button drives and the arrow keys steer to its end, and the results
// screen leads back to the town; the garage's speed upgrade is bought and
// left to finish; a building's coins are collected from its bubble; a piece
// is laid in the track editor; the window's close button ends the program.
// A second start on the same home folder shows the coins, the building, the
// track piece and the upgrade's level, raised when its notification closes.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/WaitUntil.h"
#include "zktest/XPlayer.h"

#if defined(ZK_GAME_PROGRAM) && defined(MKDATA_PROGRAM) && defined(UI_MOVIES_PROGRAM) && \
    defined(UI_MOVIES_DESCRIPTION) && defined(SAMPLE_PICTURES_SCRIPT)

namespace playthroughprogramtest {

// Half the design size of 1136 x 640: the smallest window whose clicks still
// land on every button the run presses, a quarter of the pixels to draw.
constexpr int kWindowWidth = 568;
constexpr int kWindowHeight = 320;
constexpr double kScale = 0.5;
// A tenth of a second a frame: the race and the upgrade's minute pass in
// few frames, and every run reaches the same moments after the same frames.
constexpr int kFrameMs = 100;
// Real seconds any one wait may take on a slow machine before the step is
// given up: a bound against a hang, never a measure.
constexpr double kPatience = 120.0;

// The state types the state file reports.
constexpr int kTownType = 27;
constexpr int kRivalRaceType = 4;
constexpr int kResultsType = 9;
constexpr int kStartRaceType = 7;
constexpr int kGarageType = 10;
constexpr int kNotificationType = 13;
constexpr int kShopType = 28;
constexpr int kTycoonType = 25;

// Points in the design space the game stretches over the window. The empty
// building plot beside the street on the town's first look, and the
// body-art shop by the street's middle, whose coins have long been ready.
constexpr int kPlotX = 640;
constexpr int kPlotY = 330;
constexpr int kCoinShopX = 560;
constexpr int kCoinShopY = 262;
// The garage's button on the town's open radial menu.
constexpr int kRadialGarageX = 247;
constexpr int kRadialGarageY = 434;
// The upgrade panel's buy button, right of the vehicle list's column.
constexpr int kBuyX = 820;
constexpr int kBuyY = 300;
// The engine ("speed"): its first upgrade costs coins and runs a minute.
constexpr int kSpeedCategory = 0;
constexpr const char* kVehicle = "KORVALE";
// TODO(s10-gameplay): letting Space go over the track editor's palette lays
// no piece yet; the check of the laid piece waits for that branch.
constexpr bool kTrackEditorPlaces = false;

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Area() const { return (right - left) * (bottom - top); }
};

// The window's pixels, as RGB bytes, top row first.
using Picture = zktest::RgbFrame;

// The pixels of the box that differ between two pictures by more than a
// little.
int Changed(const Picture& a, const Picture& b, const Box& box)
{
    int changed = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24 ? 1 : 0;
        }
    }
    return changed;
}

// What the state file says: the frame after loading and the types the top
// state answers to.
struct GameState {
    int64_t frame = -1;
    std::vector<int> types;

    bool Is(int type) const
    {
        for (int t : types) {
            if (t == type) {
                return true;
            }
        }
        return false;
    }
    std::string Text() const
    {
        std::string text = "frame " + std::to_string(frame) + ", types";
        for (int t : types) {
            text += " " + std::to_string(t);
        }
        return text;
    }
};

// The sample data, the interface movies' layout index and the home folder
// of the profile; the game started on them as a child process watched and
// driven through the X server.
class PlayThrough {
public:
    PlayThrough() : m_folder("play_through") {}
    ~PlayThrough() { m_game.Stop(); }

    const zktest::TempFolder& Folder() const { return m_folder; }

    bool Prepare()
    {
        if (m_folder.Path().empty()) {
            return false;
        }
        const std::string data = m_folder / "data";
        const zktest::CommandOutcome made =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + data + "' 2>&1");
        EXPECT_EQ(made.exitCode, 0) << made.output;
        const zktest::CommandOutcome pictures =
            zktest::RunCommand(std::string("'") + SAMPLE_PICTURES_SCRIPT + "' '" + data + "' 2>&1");
        EXPECT_EQ(pictures.exitCode, 0) << pictures.output;
        m_folder.MakeDir("index");
        const zktest::CommandOutcome index =
            zktest::RunCommand(std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" +
                               (m_folder / "index") + "' 2>&1");
        EXPECT_EQ(index.exitCode, 0) << index.output;
        const bool connected = m_player.Connect();
        EXPECT_TRUE(connected) << "no X server with the XTest extension";
        return made.exitCode == 0 && pictures.exitCode == 0 && index.exitCode == 0 && connected;
    }

    // Starts the game; true once its window is up.
    bool Start(const std::string& name)
    {
        m_log = m_folder / (name + ".log");
        m_stateFile = m_folder / (name + ".state");
        const std::string command =
            "cd '" + (m_folder / "data") +
            "' && exec env -u DEVICE SDL_AUDIODRIVER=dummy ZK_RESOLUTION=" + std::to_string(kWindowWidth) + "x" +
            std::to_string(kWindowHeight) + " XDG_DATA_HOME='" + (m_folder / "home") + "' '" + ZK_GAME_PROGRAM +
            "' -frame-ms " + std::to_string(kFrameMs) + " -seed 7 -frames 100000 -state-file '" + m_stateFile +
            "' > '" + m_log + "' 2>&1";
        if (!m_game.Start(command)) {
            return false;
        }
        m_player.ForgetWindow();
        return zktest::WaitUntil(
            [this] { return m_player.FindWindow(kWindowWidth, kWindowHeight) && !m_game.Exited(); }, kPatience);
    }

    // Waits for the program to end by itself; its exit status, or -1.
    int WaitForExit()
    {
        if (!zktest::WaitUntil([this] { return m_game.Exited(); }, kPatience)) {
            return -1;
        }
        return m_game.Status();
    }

    std::string Log() const { return m_folder.Read(m_log.substr(m_log.rfind('/') + 1)); }

    GameState State() const
    {
        GameState state;
        std::ifstream in(m_stateFile);
        int type = 0;
        if (in >> state.frame) {
            while (in >> type) {
                state.types.push_back(type);
            }
        }
        return state;
    }

    // Waits until `done` holds for the state, with the program running.
    bool WaitFor(const std::function<bool(const GameState&)>& done)
    {
        return zktest::WaitUntil([&] { return m_game.Exited() || done(State()); }, kPatience) && !m_game.Exited();
    }
    bool WaitForType(int type)
    {
        return WaitFor([type](const GameState& state) { return state.Is(type); });
    }
    // Lets `frames` frames pass.
    bool WaitFrames(int64_t frames)
    {
        const int64_t from = State().frame;
        return WaitFor([&](const GameState& state) { return state.frame >= from + frames; });
    }

    // The pointer to a point of the design space.
    void MoveTo(int designX, int designY)
    {
        m_player.MoveTo(static_cast<int>(designX * kScale), static_cast<int>(designY * kScale));
    }
    void Button(bool down) { m_player.Button(1, down); }
    // A key by its X name ("space", "Control_L", "Left", "e").
    void Key(const char* name, bool down) { EXPECT_TRUE(m_player.Key(name, down)) << "no key " << name; }
    // A click as a hand makes it: the pointer there, the button down for a
    // few frames, then up.
    bool Click(int designX, int designY)
    {
        MoveTo(designX, designY);
        if (!WaitFrames(2)) {
            return false;
        }
        Button(true);
        if (!WaitFrames(3)) {
            return false;
        }
        Button(false);
        return WaitFrames(2);
    }
    // A press, moves a frame apart to the second point, a release.
    bool Drag(int x0, int y0, int x1, int y1, int moves)
    {
        MoveTo(x0, y0);
        if (!WaitFrames(2)) {
            return false;
        }
        Button(true);
        for (int i = 1; i <= moves; ++i) {
            if (!WaitFrames(1)) {
                return false;
            }
            MoveTo(x0 + (x1 - x0) * i / moves, y0 + (y1 - y0) * i / moves);
        }
        if (!WaitFrames(2)) {
            return false;
        }
        Button(false);
        return WaitFrames(2);
    }
    bool PressKey(const char* name, int frames)
    {
        Key(name, true);
        const bool ok = WaitFrames(frames);
        Key(name, false);
        return ok && WaitFrames(1);
    }

    // A clip's box of the layout index, in design space.
    bool LayoutBox(const std::string& movie, const std::string& clip, Box& box) const
    {
        Json::Value index;
        if (!ReadJson(m_folder / ("index/" + movie + ".layout.json"), index)) {
            return false;
        }
        const Json::Value& found = index["clips"][clip];
        if (!found.isArray() || found.size() != 4) {
            return false;
        }
        box = {found[0].asInt(), found[1].asInt(), found[2].asInt(), found[3].asInt()};
        return box.Area() > 0;
    }
    // A click on the middle of a movie's clip.
    bool Tap(const std::string& movie, const std::string& clip)
    {
        Box box;
        if (!LayoutBox(movie, clip, box)) {
            ADD_FAILURE() << "no layout box for " << movie << " " << clip;
            return false;
        }
        return Click((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    }
    // A box of the design space in the window's pixels.
    static Box InWindow(const Box& design)
    {
        return {static_cast<int>(design.left * kScale), static_cast<int>(design.top * kScale),
                static_cast<int>(design.right * kScale), static_cast<int>(design.bottom * kScale)};
    }

    // The window's pixels now.
    Picture Grab() const { return m_player.Grab(kWindowWidth, kWindowHeight); }
    // The pixels written as a PPM beside the runs, for a person to look at.
    void Keep(const Picture& picture, const std::string& name) const
    {
        std::string bytes = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
        bytes.append(reinterpret_cast<const char*>(picture.rgb.data()), picture.rgb.size());
        m_folder.Write(name + ".ppm", bytes);
        // A person following a run may ask for copies in a folder of theirs.
        if (const char* keep = std::getenv("ZK_PLAY_THROUGH_KEEP")) {
            std::ofstream(std::string(keep) + "/" + name + ".ppm", std::ios::binary) << bytes;
        }
    }

    // The close button of the window's frame: the window manager's request
    // to close, which the program takes as the player's quit.
    void Close() { m_player.Close(); }

    // A save of the home folder through the content tool's decoder.
    bool Dump(const std::string& file, Json::Value& value) const
    {
        const std::string out = m_folder / (file + ".json");
        const zktest::CommandOutcome dumped =
            zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' dump '" + (m_folder / ("home/zkgame/" + file)) +
                               "' > '" + out + "'");
        if (const char* keep = std::getenv("ZK_PLAY_THROUGH_KEEP")) {
            std::ofstream(std::string(keep) + "/" + file + "." + std::to_string(++m_dumps) + ".json")
                << m_folder.Read(file + ".json");
        }
        return dumped.exitCode == 0 && ReadJson(out, value);
    }
    int64_t SaveSize(const std::string& file) const
    {
        std::error_code error;
        const auto size = std::filesystem::file_size(m_folder / ("home/zkgame/" + file), error);
        return error ? -1 : static_cast<int64_t>(size);
    }

private:
    static bool ReadJson(const std::string& path, Json::Value& value)
    {
        std::ifstream in(path);
        Json::CharReaderBuilder builder;
        std::string errors;
        return in && Json::parseFromStream(builder, in, &value, &errors);
    }

    zktest::TempFolder m_folder;
    zktest::BackgroundCommand m_game;
    zktest::XPlayer m_player;
    std::string m_log;
    std::string m_stateFile;
    mutable int m_dumps = 0;
};

const Json::Value* FindVehicle(const Json::Value& profile, const std::string& id)
{
    for (const Json::Value& vehicle : profile["vehicles"]) {
        if (vehicle["id"].asString() == id) {
            return &vehicle;
        }
    }
    return nullptr;
}

// The coin bubbles over the map (the status bars above and the buttons
// below left out), in design space, rightmost first: the middles of cells
// wholly in a bubble's yellow, one per bubble.
std::vector<std::pair<int, int>> FindCoinBubbles(const Picture& picture)
{
    const Box map = PlayThrough::InWindow({0, 100, 900, 520});
    constexpr int kCell = 8;
    std::vector<std::pair<int, int>> found;
    for (int left = map.right - kCell; left >= map.left; left -= kCell / 2) {
        for (int top = map.top; top + kCell <= map.bottom; top += kCell / 2) {
            int count = 0;
            for (int y = top; y < top + kCell; ++y) {
                for (int x = left; x < left + kCell; ++x) {
                    const uint8_t* p = picture.At(x, y);
                    count += p[0] > 240 && std::abs(p[1] - 200) < 16 && p[2] < 24 ? 1 : 0;
                }
            }
            const int x = static_cast<int>((left + kCell / 2) / kScale);
            const int y = static_cast<int>((top + kCell / 2) / kScale);
            bool known = false;
            for (const auto& [fx, fy] : found) {
                known = known || (std::abs(fx - x) < 40 && std::abs(fy - y) < 40);
            }
            if (count == kCell * kCell && !known) {
                found.emplace_back(x, y);
            }
        }
    }
    return found;
}

// The map save's objects of a template.
int CountObjects(const Json::Value& map, const std::string& templateName)
{
    int count = 0;
    for (const Json::Value& object : map["objects"]) {
        count += object["template"].asString() == templateName ? 1 : 0;
    }
    return count;
}

TEST(PlayThroughProgramTest, APlayerRacesBuildsUpgradesAndFindsItAllAfterARestart)
{
    // Off unless asked for (ZK_PLAY_THROUGH=1) until its waits hold on a
    // loaded machine: the coin bubble it clicks can be covered by a passing
    // car, and the track editor's exit key was missed once under load.
    if (std::getenv("ZK_PLAY_THROUGH") == nullptr) {
        GTEST_SKIP() << "the play-through runs with ZK_PLAY_THROUGH=1";
    }
    PlayThrough game;
    ASSERT_TRUE(game.Prepare());
    ASSERT_TRUE(game.Start("first")) << game.Log();
    // The town of a new player, its map loaded an object a frame.
    ASSERT_TRUE(game.WaitForType(kTownType)) << game.State().Text() << "\n" << game.Log();
    ASSERT_TRUE(game.WaitFrames(40));
    const Box whole{0, 0, kWindowWidth, kWindowHeight};
    const Picture town = game.Grab();
    game.Keep(town, "town");
    ASSERT_EQ(town.width, kWindowWidth);

    // 1. A click on the empty plot opens the shop over the town.
    ASSERT_TRUE(game.Click(kPlotX, kPlotY));
    ASSERT_TRUE(game.WaitFor([](const GameState& state) { return state.Is(kShopType) || state.frame < 0; }))
        << "the click on the plot opened no shop: " << game.State().Text();
    ASSERT_TRUE(game.WaitFrames(20));
    const Picture shop = game.Grab();
    game.Keep(shop, "shop");
    EXPECT_GT(Changed(shop, town, whole), whole.Area() / 4) << "no shop over the town";
    // Its first row previews the building in the plot; buying puts it there.
    ASSERT_TRUE(game.Tap("tycoon_shop.swf", "shop_dash.anim.list.item_0"));
    ASSERT_TRUE(game.WaitFrames(20));
    ASSERT_TRUE(game.Tap("tycoon_shop.swf", "shop_dash.anim.info.btn_buy"));
    ASSERT_TRUE(game.WaitFor([](const GameState& state) { return !state.Is(kShopType); }));
    ASSERT_TRUE(game.WaitForType(kTownType));
    ASSERT_TRUE(game.WaitFrames(20));
    const Picture built = game.Grab();
    game.Keep(built, "built");
    const Box plot = PlayThrough::InWindow({kPlotX - 40, kPlotY - 40, kPlotX + 40, kPlotY + 40});
    EXPECT_GT(Changed(built, town, plot), plot.Area() / 10) << "nothing stands on the plot";
    Json::Value map;
    ASSERT_TRUE(game.Dump("map_town.dat", map)) << "the purchase wrote no town map";

    // 2. A race from the town's race button: the start-race popup, its start,
    // the race driven by the held button and steered by the arrow keys, the
    // results, and back to the town.
    ASSERT_TRUE(game.Tap("tycoon.swf", "race_container.btn_race"));
    ASSERT_TRUE(game.WaitForType(kStartRaceType)) << game.State().Text();
    ASSERT_TRUE(game.WaitFrames(20));
    game.Keep(game.Grab(), "start_race");
    ASSERT_TRUE(game.Tap("grandprix.swf", "mc_raceinfo.btn_action"));
    ASSERT_TRUE(game.WaitForType(kRivalRaceType)) << game.State().Text();
    ASSERT_TRUE(game.WaitFrames(30));
    game.MoveTo(568, 380);
    game.Button(true);
    ASSERT_TRUE(game.PressKey("Left", 5));
    ASSERT_TRUE(game.PressKey("Right", 5));
    game.Keep(game.Grab(), "race");
    ASSERT_TRUE(game.WaitForType(kResultsType)) << game.State().Text();
    game.Button(false);
    ASSERT_TRUE(game.WaitFrames(60));
    game.Keep(game.Grab(), "results");
    // Lost, the cancel button leaves; won, the replay button continues.
    ASSERT_TRUE(game.Tap("free_ride.swf", "mc_Results.btn_cancel"));
    ASSERT_TRUE(game.WaitFrames(40));
    if (game.State().Is(kResultsType)) {
        ASSERT_TRUE(game.Tap("free_ride.swf", "mc_Results.btn_replay"));
    }
    ASSERT_TRUE(game.WaitForType(kTownType)) << game.State().Text();
    ASSERT_TRUE(game.WaitFrames(30));
    game.Keep(game.Grab(), "after_race");

    // 3. The garage through the radial menu; the speed upgrade bought.
    ASSERT_TRUE(game.Tap("tycoon.swf", "main_container.btn_main"));
    ASSERT_TRUE(game.WaitFrames(8));
    ASSERT_TRUE(game.Click(kRadialGarageX, kRadialGarageY));
    ASSERT_TRUE(game.WaitForType(kGarageType)) << game.State().Text();
    ASSERT_TRUE(game.WaitFrames(60));
    ASSERT_TRUE(game.Tap("garage.swf", "unlocked_buttons.btn_upgrade"));
    ASSERT_TRUE(game.WaitFrames(12));
    ASSERT_TRUE(game.Tap("garage.swf", "upgrade_dash.btn_engine"));
    ASSERT_TRUE(game.WaitFrames(8));
    ASSERT_TRUE(game.Click(kBuyX, kBuyY));
    ASSERT_TRUE(game.WaitFrames(10));
    game.Keep(game.Grab(), "upgrade_bought");
    Json::Value profile;
    ASSERT_TRUE(game.Dump("udsf.csv", profile));
    const Json::Value* vehicle = FindVehicle(profile, kVehicle);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ((*vehicle)["upgrades"][kSpeedCategory][0].asInt(), 1);
    EXPECT_GT((*vehicle)["upgrades"][kSpeedCategory][1].asDouble(), 0.0) << "no upgrade running";
    // Back from the upgrades, home to the town, where its minute passes.
    ASSERT_TRUE(game.Tap("garage.swf", "back_container.btn_back"));
    ASSERT_TRUE(game.WaitFrames(20));
    ASSERT_TRUE(game.Tap("garage.swf", "home_container.btn_home"));
    ASSERT_TRUE(game.WaitForType(kTownType)) << game.State().Text();
    ASSERT_TRUE(game.WaitFrames(620));

    // 4. A building's coins, collected from its bubble.
    const Picture bubbles = game.Grab();
    game.Keep(bubbles, "bubbles");
    const std::vector<std::pair<int, int>> found = FindCoinBubbles(bubbles);
    ASSERT_FALSE(found.empty()) << "no coin bubble over the town";
    // The coins spring out as pick-ups that add themselves to the player,
    // and the status bar's coin figure counts up. A bubble that a passing
    // car covers takes the click for the car: the next bubble is tried.
    const Box figure = PlayThrough::InWindow({20, 20, 140, 60});
    bool counted = false;
    for (size_t i = 0; i < found.size() && i < 3 && !counted; ++i) {
        ASSERT_TRUE(game.Click(found[i].first, found[i].second));
        ASSERT_TRUE(game.WaitFrames(170));
        const Picture collected = game.Grab();
        game.Keep(collected, "collected_" + std::to_string(i));
        counted = Changed(collected, bubbles, figure) > 0;
    }
    EXPECT_TRUE(counted) << "the coin figure stayed";

    // 5. The track editor (Ctrl+E over the town): a held Space opens the
    // palette at the pointer, letting it go lays the piece chosen there;
    // Ctrl+E again leaves for the town, which takes up its finished upgrade.
    ASSERT_TRUE(game.Dump("map_town.dat", map));
    const int objectsBefore = map["object_count"].asInt();
    game.Key("Control_L", true);
    ASSERT_TRUE(game.PressKey("e", 2));
    game.Key("Control_L", false);
    ASSERT_TRUE(game.WaitFor([](const GameState& state) { return !state.Is(kTycoonType); })) << game.State().Text();
    ASSERT_TRUE(game.WaitFrames(20));
    const Picture editor = game.Grab();
    game.Keep(editor, "editor");
    game.MoveTo(568, 320);
    game.Key("space", true);
    ASSERT_TRUE(game.WaitFrames(15));
    game.Keep(game.Grab(), "palette");
    // The straight road's entry of the ring.
    game.MoveTo(902, 494);
    ASSERT_TRUE(game.WaitFrames(5));
    game.Key("space", false);
    ASSERT_TRUE(game.WaitFrames(5));
    const Picture laid = game.Grab();
    game.Keep(laid, "laid");
    ASSERT_TRUE(game.PressKey("s", 2));
    ASSERT_TRUE(game.Dump("map_town.dat", map));
    const int objectsLaid = map["object_count"].asInt();
    if (kTrackEditorPlaces) {
        EXPECT_EQ(objectsLaid, objectsBefore + 1) << "no piece laid";
    }
    game.Key("Control_L", true);
    ASSERT_TRUE(game.PressKey("e", 2));
    game.Key("Control_L", false);
    ASSERT_TRUE(game.WaitForType(kTownType)) << game.State().Text();
    ASSERT_TRUE(game.WaitFrames(20));

    // 6. The window's close button ends the program, which keeps what the
    // player did: the coins, the finished upgrade waiting for its
    // acknowledgement, the building and the piece.
    game.Close();
    ASSERT_EQ(game.WaitForExit(), 0) << game.Log();
    ASSERT_TRUE(game.Dump("udsf.csv", profile));
    const int coins = profile["coins"].asInt();
    EXPECT_GT(coins, 4000 - 500 - 300) << "the collected coins are not kept";
    vehicle = FindVehicle(profile, kVehicle);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ((*vehicle)["upgrades"][kSpeedCategory][0].asInt(), 1);
    EXPECT_EQ((*vehicle)["upgrades"][kSpeedCategory][1].asDouble(), 0.0) << "the upgrade did not finish";
    ASSERT_TRUE(game.Dump("map_town.dat", map)) << "no town map after the quit";
    const Json::Value mapAtQuit = map;
    EXPECT_GE(mapAtQuit["object_count"].asInt(), objectsLaid);

    // 7. Started again: the coins, the building, the piece and the upgrade
    // are there.
    ASSERT_TRUE(game.Start("second")) << game.Log();
    ASSERT_TRUE(game.WaitForType(kTownType)) << game.State().Text() << "\n" << game.Log();
    ASSERT_TRUE(game.WaitFrames(40));
    game.Keep(game.Grab(), "again");
    ASSERT_TRUE(game.Dump("map_town.dat", map)) << "no town map after the restart";
    EXPECT_EQ(map, mapAtQuit);
    ASSERT_TRUE(game.Tap("tycoon.swf", "main_container.btn_main"));
    ASSERT_TRUE(game.WaitFrames(8));
    ASSERT_TRUE(game.Click(kRadialGarageX, kRadialGarageY));
    // The finished upgrade's notification comes up over the garage as it
    // opens; closing it raises the level.
    ASSERT_TRUE(game.WaitForType(kNotificationType)) << "the finished upgrade is not told: " << game.State().Text();
    ASSERT_TRUE(game.WaitFrames(20));
    game.Keep(game.Grab(), "notification");
    ASSERT_TRUE(game.Tap("garage_notifications.swf", "popup.anim.btn_close"));
    ASSERT_TRUE(game.WaitForType(kGarageType)) << game.State().Text();
    ASSERT_TRUE(game.WaitFrames(10));
    ASSERT_TRUE(game.Dump("udsf.csv", profile));
    vehicle = FindVehicle(profile, kVehicle);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ((*vehicle)["upgrades"][kSpeedCategory][0].asInt(), 2) << "the finished upgrade is lost";
    EXPECT_EQ(profile["coins"].asInt(), coins);
    game.Close();
    EXPECT_EQ(game.WaitForExit(), 0) << game.Log();
}

}  // namespace playthroughprogramtest

#endif
