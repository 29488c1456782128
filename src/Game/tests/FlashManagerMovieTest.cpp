#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Game/Flash/CFlashFX.h"
#include "Game/Flash/FlashManager.h"
#include "KitMovie.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/text/EditTextCharacter.h"
#include "zkf/app/AppGlobals.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace flashmanagermovietest {

// A panel clip of three frames (the second labelled "second") holding a red
// box and a text field, placed on the root as "panel".
constexpr const char* kMovie = R"({
  "version": 8, "width": 200, "height": 100, "rate": 10, "as3": false,
  "tags": [
    {"type": "shape", "code": 22, "id": 10, "fills": [{"color": [255, 0, 0, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[40, 0], [40, 40], [0, 40], [0, 0]]}]},
    {"type": "editText", "id": 11, "bounds": [0, 80, 0, 20], "height": 12, "readOnly": true, "html": true, "text": "start"},
    {"type": "sprite", "id": 20, "tags": [
      {"type": "place", "depth": 1, "id": 10, "name": "box"},
      {"type": "place", "depth": 2, "id": 11, "name": "label", "matrix": [1, 0, 0, 1, 0, 60]},
      {"type": "frame"},
      {"type": "label", "name": "second"},
      {"type": "frame"},
      {"type": "frame"}
    ]},
    {"type": "place", "depth": 1, "id": 20, "name": "panel", "matrix": [1, 0, 0, 1, 20, 20]},
    {"type": "frame"}
  ]
})";

class FlashManagerMovieTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_EQ(kitmovie::BuildMovie(folder, "panel", kMovie), 0);
        host.Open(folder.Path());
        manager = std::make_unique<FlashManager>();
        manager->Init(host.device, nullptr);
    }
    void TearDown() override
    {
        manager.reset();
        host.Close();
    }

    zktest::TempFolder folder{"flash_manager_movie"};
    kitmovie::HeadlessDevice host;
    std::unique_ptr<FlashManager> manager;
    TraceLog trace;
};

TEST_F(FlashManagerMovieTest, ALoadedMovieIsFoundByNameAndItsClipsByPath)
{
    ASSERT_TRUE(manager->LoadMovie("panel.swf", 1, 0));
    swfcore::RenderFX* movie = manager->GetMovie("panel.swf");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(manager->GetMovie("other.swf"), nullptr);
    // Loading again keeps the one movie.
    EXPECT_TRUE(manager->LoadMovie("panel.swf", 1, 0));
    EXPECT_EQ(manager->GetMovie("panel.swf"), movie);

    swfcore::CharacterHandle box;
    ASSERT_TRUE(static_cast<CFlashFX*>(movie)->Find(box, "panel.box"));
    EXPECT_EQ(box.getCharacter(), movie->findCharacter("panel.box"));
    swfcore::CharacterHandle again = manager->GetCharacterHandle("panel.swf", "panel.box");
    EXPECT_EQ(again.getCharacter(), box.getCharacter());
    swfcore::CharacterHandle none;
    EXPECT_FALSE(static_cast<CFlashFX*>(movie)->Find(none, "panel.nothing"));
    EXPECT_FALSE(manager->GetCharacterHandle("panel.swf", "panel.nothing").isValid());
    EXPECT_FALSE(manager->GetCharacterHandle("other.swf", "panel.box").isValid());
    // The trace lines stay.
    EXPECT_EQ(trace.Count("FlashManager::LoadMovie panel.swf 1 0"), 2);
}

TEST_F(FlashManagerMovieTest, VisibilityActsOnTheClip)
{
    ASSERT_TRUE(manager->LoadMovie("panel.swf", 1, 0));
    swfcore::CharacterHandle box = manager->GetCharacterHandle("panel.swf", "panel.box");
    ASSERT_TRUE(box.isValid());
    // A clip of a loaded movie answers for itself: placed clips show.
    EXPECT_TRUE(manager->IsVisible("panel.swf", "panel.box"));
    manager->SetVisible("panel.swf", "panel.box", false);
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(manager->IsVisible("panel.swf", "panel.box"));
    box.setVisible(true);
    EXPECT_TRUE(manager->IsVisible("panel.swf", "panel.box"));
    // A movie that is not loaded shows nothing, whatever it was told.
    EXPECT_FALSE(manager->IsVisible("free_ride.swf", "mc_QTE"));
    manager->SetVisible("free_ride.swf", "mc_QTE", true);
    EXPECT_FALSE(manager->IsVisible("free_ride.swf", "mc_QTE"));
    EXPECT_EQ(trace.Count("FlashManager::SetVisible panel.swf panel.box 0"), 1);
}

TEST_F(FlashManagerMovieTest, FramesAndLabelsMoveTheClipsTimeline)
{
    ASSERT_TRUE(manager->LoadMovie("panel.swf", 1, 0));
    swfcore::CharacterHandle panel = manager->GetCharacterHandle("panel.swf", "panel");
    ASSERT_TRUE(panel.isValid());
    manager->GotoFrame("panel.swf", "panel", 2, false);
    EXPECT_EQ(panel.getCurrentFrame(), 2);
    EXPECT_FALSE(panel.isPlaying());
    manager->GotoLabel("panel.swf", "panel", "second", false);
    EXPECT_EQ(panel.getCurrentFrame(), panel.getFrameByLabel("second"));
    EXPECT_EQ(panel.getCurrentFrame(), 1);
    manager->GotoFrame("panel.swf", "panel", 0, true);
    EXPECT_EQ(panel.getCurrentFrame(), 0);
    EXPECT_TRUE(panel.isPlaying());
    // An unknown label leaves the clip where it is; so do missing clips.
    manager->GotoLabel("panel.swf", "panel", "nowhere", false);
    manager->GotoFrame("panel.swf", "panel.nothing", 1, false);
    EXPECT_EQ(panel.getCurrentFrame(), 0);
    EXPECT_EQ(trace.Count("FlashManager::GotoLabel panel.swf panel second 0"), 1);
}

TEST_F(FlashManagerMovieTest, TextsReachTheTextField)
{
    ASSERT_TRUE(manager->LoadMovie("panel.swf", 1, 0));
    swfcore::CharacterHandle label = manager->GetCharacterHandle("panel.swf", "panel.label");
    ASSERT_TRUE(label.isEditText());
    auto* field = static_cast<swfcore::EditTextCharacter*>(label.getCharacter());
    manager->SetText("panel.swf", "panel.label", "01:23:456");
    EXPECT_STREQ(field->getText().c_str(), "01:23:456");
    // Coloured texts are markup.
    manager->SetText("panel.swf", "panel.label", "<font color='#616161'>000</font>");
    EXPECT_STREQ(field->getHtmlText().c_str(), "<font color='#616161'>000</font>");
}

// A movie whose file cannot be read is entered all the same, once, and
// shows nothing: its clips are never found, and nothing is reported.
TEST_F(FlashManagerMovieTest, AnUnreadableMovieIsKeptEmptyWithoutAReport)
{
    CFlashFX* missing = manager->LoadMovie("missing.swf", 1, 0);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(manager->LoadMovie("missing.swf", 1, 0), missing);
    EXPECT_EQ(manager->GetMovie("missing.swf"), missing);
    EXPECT_EQ(missing->getRoot(), nullptr);
    EXPECT_FALSE(manager->GetCharacterHandle("missing.swf", "_root").isValid());
    // A file that is no movie is as unreadable.
    std::ofstream("broken.swf") << "no movie";
    CFlashFX* broken = manager->LoadMovie("broken.swf", 1, 0);
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(manager->GetCharacterHandle("broken.swf", "panel").isValid());
    EXPECT_EQ(manager->GetDrawOrder(), (std::vector<std::string>{"missing.swf", "broken.swf"}));
    EXPECT_EQ(trace.Count("FlashManager: cannot read"), 0);
    // Drawing and updating movies that show nothing is harmless.
    manager->Update(16);
    manager->Render();
}

TEST_F(FlashManagerMovieTest, InputAndUpdateFlagsReachTheMovie)
{
    ASSERT_TRUE(manager->LoadMovie("panel.swf", 1, 0));
    swfcore::RenderFX* movie = manager->GetMovie("panel.swf");
    manager->SetMovieInputEnabled("panel.swf", false);
    EXPECT_FALSE(movie->isInputEnabled());
    manager->SetMovieInputEnabled("panel.swf", true);
    EXPECT_TRUE(movie->isInputEnabled());
    // The update flag is the movie's frame catch-up: off, one long update
    // advances one frame; on, every frame the time holds (10 frames a
    // second here).
    swfcore::CharacterHandle panel = manager->GetCharacterHandle("panel.swf", "panel");
    manager->GotoFrame("panel.swf", "panel", 0, true);
    manager->SetUpdateFlag("panel.swf", false);
    manager->Update(200);
    EXPECT_EQ(panel.getCurrentFrame(), 1);
    manager->GotoFrame("panel.swf", "panel", 0, true);
    manager->SetUpdateFlag("panel.swf", true);
    manager->Update(200);
    EXPECT_EQ(panel.getCurrentFrame(), 2);
}

}  // namespace flashmanagermovietest
