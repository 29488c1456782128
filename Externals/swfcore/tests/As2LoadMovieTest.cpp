#include <gtest/gtest.h>

#include <string>

#include "MovieTestSupport.h"
#include "swfcore/display/DisplayList.h"
#include "swfcore/display/SpriteInstance.h"

namespace as2_load_movie_test {

// A root of one frame: "holder" (an empty sprite, scaled by 2 and moved to
// (20, 30)) at depth 1, then the row's script as the frame's action. With
// `holderScript` the holder's own frame runs that script instead.
std::string root_movie(const std::string& script, bool holderScript)
{
    std::string escaped;
    for (char c : script) {
        if (c == '"') {
            escaped += "\\\"";
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    const std::string action = R"({"type": "action", "script": ")" + escaped + R"("}, )";
    return R"({"version": 8, "as3": false, "width": 200, "height": 200, "rate": 10, "tags": [
        {"type": "sprite", "id": 3, "tags": [)" +
           (holderScript ? action : std::string()) + R"({"type": "frame"}]},
        {"type": "place", "depth": 1, "id": 3, "name": "holder", "matrix": [2, 0, 0, 2, 400, 600]},
        )" +
           (holderScript ? std::string() : action) + R"({"type": "frame"}]})";
}

// The movie loaded: a red square "inner", a trace on each of its two frames.
const char* kLoadedMovie = R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10, "tags": [
    {"type": "shape", "id": 1, "fills": [{"color": [255, 0, 0, 255]}],
     "paths": [{"fill0": 1, "move": [0, 0], "edges": [[20, 0], [20, 20], [0, 20], [0, 0]]}]},
    {"type": "place", "depth": 1, "id": 1, "name": "inner"},
    {"type": "action", "script": "push \"loaded frame 1\"\ntrace"}, {"type": "frame"},
    {"type": "action", "script": "push \"loaded frame 2\"\ntrace\nstop"}, {"type": "frame"}]})";

struct LoadRow {
    const char* name;
    const char* script;
    bool fromHolder;
    // The holder's place is taken by the loaded movie's sprite.
    bool replaced;
    // Printed over the first three advances (the loaded movie stops on its
    // second frame).
    const char* printed;
};

const LoadRow kLoadRows[] = {
    {"a movie into a child", "geturl \"other.swf\" \"holder\"", false, true, "loaded frame 1\nloaded frame 2\n"},
    {"a movie by geturl2", "push \"other.swf\" \"holder\"\ngeturl2 0", false, true, "loaded frame 1\nloaded frame 2\n"},
    {"a clip that loads a movie into itself", "geturl \"other.swf\" \"_root.holder\"", true, true,
     "loaded frame 1\nloaded frame 2\n"},
    {"a missing movie leaves the clip", "geturl \"absent.swf\" \"holder\"", false, false,
     "error: file opener can't open 'absent.swf'\n"},
    {"a cut movie leaves the clip", "geturl \"cut.swf\" \"holder\"", false, false,
     "error: the data stops at byte 11 before its end 200; reading stopped\n"},
    {"a target that names nothing", "geturl \"other.swf\" \"nobody\"", false, false, ""},
    {"a picture into the root", "geturl \"pic.png\" \"_root\"", false, false, "character can't replace _root\n"},
    // Without a render handler no picture can be shown.
    {"a picture into a child", "geturl \"pic.png\" \"holder\"", false, false, ""},
};

TEST(As2LoadMovie, MoviesAndPicturesReplaceTheTarget)
{
    for (const LoadRow& row : kLoadRows) {
        SCOPED_TRACE(row.name);
        swftest::LoadedMovie movie(root_movie(row.script, row.fromHolder));
        movie.library.host.files["other.swf"] = swftest::build_movie_bytes(kLoadedMovie);
        movie.library.host.files["cut.swf"] = {'F', 'W', 'S', 8, 200, 0, 0, 0, 1, 2, 3};
        swfcore::StrongRef<swfcore::Character> holder(
            movie.root()->getDisplayList().getByName(swfcore::String("holder")));
        ASSERT_NE(holder.get(), nullptr);
        for (int i = 0; i < 3; ++i) {
            movie.advance();
        }
        EXPECT_EQ(movie.output(), row.printed);

        swfcore::DisplayList& list = movie.root()->getDisplayList();
        ASSERT_EQ(list.size(), 1);
        swfcore::Character* shown = list.at(0);
        EXPECT_EQ(shown->getDepth(), 1);
        EXPECT_STREQ(shown->getName().c_str(), "holder");
        if (!row.replaced) {
            EXPECT_EQ(shown, holder.get());
            continue;
        }
        EXPECT_NE(shown, holder.get());
        EXPECT_EQ(holder->getParent(), nullptr);
        ASSERT_TRUE(shown->is(swfcore::SpriteInstance::kSpriteClassId));
        auto* loaded = static_cast<swfcore::SpriteInstance*>(shown);
        // The new sprite keeps the replaced one's place on the stage and
        // shows the loaded movie's own timeline.
        EXPECT_FLOAT_EQ(loaded->getMatrix().a, 2.0f);
        EXPECT_FLOAT_EQ(loaded->getMatrix().tx, 20.0f);
        EXPECT_EQ(loaded->getFrameCount(), 2);
        EXPECT_NE(loaded->getDisplayList().getByName(swfcore::String("inner")), nullptr);
    }
}

}  // namespace as2_load_movie_test
