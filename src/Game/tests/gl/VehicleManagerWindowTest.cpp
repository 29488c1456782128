// The menu vehicle displays as a person sees them: the stage rendered into
// its target on the GL the display offers and drawn into a real window, read
// back. The vehicles are the model kit's menu vehicle in the fixtures' paints,
// drawn by the paint's plain technique, so a body pixel is its paint colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Game/Actors/DialogVehicle.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/Game.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "GameTestDevice.h"
#include "GameWindowDevice.h"
#include "GameWindowSampleData.h"
#include "MenuVehicleFixture.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/DisplayCallbackInfo.h"
#include "tessel/IDevice.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/input/InputManager.h"
#include "zktest/Picture.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/XWindows.h"
#include "zktest/tessel/DefaultEffects.h"

#if defined(MODELKIT_PROGRAM) && defined(MODELKIT_MODELS) && defined(SWFCORE_EFFECTS_DIR)

namespace vehiclemanagerwindowtest {

constexpr int kWidth = 568;
constexpr int kHeight = 320;
constexpr int kTolerance = 10;

struct Rgb {
    int r, g, b;
};
// The screen under the image.
constexpr Rgb kScreen = {60, 160, 90};
// The fixtures' paints as the window shows them.
constexpr Rgb kKorvale = {217, 31, 26};
// The badges' colours.
constexpr Rgb kNewBadge = {250, 220, 20};
constexpr Rgb kLockBadge = {20, 220, 250};

Rgb Times(const Rgb& colour, int factor)
{
    return {colour.r * factor / 255, colour.g * factor / 255, colour.b * factor / 255};
}

class VehicleManagerWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zktest::PrepareXlibForThreads(); }
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_TRUE(menuvehiclefixture::WriteShared(folder, SWFCORE_EFFECTS_DIR));
        for (const menuvehiclefixture::Vehicle& vehicle : menuvehiclefixture::Characters()) {
            ASSERT_TRUE(menuvehiclefixture::WriteVehicle(folder, vehicle));
        }
        ASSERT_TRUE(
            zktest::WritePng(folder / "new_badge.png", zktest::Picture(24, 16, kNewBadge.r, kNewBadge.g, kNewBadge.b)));
        ASSERT_TRUE(
            zktest::WritePng(folder / "lock.png", zktest::Picture(24, 16, kLockBadge.r, kLockBadge.g, kLockBadge.b)));
        ASSERT_TRUE(window.Open(folder.Path(), kWidth, kHeight));
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(window.driver, folder / "DefaultEffects.bdae"));
        Game* game = Game::CreateInstance();
        game->SetVideoDriver(window.driver);
        game->SetSceneManager(window.device->getSceneManager());
        GameOptionsRegistry& options = GameOptionsRegistry::GetInstance();
        if (!options.SetInt("CarouselCacheSize", 2)) {
            options.AddInt("CarouselCacheSize", 2);
        }
    }
    void TearDown() override
    {
        FlashManager::DestroyInstance();
        DialogVehicleManager::DestroyInstance();
        SelectionVehicleManager::DestroyInstance();
        if (Game* game = Game::GetInstance()) {
            game->SetSceneManager(nullptr);
            game->SetVideoDriver(nullptr);
        }
        Game::DestroyInstance();
        window.Close();
    }

    // The game's scene update of a frame, which places the stages' nodes as
    // it does the rest of the main scene.
    void Frame(int64_t dt) { window.device->getSceneManager()->update(static_cast<float>(dt)); }
    // The window cleared to the screen colour, `draw`, read back as RGB rows.
    std::vector<uint8_t> Draw(const std::function<void()>& draw)
    {
        return window.DrawFrame(tessel::video::SColor(255, kScreen.r, kScreen.g, kScreen.b), draw, 3);
    }
    static const uint8_t* At(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return pixels.data() + (size_t(y) * kWidth + size_t(x)) * 3;
    }
    static bool Near(const uint8_t* p, const Rgb& c, int tolerance = kTolerance)
    {
        return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance &&
               std::abs(p[2] - c.b) <= tolerance;
    }
    // Pixels of the rows [top, bottom) near the colour.
    static int Count(const std::vector<uint8_t>& pixels, const Rgb& colour, int top = 0, int bottom = kHeight)
    {
        int count = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                count += Near(At(pixels, x, y), colour) ? 1 : 0;
            }
        }
        return count;
    }
    // The manager's colour texture as RGBA, straight from its target.
    static std::vector<uint8_t> ReadTarget(VehicleManager* manager, tessel::video::IVideoDriver* driver)
    {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        driver->pushRenderTarget(manager->GetRenderTarget().renderTarget);
        const bool read = driver->readPixelsChecked(tessel::core::recti(0, 0, kWidth, kHeight),
                                                    tessel::video::EPF_R8G8B8A8, 0, pixels.data(), 0, 0, false);
        driver->popRenderTarget();
        EXPECT_TRUE(read);
        return pixels;
    }

    zktest::TempFolder folder{"vehicle_manager_window"};
    gamewindowtest::GameWindowDevice window;
};

// A shown vehicle shows only after an update and a render that follow its
// show; a render that skips drawing leaves the target transparent black;
// nothing is drawn before the first render nor after ClearImage, until a
// rectangle is set and the stage rendered again.
TEST_F(VehicleManagerWindowTest, TheImageShowsAfterAnUpdateAndARenderAndNotAfterAClear)
{
    DialogVehicleManager* manager = DialogVehicleManager::GetInstance();
    ASSERT_TRUE(manager->GetRenderTarget().renderTarget);
    manager->AttachToScene();
    ASSERT_TRUE(manager->IsAttachedToScene());
    EXPECT_EQ(manager->GetDisplayRect(), tessel::core::recti(0, 0, kWidth, kHeight));

    enum Step { kShow, kUpdate, kRender, kSkipRender, kClearImage, kSetRect };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        bool shows;    // KORVALE's paint in the window
        bool skipped;  // the target cleared to transparent black
    };
    const Row rows[] = {
        {"nothing rendered yet", {}, false, false},
        {"shown and rendered before an update", {kShow, kRender}, false, false},
        {"then updated, not rendered", {kUpdate}, false, false},
        {"then rendered", {kRender}, true, false},
        {"rendered without drawing", {kSkipRender}, false, true},
        {"rendered again", {kRender}, true, false},
        {"cleared", {kClearImage}, false, false},
        {"cleared, rendered", {kRender}, false, false},
        {"a rectangle set again", {kSetRect, kRender}, true, false},
        {"shown again, rendered", {kShow, kRender}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> pixels = Draw([&] {
            for (Step step : row.steps) {
                switch (step) {
                case kShow:
                    manager->HideAll();
                    manager->Show("KORVALE", tessel::core::vector3df(0, 0, 0), 90.0f, false, false, false);
                    break;
                case kUpdate:
                    manager->Update(16);
                    Frame(16);
                    break;
                case kRender:
                    manager->RenderToTexture(nullptr, false);
                    break;
                case kSkipRender:
                    manager->RenderToTexture(nullptr, true);
                    break;
                case kClearImage:
                    manager->ClearImage();
                    break;
                case kSetRect:
                    manager->SetDisplayRect(tessel::core::recti(0, 0, kWidth, kHeight));
                    break;
                }
            }
            manager->DrawImage();
        });
        ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight * 3);
        if (row.shows) {
            EXPECT_GT(Count(pixels, kKorvale), 500);
        } else {
            EXPECT_EQ(Count(pixels, kKorvale), 0);
        }
        // Around the vehicle the image is transparent.
        EXPECT_TRUE(Near(At(pixels, 2, 2), kScreen));
        if (!row.shows) {
            EXPECT_EQ(Count(pixels, kScreen), kWidth * kHeight);
        }
        if (row.skipped) {
            const std::vector<uint8_t> target = ReadTarget(manager, window.driver);
            size_t nonZero = 0;
            for (uint8_t byte : target) {
                nonZero += byte != 0 ? 1 : 0;
            }
            EXPECT_EQ(nonZero, 0u);
        }
    }
}

// With the fade on, the corner colours start at the fade colour and move to
// opaque white as updates take the fade from 1 to 0; the image is tinted
// by them.
TEST_F(VehicleManagerWindowTest, TheFadeTakesTheCornersFromItsColourToWhite)
{
    SelectionVehicleManager* carousel = SelectionVehicleManager::GetInstance();
    ASSERT_TRUE(carousel->IsFadeEnabled());
    carousel->AttachToScene();
    carousel->Add("KORVALE");
    carousel->SnapTo(0);
    carousel->Prime();
    carousel->StartFade(tessel::video::SColor(255, 128, 128, 128));
    const struct {
        int64_t dt;
        float fade;
        int grey;
    } rows[] = {{0, 1.0f, 128}, {500, 0.5f, 191}, {500, 0.0f, 255}, {16, 0.0f, 255}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dt);
        const std::vector<uint8_t> pixels = Draw([&] {
            carousel->Update(row.dt);
            Frame(row.dt);
            carousel->RenderToTexture(nullptr, false);
            carousel->DrawImage();
        });
        EXPECT_FLOAT_EQ(carousel->GetFade(), row.fade);
        for (int corner = 0; corner < 4; ++corner) {
            EXPECT_EQ(carousel->GetVertexColours()[corner],
                      tessel::video::SColor(255, static_cast<uint32_t>(row.grey), static_cast<uint32_t>(row.grey),
                                            static_cast<uint32_t>(row.grey)))
                << corner;
        }
        EXPECT_GT(Count(pixels, Times(kKorvale, row.grey)), 500);
        if (row.grey != 255) {
            EXPECT_EQ(Count(pixels, kKorvale), 0);
        }
    }
}

// The carousel's badges sit on the window's bottom rows while they are
// shown: the "new" badge for a vehicle marked new (before a lock), the lock
// for a locked one, none while no vehicle is marked.
TEST_F(VehicleManagerWindowTest, BadgesShowOnlyForVehiclesMarkedNewOrLocked)
{
    SelectionVehicleManager* carousel = SelectionVehicleManager::GetInstance();
    carousel->AttachToScene();
    carousel->SetSpacing(tessel::core::vector2df(800, 1200), 0.5f);
    for (const char* name : {"KORVALE", "HASK", "VITTORAN"}) {
        carousel->Add(name);
    }
    carousel->SnapTo(0);
    carousel->Prime();
    const struct {
        const char* name;
        bool shown, isNew, locked;
        bool newDrawn, lockDrawn;
    } rows[] = {
        {"nothing marked", true, false, false, false, false}, {"new", true, true, false, true, false},
        {"locked", true, false, true, false, true},           {"new and locked", true, true, true, true, false},
        {"badges hidden", false, true, true, false, false},
    };
    DialogVehicle* korvale = carousel->FindVehicle("KORVALE");
    ASSERT_NE(korvale, nullptr);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        carousel->SetBadgesShown(row.shown);
        korvale->SetNew(row.isNew);
        korvale->SetLocked(row.locked);
        const std::vector<uint8_t> pixels = Draw([&] {
            carousel->Update(16);
            Frame(16);
            carousel->RenderToTexture(nullptr, false);
            SelectionVehicleManager::DisplayCallback(swfcore::DisplayCallbackInfo(), nullptr);
        });
        const int top = kHeight - 16;
        EXPECT_EQ(Count(pixels, kNewBadge, top) > 0, row.newDrawn);
        EXPECT_EQ(Count(pixels, kLockBadge, top) > 0, row.lockDrawn);
        // Above the badge row only the vehicles.
        EXPECT_EQ(Count(pixels, kNewBadge, 0, top) + Count(pixels, kLockBadge, 0, top), 0);
    }
}

#if defined(MKDATA_PROGRAM)

// Through the dialogue manager's display callback on the portraits clip of
// "dialog_bubble.swf" the image takes that clip's place among the movie's
// layers: over the layer below it that dims the screen, so the paint shows
// undimmed on a dimmed window; a hidden portraits clip draws no image.
TEST_F(VehicleManagerWindowTest, TheDisplayCallbackDrawsThePortraitAtItsClipsPlaceInTheMovie)
{
    constexpr const char* kMovie = "dialog_bubble.swf";
    zktest::TempFolder sample{"vehicle_manager_movies"};
    ASSERT_FALSE(sample.Path().empty());
    ASSERT_TRUE(gamewindowtest::WriteMinimalSampleData(sample));
    std::filesystem::copy_file(sample / kMovie, folder / kMovie, std::filesystem::copy_options::overwrite_existing);

    FlashManager* flash = FlashManager::GetInstance();
    flash->Init(window.device, zkf::InputManager::GetInstance());
    ASSERT_NE(flash->LoadMovie(kMovie, 1, 0), nullptr);
    flash->Update(0);
    flash->SetVisible(kMovie, "mc_tutorial", true);
    flash->SetVisible(kMovie, "mc_tutorial.btnLayer", true);
    swfcore::CharacterHandle portraits = flash->GetCharacterHandle(kMovie, "mc_tutorial.mc_portraits");
    ASSERT_TRUE(portraits.isValid());
    portraits.setDisplayCallback(&DialogVehicleManager::DisplayCallback, nullptr);
    flash->Update(16);

    DialogVehicleManager* manager = DialogVehicleManager::GetInstance();
    manager->AttachToScene();
    manager->Show("KORVALE", tessel::core::vector3df(0, 0, 0), 90.0f, false, false, false);
    manager->Update(16);
    Frame(16);

    const struct {
        const char* name;
        bool portraitsShown;
    } rows[] = {{"portraits shown", true}, {"portraits hidden", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        flash->SetVisible(kMovie, "mc_tutorial.mc_portraits", row.portraitsShown);
        TraceLog trace;
        const std::vector<uint8_t> pixels = Draw([&] {
            manager->RenderToTexture(nullptr, false);
            flash->Render();
        });
        EXPECT_EQ(trace.Count("DialogVehicleManager::DrawImage"), row.portraitsShown ? 1 : 0);
        // The dimming layer covers the window.
        EXPECT_EQ(Count(pixels, kScreen, 0, kHeight), 0);
        if (row.portraitsShown) {
            EXPECT_GT(Count(pixels, kKorvale), 500);
        } else {
            EXPECT_EQ(Count(pixels, kKorvale), 0);
        }
    }
}

#endif

}  // namespace vehiclemanagerwindowtest

#endif
