/*
 * Tests the flash.display classes by running small bytecode movies and comparing what their
 * scripts trace. Test code is assembler text that entry_script wraps into a full script,
 * movie_json puts into a movie description and swftest turns into bytes for the recording host to
 * serve. As3Movie loads such a movie straight through the player and runs the script on request,
 * while HostedMovie goes through RenderFX, whose update runs it. DrawnTree builds sprites from C++
 * and records the render calls. Output is matched whole, so a stray message fails a row.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "MovieTestSupport.h"
#include "SwfTestSupport.h"
#include "support/RecordingRenderHandler.h"
#include "swfcore/core/Log.h"
#include "swfcore/display/DisplayCallbackInfo.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/display/Stage.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"

namespace display_classes_rows {

using swftest::ScopedLibrary;

// Assembler text of a movie's entry script that runs `code` with the root
// ("root1", a MovieClip) as `this` in local 0 and in the scope. "TRACE"
// traces the top value; $Sprite, $MovieClip, $Point, $Rect and $Stage name
// the classes.
std::string entry_script(std::string code)
{
    // The value to print is already on the stack when findpropstrict pushes the owner of trace
    // above it; the swap puts the value back on top, where callpropvoid expects its argument.
    const std::string call = "findpropstrict \"trace\"\n  swap\n  callpropvoid \"trace\" 1";
    // The search resumes behind the inserted text, using its length and not the five characters of
    // the marker, so it does not scan its own replacement.
    for (size_t at = code.find("TRACE"); at != std::string::npos; at = code.find("TRACE", at + call.size())) {
        code.replace(at, 5, call);
    }
    // The body's limits bind all the fragments: locals 0 to 9, with the root in 0, and a stack of
    // at most 12 values. A fragment that needs more must raise them here. The fragment needs no
    // return of its own, as returnvoid follows it.
    return "ns $disp package \"flash.display\"\nns $geom package \"flash.geom\"\n"
           "mn $Sprite qname $disp \"Sprite\"\nmn $MovieClip qname $disp \"MovieClip\"\n"
           "mn $Stage qname $disp \"Stage\"\nmn $Loader qname $disp \"Loader\"\nmn $StageAlign qname $disp "
           "\"StageAlign\"\nmn $Point qname $geom "
           "\"Point\"\nmn $Rect qname $geom \"Rectangle\"\n"
           "method $main\nend\nbody $main\n  maxstack 12\n  locals 10\n  maxscope 4\n  getlocal0\n  pushscope\n" +
           code + "\n  returnvoid\nend\nscript\n  init $main\nend\n";
}

// A bytecode movie of 200 x 100 pixels; `tags` go before its one frame.
std::string movie_json(const std::string& script, const std::string& tags = "")
{
    // The assembler text holds quotes and line breaks, so the JSON writer escapes it before it is
    // placed inside the description.
    Json::Value text(script);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    // The extra tags are pasted directly before the script's tag, so a non-empty `tags` must end
    // with a comma.
    return R"({"version": 10, "as3": true, "width": 200, "height": 100, "rate": 24, "tags": [)" + tags +
           R"({"type": "abc", "name": "main", "script": )" + Json::writeString(builder, text) +
           R"(}, {"type": "frame"}]})";
}

// A bytecode movie loaded as the player loads it (the Stage with "root1"
// under it), the root made a MovieClip as a document class would, then its
// entry script run; what it prints is read back.
class As3Movie {
public:
    explicit As3Movie(const std::string& json)
    {
        // The bytes are stored under the same name that loadFile asks for below, so no real file
        // is read.
        library.host.files["movie.swf"] = swftest::build_movie_bytes(json);
        player.initGlobals();
        movie = player.loadFile("movie.swf");
        // A constructor cannot return a result, so a failed load is reported as a test failure and
        // the remaining setup, which needs the movie, is left out.
        if (!movie) {
            ADD_FAILURE() << "the movie was not loaded";
            return;
        }
        swfcore::SpriteInstance* root = movie->getRootSpriteInstance();
        // Running the first frame's tags places the timeline's children, and the loop below needs
        // them in the display list.
        root->executeFrameTags(0, false);
        // The placed sprites build their first frames, as their first
        // advance would.
        for (int32_t i = 0; i < root->getDisplayList().size(); ++i) {
            // This goes one level down: the root's direct children get their first frame, while
            // sprites nested deeper are not visited by this loop.
            root->getDisplayList().at(i)->executeFrameTags(0, false);
        }
        // Looked up with true, so that pending static initialisation of MovieClip has run before
        // the root is made an instance of it.
        swfcore::ASClass* movieClip =
            player.getClassRegistry().lookupClass(swfcore::String("flash.display"), swfcore::String("MovieClip"), true);
        if (movieClip != nullptr) {
            movieClip->initInstance(root);
        }
    }
    ~As3Movie()
    {
        // The movie and the root are let go while the player still exists; the members themselves
        // are destroyed only after this body.
        movie = nullptr;
        player.setRoot(nullptr);
    }

    // Kept apart from the constructor, so a test can also use the loaded tree without running any
    // script.
    void runEntryScript() { movie->getRootSpriteInstance()->doInitActions(); }

    // Traces and log messages, errors apart.
    std::string output(std::string* errors = nullptr)
    {
        // Errors are told apart by their level. Without an `errors` argument they are dropped
        // silently, so a caller that cares has to pass one.
        std::string text;
        for (const auto& [level, line] : library.host.prints) {
            if (level != swfcore::kLogError) {
                text += line;
            } else if (errors != nullptr) {
                *errors += line;
            }
        }
        // Emptying the list makes the next call return only what was printed since this one.
        library.host.prints.clear();
        return text;
    }

    swfcore::SpriteInstance* root() { return movie->getRootSpriteInstance(); }

    // The order of these three members matters: they are destroyed from the last to the first, so
    // the movie goes before the player and the library outlives both.
    ScopedLibrary library;
    swfcore::Player player;
    swfcore::StrongRef<swfcore::RootMovie> movie;
};

std::string run(const std::string& code, const std::string& tags = "")
{
    // A new movie and player for each call, so no row of a table sees sprites or names left by
    // another.
    As3Movie movie(movie_json(entry_script(code), tags));
    movie.runEntryScript();
    std::string errors;
    std::string out = movie.output(&errors);
    // An unexpected error fails the test here, with a message apart from the comparison of the
    // traced text.
    EXPECT_EQ(errors, "");
    return out;
}

// Sprites a, b and c (x 1, 2, 3, named) added to the root in that order,
// in locals 1, 2 and 3.
const std::string kThreeChildren =
    "findpropstrict $Sprite\n constructprop $Sprite 0\n setlocal1\n"
    "findpropstrict $Sprite\n constructprop $Sprite 0\n setlocal2\n"
    "findpropstrict $Sprite\n constructprop $Sprite 0\n setlocal3\n"
    "getlocal1\n pushstring \"a\"\n setproperty \"name\"\n getlocal2\n pushstring \"b\"\n setproperty \"name\"\n"
    "getlocal3\n pushstring \"c\"\n setproperty \"name\"\n"
    "getlocal0\n getlocal1\n callpropvoid \"addChild\" 1\n getlocal0\n getlocal2\n callpropvoid \"addChild\" 1\n"
    "getlocal0\n getlocal3\n callpropvoid \"addChild\" 1\n";

// The names of the root's children in array order, one trace.
const std::string kTraceOrder =
    "getlocal0\n pushbyte 0\n callproperty \"getChildAt\" 1\n getproperty \"name\"\n"
    "getlocal0\n pushbyte 1\n callproperty \"getChildAt\" 1\n getproperty \"name\"\n add\n"
    "getlocal0\n pushbyte 2\n callproperty \"getChildAt\" 1\n getproperty \"name\"\n add\n TRACE\n";

TEST(DisplayClasses, ThePackageHoldsItsClassesInTheirChain)
{
    As3Movie movie(movie_json(entry_script("")));
    swfcore::ASPackage* package = movie.player.getClassRegistry().findPackage(swfcore::String("flash.display"), false);
    ASSERT_NE(package, nullptr);
    // The direct base is compared by its name, and null stands for a class without a base. Longer
    // chains follow from several rows: MovieClip to Sprite, then to DisplayObjectContainer,
    // DisplayObject and EventDispatcher.
    const struct {
        const char* name;
        const char* base;
    } classes[] = {
        {"FrameLabel", nullptr},
        {"DisplayObject", "EventDispatcher"},
        {"DisplayObjectContainer", "DisplayObject"},
        {"Sprite", "DisplayObjectContainer"},
        {"MovieClip", "Sprite"},
        {"Loader", "DisplayObjectContainer"},
        {"LoaderInfo", "EventDispatcher"},
        {"StageAlign", nullptr},
        {"Stage", "DisplayObjectContainer"},
        {"BitmapDataChannel", nullptr},
        {"BitmapData", nullptr},
        {"Bitmap", "DisplayObject"},
        {"Graphics", nullptr},
    };
    // The count must equal the number of rows, so a class added to the package needs a row here
    // too.
    EXPECT_EQ(package->getClassCount(), int32_t(std::size(classes)));
    for (const auto& c : classes) {
        SCOPED_TRACE(c.name);
        swfcore::ASClass* found = package->findClass(swfcore::String(c.name), false);
        // Asserted, because the lines below read through the pointer.
        ASSERT_NE(found, nullptr);
        if (c.base == nullptr) {
            EXPECT_EQ(found->getBase(), nullptr);
        } else {
            ASSERT_NE(found->getBase(), nullptr);
            EXPECT_STREQ(found->getBase()->getName().c_str(), c.base);
        }
    }
}

// Runs script fragments against a fresh root and compares the traces. Several rows begin with
// three sprites in the order "abc". In the clamping row, a sent to index 50 lands at the end,
// giving "bca", and c sent to -5 lands at the front, giving "cba". In the swapping row, index 3 is
// outside and leaves "abc", swapping 0 and 2 gives "cba", and swapping the objects a and b gives
// "cab".
TEST(DisplayClasses, ScriptsBuildAndDriveTheirDisplayTree)
{
    // The cycle row first moves b into a. Then b is asked to take a, the root and itself, and
    // refuses all three: it has 0 children, a still sits under root1 and b under a. The row after
    // it moves c into a, leaving the root 2 children, and c keeps its x of 7 and y of 9, which
    // trace as 16.
    const struct {
        const char* name;
        // A std::string, since many rows join shared fragments with their own text.
        std::string code;
        // Each traced value ends with a line break, so the number of lines shows the number of
        // traces.
        const char* printed;
    } rows[] = {
        {"the Stage holds root1 at depth 1",
         "getlocal0\n getproperty \"name\"\n TRACE\n getlocal0\n getproperty \"parent\"\n getproperty \"name\"\n "
         "TRACE\n getlocal0\n getproperty \"parent\"\n getproperty \"numChildren\"\n TRACE\n"
         "getlocal0\n getproperty \"parent\"\n getlex $Stage\n istypelate\n TRACE",
         "root1\nstage\n1\ntrue\n"},
        {"a script-made Sprite and MovieClip are containers without children",
         "findpropstrict $Sprite\n constructprop $Sprite 0\n getproperty \"numChildren\"\n TRACE\n"
         "findpropstrict $MovieClip\n constructprop $MovieClip 0\n setlocal1\n getlocal1\n getlex $Sprite\n "
         "istypelate\n TRACE\n getlocal1\n getproperty \"totalFrames\"\n TRACE",
         "0\ntrue\n1\n"},
        {"addChild of an existing child changes nothing",
         kThreeChildren + "getlocal0\n getlocal1\n callpropvoid \"addChild\" 1\n" + kTraceOrder +
             "getlocal0\n getproperty \"numChildren\"\n TRACE",
         "abc\n3\n"},
        {"addChildAt(child, 0) puts it first in the array, keeping its depth",
         kThreeChildren + "getlocal0\n getlocal3\n pushbyte 0\n callpropvoid \"addChildAt\" 2\n" + kTraceOrder,
         "cab\n"},
        {"addChildAt clamps its index into the children",
         kThreeChildren + "getlocal0\n getlocal1\n pushbyte 50\n callpropvoid \"addChildAt\" 2\n" + kTraceOrder +
             "getlocal0\n getlocal3\n pushbyte -5\n callpropvoid \"addChildAt\" 2\n" + kTraceOrder,
         "bca\ncba\n"},
        {"contains answers for direct children only",
         kThreeChildren + "findpropstrict $Sprite\n constructprop $Sprite 0\n setlocal 4\n getlocal1\n getlocal 4\n "
                          "callpropvoid \"addChild\" 1\n getlocal0\n getlocal0\n callproperty \"contains\" 1\n TRACE\n"
                          "getlocal0\n getlocal 4\n callproperty \"contains\" 1\n TRACE\n getlocal0\n getlocal1\n "
                          "callproperty \"contains\" 1\n TRACE",
         "false\nfalse\ntrue\n"},
        {"getChildIndex without argument, getChildAt outside the children",
         kThreeChildren +
             "getlocal0\n callproperty \"getChildIndex\" 0\n TRACE\n getlocal0\n getlocal2\n "
             "callproperty \"getChildIndex\" 1\n TRACE\n getlocal0\n pushbyte -1\n callproperty \"getChildAt\" 1\n "
             "TRACE\n getlocal0\n pushbyte 3\n callproperty \"getChildAt\" 1\n TRACE",
         "-1\n1\nnull\nnull\n"},
        {"swapChildrenAt with an index outside changes nothing, inside swaps",
         kThreeChildren + "getlocal0\n pushbyte 0\n pushbyte 3\n callpropvoid \"swapChildrenAt\" 2\n" + kTraceOrder +
             "getlocal0\n pushbyte 0\n pushbyte 2\n callpropvoid \"swapChildrenAt\" 2\n" + kTraceOrder +
             "getlocal0\n getlocal1\n getlocal2\n callpropvoid \"swapChildren\" 2\n" + kTraceOrder,
         "abc\ncba\ncab\n"},
        {"removeChildAt outside the children does nothing; removeChild and getChildByName",
         kThreeChildren + "getlocal0\n pushbyte 3\n callpropvoid \"removeChildAt\" 1\n getlocal0\n pushbyte -1\n "
                          "callpropvoid \"removeChildAt\" 1\n getlocal0\n getproperty \"numChildren\"\n TRACE\n"
                          "getlocal0\n pushbyte 0\n callpropvoid \"removeChildAt\" 1\n getlocal0\n getlocal3\n "
                          "callpropvoid \"removeChild\" 1\n getlocal0\n getproperty \"numChildren\"\n TRACE\n"
                          "getlocal0\n pushstring \"b\"\n callproperty \"getChildByName\" 1\n getproperty \"name\"\n "
                          "TRACE\n getlocal1\n getproperty \"parent\"\n TRACE",
         "3\n1\nb\nnull\n"},
        {"getChildByName sees children added and renamed after a lookup",
         kThreeChildren +
             "getlocal0\n pushstring \"x\"\n callproperty \"getChildByName\" 1\n TRACE\n findpropstrict $Sprite\n "
             "constructprop $Sprite 0\n setlocal 4\n getlocal 4\n pushstring \"d\"\n setproperty \"name\"\n "
             "getlocal0\n getlocal 4\n callpropvoid \"addChild\" 1\n getlocal0\n pushstring \"d\"\n "
             "callproperty \"getChildByName\" 1\n getproperty \"name\"\n TRACE\n getlocal2\n pushstring \"x\"\n "
             "setproperty \"name\"\n getlocal0\n pushstring \"x\"\n callproperty \"getChildByName\" 1\n "
             "getlocal2\n equals\n TRACE\n getlocal0\n getlocal 4\n callpropvoid \"removeChild\" 1\n "
             "getlocal0\n pushstring \"d\"\n callproperty \"getChildByName\" 1\n TRACE",
         "null\nd\ntrue\nnull\n"},
        {"a Loader owns a LoaderInfo that points back at it",
         "findpropstrict $Loader\n constructprop $Loader 0\n setlocal1\n getlocal1\n getproperty "
         "\"contentLoaderInfo\"\n "
         "getproperty \"loader\"\n getlocal1\n equals\n TRACE\n getlocal1\n getproperty \"content\"\n TRACE\n "
         "getlocal1\n getlex $Sprite\n istypelate\n TRACE",
         "true\nnull\nfalse\n"},
        {"adding the receiver or an ancestor makes no cycle",
         kThreeChildren +
             "getlocal1\n getlocal2\n callpropvoid \"addChild\" 1\n getlocal2\n getlocal1\n "
             "callpropvoid \"addChild\" 1\n getlocal2\n getlocal0\n callpropvoid \"addChild\" 1\n getlocal2\n "
             "getlocal2\n pushbyte 0\n callpropvoid \"addChildAt\" 2\n getlocal2\n getproperty \"numChildren\"\n "
             "TRACE\n getlocal1\n getproperty \"parent\"\n getproperty \"name\"\n TRACE\n getlocal2\n "
             "getproperty \"parent\"\n getproperty \"name\"\n TRACE",
         "0\nroot1\na\n"},
        {"addChild of another container's child moves it with its transforms",
         kThreeChildren +
             "getlocal3\n pushbyte 7\n setproperty \"x\"\n getlocal3\n pushbyte 9\n setproperty \"y\"\n getlocal3\n "
             "pushbyte 2\n setproperty \"scaleX\"\n getlocal3\n pushdouble 0.5\n setproperty \"alpha\"\n"
             "getlocal1\n getlocal3\n callpropvoid \"addChild\" 1\n getlocal0\n getproperty \"numChildren\"\n TRACE\n"
             "getlocal3\n getproperty \"x\"\n getlocal3\n getproperty \"y\"\n add\n TRACE\n getlocal3\n "
             "getproperty \"scaleX\"\n TRACE\n getlocal3\n getproperty \"alpha\"\n TRACE\n getlocal3\n "
             "getproperty \"parent\"\n getproperty \"name\"\n TRACE",
         "2\n16\n2\n0.5\na\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Compared as text, because EXPECT_EQ sees a std::string on one side; the whole output has
        // to match, not a part of it.
        EXPECT_EQ(run(row.code), row.printed);
    }
}

// A 10 x 10 square (shape 1) inside sprite 5, placed on the root as "kid"
// scaled by 2 at (10, 0); sprite 6 ("clip") has three frames, the second
// labelled "two".
const std::string kTimelineTags =
    R"({"type": "shape", "id": 1, "fills": [{"color": [255, 0, 0, 255]}],
        "paths": [{"fill0": 1, "move": [0, 0], "edges": [[10, 0], [10, 10], [0, 10], [0, 0]]}]},
       {"type": "sprite", "id": 5, "tags": [{"type": "place", "depth": 1, "id": 1}, {"type": "frame"}]},
       {"type": "sprite", "id": 6, "frameCount": 3, "tags": [{"type": "frame"}, {"type": "label", "name": "two"},
        {"type": "frame"}, {"type": "frame"}]},
       {"type": "place", "depth": 1, "id": 5, "name": "kid", "matrix": [2, 0, 0, 2, 200, 0]},
       {"type": "place", "depth": 2, "id": 6, "name": "clip"},)";

// The rectangle on the stack as "x,y,width,height", one trace.
const std::string kTraceRect =
    "setlocal 5\n getlocal 5\n getproperty \"x\"\n pushstring \",\"\n add\n getlocal 5\n "
    "getproperty \"y\"\n add\n pushstring \",\"\n add\n getlocal 5\n getproperty \"width\"\n "
    "add\n pushstring \",\"\n add\n getlocal 5\n getproperty \"height\"\n add\n TRACE\n";

// The point on the stack as "x,y", one trace.
const std::string kTracePoint =
    "setlocal 5\n getlocal 5\n getproperty \"x\"\n pushstring \",\"\n add\n getlocal 5\n "
    "getproperty \"y\"\n add\n TRACE\n";

// Local 1 the "kid" sprite, local 2 the "clip" sprite.
const std::string kTimelineLocals =
    "getlocal0\n getproperty \"kid\"\n setlocal1\n getlocal0\n getproperty \"clip\"\n setlocal2\n";

// Runs fragments against the two timeline sprites. The matrix moves "kid" by 200 twips, 20 to the
// pixel, so by 10 pixels, and doubles its size: its 10 x 10 square covers x 10 to 30 and y 0 to 20
// on the root. The bounds row thus reads 0,0,10,10 in the sprite's own space and 10,0,20,20 in the
// parent's.
TEST(DisplayClasses, BoundsPointsHitTestsAndTimelineControl)
{
    // The conversion row takes the local point (1,2) to x 2 * 1 + 10 = 12 and y 2 * 2 = 4, and
    // back again. The hit test takes stage coordinates: (15,5) falls inside the square, while
    // (5,5) is left of its edge at 10.
    const struct {
        const char* name;
        // Frames count from 1 in the traces. In the label row, prevFrame stays on 1, "two" leads
        // to 2, the unknown label "none" leaves 2, nextFrame gives 3 and prevFrame returns to 2.
        std::string code;
        const char* printed;
    } rows[] = {
        {"getBounds in its own space is half of that in its parent's",
         kTimelineLocals + "getlocal1\n getlocal1\n callproperty \"getBounds\" 1\n" + kTraceRect +
             "getlocal1\n getlocal0\n callproperty \"getBounds\" 1\n" + kTraceRect,
         "0,0,10,10\n10,0,20,20\n"},
        {"getBounds with two arguments uses the receiver's space; of the stage, the world",
         kTimelineLocals + "getlocal1\n getlocal0\n getlocal0\n callproperty \"getBounds\" 2\n" + kTraceRect +
             "getlocal1\n getlocal0\n getproperty \"parent\"\n callproperty \"getBounds\" 1\n" + kTraceRect,
         "0,0,10,10\n10,0,20,20\n"},
        {"getBounds of empty bounds is the zero rectangle; of a wrong class undefined",
         "findpropstrict $Sprite\n constructprop $Sprite 0\n setlocal1\n getlocal1\n pushbyte 30\n "
         "setproperty \"x\"\n getlocal0\n getlocal1\n callpropvoid \"addChild\" 1\n getlocal1\n getlocal0\n "
         "callproperty \"getBounds\" 1\n" +
             kTraceRect + "getlocal1\n pushstring \"space\"\n callproperty \"getBounds\" 1\n TRACE",
         "0,0,0,0\nundefined\n"},
        {"localToGlobal and globalToLocal; without a Point undefined",
         kTimelineLocals +
             "getlocal1\n findpropstrict $Point\n pushbyte 1\n pushbyte 2\n constructprop $Point 2\n "
             "callproperty \"localToGlobal\" 1\n" +
             kTracePoint +
             "getlocal1\n findpropstrict $Point\n pushbyte 12\n pushbyte 4\n constructprop $Point 2\n "
             "callproperty \"globalToLocal\" 1\n" +
             kTracePoint +
             "getlocal1\n pushbyte 1\n callproperty \"localToGlobal\" 1\n TRACE\n getlocal1\n "
             "callproperty \"globalToLocal\" 0\n TRACE",
         "12,4\n1,2\nundefined\nundefined\n"},
        {"hitTestObject and hitTestPoint, false without their arguments",
         kTimelineLocals + "getlocal1\n getlocal1\n callproperty \"hitTestObject\" 1\n TRACE\n getlocal1\n "
                           "callproperty \"hitTestObject\" 0\n TRACE\n getlocal1\n pushbyte 15\n pushbyte 5\n "
                           "callproperty \"hitTestPoint\" 2\n TRACE\n getlocal1\n pushbyte 5\n pushbyte 5\n "
                           "callproperty \"hitTestPoint\" 2\n TRACE\n getlocal1\n callproperty \"hitTestPoint\" 0\n "
                           "TRACE",
         "true\nfalse\ntrue\nfalse\nfalse\n"},
        {"timeline sprites are MovieClips; nextFrame on the last frame stays and stops",
         kTimelineLocals + "getlocal2\n getlex $MovieClip\n istypelate\n TRACE\n getlocal2\n pushbyte 3\n "
                           "callpropvoid \"gotoAndPlay\" 1\n getlocal2\n callpropvoid \"nextFrame\" 0\n getlocal2\n "
                           "getproperty \"currentFrame\"\n TRACE\n",
         "true\n3\n"},
        {"prevFrame on frame 0 stays; labels and numbers go to frames",
         kTimelineLocals + "getlocal2\n callpropvoid \"prevFrame\" 0\n getlocal2\n getproperty \"currentFrame\"\n "
                           "TRACE\n getlocal2\n pushstring \"two\"\n callpropvoid \"gotoAndStop\" 1\n getlocal2\n "
                           "getproperty \"currentFrame\"\n TRACE\n getlocal2\n pushstring \"none\"\n "
                           "callpropvoid \"gotoAndStop\" 1\n getlocal2\n getproperty \"currentFrame\"\n TRACE\n"
                           "getlocal2\n callpropvoid \"nextFrame\" 0\n getlocal2\n getproperty \"currentFrame\"\n "
                           "TRACE\n getlocal2\n callpropvoid \"prevFrame\" 0\n getlocal2\n getproperty "
                           "\"currentFrame\"\n TRACE",
         "1\n2\n2\n3\n2\n"},
        {"StageAlign's constants",
         "getlex $StageAlign\n getproperty \"BOTTOM_RIGHT\"\n getlex $StageAlign\n getproperty \"TOP\"\n "
         "add\n TRACE",
         "BRT\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows get the same tags, including those that do not touch the timeline sprites.
        EXPECT_EQ(run(row.code, kTimelineTags), row.printed);
    }
}

TEST(DisplayClasses, GotoWithoutArgumentsLogsAndAddFrameScriptTakesPairs)
{
    // Both calls lack their frame argument. The second error appears only if the script carries on
    // after the first, so the pair shows that the failing call is logged without ending the
    // script.
    As3Movie movie(movie_json(entry_script(kTimelineLocals + "getlocal2\n callpropvoid \"gotoAndPlay\" 0\n getlocal2\n "
                                                             "callpropvoid \"gotoAndStop\" 0\n"),
                              kTimelineTags));
    movie.runEntryScript();
    std::string errors;
    // The traced text is not looked at; the call is made for the errors it collects.
    movie.output(&errors);
    EXPECT_EQ(errors, "error: sprite_goto_and_play needs one arg\nerror: sprite_goto_and_stop needs one arg\n");
}

// A movie the host object loads and runs its first frame of; the entry
// script runs with the root as `this`.
class HostedMovie {
public:
    HostedMovie(const std::string& code, int32_t scaleMode)
    {
        // movie_json is the same as for As3Movie, but here the host object does the loading and
        // the placing of the first frame.
        library.host.files["ui/stage.swf"] = swftest::build_movie_bytes(movie_json(entry_script(code), kTags));
        EXPECT_TRUE(host.load("ui/stage.swf"));
        host.setViewport(0, 0, 640, 480, scaleMode);
        // This step runs the first frame and with it the entry script, so it has to come after the
        // viewport is set: the script may read sizes that depend on it.
        host.update(100);
    }

    std::string output()
    {
        // Unlike As3Movie::output this keeps errors in the text, so an error line breaks the
        // caller's comparison.
        std::string text;
        for (const auto& [level, line] : library.host.prints) {
            text += line;
        }
        library.host.prints.clear();
        return text;
    }

    // A sprite "kid" to give the focus to.
    static constexpr const char* kTags =
        R"({"type": "sprite", "id": 5, "tags": [{"type": "frame"}]}, {"type": "place", "depth": 1, "id": 5, "name": "kid"},)";

    // Declared before the host, and so destroyed after it: the host still has its library while it
    // shuts down.
    ScopedLibrary library;
    swfcore::RenderFX host;
};

TEST(DisplayClasses, TheStageAnswersFromTheRootMovieAndTheHost)
{
    // Pushes the Stage, which is the root's parent; the fragments below start with it wherever
    // they need the Stage as receiver.
    const std::string stage = "getlocal0\n getproperty \"parent\"\n";
    // The flags are a sum over the letters: T is 0x02, B is 0x01, L is 0x10 and R is 0x20. So "BR"
    // gives 0x01 + 0x20 = 0x21, and "LB" gives 0x11, which shows that the order of the letters
    // does not matter.
    const struct {
        const char* align;
        int32_t flags;
    } aligns[] = {{"BR", 0x21}, {"TL", 0x12}, {"", 0}, {"LB", 0x11}, {"TR", 0x22}};
    for (const auto& row : aligns) {
        SCOPED_TRACE(row.align);
        HostedMovie movie(stage + "pushstring \"" + row.align + "\"\n setproperty \"align\"", 0);
        // Without a root the next line would read through a null pointer.
        ASSERT_NE(movie.host.getRoot(), nullptr);
        EXPECT_EQ(movie.host.getRoot()->getAlignment(), row.flags);
    }

    const std::string reads = stage + "getproperty \"scaleMode\"\n TRACE\n" + stage + "getproperty \"stageWidth\"\n" +
                              stage + "getproperty \"stageHeight\"\n add\n TRACE\n" + stage +
                              "getproperty \"width\"\n TRACE";
    // The second trace is stageWidth plus stageHeight. Modes 0 to 2 report the movie's own size,
    // 200 + 100 = 300, while mode 3 reports the viewport, 640 + 480 = 1120. The Stage's width
    // property stays at 200 in all four rows.
    const struct {
        int32_t scaleMode;
        const char* printed;
    } modes[] = {{0, "EXACT_FIT\n300\n200\n"},
                 {1, "NO_BORDER\n300\n200\n"},
                 {2, "SHOW_ALL\n300\n200\n"},
                 {3, "EXACT_FIT\n1120\n200\n"}};
    for (const auto& row : modes) {
        SCOPED_TRACE(row.scaleMode);
        HostedMovie movie(reads, row.scaleMode);
        EXPECT_EQ(movie.output(), row.printed);
    }
}

TEST(DisplayClasses, StageFocusMovesTheFirstCursorsFocus)
{
    const std::string stage = "getlocal0\n getproperty \"parent\"\n";
    // The root is no MovieClip here: the sprite joins the Stage.
    HostedMovie movie(stage +
                          "getproperty \"focus\"\n TRACE\n findpropstrict $Sprite\n constructprop $Sprite 0\n "
                          "setlocal1\n getlocal1\n pushstring \"kid\"\n setproperty \"name\"\n" +
                          stage + "getlocal1\n callpropvoid \"addChild\" 1\n" + stage +
                          "getlocal1\n setproperty \"focus\"\n" + stage +
                          "getproperty \"focus\"\n getproperty \"name\"\n TRACE",
                      0);
    // The first read comes before anything has the focus and gives null; the second comes after
    // the assignment and names the sprite.
    EXPECT_EQ(movie.output(), "null\nkid\n");
    EXPECT_STREQ(movie.host.getCursorState(0).focus.get()->getName().c_str(), "kid");
    // The second cursor keeps its own focus, which the assignment through the Stage leaves empty.
    EXPECT_EQ(movie.host.getCursorState(1).focus.get(), nullptr);
}

TEST(DisplayClasses, FrameLabelsReadTheirFrameFromOne)
{
    // The label sits on the second of the three frames and reads as 2. The array traces as its one
    // element, and pop then takes that element out to read its two properties separately.
    EXPECT_EQ(run(kTimelineLocals + "getlocal2\n getproperty \"currentLabels\"\n TRACE\n getlocal2\n "
                                    "getproperty \"currentLabels\"\n callproperty \"pop\" 0\n setlocal3\n getlocal3\n "
                                    "getproperty \"frame\"\n TRACE\n getlocal3\n getproperty \"name\"\n TRACE",
                  kTimelineTags),
              "[FrameLabel 2:two]\n2\ntwo\n");
}

// Script-made sprites driven from here, drawn through a recording handler.
class DrawnTree {
public:
    // The movie is loaded before the recorder is installed, so loading adds nothing to the
    // recorded calls. The handler that was active until then is kept for the destructor.
    DrawnTree() : movie(movie_json(entry_script(""))) { previous = swfcore::set_render_handler(&handler); }
    ~DrawnTree()
    {
        // Restored before any member is destroyed. The recorder goes before the movie, so without
        // this the movie would be torn down with a destroyed handler still installed.
        swfcore::set_render_handler(previous);
        handler.releaseTransformStacks();
    }

    // Makes a Sprite as a script would, through its class, and hangs it under the parent. The
    // returned pointer is borrowed, so use it only while the sprite stays in the tree.
    swfcore::DisplayObjectContainer* sprite(const char* name, swfcore::DisplayObjectContainer* parent)
    {
        swfcore::ASObject* made =
            movie.player.getClassRegistry().createInstance(swfcore::String("flash.display"), swfcore::String("Sprite"));
        EXPECT_NE(made, nullptr);
        // The cast is unchecked and relies on the class asked for above: a Sprite is a
        // DisplayObjectContainer, as the class table earlier in these tests shows.
        auto* sprite = static_cast<swfcore::DisplayObjectContainer*>(made);
        sprite->setName(swfcore::String(name));
        EXPECT_TRUE(parent->addChild(sprite));
        return sprite;
    }

    static std::string order(swfcore::DisplayObjectContainer& container)
    {
        // The names are joined without a separator, so they should be single letters for the order
        // to be readable.
        std::string names;
        for (int32_t i = 0; i < container.getDisplayList().size(); ++i) {
            names += container.getDisplayList().at(i)->getName().c_str();
        }
        return names;
    }

    As3Movie movie;
    swftest::RecordingRenderHandler handler;
    swfcore::RenderHandler* previous = nullptr;
};

// Standard indices of "z" and "_cameraDistanceSort".
constexpr int32_t kZIndex = 99;
constexpr int32_t kCameraSortIndex = 104;

TEST(DisplayClasses, CameraDistanceSortReordersTheChildrenForGood)
{
    DrawnTree tree;
    swfcore::DisplayObjectContainer* box = tree.sprite("box", tree.movie.root());
    const struct {
        const char* name;
        double z;
    } children[] = {{"a", 10}, {"b", 30}, {"c", 20}, {"d", -5}};
    for (const auto& child : children) {
        tree.sprite(child.name, box)->setStandardMember(kZIndex, swfcore::ASValue(child.z));
    }
    box->setStandardMember(kCameraSortIndex, swfcore::ASValue(true));
    // Setting the property alone moves nothing; the children are sorted when the container is
    // drawn.
    EXPECT_EQ(DrawnTree::order(*box), "abcd");
    box->display();
    // Drawing sorts from the largest z to the smallest, so the farthest child is drawn first: b
    // 30, c 20, a 10, d -5.
    EXPECT_EQ(DrawnTree::order(*box), "bcad");

    box->setStandardMember(kCameraSortIndex, swfcore::ASValue(false));
    // Child 0 is now b. At -50 a sort would move it behind d and give "cadb", so the unchanged
    // order below shows that switching the property off stops the sorting but does not bring back
    // "abcd".
    box->getDisplayList().at(0)->setStandardMember(kZIndex, swfcore::ASValue(-50.0));
    box->display();
    EXPECT_EQ(DrawnTree::order(*box), "bcad");
}

TEST(DisplayClasses, ABlendedContainerInsideAnotherDrawsWithTheOuterModeOnly)
{
    DrawnTree tree;
    swfcore::DisplayObjectContainer* outer = tree.sprite("outer", tree.movie.root());
    swfcore::DisplayObjectContainer* inner = tree.sprite("inner", outer);
    tree.sprite("leaf", inner);
    swfcore::EffectRecord multiply;
    multiply.blendMode = 3;
    // The blend mode travels in the effect record, so it is set through setFilters.
    outer->setFilters(multiply);
    swfcore::EffectRecord screen;
    screen.blendMode = 4;
    inner->setFilters(screen);

    tree.movie.root()->display();
    std::string blends;
    for (const auto& call : tree.handler.calls) {
        if (call.name == "setBlendMode") {
            blends += call.args + ";";
        }
    }
    // The outer mode 3 is set once and put back to 0 at the end. The inner mode 4 does not appear,
    // although the inner sprite was drawn within it.
    EXPECT_EQ(blends, "3;0;");

    // Alone, the inner one blends.
    tree.handler.calls.clear();
    // Drawn directly, with no blended container around it, the same sprite applies its own mode.
    inner->display();
    blends.clear();
    for (const auto& call : tree.handler.calls) {
        if (call.name == "setBlendMode") {
            blends += call.args + ";";
        }
    }
    EXPECT_EQ(blends, "4;0;");
}

int sDisplayHookCalls = 0;

// Ignores its arguments, as only the number of calls is checked.
void count_display_hook(const swfcore::DisplayCallbackInfo&, void*)
{
    ++sDisplayHookCalls;
}

// The game's hook runs after a container drew, with or without children.
TEST(DisplayClasses, AContainersDisplayHookRunsAfterItDraws)
{
    DrawnTree tree;
    swfcore::DisplayObjectContainer* empty = tree.sprite("empty", tree.movie.root());
    swfcore::DisplayObjectContainer* full = tree.sprite("full", tree.movie.root());
    tree.sprite("leaf", full);
    sDisplayHookCalls = 0;
    empty->setDisplayCallback(count_display_hook, nullptr);
    full->setDisplayCallback(count_display_hook, nullptr);
    tree.movie.root()->display();
    // One call for the container without children and one for the container with a leaf; the leaf
    // and the root have no hook of their own.
    EXPECT_EQ(sDisplayHookCalls, 2);
}

// A container pushed 100 pixels away: a stage point off the centre (100,
// 50) lands farther out on its plane, by the camera's perspective; at z 0
// the point is the 2D answer.
TEST(DisplayClasses, GlobalToLocalUnprojectsThroughA3DAncestor)
{
    // The outer sprite goes into the root and the inner one into the outer. The first conversion
    // runs with the outer sprite at z 100. The second runs with its z back at 0 and the inner
    // sprite moved to x 5, so the two answers differ in both depth and position.
    const std::string code =
        "findpropstrict $Sprite\n constructprop $Sprite 0\n setlocal1\n getlocal0\n getlocal1\n "
        "callpropvoid \"addChild\" 1\n findpropstrict $Sprite\n constructprop $Sprite 0\n setlocal2\n getlocal1\n "
        "getlocal2\n callpropvoid \"addChild\" 1\n getlocal1\n pushbyte 100\n setproperty \"z\"\n getlocal2\n "
        "findpropstrict $Point\n pushbyte 120\n pushbyte 70\n constructprop $Point 2\n "
        "callproperty \"globalToLocal\" 1\n" +
        kTracePoint +
        "getlocal1\n pushbyte 0\n setproperty \"z\"\n getlocal2\n pushbyte 5\n setproperty \"x\"\n getlocal2\n "
        "findpropstrict $Point\n pushbyte 120\n pushbyte 70\n constructprop $Point 2\n "
        "callproperty \"globalToLocal\" 1\n" +
        kTracePoint;
    As3Movie movie(movie_json(entry_script(code)));
    movie.runEntryScript();
    // Read from the movie and not written as a number, so the expected values follow the camera
    // the movie really has.
    const float f = movie.movie->getCameraDistance();
    // The distance is a divisor below.
    ASSERT_GT(f, 0.0f);
    double x3 = 0;
    double y3 = 0;
    double x2 = 0;
    double y2 = 0;
    const std::string out = movie.output();
    // Both traced points must be parsed, four numbers in all; otherwise the comparisons would run
    // on the initial zeros.
    ASSERT_EQ(std::sscanf(out.c_str(), "%lf,%lf\n%lf,%lf", &x3, &y3, &x2, &y2), 4) << out;
    // By similar triangles, an offset from the centre on the stage plane grows by this factor on a
    // plane 100 farther away. With a distance of 500, for example, the factor would be 1.2, and
    // the offset of 20 would become 24, giving the point (124, 74).
    const double scale = (f + 100.0) / f;
    EXPECT_NEAR(x3, 100.0 + 20.0 * scale, 1e-2);
    EXPECT_NEAR(y3, 50.0 + 20.0 * scale, 1e-2);
    // Without depth only the inner sprite's shift counts: 120 - 5 = 115, and y stays at 70.
    EXPECT_NEAR(x2, 115.0, 1e-3);
    EXPECT_NEAR(y2, 70.0, 1e-3);
}

// A container turned by 90 degrees about y shows its plane edge-on to the
// ray through the stage centre's column: the 2D answer.
TEST(DisplayClasses, GlobalToLocalAlongTheRayGivesThe2DAnswer)
{
    const std::string code =
        "findpropstrict $Sprite\n constructprop $Sprite 0\n setlocal1\n getlocal0\n getlocal1\n "
        "callpropvoid \"addChild\" 1\n getlocal1\n pushbyte 90\n setproperty \"rotationY\"\n getlocal1\n "
        "findpropstrict $Point\n pushbyte 100\n pushbyte 70\n constructprop $Point 2\n "
        "callproperty \"globalToLocal\" 1\n" +
        kTracePoint;
    // The turned plane stands at x 0 and the ray runs along x 100, the middle of the 200 pixel
    // stage. The two are parallel and have no point in common, so the given point comes back by
    // the 2D path.
    EXPECT_EQ(run(code), "100,70\n");
}

// Pairs register; an unpaired last frame is dropped without harm.
TEST(DisplayClasses, AddFrameScriptTakesPairsAndDropsAnOddFrame)
{
    // Three arguments: frame 1, counted from 0 and so the second frame, its function, and a frame
    // 2 with no function after it. The jump then goes to frame 2 in the timeline's own counting
    // from 1.
    const std::string code =
        "getlocal0\n getproperty \"clip\"\n setlocal2\n getlocal2\n pushbyte 1\n "
        "newfunction $said\n pushbyte 2\n callpropvoid \"addFrameScript\" 3\n getlocal2\n "
        "pushbyte 2\n callpropvoid \"gotoAndPlay\" 1\n";
    std::string source = entry_script(code);
    // The function is placed ahead of the entry script's text, whose newfunction refers to it by
    // the name $said.
    source.insert(0,
                  "method $said\nend\nbody $said\n  maxstack 2\n  locals 1\n  findpropstrict \"trace\"\n  "
                  "pushstring \"frame 2\"\n  callpropvoid \"trace\" 1\n  returnvoid\nend\n");
    As3Movie movie(movie_json(source, kTimelineTags));
    movie.runEntryScript();
    // Depth 2 is where the timeline tags place "clip"; the assertion guards the advances below.
    swfcore::Character* clip = movie.root()->getDisplayList().getCharacterAtDepth(2);
    ASSERT_NE(clip, nullptr);
    for (int i = 0; i < 3; ++i) {
        // One step lasts one frame at the movie's 24 frames per second, so the three steps cover
        // the clip's three frames.
        clip->advance(1.0f / 24);
    }
    EXPECT_EQ(movie.output(), "frame 2\n");
}

// A root that no class claims is a plain MovieClip and shows its first
// frame like any other, once the host has run it.
TEST(DisplayClasses, ARootWithoutAClassOfItsOwnShowsItsFirstFrame)
{
    // The dump gives depth, character id, name and position in pixels, then a scale if there is
    // one and the children in brackets. So "1:5 kid (10,0) x2 [1:1 (0,0)]" is character 5 at depth
    // 1, doubled in size, holding shape 1 at its own depth 1.
    const struct {
        const char* name;
        std::string tags;
        const char* shown;
    } rows[] = {
        {"one sprite", HostedMovie::kTags, "1:5 kid (0,0)"},
        {"a sprite holding a shape and a clip", kTimelineTags, "1:5 kid (10,0) x2 [1:1 (0,0)] 2:6 clip (0,0)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedLibrary library;
        library.host.files["plain.swf"] = swftest::build_movie_bytes(movie_json(entry_script(""), row.tags));
        swfcore::RenderFX host;
        ASSERT_TRUE(host.load("plain.swf"));
        // The children are placed by this step, so the dump has to come after it.
        host.update(100);
        swfcore::SpriteInstance* root = host.getRoot()->getRootSpriteInstance();
        EXPECT_EQ(swftest::dump_display_list(*root), row.shown);
        // Comparing class objects, not names, shows that the root really belongs to the player's
        // own MovieClip class.
        EXPECT_EQ(root->getClass(), host.getPlayer()->getClassRegistry().lookupClass(
                                        swfcore::String("flash.display"), swfcore::String("MovieClip"), false));
    }
}

// game.Tile comes in a bytecode block of its own ahead of the entry
// script's, extending the class $Base names; its constructor passes
// SUPER_ARGS to the base's, then traces, and it adds the method hello.
const char* const kTileBlock = R"(ns $game package "game"
ns $disp package "flash.display"
ns $utils package "flash.utils"
mn $Tile qname $game "Tile"
mn $Sprite qname $disp "Sprite"
mn $Timer qname $utils "Timer"
method $tileInit
end
method $tileClassInit
end
method $tileHello
end
method $tileScript
end
body $tileInit
  maxstack 3
  locals 1
  getlocal0
  SUPER_ARGS
  findpropstrict "trace"
  pushstring "Tile"
  callpropvoid "trace" 1
  returnvoid
end
body $tileClassInit
  returnvoid
end
body $tileHello
  maxstack 1
  locals 1
  pushstring "hello"
  returnvalue
end
body $tileScript
  returnvoid
end
class $Tile
  name $Tile
  super BASE
  iinit $tileInit
  cinit $tileClassInit
  itrait method "hello" method $tileHello
end
script
  init $tileScript
end
)";

// Constructing a bytecode class whose block is not the last runs the
// base's native factory and constructor, then its own; both classes' methods
// work and the object is of both.
TEST(DisplayClasses, ABytecodeClassOfAnEarlierBlockExtendsANativeClass)
{
    // Shared by all rows. The constructor traces "Tile" while the object is being made, so that
    // line comes before "hello" and the type check.
    const std::string made =
        "findpropstrict $Tile\n constructprop $Tile 0\n setlocal1\n getlocal1\n "
        "callproperty \"hello\" 0\n TRACE\n getlocal1\n getlex $Tile\n istypelate\n TRACE\n";
    // The Timer row shows the base constructor's argument arriving: 250 is pushed ahead of
    // constructsuper and read back as the delay. The Sprite row shows that the object is a real
    // display object, since the root can take it as a child and becomes its parent.
    const struct {
        const char* name;
        const char* base;
        const char* superArgs;
        std::string code;
        const char* printed;
    } rows[] = {
        {"a Sprite joins the display list", "$Sprite", "constructsuper 0",
         made + "getlocal1\n getlex $Sprite\n istypelate\n TRACE\n getlocal0\n getlocal1\n callpropvoid \"addChild\" "
                "1\n getlocal0\n getproperty \"numChildren\"\n TRACE\n getlocal1\n getproperty \"parent\"\n "
                "getproperty \"name\"\n TRACE",
         "Tile\nhello\ntrue\ntrue\n1\nroot1\n"},
        {"a Timer takes its delay from the native constructor", "$Timer", "pushshort 250\n constructsuper 1",
         made + "getlocal1\n getlex $Timer\n istypelate\n TRACE\n getlocal1\n getproperty \"delay\"\n TRACE",
         "Tile\nhello\ntrue\ntrue\n250\n"},
        {"an Object", "\"Object\"", "constructsuper 0", made, "Tile\nhello\ntrue\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string block = kTileBlock;
        // The lengths 10 and 4 are those of the two placeholders, so renaming one in the template
        // means changing its number here as well.
        block.replace(block.find("SUPER_ARGS"), 10, row.superArgs);
        block.replace(block.find("BASE"), 4, row.base);
        Json::Value text(block);
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        // Ends with a comma, as movie_json requires, and lands ahead of the entry script's tag, so
        // the class's block comes first in the movie.
        const std::string tags =
            R"({"type": "abc", "name": "tile", "script": )" + Json::writeString(builder, text) + "},";
        std::string source = entry_script(row.code);
        // Each block has its own names, so the entry script has to declare $Tile and $Timer again,
        // in front of the code that uses them.
        source.insert(0,
                      "ns $game package \"game\"\nmn $Tile qname $game \"Tile\"\nns $utils package "
                      "\"flash.utils\"\nmn $Timer qname $utils \"Timer\"\n");
        As3Movie movie(movie_json(source, tags));
        movie.runEntryScript();
        std::string errors;
        EXPECT_EQ(movie.output(&errors), row.printed);
        // Checked after the output, because the call to output above is what fills the string.
        EXPECT_EQ(errors, "");
    }
}

// Sprites that place each other build their first frames into each other
// until the call depth limit stops them with a report, not a crash.
TEST(DisplayClasses, SpritesPlacingEachOtherStopAtTheCallDepthLimit)
{
    ScopedLibrary library;
    // Sprite 5 places sprite 6 and sprite 6 places sprite 5, so building a first frame always
    // needs another one. The root places sprite 5 to start it off.
    library.host.files["loop.swf"] = swftest::build_movie_bytes(
        movie_json(entry_script(""),
                   R"({"type": "sprite", "id": 5, "tags": [{"type": "place", "depth": 1, "id": 6}, {"type": "frame"}]},
           {"type": "sprite", "id": 6, "tags": [{"type": "place", "depth": 1, "id": 5}, {"type": "frame"}]},
           {"type": "place", "depth": 1, "id": 5},)"));
    swfcore::RenderFX host;
    ASSERT_TRUE(host.load("loop.swf"));
    // The recursion runs inside this step, which must return normally once the limit has cut it
    // off.
    host.update(100);
    std::string printed;
    for (const auto& [level, line] : library.host.prints) {
        printed += line;
    }
    // All levels are collected, so this also shows that the report comes once and that nothing
    // else is printed while the calls unwind.
    EXPECT_EQ(printed, "error: call depth limit reached\n");
}

}  // namespace display_classes_rows
