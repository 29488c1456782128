/*
 * Runs small scripted movies that load other movies and images through a Loader, and checks what
 * the script sees at once and what changes on the next advance. Script text is assembled from
 * pieces: a prologue that makes the loader and listens for "complete", then the loads, then a
 * trace of the state. LoaderMovie builds the movie and its files on a recording host and runs the
 * first frame in its constructor, so the script has already run when a test first looks. The tests
 * then advance one frame and read the prints, the loader's content and its display list.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "MovieTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/ASBitmap.h"
#include "swfcore/display/ASBitmapData.h"
#include "swfcore/display/ASLoader.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/Player.h"

namespace loader_rows {

using swfcore::ASLoader;
using swfcore::ASValue;
using swfcore::String;
using swfcore::StrongRef;

// A one-frame movie of either version with an optional script block.
std::string movie_json(bool as3, const std::string& abc)
{
    // The shared helper takes the script first and the version flag second, the reverse of this
    // function.
    return swftest::one_frame_movie_json(abc, as3);
}

// The event listener: local 1 is its first parameter, the event, whose type it traces. A finished
// load therefore prints "complete" on a line of its own.
const char* const kTraceType = R"(method $traceType
  param *
end
body $traceType
  maxstack 3
  locals 2
  findpropstrict "trace"
  getlocal1
  getproperty "type"
  callpropvoid "trace" 1
  returnvoid
end
)";

// this.l = new Loader(), whose LoaderInfo traces the events it hears, then
// `code`.
std::string loader_script(const std::string& code)
{
    // The listener is added before `code` runs, so it also hears loads that `code` starts. `code`
    // goes inside the body of $main and must leave the operand stack as it found it, within the
    // maxstack of 8.
    return std::string(
               "ns $disp package \"flash.display\"\nns $net package \"flash.net\"\n"
               "mn $Loader qname $disp \"Loader\"\nmn $URLRequest qname $net \"URLRequest\"\n"
               "method $main\nend\n") +
           kTraceType +
           "body $main\n  maxstack 8\n  locals 2\n  getlocal0\n  pushscope\n"
           "  getlocal0\n  findpropstrict $Loader\n  constructprop $Loader 0\n  setproperty \"l\"\n"
           "  getlocal0\n  getproperty \"l\"\n  getproperty \"contentLoaderInfo\"\n  pushstring \"complete\"\n"
           "  newfunction $traceType\n  callpropvoid \"addEventListener\" 2\n" +
           code + "  returnvoid\nend\nscript\n  init $main\nend\n";
}

// l.load(new URLRequest(url))
std::string load(const std::string& url)
{
    // The address is pasted between quotes as it is, so it must not hold a quote itself.
    return "  getlocal0\n  getproperty \"l\"\n  findpropstrict $URLRequest\n  pushstring \"" + url +
           "\"\n  constructprop $URLRequest 1\n  callpropvoid \"load\" 1\n";
}

// trace(l.numChildren + " " + (l.content == null))
const char* const kTraceState =
    "  findpropstrict \"trace\"\n  getlocal0\n  getproperty \"l\"\n  getproperty \"numChildren\"\n"
    "  pushstring \" \"\n  add\n  getlocal0\n  getproperty \"l\"\n  getproperty \"content\"\n  pushnull\n"
    "  equals\n  add\n  callpropvoid \"trace\" 1\n";

// A host whose textures are known by one name.
class TextureHost : public swftest::RecordingHost {
public:
    void loadTexture(tessel::video::ITexture*& out, const char* name, int32_t) override
    {
        // Every request is noted, found or not, so a test can also check the names that were asked
        // for.
        asked.emplace_back(name);
        // The address of `asked` serves only as a non-null handle. There is no texture behind it,
        // so nothing may call through the pointer.
        out =
            !textureName.empty() && name == textureName ? reinterpret_cast<tessel::video::ITexture*>(&asked) : nullptr;
    }
    void releaseTexture(tessel::video::ITexture*) override { ++released; }

    std::string textureName;
    std::vector<std::string> asked;
    int released = 0;
};

// The library for one movie over the host above.
struct HostedLibrary {
    HostedLibrary() { swfcore::init_library(&host); }
    ~HostedLibrary()
    {
        // This body runs before the members are destroyed, so the host and the allocator are still
        // there while the library shuts down.
        swftest::CountingAllocator::setCheckFrees(false);
        swfcore::shutdown_library();
    }
    // The library holds a pointer to this object's own host, so a copy would shut down a library
    // it never started.
    HostedLibrary(const HostedLibrary&) = delete;
    HostedLibrary& operator=(const HostedLibrary&) = delete;

    swftest::CountingAllocator allocator;
    TextureHost host;
};

// The movie of `script` with "child.swf" beside it, its first frame run.
class LoaderMovie {
public:
    LoaderMovie(const std::string& script, const std::string& textureName)
    {
        // The texture name and the files must be in place before the first advance below, because
        // the script asks for them during that frame.
        host.textureName = textureName;
        host.files["main.swf"] = swftest::build_movie_bytes(movie_json(true, script));
        host.files["child.swf"] = swftest::build_movie_bytes(movie_json(true, ""));
        // Movie bytes under an image's extension, for the case where ".swf" stands in the middle
        // of the path.
        host.files["menu.swf.png"] = host.files["child.swf"];
        player.initGlobals();
        root = player.loadFile("main.swf");
        if (!root) {
            ADD_FAILURE() << "the movie did not load";
            return;
        }
        // Zero seconds is enough to run the first frame and with it the script.
        root->advance(0.0f, false);
    }
    ~LoaderMovie()
    {
        // Both references to the root movie are dropped here, while the player and the library
        // still exist.
        root = nullptr;
        player.setRoot(nullptr);
        recording.handler.releaseTransformStacks();
    }
    std::string output()
    {
        // Returns only what was printed since the last call and moves the mark on, so the script's
        // prints and those of the next advance can be checked apart.
        std::string text;
        for (size_t i = mRead; i < host.prints.size(); ++i) {
            text += host.prints[i].second;
        }
        mRead = host.prints.size();
        return text;
    }
    ASLoader* loader()
    {
        // The script stored the loader as "l" on `this`, which is the root sprite.
        ASValue value;
        root->getRootSpriteInstance()->getMemberByName(String("l"), value);
        return swfcore::as_cast<ASLoader::kLoaderId, ASLoader>(value.toObject());
    }
    // "null", "movie" or "bitmap" for the loader's content member.
    std::string content()
    {
        ASValue value;
        ASLoader* l = loader();
        if (l == nullptr || !l->getStandardMember(85, value) || value.toObject() == nullptr) {
            return "null";
        }
        swfcore::ASObject* object = value.toObject();
        // A bitmap counts as "bitmap" only with bitmap data of the right type behind it, so an
        // empty shell fails the comparison.
        if (object->is(swfcore::Character::kBitmapId)) {
            auto* bitmap = static_cast<swfcore::ASBitmap*>(object);
            return bitmap->getBitmapData() != nullptr &&
                           bitmap->getBitmapData()->is(swfcore::ASBitmapData::kBitmapDataId)
                       ? "bitmap"
                       : "bitmap without data";
        }
        return object->is(swfcore::SpriteInstance::kSpriteClassId) ? "movie" : "other";
    }

    // Members are destroyed in reverse order: root and player go first and the library last, so
    // they never outlive it. Keep this order when adding members.
    HostedLibrary library;
    TextureHost& host = library.host;
    swftest::ScopedRecordingHandler recording;
    swfcore::Player player;
    StrongRef<swfcore::RootMovie> root;

private:
    size_t mRead = 0;
};

TEST(Loader, LoadsMoviesAndImagesAndCompletesOnTheNextAdvance)
{
    // Each row gives the script, the texture name the host knows and the expected results. A movie
    // counts as content right after load ("1 false": one child, content not null), while an image
    // arrives with the next advance ("0 true" first, then one child). Two movie loads complete
    // twice but leave one child. A movie that cannot be read sends no event, whereas an image
    // nobody has still completes.
    const struct {
        const char* name;
        std::string code;
        const char* textureName;
        // Traced by the script, then by the next advance.
        const char* atOnce;
        const char* afterAdvance;
        const char* content;
        int children;
    } cases[] = {
        {"a movie is a child at once and completes later", load("child.swf") + kTraceState, "", "1 false\n",
         "complete\n", "movie", 1},
        {"\".swf\" anywhere in the path loads a movie", load("menu.swf.png") + kTraceState, "", "1 false\n",
         "complete\n", "movie", 1},
        {"a movie that cannot be read leaves the loader empty and dispatches nothing",
         load("missing.swf") + kTraceState, "", "0 true\n", "", "null", 0},
        {"an image comes from the host by name as a Bitmap", load("pic.png") + kTraceState, "pic.png", "0 true\n",
         "complete\n", "bitmap", 1},
        {"an image nobody has still completes, leaving the loader empty", load("pic.png") + kTraceState, "", "0 true\n",
         "complete\n", "null", 0},
        {"\".xml\" removes the content and loads nothing", load("child.swf") + load("data.xml") + kTraceState, "",
         "0 true\n", "complete\n", "null", 0},
        {"a second load replaces the first content", load("child.swf") + load("child.swf") + kTraceState, "",
         "1 false\n", "complete\ncomplete\n", "movie", 1},
        {"an image load removes an earlier movie", load("child.swf") + load("pic.png") + kTraceState, "pic.png",
         "0 true\n", "complete\ncomplete\n", "bitmap", 1},
        {"unload removes the content",
         load("child.swf") + "  getlocal0\n  getproperty \"l\"\n  callpropvoid \"unload\" 0\n" + kTraceState, "",
         "0 true\n", "complete\n", "null", 0},
        {"load without a request loads the working directory itself",
         "  getlocal0\n  getproperty \"l\"\n  callpropvoid \"load\" 0\n" + std::string(kTraceState), "", "0 true\n",
         "complete\n", "null", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderMovie movie(loader_script(c.code), c.textureName);
        const std::string atOnce = movie.output();
        // The expected text is searched for within the output, so other prints of the first frame
        // do no harm; after the advance the whole output must match.
        EXPECT_NE(atOnce.find(c.atOnce), std::string::npos) << atOnce;
        // One full frame period, so that the movie takes its next step and the waiting events are
        // sent.
        movie.root->advance(movie.root->getFramePeriod(), false);
        EXPECT_EQ(movie.output(), c.afterAdvance);
        EXPECT_EQ(movie.content(), c.content);
        ASSERT_NE(movie.loader(), nullptr);
        EXPECT_EQ(movie.loader()->getDisplayList().size(), c.children);
    }
}

TEST(Loader, ImagesAreAskedOfTheHostByTheirPathAndGivenBack)
{
    LoaderMovie movie(loader_script(load("pic.png")), "pic.png");
    // The request goes out during the first frame, when load is called, and just once.
    EXPECT_EQ(movie.host.asked, std::vector<std::string>{"pic.png"});
    EXPECT_EQ(movie.loader()->url.c_str(), std::string("pic.png"));
    movie.root->advance(movie.root->getFramePeriod(), false);
    // By the end of the next advance the texture has been given back, though the row above with
    // the same image shows that the bitmap stays.
    EXPECT_EQ(movie.host.released, 1);
    EXPECT_EQ(movie.output(), "complete\n");
}

TEST(Loader, ContentReadsNullOnceItDied)
{
    LoaderMovie movie(loader_script(load("child.swf")), "");
    ASLoader* loader = movie.loader();
    ASSERT_NE(loader, nullptr);
    // A strong reference of the test's own, so the raw pointer stays valid through the collection
    // below.
    const StrongRef<ASLoader> keep(loader);
    EXPECT_EQ(movie.content(), "movie");
    // Taking the child off the display list and collecting ends its life, which shows that the
    // content member does not keep it alive.
    loader->getDisplayList().removeCharacterAt(0);
    movie.player.collectAll();
    ASValue content;
    ASSERT_TRUE(loader->getStandardMember(85, content));
    EXPECT_EQ(content.toObject(), nullptr);
    // The LoaderInfo's content follows the loader's.
    ASValue info;
    ASSERT_TRUE(loader->getStandardMember(84, info));
    ASSERT_NE(info.toObject(), nullptr);
    ASSERT_TRUE(info.toObject()->getStandardMember(85, content));
    EXPECT_EQ(content.toObject(), nullptr);
}

}  // namespace loader_rows
