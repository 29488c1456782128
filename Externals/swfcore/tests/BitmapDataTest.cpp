/*
 * Builds small movies in memory from bytecode text and checks script bitmaps: their sizes and
 * refusals, queued draws, classes bound to a bitmap character, and how a drawn object leaves its
 * parent and comes back. BitmapMovie assembles the bytes, loads them through the host and owns the
 * recording handler, whose call log the tests compare as text. A draw asked of a bitmap only
 * queues; the root's display() runs the queue ahead of the movie's own frame, so the checks go
 * request, display, then takeCalls(). The last test needs no movie and drives a bitmap character
 * straight over the same kind of handler.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <string>
#include <vector>

#include "Avm2TestSupport.h"
#include "DisplayTestSupport.h"
#include "MovieTestSupport.h"
#include "ScriptTestSupport.h"
#include "swfcore/display/ASBitmapData.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/BitmapCharacterDef.h"

namespace bitmap_data_rows {

using swfcore::ASBitmapData;
using swfcore::StrongRef;
using swftest::RecordingRenderHandler;

// The names the programs use.
const char* const kNames =
    "ns $disp package \"flash.display\"\nns $geom package \"flash.geom\"\nns $pub package \"\"\n"
    "mn $BitmapData qname $disp \"BitmapData\"\nmn $Channel qname $disp \"BitmapDataChannel\"\n"
    "mn $Point qname $geom \"Point\"\n";

// A bytecode block whose entry script runs `code` with the root sprite as
// this.
std::string script(const std::string& code)
{
    // The limits here bound what a row may do: at most 12 values on the stack, 8 locals with local
    // 0 being this, and 4 scopes, one of which pushscope already takes. The newline before
    // returnvoid is needed because the rows end without one.
    return std::string(kNames) + "\nmethod $main\nend\nbody $main\n  maxstack 12\n  locals 8\n  maxscope 4\n" +
           "  getlocal0\n  pushscope\n" + swftest::expand_traces(code) +
           "\n  returnvoid\nend\nscript\n  init $main\nend\n";
}

// `extra`: tags (a JSON array's elements) before the script block.
std::string movie_json(const std::string& abc, const std::string& extra = "")
{
    return swftest::one_frame_movie_json(abc, true, 10, extra);
}

// A bytecode movie loaded the host's way over a recording handler.
class BitmapMovie {
public:
    // The bytes go into the host's table first, since loadFile() finds the movie by that name.
    explicit BitmapMovie(const std::string& abc, const std::string& extra = "")
    {
        library.host.files["movie.swf"] = swftest::build_movie_bytes(movie_json(abc, extra));
        player.initGlobals();
        root = player.loadFile("movie.swf");
        // A constructor cannot use ASSERT, so a failed load is reported but does not stop the
        // test; tests that reach through root assert it again.
        EXPECT_NE(root.get(), nullptr);
    }
    // Drops this object's reference to the root and the player's before the members are destroyed,
    // and releases the handler's transform stacks only after that.
    ~BitmapMovie()
    {
        root = nullptr;
        player.setRoot(nullptr);
        recording.handler.releaseTransformStacks();
    }
    void advance()
    {
        // The first call passes zero time and later calls pass one whole frame period; the
        // post-increment is what tells them apart.
        if (root) {
            root->advance(mAdvanced++ == 0 ? 0.0f : root->getFramePeriod(), false);
        }
    }
    std::string output()
    {
        // Errors are put after the printed text whatever order the script caused them in, so an
        // expected string lists its prints first and then "errors: ".
        const swftest::Printed printed = swftest::take_prints(library.host);
        return printed.out + (printed.errors.empty() ? "" : "errors: " + printed.errors);
    }
    // The handler's log of the calls made since the last look, names only,
    // without the state setters the display of the movie itself makes.
    std::string takeCalls(const std::vector<std::string>& keep)
    {
        std::string out;
        for (const RecordingRenderHandler::Call& call : recording.handler.calls) {
            for (const std::string& name : keep) {
                // A name matches whole or up to a colon: "draw" keeps "draw:a" but not "drawMesh".
                // Searching backwards from position 0 can only find a match at the start.
                if (call.name == name || call.name.rfind(name + ":", 0) == 0) {
                    out += (out.empty() ? "" : " ") + call.name;
                    // Arguments are added for beginDisplay alone, as they tell a pass over the 8 x
                    // 4 bitmap from the movie's own 100 x 100 pass.
                    if (call.name == "beginDisplay") {
                        out += "(" + call.args + ")";
                    }
                }
            }
        }
        // The whole log is emptied, calls that were not kept included, so an empty list serves
        // simply to discard what came before.
        recording.handler.calls.clear();
        return out;
    }

    // Members are destroyed in reverse order, so the player goes before the handler it draws
    // through, and the library with its host goes last.
    swftest::ScopedLibrary library;
    swftest::ScopedRecordingHandler recording;
    swfcore::Player player;
    StrongRef<swfcore::RootMovie> root;

private:
    int mAdvanced = 0;
};

// A refused size is logged, not thrown: the script runs on with an object whose width and pixels
// read 0, which is why "0\n0\n" stands before the error text. 2049 is the first size past the
// limit and needs pushint, since pushbyte holds only -128 to 127.
TEST(BitmapData, ScriptMembersSizesAndRefusedSizes)
{
    const struct {
        const char* name;
        std::string code;
        const char* printed;
    } rows[] = {
        {"the sizes read back and a pixel reads 0 before any display",
         "findpropstrict $BitmapData\n  pushbyte 4\n  pushbyte 3\n  constructprop $BitmapData 2\n  setlocal1\n"
         "  getlocal1\n  getproperty \"width\"\n  TRACE\n  getlocal1\n  getproperty \"height\"\n  TRACE\n"
         "  getlocal1\n  pushbyte 0\n  pushbyte 0\n  callproperty \"getPixel\" 2\n  TRACE",
         "4\n3\n0\n"},
        {"a zero side is refused with one message; the object reads 0",
         "findpropstrict $BitmapData\n  pushbyte 0\n  pushbyte 3\n  constructprop $BitmapData 2\n  setlocal1\n"
         "  getlocal1\n  getproperty \"width\"\n  TRACE\n  getlocal1\n  pushbyte 1\n  pushbyte 1\n"
         "  callproperty \"getPixel\" 2\n  TRACE",
         "0\n0\nerrors: error: BitmapData of 0 x 3 is refused; each side must lie between 1 and 2048\n"},
        {"a negative side is refused",
         "findpropstrict $BitmapData\n  pushbyte -5\n  pushbyte 3\n  constructprop $BitmapData 2\n  pop",
         "errors: error: BitmapData of -5 x 3 is refused; each side must lie between 1 and 2048\n"},
        {"a side beyond the largest texture is refused",
         "findpropstrict $BitmapData\n  pushint 2049\n  pushbyte 1\n  constructprop $BitmapData 2\n  pop",
         "errors: error: BitmapData of 2049 x 1 is refused; each side must lie between 1 and 2048\n"},
        {"BitmapDataChannel's constants",
         "getlex $Channel\n  getproperty \"ALPHA\"\n  TRACE\n  getlex $Channel\n  getproperty \"BLUE\"\n  TRACE\n"
         "  getlex $Channel\n  getproperty \"GREEN\"\n  TRACE\n  getlex $Channel\n  getproperty \"RED\"\n  TRACE",
         "8\n4\n2\n1\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new movie for each row keeps prints and script state from carrying over into the next.
        BitmapMovie movie(script(row.code));
        movie.advance();
        EXPECT_EQ(movie.output(), row.printed);
    }
}

TEST(BitmapData, DrawsWaitForTheNextDisplayAndFlushInCallOrder)
{
    BitmapMovie movie(script(""));
    movie.advance();
    ASSERT_TRUE(movie.root);
    auto data = swftest::make_object<ASBitmapData>(&movie.player);
    data->create(8, 4);
    ASSERT_NE(data->getBitmapInfo(), nullptr);
    EXPECT_EQ(data->getBitmapInfo()->getKind(), int32_t(swfcore::BitmapDescription::kRenderTarget));
    EXPECT_STREQ(data->getBitmapInfo()->getName().c_str(), "BitmapData");
    // A second create keeps the first target.
    swfcore::BitmapInfo* first = data->getBitmapInfo();
    data->create(16, 16);
    EXPECT_EQ(data->getBitmapInfo(), first);
    EXPECT_EQ(data->getWidth(), 8);

    auto a = swftest::make_shape(&movie.player, "a", swftest::make_rect(0, 0, 5, 5));
    auto b = swftest::make_shape(&movie.player, "b", swftest::make_rect(0, 0, 5, 5));
    const std::vector<std::string> keep = {"setRenderTarget", "beginDisplay", "endDisplay", "draw"};
    // Calls logged while the movie loaded and advanced are thrown away, so the comparisons start
    // at the draws.
    movie.takeCalls(keep);

    data->draw(a.get(), swfcore::Matrix(), swfcore::ColorTransform());
    data->draw(b.get(), swfcore::Matrix(), swfcore::ColorTransform());
    EXPECT_EQ(movie.takeCalls(keep), "");
    // Two draws into one bitmap make one pending entry: the count is of bitmaps waiting, not of
    // draws.
    EXPECT_EQ(movie.root->getPendingBitmapDrawCount(), 1);
    movie.root->display();
    // The bitmap's size shows twice in the arguments, as "8 4" and as "0 8 0 4", where the movie's
    // own pass has 100. The second setRenderTarget comes before that pass begins, so the movie's
    // frame does not land in the bitmap.
    const std::string flush =
        "setRenderTarget beginDisplay(255 255 255 255 0 0 8 4 0 8 0 4) draw:a draw:b "
        "endDisplay setRenderTarget";
    const std::string main = " beginDisplay(0 0 0 255 0 0 100 100 0 100 0 100) endDisplay";
    EXPECT_EQ(movie.takeCalls(keep), flush + main);

    // Nothing queued: the next display flushes nothing.
    movie.root->display();
    // The expected text for the movie's pass starts with a blank that joins it to a flush; with no
    // flush the blank has to go.
    EXPECT_EQ(movie.takeCalls(keep), main.substr(1));

    // A draw in a later frame gets a flush of its own.
    data->draw(b.get(), swfcore::Matrix(), swfcore::ColorTransform());
    // The shapes are drawn in the opposite order this time, which shows that the flush follows the
    // calls and not the order the shapes were made or first drawn in.
    data->draw(a.get(), swfcore::Matrix(), swfcore::ColorTransform());
    movie.root->display();
    EXPECT_EQ(movie.takeCalls(keep),
              "setRenderTarget beginDisplay(255 255 255 255 0 0 8 4 0 8 0 4) draw:b draw:a "
              "endDisplay setRenderTarget" +
                  main);
}

// game.Tile, a BitmapData, bound by SymbolClass to a 2 x 3 lossless bitmap.
const char* const kTileClass = R"(
ns $disp package "flash.display"
ns $game package "game"
mn $BitmapData qname $disp "BitmapData"
mn $Tile qname $game "Tile"
method $init
end
body $init
  maxstack 2
  locals 1
  getlocal0
  constructsuper 0
  returnvoid
end
method $c
end
body $c
  returnvoid
end
class $Tile
  name $Tile
  super $BitmapData
  iinit $init
  cinit $c
end
)";

TEST(BitmapData, AClassBoundToABitmapCharacterWrapsItsBitmap)
{
    Json::Value classes;
    classes["type"] = "abc";
    classes["name"] = "classes";
    // The class text spans many lines; the JSON writer escapes its newlines, so it can sit inside
    // a string element.
    classes["script"] = kTileClass;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    // Three elements joined by commas: the class block, a bitmap with id 6, and the entry tying id
    // 6 to game.Tile. The 24 data values are 2 x 3 pixels of four values each.
    const std::string extra =
        Json::writeString(writer, classes) +
        R"(, {"type": "lossless", "id": 6, "alpha": true, "format": 5, "width": 2, "height": 3, "data": [)"
        R"(255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3, 255, 1, 2, 3]},)"
        R"({"type": "symbols", "entries": [[6, "game.Tile"]]})";
    BitmapMovie movie(script(""), extra);
    movie.advance();
    EXPECT_EQ(movie.output(), "");
    swfcore::ClassRegistry& registry = movie.player.getClassRegistry();
    swfcore::ASClass* tile = registry.lookupClass(swfcore::String("game"), swfcore::String("Tile"), true);
    swfcore::ASClass* base =
        registry.lookupClass(swfcore::String("flash.display"), swfcore::String("BitmapData"), true);
    ASSERT_NE(tile, nullptr);
    ASSERT_NE(base, nullptr);
    // The link from the symbols entry must exist, because the cast further down uses this pointer.
    ASSERT_NE(tile->getLinkedDefinition(), nullptr);
    // An instance of the bound class, built by its native base.
    StrongRef<swfcore::ASObject> object(base->createInstance(&movie.player));
    ASSERT_NE(object.get(), nullptr);
    // The base class makes the object, so natively it is an ASBitmapData, and initInstance() then
    // sets it up as a Tile. The constructor is called without a width or height, so 2 x 3 can only
    // come from the definition linked to Tile.
    tile->initInstance(object.get());
    swfcore::ASValue result;
    swfcore::FunctionCall call;
    call.result = &result;
    call.thisObject = object.get();
    base->getConstructor()->call(call);
    auto* data = swfcore::as_cast<ASBitmapData::kBitmapDataId, ASBitmapData>(object.get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getWidth(), 2);
    EXPECT_EQ(data->getHeight(), 3);
    auto* character = static_cast<swfcore::BitmapCharacterDef*>(tile->getLinkedDefinition());
    // The same pointer on both sides means the character's bitmap is shared and not copied, so a
    // draw into it would change what the character shows.
    EXPECT_EQ(data->getBitmapInfo(), character->getBitmapInfo());
    // It draws nothing into the character's bitmap.
    auto shape = swftest::make_shape(&movie.player, "s", swftest::make_rect(0, 0, 1, 1));
    data->draw(shape.get(), swfcore::Matrix(), swfcore::ColorTransform());
    // The request is dropped at the call and never queued, unlike the draws into a bitmap made by
    // create().
    EXPECT_EQ(data->getRequestCount(), 0);
}

TEST(BitmapData, GetPixelOnAnotherObjectAnswersUndefined)
{
    BitmapMovie movie(script(""));
    movie.advance();
    StrongRef<swfcore::ASObject> data(movie.player.getClassRegistry().createInstance(swfcore::String("flash.display"),
                                                                                     swfcore::String("BitmapData")));
    ASSERT_NE(data.get(), nullptr);
    swfcore::ASValue method;
    // The method is taken off a real bitmap as a plain function value, so that it can be called
    // below with a receiver that is not a bitmap, or with none.
    ASSERT_TRUE(data->getMemberByName(swfcore::String("getPixel"), method));
    ASSERT_NE(method.toFunction(), nullptr);
    auto plain = swftest::make_plain_object(&movie.player);
    const swfcore::ASObject* receivers[] = {plain.get(), nullptr};
    for (const swfcore::ASObject* receiver : receivers) {
        swfcore::ASValue result;
        swfcore::FunctionCall call;
        call.result = &result;
        call.thisObject = const_cast<swfcore::ASObject*>(receiver);
        method.toFunction()->call(call);
        EXPECT_TRUE(result.isUndefined());
    }
}

TEST(BitmapData, ASourceIsDrawnWithoutItsParentAndReturnsUnderIt)
{
    BitmapMovie movie(script(""));
    movie.advance();
    ASSERT_TRUE(movie.root);
    auto parent = swftest::make_container(&movie.player, "parent");
    parent->setMatrix(swftest::make_matrix(50, 60, 2));
    auto child = swftest::make_shape(&movie.player, "child", swftest::make_rect(0, 0, 5, 5));
    swftest::add_child(parent.get(), child.get(), 1);
    child->setMatrix(swftest::make_matrix(3, 4));
    // The parent goes first because the child's world matrix builds on the parent's: 50 + 2 x 3 =
    // 56 across and 60 + 2 x 4 = 68 down.
    parent->refreshWorldTransforms();
    child->refreshWorldTransforms();

    auto data = swftest::make_object<ASBitmapData>(&movie.player);
    data->create(8, 8);
    data->draw(child.get(), swftest::make_matrix(1, 2), swfcore::ColorTransform());
    movie.takeCalls({});

    // What the child's world matrix is while it draws.
    struct Probe : swfcore::CharacterDef {
        Probe() : CharacterDef(nullptr, 1) {}
        // Runs in the middle of the draw, the only moment at which the detached state can be seen;
        // by the time display() of the root returns, the parent and matrices are back.
        void display(swfcore::Character* instance) override
        {
            const swfcore::Matrix& m = instance->getWorldMatrix();
            seen = std::to_string(int(m.a)) + " " + std::to_string(int(m.tx)) + " " + std::to_string(int(m.ty)) +
                   (instance->getParent() == nullptr ? " detached" : " attached");
        }
        std::string seen;
    };
    auto probe = swftest::make_object<Probe>();
    auto probed = swftest::make_object<swfcore::GenericCharacter>(&movie.player, probe.get(), nullptr, 2);
    swftest::add_child(parent.get(), probed.get(), 2);
    probed->setMatrix(swftest::make_matrix(3, 4));
    data->draw(probed.get(), swftest::make_matrix(1, 2), swfcore::ColorTransform());
    movie.root->display();
    // Only the matrix given to draw() counts: scale 1 at (1, 2). Neither the object's own place
    // (3, 4) nor the parent's scale 2 and offset (50, 60) shows.
    EXPECT_EQ(probe->seen, "1 1 2 detached");
    EXPECT_EQ(probed->getParent(), parent.get());
    EXPECT_EQ(child->getParent(), parent.get());
    EXPECT_FLOAT_EQ(probed->getMatrix().tx, 3.0f);
    // Back under the parent the world position is 50 + 2 x 3 again, while the object's own matrix
    // still has 3.
    EXPECT_FLOAT_EQ(probed->getWorldMatrix().tx, 56.0f);
    EXPECT_FLOAT_EQ(probed->getWorldMatrix().a, 2.0f);
    // The list is emptied while the local references still hold both children.
    parent->getDisplayList().clear();
}

TEST(BitmapCharacter, QuadBoundsPointTestAndDrawRequest)
{
    swftest::ScopedLibrary library;
    swftest::ScopedRecordingHandler recording;
    swfcore::Player player;
    // The bitmap is 6 wide and 4 high, and the bounds, the quad and the point test below all
    // follow from those two sides.
    StrongRef<swfcore::BitmapInfo> bitmap(swftest::make_object<swfcore::BitmapInfo>(3, 6, 4, swfcore::String("b")));
    auto definition = swftest::make_object<swfcore::BitmapCharacterDef>(&player, 7, bitmap.get());
    swfcore::Rect bounds;
    definition->getBounds(bounds);
    EXPECT_EQ(bounds.xMax, 6.0f);
    EXPECT_EQ(bounds.yMax, 4.0f);
    // Corners go left to right along the top and then along the bottom, not around the edge.
    const float quad[8] = {0, 0, 6, 0, 0, 4, 6, 4};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(definition->getQuad()[i], quad[i]) << i;
    }
    const struct {
        float x, y;
        bool inside;
    } points[] = {{0, 0, true}, {6, 4, true}, {3, 2, true}, {6.01f, 2, false}, {-0.01f, 2, false}, {3, 4.5f, false}};
    // Points on the edges count as inside, the far corner (6, 4) included; a hundredth beyond an
    // edge is outside.
    for (const auto& p : points) {
        EXPECT_EQ(definition->pointTest(p.x, p.y), p.inside) << p.x << "," << p.y;
    }

    auto character = swftest::make_object<swfcore::GenericCharacter>(&player, definition.get(), nullptr, 7);
    character->setMatrix(swftest::make_matrix(10, 20));
    recording.handler.setVisibleRect(swftest::make_rect(0, 0, 100, 100));
    definition->display(character.get());
    // The mesh draw may still be held back by the handler, so it is flushed before the log is
    // read.
    recording.handler.flushPending();
    bool drawn = false;
    for (const auto& call : recording.handler.calls) {
        if (call.name == "drawMesh") {
            drawn = true;
            EXPECT_EQ(call.state.fillBitmap, bitmap.get());
            EXPECT_EQ(call.state.clamp, 1);
            EXPECT_FLOAT_EQ(call.state.matrix.tx, 10.0f);
        }
    }
    // Without this flag a log with no drawMesh in it would pass, as the checks in the loop would
    // never run.
    EXPECT_TRUE(drawn) << recording.handler.names();
    recording.handler.releaseTransformStacks();
}

}  // namespace bitmap_data_rows
