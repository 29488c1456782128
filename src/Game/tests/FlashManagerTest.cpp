/*
 * Runs FlashManager against the sample movies and checks loading, draw order, visibility, input
 * flags, texts, timelines and coordinate conversion. The fixture creates the app globals, the
 * device and the manager in that order and releases them in reverse, and it makes the test folder
 * the working directory so that bare movie names resolve there. Tests change the manager by movie
 * and clip name and read the result back from the movie, from a character handle or from captured
 * console text. Table-driven tests that need a fresh movie list unload all movies before each row.
 * The last test takes the whole input path, from SDL's queue through the input and event managers
 * to a listener on a button.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "GameTestDevice.h"
#include "MkdataLists.h"
#include "MovieScreenPoint.h"
#include "SampleData.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/Rect.h"
#include "tessel/IDevice.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventType.h"
#include "zkf/input/InputEvents.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Mouse.h"
#include "zktest/ConsoleCapture.h"
#include "zktest/ScopedEnv.h"
#include "zktest/SdlControl.h"
#include "zktest/TempFolder.h"

namespace flashmanagertest {

// The kit's movies (the sample data's) in the test's own folder, the
// engine's file system reading from it, and a manager on a device without a
// window whose screen is 1136 x 640 pixels.
class FlashManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in either of these two checks leaves SetUp at once, so the working
        // directory is changed only after the movies have been copied.
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_NO_FATAL_FAILURE(zkgametest::SampleData::CopyTo(folder));
        // The working directory belongs to the whole process, so the old one is kept here for
        // TearDown to restore.
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        globals = std::make_unique<zkf::AppGlobals>();
        globals->SetArguments(1, argv);
        device = GameTestDevice::Make(nullptr);
        manager = std::make_unique<FlashManager>();
        // Init is handed both the device and the globals' input manager, so both have to exist
        // before this call.
        manager->Init(device, globals->GetInputManager());
    }
    void TearDown() override
    {
        // The manager goes first because it was given the device and the input manager, which must
        // outlive it. The working directory is put back last, while the folder member still
        // exists.
        manager.reset();
        device = nullptr;
        globals.reset();
        std::filesystem::current_path(previous);
    }

    // The screen point where the clip's centre shows.
    bool ClipCentreOnScreen(const char* movie, const char* clip, float& x, float& y)
    {
        // Either lookup may come back empty: an unloaded movie gives a null pointer and an invalid
        // handle, and a movie whose file could not be read has no root. In those cases the method
        // returns false and leaves x and y untouched.
        CFlashFX* fx = manager->GetMovie(movie);
        swfcore::CharacterHandle handle = manager->GetCharacterHandle(movie, clip);
        if (fx == nullptr || !handle.isValid() || fx->getRoot() == nullptr) {
            return false;
        }
        swfcore::Rect bounds;
        handle.getWorldBounds(bounds);
        int32_t viewport[4] = {};
        fx->getRoot()->getViewport(viewport);
        swfcore::MovieDefImpl* definition = fx->getRoot()->getDefinition();
        // The centre of the bounds is scaled from stage size to viewport size, then shifted by the
        // viewport's corner. With a stage 800 wide and a viewport 1136 wide at 0, a centre at 200
        // lands on 200 * 1136 / 800 = 284.
        x = float(viewport[0]) + (bounds.xMin + bounds.xMax) / 2.0f * float(viewport[2]) / definition->getWidthPixels();
        y = float(viewport[1]) +
            (bounds.yMin + bounds.yMax) / 2.0f * float(viewport[3]) / definition->getHeightPixels();
        return true;
    }

    // Declared first, so it is destroyed after the other members, the manager and the device among
    // them.
    zktest::TempFolder folder{"flash_manager"};
    std::filesystem::path previous;
    // A writable array, since argv holds non-const char pointers. The list ends with a null entry
    // that the argument count of 1 leaves out, as in main.
    char name[16] = "zkgame";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<zkf::AppGlobals> globals;
    boost::intrusive_ptr<tessel::IDevice> device;
    std::unique_ptr<FlashManager> manager;
};

// Builds the expected lists. The parentheses of the call also keep the commas of the braced list
// from splitting the arguments of EXPECT_EQ.
std::vector<std::string> Names(std::initializer_list<const char*> names)
{
    return std::vector<std::string>(names.begin(), names.end());
}

// Loaded once, asked twice: the same movie, one draw-order entry, the path
// printed each time; laid out for the screen through "scaleMenus".
TEST_F(FlashManagerTest, ASecondLoadGivesTheSameMovieWithOneEntry)
{
    // The movies stay loaded from one pass to the next, so the draw order grows by one entry a
    // pass and the newest movie must be at its back.
    for (const char* movie : {"hud.swf", "load.swf", "garage.swf", "dialog_bubble.swf"}) {
        SCOPED_TRACE(movie);
        zktest::ConsoleCapture console;
        CFlashFX* first = manager->LoadMovie(movie, 1, 0);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->getRoot(), nullptr);
        // Taken after the first load, so that an entry added by the second load would show as a
        // difference.
        const size_t entries = manager->GetDrawOrder().size();
        EXPECT_EQ(manager->LoadMovie(movie, 1, 0), first);
        EXPECT_EQ(manager->GetMovie(movie), first);
        EXPECT_EQ(manager->GetDrawOrder().size(), entries);
        EXPECT_EQ(manager->GetDrawOrder().back(), movie);
        const std::string printed = "Name = " + device->getFileSystem()->getAbsolutePath(movie) + "\n";
        // The first search finds the line of one load, and the second, starting one character
        // further on, must find another. A path printed only once fails there.
        const size_t at = console.text.find(printed);
        ASSERT_NE(at, std::string::npos) << console.text << "|" << printed;
        EXPECT_NE(console.text.find(printed, at + 1), std::string::npos) << console.text;
        // The root's "menuWidth" must hold the width of the 1136 x 640 screen, which shows that
        // the layout call reached the movie's script.
        swfcore::ASValue width;
        first->getRootHandle().getMember(width, swfcore::String("menuWidth"));
        EXPECT_EQ(width.toNumber(), 1136.0);
        // The state a movie starts with: shown, taking input, and catching up on frames. Other
        // tests switch these off and rely on this start.
        EXPECT_TRUE(first->IsVisible());
        EXPECT_TRUE(first->IsInputActive());
        EXPECT_TRUE(first->GetFrameCatchUp());
    }
    EXPECT_EQ(manager->GetMovie("IAP.swf"), nullptr);
}

TEST_F(FlashManagerTest, RequiredMoviesUnloadTheOthersAndSkipTheLoadedOnes)
{
    // With unloadOthers set, garage.swf goes, and hud.swf stays and is not queued. Without it
    // nothing is unloaded, and hud.swf is queued although it is loaded.
    const struct {
        bool unloadOthers;
        std::vector<std::string> loaded;
        std::vector<std::string> pending;
    } rows[] = {
        {true, Names({"hud.swf"}), Names({"IAP.swf", "worldmap.swf"})},
        {false, Names({"hud.swf", "garage.swf"}), Names({"IAP.swf", "hud.swf", "worldmap.swf"})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.unloadOthers);
        // Both rows begin with the same two movies, whatever the row before left loaded.
        manager->UnloadAll();
        manager->LoadMovie("hud.swf", 1, 0);
        manager->LoadMovie("garage.swf", 1, 0);
        const char* required[] = {"worldmap.swf", "hud.swf", "IAP.swf"};
        manager->SetRequiredMovies(required, 3, row.unloadOthers);
        EXPECT_EQ(manager->GetDrawOrder(), row.loaded);
        EXPECT_EQ(manager->GetMovie("garage.swf") != nullptr, !row.unloadOthers);
        // The pending names are copied into a vector for the comparison. They come out sorted by
        // byte, not in the order required: "IAP.swf" precedes "hud.swf" because capitals sort
        // before small letters.
        EXPECT_EQ(std::vector<std::string>(manager->GetPendingMovies().begin(), manager->GetPendingMovies().end()),
                  row.pending);
    }
}

TEST_F(FlashManagerTest, PendingMoviesLoadOnePerStepInByteOrder)
{
    // Listed out of byte order on purpose of the check: the steps below expect IAP.swf,
    // free_ride.swf, worldmap.swf.
    const char* required[] = {"worldmap.swf", "IAP.swf", "free_ride.swf"};
    manager->SetRequiredMovies(required, 3, false);
    const struct {
        const char* loads;
        bool done;
    } steps[] = {{"IAP.swf", false}, {"free_ride.swf", false}, {"worldmap.swf", true}};
    // The result tells whether the queue is now empty, so the call that loads the last movie
    // already returns true. Each movie must be absent before its own step, which shows that no
    // step loads more than one.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.loads);
        EXPECT_EQ(manager->GetMovie(step.loads), nullptr);
        EXPECT_EQ(manager->LoadNextPendingMovie(), step.done);
        EXPECT_NE(manager->GetMovie(step.loads), nullptr);
        EXPECT_EQ(manager->GetDrawOrder().back(), step.loads);
    }
    // With nothing left to load the call still returns true and adds no movie, so a caller may go
    // on asking.
    EXPECT_TRUE(manager->LoadNextPendingMovie());
    EXPECT_EQ(manager->GetDrawOrder(), Names({"IAP.swf", "free_ride.swf", "worldmap.swf"}));
}

TEST_F(FlashManagerTest, MovieOrderMovesOneMovie)
{
    // The position is an index into the list as it stands without the moved movie. Moving IAP.swf
    // to 1 first leaves hud, load, and inserting at 1 gives hud, IAP, load. A position past the
    // end, such as 99, appends, and a movie that is not loaded changes nothing.
    const struct {
        std::vector<std::string> loaded;
        const char* movie;
        int32_t position;
        std::vector<std::string> order;
    } rows[] = {
        {Names({"hud.swf", "load.swf", "IAP.swf"}), "hud.swf", 99, Names({"load.swf", "IAP.swf", "hud.swf"})},
        {Names({"hud.swf", "load.swf", "IAP.swf"}), "IAP.swf", 0, Names({"IAP.swf", "hud.swf", "load.swf"})},
        {Names({"hud.swf", "load.swf", "IAP.swf"}), "IAP.swf", 1, Names({"hud.swf", "IAP.swf", "load.swf"})},
        // The last index is past the end once the movie is out of the list.
        {Names({"hud.swf", "load.swf", "IAP.swf"}), "hud.swf", 2, Names({"load.swf", "IAP.swf", "hud.swf"})},
        {Names({"hud.swf", "load.swf", "IAP.swf"}), "social.swf", 0, Names({"hud.swf", "load.swf", "IAP.swf"})},
        {Names({"hud.swf"}), "hud.swf", 0, Names({"hud.swf"})},
        {Names({"hud.swf"}), "hud.swf", 99, Names({"hud.swf"})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.movie) + " " + std::to_string(row.position));
        // Loading appends to the draw order, so after unloading everything the order is the row's
        // own list.
        manager->UnloadAll();
        for (const std::string& movie : row.loaded) {
            manager->LoadMovie(movie.c_str(), 1, 0);
        }
        manager->SetMovieOrder(row.movie, row.position);
        EXPECT_EQ(manager->GetDrawOrder(), row.order);
    }
}

TEST_F(FlashManagerTest, BroughtToFrontTheLastListedIsDrawnLast)
{
    for (const char* movie : {"hud.swf", "load.swf", "IAP.swf", "social.swf"}) {
        manager->LoadMovie(movie, 1, 0);
    }
    // hud.swf was loaded before load.swf but is listed after it, so the result shows that the list
    // decides the order at the front. The movies not listed keep their relative order behind.
    const char* front[] = {"load.swf", "hud.swf"};
    manager->BringMoviesToFront(front, 2);
    EXPECT_EQ(manager->GetDrawOrder(), Names({"IAP.swf", "social.swf", "load.swf", "hud.swf"}));
}

TEST_F(FlashManagerTest, UnloadingAndShowingByList)
{
    const char* all[] = {"hud.swf", "load.swf", "IAP.swf", "social.swf"};
    for (const char* movie : all) {
        manager->LoadMovie(movie, 1, 0);
    }
    const char* listed[] = {"load.swf", "IAP.swf"};
    // The movies are visible once loaded, so this call must also hide the ones not listed, besides
    // leaving the listed ones shown.
    manager->SetMoviesVisibleByList(listed, 2, false, true);
    for (const char* movie : all) {
        const bool isListed = std::string(movie) == "load.swf" || std::string(movie) == "IAP.swf";
        EXPECT_EQ(manager->GetMovie(movie)->IsVisible(), isListed) << movie;
    }
    // Hiding the listed movies does not bring the others back: hud.swf stays hidden from the call
    // before until it is shown by name.
    manager->SetMoviesVisibleByList(listed, 2, false, false);
    EXPECT_FALSE(manager->GetMovie("load.swf")->IsVisible());
    EXPECT_FALSE(manager->GetMovie("hud.swf")->IsVisible());
    manager->SetMovieVisible("hud.swf", true);
    EXPECT_TRUE(manager->GetMovie("hud.swf")->IsVisible());

    // With the last argument false the listed movies are unloaded. With true, as below, the listed
    // ones are kept and the rest go.
    manager->UnloadMoviesByList(listed, 2, false);
    EXPECT_EQ(manager->GetDrawOrder(), Names({"hud.swf", "social.swf"}));
    const char* keep[] = {"social.swf"};
    manager->UnloadMoviesByList(keep, 1, true);
    EXPECT_EQ(manager->GetDrawOrder(), Names({"social.swf"}));
    EXPECT_EQ(manager->GetMovie("hud.swf"), nullptr);
    manager->UnloadMovie("social.swf");
    EXPECT_TRUE(manager->GetDrawOrder().empty());
    // Unloading a movie that is already gone has to be harmless. Nothing is compared here, getting
    // past the call is the check.
    manager->UnloadMovie("social.swf");
}

TEST_F(FlashManagerTest, ScreenPointsToTheMenuDesignSpace)
{
    // The menu space is 1136 x 640, and results are cut to whole units, not rounded. On 1024 x
    // 768, x = 100 gives 100 * 1136 / 1024 = 110.9, so 110, and y gives 83.3, so 83. On 800 x 480,
    // x = 799 gives 1134.6, so 1134.
    const struct {
        int32_t width;
        int32_t height;
        int32_t x;
        int32_t y;
        float menuX;
        float menuY;
    } rows[] = {
        {1280, 720, 640, 360, 568.0f, 320.0f},
        {1024, 768, 100, 100, 110.0f, 83.0f},
        {1136, 640, 17, 33, 17.0f, 33.0f},
        {800, 480, 799, 479, 1134.0f, 638.0f},
    };
    tessel::video::IVideoDriver* driver = device->getVideoDriver();
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        // The pushed target supplies the screen size that both conversions use. It has to be
        // popped at the end of the row, or the targets would pile up on the driver.
        driver->pushRenderTarget(
            new tessel::video::CScreenRenderTarget(driver, tessel::core::dimension2di(row.width, row.height)));
        // Starting from -1, which no row expects, makes an output that was not written fail the
        // comparison.
        float x = -1.0f;
        float y = -1.0f;
        manager->ToMenuCoordinates(row.x, row.y, x, y);
        EXPECT_EQ(x, row.menuX);
        EXPECT_EQ(y, row.menuY);
        float screenX = 0.0f;
        float screenY = 0.0f;
        // The way back: the middle of the menu space must fall on the middle of whatever screen
        // the row has, for example 400, 240 on 800 x 480.
        manager->ToScreenCoordinates(568.0f, 320.0f, screenX, screenY);
        EXPECT_FLOAT_EQ(screenX, float(row.width) / 2.0f);
        EXPECT_FLOAT_EQ(screenY, float(row.height) / 2.0f);
        driver->popRenderTarget();
    }
}

TEST_F(FlashManagerTest, TextsGoToTextFieldsOrToTheClipsMember)
{
    ASSERT_NE(manager->LoadMovie("hud.swf", 1, 0), nullptr);
    // Two clips are text fields and two are not, and each kind is given plain and HTML text once.
    const struct {
        const char* clip;
        bool editText;
        bool html;
    } rows[] = {
        {"money_bar.mc_coins.tf_coins", true, false},
        {"money_bar.mc_cash.tf_cash", true, true},
        {"money_bar.mc_coins", false, false},
        {"money_bar.btn_buy", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.clip);
        swfcore::CharacterHandle handle = manager->GetCharacterHandle("hud.swf", row.clip);
        ASSERT_TRUE(handle.isValid());
        ASSERT_EQ(handle.isEditText(), row.editText);
        if (row.html) {
            manager->SetHtmlText("hud.swf", row.clip, "<b>1,500</b>");
        } else {
            manager->SetText("hud.swf", row.clip, "1,500");
        }
        swfcore::ASValue value;
        handle.getMember(value, swfcore::String(row.html ? "htmlText" : "text"));
        // A text field parses the markup, so its "text" reads "1,500" even after "<b>1,500</b>"
        // was set. A clip that is no text field merely has a member of that name, which holds the
        // string exactly as given, tags included.
        if (row.editText) {
            swfcore::ASValue plain;
            handle.getMember(plain, swfcore::String("text"));
            EXPECT_STREQ(plain.toCString(), "1,500");
        } else {
            EXPECT_STREQ(value.toCString(), row.html ? "<b>1,500</b>" : "1,500");
        }
    }
    // The label member holds the key's text in the current language; the
    // menus' tables answer "error" for a key they lack.
    swfcore::CharacterHandle buy = manager->GetCharacterHandle("hud.swf", "money_bar.btn_buy");
    manager->SetLabelText(buy, "NO_SUCH_KEY");
    swfcore::ASValue label;
    buy.getMember(label, swfcore::String("label"));
    EXPECT_STREQ(label.toCString(), "error");
}

TEST_F(FlashManagerTest, ClipOperationsOnMissingMoviesAndClipsDoNothing)
{
    ASSERT_NE(manager->LoadMovie("hud.swf", 1, 0), nullptr);
    // The rows cover a movie that is not loaded as well as a loaded movie in which the clip is not
    // found.
    const struct {
        const char* movie;
        const char* clip;
    } rows[] = {{"IAP.swf", "mc_IAP"}, {"hud.swf", "money_bar.nothing"}, {"hud.swf", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.movie) + " " + row.clip);
        EXPECT_FALSE(manager->GetCharacterHandle(row.movie, row.clip).isValid());
        EXPECT_FALSE(manager->IsPlaying(row.movie, row.clip));
        // These calls return nothing to compare. They only have to come back without effect when
        // the lookup fails.
        manager->SetVisible(row.movie, row.clip, false);
        manager->GotoFrame(row.movie, row.clip, 3, false);
        manager->GotoLabel(row.movie, row.clip, "intro", true);
        manager->SetText(row.movie, row.clip, "text");
        manager->SetClipScreenPosition(row.movie, row.clip, 10, 10);
    }
    // Asking about a movie or changing it must not enter it in the manager: afterwards it is still
    // not found, and the draw order still holds hud.swf alone.
    EXPECT_FALSE(manager->HasInputFocus("IAP.swf"));
    EXPECT_EQ(manager->GetMovie("IAP.swf"), nullptr);
    manager->SetMovieOrder("IAP.swf", 0);
    manager->EnableMovieInput("IAP.swf");
    EXPECT_EQ(manager->GetDrawOrder(), Names({"hud.swf"}));
}

TEST_F(FlashManagerTest, FramesLabelsAndInputFlags)
{
    ASSERT_NE(manager->LoadMovie("hud.swf", 1, 0), nullptr);
    swfcore::CharacterHandle bar = manager->GetCharacterHandle("hud.swf", "level_gauge.bar");
    ASSERT_TRUE(bar.isValid());
    // The last argument says whether the clip plays on from the frame. False stops it there, and
    // the call through the handle below starts it again.
    manager->GotoFrame("hud.swf", "level_gauge.bar", 40, false);
    EXPECT_EQ(bar.getCurrentFrame(), 40);
    EXPECT_FALSE(manager->IsPlaying("hud.swf", "level_gauge.bar"));
    manager->GotoFrameByHandle(bar, 10, true);
    EXPECT_EQ(bar.getCurrentFrame(), 10);
    EXPECT_TRUE(manager->IsPlaying("hud.swf", "level_gauge.bar"));
    manager->GotoLabel("hud.swf", "mc_clouds", "outro", false);
    swfcore::CharacterHandle clouds = manager->GetCharacterHandle("hud.swf", "mc_clouds");
    // Compared with the frame the clip itself gives for the label, so the test does not depend on
    // where the movie has it.
    EXPECT_EQ(clouds.getCurrentFrame(), clouds.getFrameByLabel("outro"));
    manager->GotoLabelByHandle(clouds, "intro", false);
    EXPECT_EQ(clouds.getCurrentFrame(), clouds.getFrameByLabel("intro"));

    // Hidden through the handle and seen by path, then shown by path and seen through the handle:
    // both ways act on the same clip.
    manager->SetHandleVisible(bar, false);
    EXPECT_FALSE(manager->IsVisible("hud.swf", "level_gauge.bar"));
    manager->SetVisible("hud.swf", "level_gauge.bar", true);
    EXPECT_TRUE(bar.isVisible());

    CFlashFX* hud = manager->GetMovie("hud.swf");
    manager->DisableMovieInput("hud.swf");
    EXPECT_FALSE(hud->IsInputActive());
    manager->EnableMovieInput("hud.swf");
    EXPECT_TRUE(hud->IsInputActive());
    // Input is on again at this point, so the change seen next comes from this call and not from
    // DisableMovieInput above.
    manager->SetMovieInputEnabled("hud.swf", false);
    EXPECT_FALSE(hud->IsInputActive());
    manager->SetUpdateFlag("hud.swf", false);
    EXPECT_FALSE(hud->GetFrameCatchUp());
    manager->HideMovie("hud.swf");
    EXPECT_FALSE(hud->IsVisible());
    manager->ShowMovie("hud.swf");
    EXPECT_TRUE(hud->IsVisible());
}

// A clip placed at a screen point is drawn there: its stage point, whatever
// the movie's stage size (the sample movies' 800 x 480 stretched over the
// 1136 x 640 screen), less its parents' offsets.
TEST_F(FlashManagerTest, AClipIsPlacedAtAScreenPoint)
{
    ASSERT_NE(manager->LoadMovie("hud.swf", 1, 0), nullptr);
    swfcore::CharacterHandle buy = manager->GetCharacterHandle("hud.swf", "money_bar.btn_buy");
    ASSERT_TRUE(buy.isValid());
    // The last point is the bottom right pixel of the 1136 x 640 screen.
    const struct {
        int32_t x, y;
    } points[] = {{300, 200}, {10, 20}, {1135, 639}};
    for (const auto& point : points) {
        SCOPED_TRACE(std::to_string(point.x) + "," + std::to_string(point.y));
        manager->SetClipScreenPosition("hud.swf", "money_bar.btn_buy", point.x, point.y);
        float x = 0.0f;
        float y = 0.0f;
        buy.getWorldPosition(x, y);
        // Converts x and y in place, from the stage position just read to screen pixels. For x =
        // 300 the stage value is 300 * 800 / 1136 = 211.3, and cut to 211 it shows at 299.6.
        moviescreenpoint::StageToScreen(manager->GetMovie("hud.swf"), x, y);
        // Within the stage unit that truncation takes off (1.42 pixels here).
        EXPECT_NEAR(x, float(point.x), 1.5f);
        EXPECT_NEAR(y, float(point.y), 1.5f);
    }
    // Despite its name this call moves the clip. The loop left it near x = 1135, so finding it
    // near 300 afterwards shows the move.
    manager->GetClipAbsolutePosition("hud.swf", "money_bar.btn_buy", 300, 200);
    float x = 0.0f;
    float y = 0.0f;
    buy.getWorldPosition(x, y);
    moviescreenpoint::StageToScreen(manager->GetMovie("hud.swf"), x, y);
    EXPECT_NEAR(x, 300.0f, 1.5f);
}

TEST_F(FlashManagerTest, KeepingTheSizeNeedsATextureOfTheBitmapsName)
{
    ASSERT_NE(manager->LoadMovie("dialog_bubble.swf", 1, 0), nullptr);
    CFlashFX* movie = manager->GetMovie("dialog_bubble.swf");
    // Kept so that the pointer can be compared after the call: a failed replacement must leave the
    // same bitmap exported under the name.
    swfcore::CharacterDef* bitmap = movie->getRoot()->getDefinition()->getExportedResource("task_00.png");
    ASSERT_NE(bitmap, nullptr);
    zktest::ConsoleCapture console;
    manager->ReplaceTextureKeepSize("dialog_bubble.swf", "task_00.png", nullptr);
    EXPECT_TRUE(console.Has("Can't Find Texture task_00.png\n")) << console.text;
    EXPECT_EQ(movie->getRoot()->getDefinition()->getExportedResource("task_00.png"), bitmap);
    // A movie that is not loaded is not asked about.
    console.text.clear();
    // The captured text was emptied just before, so a message found now could only come from this
    // call.
    manager->ReplaceTextureKeepSize("IAP.swf", "task_00.png", nullptr);
    EXPECT_FALSE(console.Has("Can't Find Texture"));
}

TEST_F(FlashManagerTest, TheManagerNeverTakesAFrameworkEvent)
{
    // False means the event was not consumed, so other listeners still get it.
    zkf::MouseEvent move(zkf::IET_MOUSE_MOVED);
    EXPECT_FALSE(manager->OnEvent(move));
    // Handlers of the input table see the movies' events not yet handled.
    int32_t seen = 0;
    // Of the three events sent below only the first reaches the handler. The second is already
    // marked handled and the third is of another type, so the count ends at 1.
    manager->AddInputHandler(swfcore::InputEvent::kClick, [&seen](swfcore::InputEvent&) { ++seen; });
    swfcore::InputEvent click;
    click.type = swfcore::InputEvent::kClick;
    manager->OnFlashEvent(click);
    click.handled = true;
    manager->OnFlashEvent(click);
    swfcore::InputEvent other;
    other.type = swfcore::InputEvent::kMouseMove;
    manager->OnFlashEvent(other);
    EXPECT_EQ(seen, 1);
}

void CountTap(swfcore::NativeEventCall& call)
{
    // The listener's user data is an integer that carries the address of the test's counter, so it
    // is cast back to a pointer here.
    ++*reinterpret_cast<int32_t*>(call.userData);
}

// The window's mouse reaches the movie through the player's own receiver
// and again as the manager's cursor 0 every frame: one click on a button,
// pumped from SDL's queue as the game's frame does, is one tap, however the
// press and the release fall on the frames.
TEST_F(FlashManagerTest, OneClickIsOneTap)
{
    // SDL reads this variable when its video starts, so it must be set before StartSdlEvents. The
    // dummy driver needs no display.
    zktest::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
    ASSERT_TRUE(zktest::StartSdlEvents());
    ASSERT_NE(manager->LoadMovie("hud.swf", 1, 0), nullptr);
    manager->Update(16);
    swfcore::CharacterHandle buy = manager->GetCharacterHandle("hud.swf", "money_bar.btn_buy");
    ASSERT_TRUE(buy.isValid());
    int32_t taps = 0;
    buy.addEventListener("tap", &CountTap, reinterpret_cast<uintptr_t>(&taps), false, 0);
    float x = 0.0f;
    float y = 0.0f;
    ASSERT_TRUE(ClipCentreOnScreen("hud.swf", "money_bar.btn_buy", x, y));
    // SDL mouse positions are whole pixels, so the centre is rounded to the nearest one.
    const int32_t buttonX = int32_t(std::lround(x));
    const int32_t buttonY = int32_t(std::lround(y));
    zkf::InputManager* input = globals->GetInputManager();
    zkf::EventManager* events = globals->GetEventManager();
    // One frame of the game: input pumped, events dispatched, movies updated.
    auto frame = [&]() {
        // The order matters: dispatching hands on the events the input update has queued, and the
        // movies are updated after the mouse events have been delivered.
        input->Update();
        events->DispatchEvents();
        manager->Update(16);
    };
    // The counts are the frames run between move and press and between press and release. With 0
    // both steps wait in SDL's queue and are read in the same frame.
    const struct {
        const char* what;
        int32_t framesAfterMove;
        int32_t framesAfterPress;
    } rows[] = {
        {"moved, pressed and released in one frame", 0, 0},
        {"pressed and released in one frame", 1, 0},
        {"a frame between press and release", 1, 1},
        {"frames between every step", 2, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The listener stays on the button for all rows, so the counter starts again at 0 for
        // each.
        taps = 0;
        ASSERT_TRUE(zktest::PushSdlMouseMotion(buttonX, buttonY));
        for (int32_t i = 0; i < row.framesAfterMove; ++i) {
            frame();
        }
        ASSERT_TRUE(zktest::PushSdlMouseButton(1, true, buttonX, buttonY));
        for (int32_t i = 0; i < row.framesAfterPress; ++i) {
            frame();
        }
        ASSERT_TRUE(zktest::PushSdlMouseButton(1, false, buttonX, buttonY));
        // More frames than the release itself needs, so that a second tap arriving late by the
        // other path would still be counted and fail the check.
        for (int32_t i = 0; i < 4; ++i) {
            frame();
        }
        EXPECT_EQ(taps, 1);
        // Away from the button before the next row.
        ASSERT_TRUE(zktest::PushSdlMouseMotion(2, 620));
        // Frames run here so that the movie sees the pointer leave. The next row then starts with
        // a real move onto the button.
        frame();
        frame();
    }
    zktest::StopSdlEvents();
}

}  // namespace flashmanagertest
