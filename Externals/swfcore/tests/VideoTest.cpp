/*
 * Checks video streams from loading to display: the definition read from raw tags, the instance
 * placed on the stage, and the script side in both ActionScript versions. The movies are built as
 * JSON text and loaded through LoadedMovie, and the tests then look at the definitions, the
 * display list and the movie's output. For attachVideo and attachNetStream, getAttachedStream
 * shows from the native side what a call has left attached.
 */
#include <gtest/gtest.h>

#include <string>

#include "BuiltinScriptSupport.h"
#include "MovieTestSupport.h"
#include "swfcore/display/VideoStreamDef.h"
#include "swfcore/display/VideoStreamInstance.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/FunctionCall.h"

namespace video_test {

using swfcore::VideoStreamDef;
using swfcore::VideoStreamInstance;

// Stream 3: 4 frames of 64 x 48, deblocking 2, smoothing, codec 2. Its
// frames: one for an unknown id, one for the shape, one of its own and one
// past its count. "vid" places it scaled by 2 and moved by (10, 5).
std::string video_movie(const std::string& script)
{
    // The script is pasted between the quotes of a JSON string, so it must arrive already escaped
    // and without quotes of its own. The stream's tag comes before the frames and the placement
    // that refer to its id.
    return R"({"version": 8, "as3": false, "tags": [
        {"type": "shape", "id": 1, "fills": [{"color": [255, 0, 0, 255]}],
         "paths": [{"fill0": 1, "move": [0, 0], "edges": [[10, 0], [10, 10], [0, 10], [0, 0]]}]},
        {"type": "raw", "code": 60, "bytes": [3, 0, 4, 0, 64, 0, 48, 0, 5, 2]},
        {"type": "raw", "code": 61, "bytes": [9, 0, 0, 0, 1, 2, 3]},
        {"type": "raw", "code": 61, "bytes": [1, 0, 0, 0, 1, 2, 3]},
        {"type": "raw", "code": 61, "bytes": [3, 0, 1, 0, 7, 7]},
        {"type": "raw", "code": 61, "bytes": [3, 0, 9, 0]},
        {"type": "place", "depth": 1, "id": 3, "name": "vid", "matrix": [2, 0, 0, 1, 200, 100]},
        {"type": "action", "script": ")" +
           script + R"("}, {"type": "frame"}]})";
}

// The pointer is borrowed from the movie's display list, so it must not outlive the movie. The
// tests assert that it is not null before they use it.
VideoStreamInstance* placed_video(swftest::LoadedMovie& movie)
{
    swfcore::Character* found = movie.root()->getDisplayList().getByName(swfcore::String("vid"));
    return swfcore::as_cast<VideoStreamInstance::kVideoInstanceId, VideoStreamInstance>(found);
}

TEST(Video, StreamsAndFramesAreReadAndPlacedVideosKeepTheirSize)
{
    swftest::LoadedMovie movie(video_movie(""));
    swfcore::CharacterDef* found = movie.definition->getCharacterDef(3);
    ASSERT_NE(found, nullptr);
    // The kind is checked before the static_cast, which would not notice a definition of another
    // class.
    ASSERT_TRUE(found->is(VideoStreamDef::kVideoStreamDefId));
    auto* stream = static_cast<VideoStreamDef*>(found);
    EXPECT_EQ(stream->getFrameCount(), 4);
    EXPECT_EQ(stream->getWidth(), 64);
    EXPECT_EQ(stream->getHeight(), 48);
    EXPECT_EQ(stream->getDeblocking(), 2);
    EXPECT_TRUE(stream->getSmoothing());
    EXPECT_EQ(stream->getCodecId(), 2);
    // The frames of an unknown id and of the shape were skipped.
    EXPECT_EQ(movie.definition->getCharacterDef(9), nullptr);
    // The frame that names the shape's id leaves the shape in place instead of turning it into a
    // stream.
    EXPECT_FALSE(movie.definition->getCharacterDef(1)->is(VideoStreamDef::kVideoStreamDefId));
    swfcore::Rect box;
    stream->getBounds(box);
    EXPECT_FLOAT_EQ(box.xMax, 64.0f);
    EXPECT_FLOAT_EQ(box.yMax, 48.0f);

    VideoStreamInstance* video = placed_video(movie);
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->is(swfcore::Character::kCharacterClassId));
    EXPECT_TRUE(video->is(57));
    EXPECT_EQ(video->getCharacterDef(), stream);
    swfcore::Rect bounds;
    // The matrix doubles x only, and its offsets are in twentieths of a pixel: 200 is 10 and 100
    // is 5. The right edge is 10 + 64 * 2 = 138 and the bottom edge is 5 + 48 = 53.
    video->getBoundsInParent(bounds);
    EXPECT_FLOAT_EQ(bounds.xMin, 10.0f);
    EXPECT_FLOAT_EQ(bounds.xMax, 138.0f);
    EXPECT_FLOAT_EQ(bounds.yMin, 5.0f);
    EXPECT_FLOAT_EQ(bounds.yMax, 53.0f);
    // It never wants an advance, and an advance changes nothing.
    EXPECT_FALSE(video->needsAdvance());
    movie.advance();
    movie.advance();
    EXPECT_FALSE(video->needsAdvance());
    // The same pointer shows that the instance was kept through both advances, not made anew.
    EXPECT_EQ(placed_video(movie), video);
    // Nothing hits it: it has no pixels.
    EXPECT_EQ(video->findTopmostAt(20.0f, 20.0f), nullptr);
}

TEST(Video, AttachVideoTakesExactlyOneArgument)
{
    using namespace as2;
    const std::string vid = get(var("_root"), "vid");
    // The calls pass none, one and two arguments, and each result is popped to keep the stack
    // level. The two wrong counts give the two messages expected below. The valid call in the
    // middle attaches the object, and the wrong call after it must leave that in place.
    const std::string script = call(vid, "attachVideo") + "pop\n" + call(vid, "attachVideo", {make("Object")}) +
                               "pop\n" + call(vid, "attachVideo", {lit("1"), lit("2")}) + "pop\n";
    Json::Value text(script);
    Json::StreamWriterBuilder writer;
    // The JSON writer escapes the line breaks and quotes of the script and adds a quote at each
    // end. Those outer two are cut off because video_movie supplies its own.
    std::string quoted = Json::writeString(writer, text);
    quoted = quoted.substr(1, quoted.size() - 2);
    swftest::LoadedMovie movie(video_movie(quoted));
    movie.output();
    movie.advance();
    EXPECT_EQ(movie.output(), "attachVideo needs 1 arg\nattachVideo needs 1 arg\n");
    VideoStreamInstance* video = placed_video(movie);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->getAttachedStream(), nullptr);

    // A value that is not an object clears the attachment.
    swfcore::ASValue method;
    ASSERT_TRUE(video->getMember(swfcore::String("attachVideo"), method));
    swfcore::ASEnvironment env(nullptr, 4);
    env.push(swfcore::ASValue(5.0));
    swfcore::ASValue result;
    // The call is put together by hand so that a plain number can be passed. nargs must be 1, as
    // another count takes the path that only logs. The one pushed value is on top of the stack, so
    // its index is the stack's size less 1.
    swfcore::FunctionCall c;
    c.result = &result;
    c.thisObject = video;
    c.env = &env;
    c.nargs = 1;
    c.firstArgIndex = env.stack().size() - 1;
    static_cast<swfcore::ASFunction*>(method.toObject())->call(c);
    // The object attached by the script is gone, so a number replaces an attachment with nothing
    // instead of being ignored.
    EXPECT_EQ(video->getAttachedStream(), nullptr);
}

// A stream header cut short reads zeros past the tag's end: a video of no
// frames and size 0 x 0, and the tags after it are read as usual.
TEST(Video, ACutStreamHeaderGivesAnEmptyVideo)
{
    swftest::LoadedMovie movie(R"({"version": 8, "as3": false, "tags": [
        {"type": "raw", "code": 60, "bytes": [3, 0, 255, 255, 64]},
        {"type": "raw", "code": 60, "bytes": [4, 0, 255, 255, 32, 0, 16, 0, 0, 0]},
        {"type": "place", "depth": 1, "id": 3, "name": "vid"}, {"type": "frame"}]})");
    swfcore::CharacterDef* cut = movie.definition->getCharacterDef(3);
    ASSERT_NE(cut, nullptr);
    ASSERT_TRUE(cut->is(VideoStreamDef::kVideoStreamDefId));
    // The frame count stands before the cut and is read whole. Of the width only the low byte, 64,
    // is present and its high byte reads as 0, so the width is 64. The height has no bytes left
    // and is 0.
    EXPECT_EQ(static_cast<VideoStreamDef*>(cut)->getFrameCount(), 65535);
    EXPECT_EQ(static_cast<VideoStreamDef*>(cut)->getWidth(), 64);
    EXPECT_EQ(static_cast<VideoStreamDef*>(cut)->getHeight(), 0);
    swfcore::CharacterDef* whole = movie.definition->getCharacterDef(4);
    ASSERT_NE(whole, nullptr);
    // The stream after it has its right width, so reading past the end of the short tag took no
    // bytes from the next one.
    EXPECT_EQ(static_cast<VideoStreamDef*>(whole)->getWidth(), 32);
    VideoStreamInstance* video = placed_video(movie);
    ASSERT_NE(video, nullptr);
    // The placed video takes its size from the definition, including the height of 0.
    EXPECT_EQ(video->getWidth(), 64);
    EXPECT_EQ(video->getHeight(), 0);
}

// new Video() is 320 x 240, new Video(100, 50) its own size;
// attachNetStream keeps event dispatchers only.
TEST(Video, ActionScript3VideoObjects)
{
    // The script makes two videos and stores both on the root, under "kept" and "cleared", so that
    // the test can reach them afterwards. The first traces its width and height and is given a
    // dispatcher. The second traces its width only, is given a dispatcher and then a plain object,
    // which must remove the dispatcher again.
    const char* const abc = R"(
ns $media package "flash.media"
mn $Video qname $media "Video"
ns $events package "flash.events"
mn $Dispatcher qname $events "EventDispatcher"
method $main
end
body $main
  maxstack 6
  locals 2
  findpropstrict $Video
  constructprop $Video 0
  setlocal1
  findpropstrict "trace"
  getlocal1
  getproperty "width"
  callpropvoid "trace" 1
  findpropstrict "trace"
  getlocal1
  getproperty "height"
  callpropvoid "trace" 1
  getlocal1
  findpropstrict $Dispatcher
  constructprop $Dispatcher 0
  callpropvoid "attachNetStream" 1
  getlocal0
  getlocal1
  setproperty "kept"
  findpropstrict $Video
  pushint 100
  pushint 50
  constructprop $Video 2
  setlocal1
  findpropstrict "trace"
  getlocal1
  getproperty "width"
  callpropvoid "trace" 1
  getlocal1
  findpropstrict $Dispatcher
  constructprop $Dispatcher 0
  callpropvoid "attachNetStream" 1
  getlocal1
  newobject 0
  callpropvoid "attachNetStream" 1
  getlocal0
  getlocal1
  setproperty "cleared"
  returnvoid
end
script
  init $main
end
)";
    swftest::LoadedMovie movie(swftest::one_frame_movie_json(abc));
    // The entry script is run by hand here, and the traces and both stored members exist only
    // after it.
    movie.root()->runEntryScript();
    EXPECT_EQ(movie.output(), "320\n240\n100\n");
    swfcore::ASValue kept;
    ASSERT_TRUE(movie.root()->getMemberByName(swfcore::String("kept"), kept));
    auto* first = swfcore::as_cast<VideoStreamInstance::kVideoInstanceId, VideoStreamInstance>(kept.toObject());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getWidth(), 320);
    EXPECT_EQ(first->getHeight(), 240);
    // A video made by a script has no definition behind it, so its id is -1 and its size comes
    // from the constructor or the 320 x 240 default.
    EXPECT_EQ(first->getCharacterDef(), nullptr);
    EXPECT_EQ(first->getId(), -1);
    ASSERT_NE(first->getAttachedStream(), nullptr);
    EXPECT_TRUE(first->getAttachedStream()->is(57));
    swfcore::ASValue cleared;
    ASSERT_TRUE(movie.root()->getMemberByName(swfcore::String("cleared"), cleared));
    auto* second = swfcore::as_cast<VideoStreamInstance::kVideoInstanceId, VideoStreamInstance>(cleared.toObject());
    ASSERT_NE(second, nullptr);
    // The height is read here because the script does not trace it. 100 was pushed before 50, so
    // the first argument is the width and the second the height.
    EXPECT_EQ(second->getHeight(), 50);
    EXPECT_EQ(second->getAttachedStream(), nullptr);
}

}  // namespace video_test
