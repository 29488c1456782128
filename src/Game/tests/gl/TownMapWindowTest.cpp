// The sample maps the content tool writes, loaded through the map manager
// and drawn from a fixed camera. The starting town: each building's colour
// where its grid position projects, the background's around them, and a
// screen point over a building picks it. The first track: the placement grid
// lies around the start piece on the track's scenery, and the scenery's
// crowds stand on both.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/SceneCache.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Town/Building.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameWindowSampleData.h"
#include "GameWindowTest.h"
#include "tessel/IDevice.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CImage.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/io/Fs.h"
#include "zktest/RunProgram.h"

namespace townmapwindowtest {

using tessel::core::vector2di;
using tessel::core::vector3df;

// The window, the camera's aspect ratio and the indexing of the pixels read back all take their
// size from these two.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
// The largest difference allowed in one channel, inclusive: 217 matches 209 to 225.
constexpr int kTolerance = 8;

// The flat colours of the model kit's town description, in bytes.
struct Colour {
    // Compared whole with an object's template name, so a longer name with the same beginning does
    // not match.
    const char* name;
    int rgb[3];
};
// The town test expects six matches in all, one object for each entry; a change here or a second
// copy on the map changes that count.
constexpr Colour kBuildings[] = {
    {"BDG_US_COURT", {217, 209, 179}}, {"BDG_US_MOTEL", {230, 153, 64}},   {"BDG_US_CURIOS", {140, 89, 191}},
    {"BDG_US_GARAGE", {77, 115, 179}}, {"BDG_US_BODYART", {217, 89, 153}}, {"BDG_US_S_STADIUM", {204, 51, 51}},
};
constexpr int kBackground[3] = {77, 191, 77};
// Ground points (cells) with no object on them, outside the grid.
const vector3df kOpenGround[] = {{7.5f, 0, -5}, {-5, 0, -5}, {7.5f, 0, 1.5f}, {-5, 0, 5}};

// The flat colours of the model kit's grid, scenery and crowds, in bytes.
constexpr int kGrid[3] = {184, 204, 158};
constexpr int kScenery[3] = {166, 133, 77};
constexpr int kStand[3] = {140, 140, 148};
constexpr int kRedShirt[3] = {217, 51, 51};
constexpr int kBlueShirt[3] = {51, 102, 230};
constexpr int kYellowShirt[3] = {242, 204, 38};
constexpr int kSkin[3] = {237, 191, 153};

// Reads the first three bytes at `pixel` and ignores alpha. Each channel has to be within the
// tolerance by itself; differences are not summed.
bool Near(const uint8_t* pixel, const int rgb[3])
{
    for (int c = 0; c < 3; ++c) {
        if (std::abs(pixel[c] - rgb[c]) > kTolerance) {
            return false;
        }
    }
    return true;
}

class TownMapWindowTest : public gamewindowtest::GameWindowTest {
protected:
    TownMapWindowTest() : GameWindowTest("game_town_map", kWidth, kHeight) {}

    // The sample files are written before the base class's SetUp, so they are already in the
    // folder when it runs. The element templates are loaded here by hand, before a test starts
    // loading its map.
    void SetUp() override
    {
        ASSERT_TRUE(gamewindowtest::WriteMinimalSampleData(folder));
        folder.MakeDir("home");
        GameWindowTest::SetUp();
        // A fatal failure in the base class's SetUp returns from that function alone, so it has to
        // be asked for here before the device is used.
        if (HasFatalFailure()) {
            return;
        }
        scenes = device->getSceneManager();
        game->SetSceneManager(scenes);
        ASSERT_NE(zkf::Fs::GetInstance(), nullptr);
        zkf::Fs::GetInstance()->SetDataDir(folder.Path().c_str());
        zkf::Fs::GetInstance()->SetHomeDir((folder / "home").c_str());
        TutorialManager::GetInstance()->SetStep(61);
        const std::string templates = folder.Read("element_templates.data");
        ASSERT_TRUE(DataManager::GetInstance()->LoadList(DataManager::kElementTemplates,
                                                         reinterpret_cast<const uint8_t*>(templates.data()),
                                                         static_cast<int64_t>(templates.size())));
        // Eye and target share their x, so the view is not turned sideways. It drops 5200 over
        // 2900 units of z, about 61 degrees down, and the target is some 5950 units away, well
        // inside the far value of 20000.
        camera = new tessel::scene::CCameraSceneNode(-1, vector3df(600, 5200, -2600), vector3df(600, 0, 300));
        scenes->getRootSceneNode()->addChild(camera.get());
        // Without the cast the integer division 160 / 120 would give 1 instead of 1.33, and the
        // picture would be stretched.
        camera->setAspectRatio(static_cast<float>(kWidth) / kHeight);
        camera->setFarValue(20000.0f);
        scenes->setActiveCamera(camera.get());
    }
    // The managers go first, while the scene manager is still there, then the scene's nodes, the
    // camera and the scene cache. The base class's TearDown comes last because the steps before it
    // still use `scenes` and `game`.
    void TearDown() override
    {
        TycoonObjectManager::DestroyInstance();
        TycoonMapManager::DestroyInstance();
        DataManager::DestroyInstance();
        UserData::DestroyInstance();
        TutorialManager::DestroyInstance();
        // TearDown also runs when SetUp stopped early, and `scenes` is still null then; the check
        // of `game` below covers the same case.
        if (scenes != nullptr) {
            scenes->setActiveCamera(nullptr);
            scenes->getRootSceneNode()->removeAll();
        }
        camera = nullptr;
        SceneCache::DeleteInstance();
        if (game) {
            game->SetSceneManager(nullptr);
        }
        GameWindowTest::TearDown();
    }

    // The scene drawn and read back, top row first, RGBA.
    std::vector<uint8_t> Draw()
    {
        // The failure paths return an empty vector, since a function with a result cannot use
        // ASSERT. Callers therefore check the size, 160 * 120 * 4 = 76800 bytes, before indexing.
        std::vector<uint8_t> pixels;
        if (!driver->beginScene()) {
            ADD_FAILURE() << "no scene";
            return pixels;
        }
        // Black is outside the tolerance of every colour the tests look for, so a pixel nothing
        // was drawn on cannot pass.
        driver->setClearColor(tessel::video::SColor(255, 0, 0, 0));
        driver->clearBuffers(7);
        scenes->update(16.0f);
        scenes->drawAll();
        // Taken before endScene, while the frame is still open. The copy below needs at least
        // kWidth by kHeight pixels of four bytes each.
        boost::intrusive_ptr<tessel::video::CImage> image = driver->captureScreen(tessel::core::recti());
        driver->endScene();
        if (!image) {
            ADD_FAILURE() << "no capture";
            return pixels;
        }
        // Copied row by row because the image's pitch may be larger than the 640 bytes of a row;
        // the result is packed without gaps.
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* row = image->getData() + size_t(y) * image->getPitch();
            pixels.insert(pixels.end(), row, row + kWidth * 4);
        }
        return pixels;
    }
    // The camera moved to look from `eye` at `target` (world units).
    void LookFrom(const vector3df& eye, const vector3df& target)
    {
        camera->setPosition(eye);
        camera->setTarget(target);
    }
    // Takes cells, not world units as LookFrom does, and scales them itself. The point can lie
    // outside the window, so callers check it before reading a pixel. Both tests call it after
    // Draw without moving the camera in between, so the points fit the picture.
    vector2di Project(const vector3df& grid) const
    {
        return scenes->getCollisionManager()->getScreenPointFromPosition(grid * TycoonObject::kCellUnits, camera.get());
    }

    // Borrowed from the device, not owned; null until SetUp has fetched it.
    tessel::scene::CSceneManager* scenes = nullptr;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera;
};

TEST_F(TownMapWindowTest, TheStartingTownShowsItsBuildingsOnTheBackgroundAndPicksThem)
{
    TycoonMapManager* maps = TycoonMapManager::GetInstance();
    maps->LoadMapStart("map_town");
    // A step returns true once the load is done. The limit turns a load that never ends into a
    // failure of the next check instead of a hang.
    for (int step = 0; step < 1000 && !maps->LoadMapStep(); ++step) {}
    ASSERT_FALSE(maps->IsMapLoadPending());
    ASSERT_GT(DataManager::GetInstance()->town_decorations.size(), 10u);
    const std::vector<uint8_t> pixels = Draw();
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
    // Point (10, 2) is at byte (2 * 160 + 10) * 4 = 1320. A negative coordinate would give an
    // address outside the buffer, so onScreen has to be asserted first.
    const auto at = [&](const vector2di& point) { return pixels.data() + (size_t(point.Y) * kWidth + point.X) * 4; };
    const auto onScreen = [](const vector2di& point) {
        return point.X >= 0 && point.X < kWidth && point.Y >= 0 && point.Y < kHeight;
    };

    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    int buildings = 0;
    for (const std::unique_ptr<TycoonObject>& object : DataManager::GetInstance()->town_decorations) {
        for (const Colour& colour : kBuildings) {
            if (object->GetTemplateName() != colour.name) {
                continue;
            }
            SCOPED_TRACE(colour.name);
            ++buildings;
            const vector2di point = Project(object->GetPosition());
            ASSERT_TRUE(onScreen(point)) << point.X << "," << point.Y;
            const uint8_t* pixel = at(point);
            EXPECT_TRUE(Near(pixel, colour.rgb)) << "at " << point.X << "," << point.Y << ": " << int(pixel[0]) << " "
                                                 << int(pixel[1]) << " " << int(pixel[2]);
            // Compares addresses, so another object of the same template would not do.
            EXPECT_EQ(objects->pickObjectOnScreen(point), object.get());
            EXPECT_EQ(objects->PickAtGround(point), object.get()) << "the ground under it too";
        }
    }
    // A building missing from the map would skip its checks above without failing them; this count
    // catches it.
    EXPECT_EQ(buildings, 6);
    for (const vector3df& ground : kOpenGround) {
        SCOPED_TRACE(ground.X);
        SCOPED_TRACE(ground.Z);
        const vector2di point = Project(ground);
        ASSERT_TRUE(onScreen(point)) << point.X << "," << point.Y;
        const uint8_t* pixel = at(point);
        EXPECT_TRUE(Near(pixel, kBackground)) << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
        EXPECT_EQ(objects->pickObjectOnScreen(point), nullptr);
    }
}

TEST_F(TownMapWindowTest, TheTrackLiesOnItsGridAndSceneryWithItsCrowds)
{
    // The town's view moved by 300 in x and 1200 in z, with the same height and tilt.
    LookFrom(vector3df(900, 5200, -1400), vector3df(900, 0, 1500));
    TycoonMapManager* maps = TycoonMapManager::GetInstance();
    maps->LoadMapStart("map_track_1");
    for (int step = 0; step < 1000 && !maps->LoadMapStep(); ++step) {}
    ASSERT_FALSE(maps->IsMapLoadPending());
    const std::vector<uint8_t> pixels = Draw();
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 4);
    const auto at = [&](const vector2di& point) { return pixels.data() + (size_t(point.Y) * kWidth + point.X) * 4; };

    // Free ground (tiles) inside the grid's 5 x 5 tiles around the start
    // piece (3, 0, 6) and outside it: the pixel over it; the crowds' places:
    // a pixel of the crowd's colours within two of it (a crowd is a few
    // pixels across from this far).
    const struct {
        vector3df tile;
        // Half the side of the square searched: 0 reads the one pixel, 2 reads 5 x 5 = 25.
        int reach;
        // Alternatives: one pixel near any one of them is enough.
        std::vector<const int*> colours;
    } probes[] = {
        {{2.5f, 0, 4.5f}, 0, {kGrid}},
        {{5, 0, 4.5f}, 0, {kGrid}},
        {{6.5f, 0, 11}, 0, {kScenery}},
        {{-1.5f, 0, 6}, 0, {kScenery}},
        {{4, 0, 7.5f}, 2, {kStand, kRedShirt, kSkin}},
        {{6.5f, 0, 7.5f}, 2, {kStand, kBlueShirt, kSkin}},
        {{-1.5f, 0, 3}, 2, {kStand, kYellowShirt, kSkin}},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(testing::Message() << probe.tile.X << ", " << probe.tile.Z);
        const vector2di point = Project(probe.tile);
        // Keeps the whole square inside the picture: with a reach of 2, x may be 2 to 157, and 157
        // + 2 is the last column, 159.
        ASSERT_TRUE(point.X >= probe.reach && point.X < kWidth - probe.reach && point.Y >= probe.reach &&
                    point.Y < kHeight - probe.reach)
            << point.X << "," << point.Y;
        bool matched = false;
        for (int dy = -probe.reach; dy <= probe.reach; ++dy) {
            for (int dx = -probe.reach; dx <= probe.reach; ++dx) {
                for (const int* colour : probe.colours) {
                    matched = matched || Near(at(vector2di(point.X + dx, point.Y + dy)), colour);
                }
            }
        }
        // The message shows the middle pixel, although the match may come from anywhere in the
        // square.
        const uint8_t* pixel = at(point);
        EXPECT_TRUE(matched) << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]);
    }
}

}  // namespace townmapwindowtest
