/*
 * Checks the root of a playing movie: how it fits the stage into a viewport, turns elapsed time
 * into frames, starts garbage collection, and orders deferred work around advance() and display().
 * Each test builds a tiny movie from JSON text, loads it through LoadedMovie and drives the root
 * by hand, so the elapsed time is exactly what the test passes in. Tests that look at drawing
 * register a recording handler globally before loading and put the previous one back after the
 * movie has gone. Most results are compared as short strings, which makes a failure readable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "MovieTestSupport.h"
#include "ScriptTestSupport.h"
#include "support/RecordingRenderHandler.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASValue.h"

namespace {

using swftest::LoadedMovie;

// Builds the JSON for a movie with an empty stage and the given number of frame tags. The
// separator goes before each tag but the first, so two frames give two objects with one comma
// between them and 0 frames an empty list.
std::string stage_movie(int width, int height, double rate, int frames = 1)
{
    std::string tags;
    for (int i = 0; i < frames; ++i) {
        tags += std::string(i == 0 ? "" : ", ") + R"({"type": "frame"})";
    }
    return R"({"version": 8, "as3": false, "width": )" + std::to_string(width) + R"(, "height": )" +
           std::to_string(height) + R"(, "rate": )" + std::to_string(rate) + R"(, "tags": [)" + tags + "]}";
}

// Formats the adjusted viewport as position and size, for example "400,0 800x600".
std::string adjusted(swfcore::RootMovie& movie)
{
    int32_t v[4];
    movie.getAdjustedViewport(v);
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + " " + std::to_string(v[2]) + "x" + std::to_string(v[3]);
}

TEST(RootMovie, FitsTheStageIntoTheViewportByScaleModeAndAlignment)
{
    // The 800x600 stage goes into 1600x600, so the scale could be 2 across and 1 down. Show all
    // takes the smaller: 800 wide with 800 left over, hence x = 400 when centred and 800 when
    // right-aligned. Fill takes the larger: 1200 high, hence y = (600 - 1200) / 2 = -300. Exact
    // fit uses both, and its display scale is the horizontal 2.
    const struct {
        int mode;
        int alignment;
        const char* expected;
        float displayScale;
    } cases[] = {
        {2, 0, "400,0 800x600", 1.0f},     // show all, centred
        {2, 0x20, "800,0 800x600", 1.0f},  // right
        {2, 0x10, "0,0 800x600", 1.0f},    // left
        {1, 0, "0,-300 1600x1200", 2.0f},  // fill, cropped top and bottom
        {3, 0, "0,0 800x600", 1.0f},       // no scale
        {0, 0, "0,0 1600x600", 2.0f},      // exact fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.alignment));
        LoadedMovie movie(stage_movie(800, 600, 30));
        // Before any setViewport() call the adjusted viewport is the stage's own size.
        EXPECT_EQ(adjusted(*movie.movie), "0,0 800x600");
        movie.movie->setAlignment(c.alignment);
        movie.movie->setViewport(0, 0, 1600, 600, c.mode);
        EXPECT_EQ(adjusted(*movie.movie), c.expected);
        EXPECT_FLOAT_EQ(movie.movie->getDisplayScale(), c.displayScale);
    }
}

TEST(RootMovie, TheSameViewportTwiceKeepsTheFirstModeAndPublishesNothing)
{
    LoadedMovie movie(stage_movie(800, 600, 30));
    movie.movie->setViewport(0, 0, 1600, 600, 2);
    swfcore::ASValue first;
    ASSERT_TRUE(movie.player.getGlobal()->getMemberByName(swfcore::String("Viewport"), first));
    // Only the mode differs from the call before. The rectangle decides whether anything is done,
    // so mode 1 is dropped and the published object stays the same one.
    movie.movie->setViewport(0, 0, 1600, 600, 1);
    EXPECT_EQ(movie.movie->getScaleMode(), 2);
    EXPECT_EQ(adjusted(*movie.movie), "400,0 800x600");
    swfcore::ASValue second;
    ASSERT_TRUE(movie.player.getGlobal()->getMemberByName(swfcore::String("Viewport"), second));
    EXPECT_EQ(first.toObject(), second.toObject());

    // The stage rectangle the whole viewport shows.
    swfcore::ASObject* viewport = second.toObject();
    const char* names[] = {"xMin", "yMin", "xMax", "yMax"};
    // The stage starts 400 pixels into the viewport at scale 1, so the left edge shows stage x = 0
    // - 400 and the right edge 1600 - 400 = 1200. The height fits exactly.
    const double expected[] = {-400, 0, 1200, 600};
    for (int i = 0; i < 4; ++i) {
        swfcore::ASValue v;
        ASSERT_TRUE(viewport->getMemberByName(swfcore::String(names[i]), v)) << names[i];
        EXPECT_DOUBLE_EQ(v.toNumber(), expected[i]) << names[i];
    }
    // A different rectangle is laid out again and publishes a new object; the old one is not
    // updated in place.
    movie.movie->setViewport(0, 0, 800, 300, 2);
    swfcore::ASValue third;
    ASSERT_TRUE(movie.player.getGlobal()->getMemberByName(swfcore::String("Viewport"), third));
    EXPECT_NE(third.toObject(), second.toObject());
}

TEST(RootMovie, TheFrameClockRunsWholeFramesOfGameTime)
{
    // A hundred frames, so that the catch-up below ends near frame 16 and does not wrap round to
    // the start.
    LoadedMovie movie(stage_movie(100, 100, 30, 100));
    swfcore::RootMovie& root = *movie.movie;
    // The accumulator starts full: the first advance runs the first frame.
    root.advance(0.0f, false);
    EXPECT_TRUE(root.isFirstFrameDone());
    EXPECT_EQ(movie.root()->getCurrentFrame(), 0);

    // Half a second is 15 periods at 30 frames a second, yet with false only one frame runs. The
    // surplus is not saved up: what remains is less than one period.
    root.advance(0.5f, false);
    EXPECT_EQ(movie.root()->getCurrentFrame(), 1);
    EXPECT_LT(root.getAccumulator(), root.getFramePeriod());

    // With true each whole period runs a frame. The count is worked out from the remainder of the
    // last call plus the new time, so it must be read before advance() changes the accumulator.
    const float before = root.getAccumulator() + 0.5f;
    const int whole = int(std::floor(before / root.getFramePeriod()));
    root.advance(0.5f, true);
    EXPECT_EQ(movie.root()->getCurrentFrame(), 1 + whole);
    // The exact count would be 15; 14 leaves room for rounding in the float division.
    EXPECT_GE(whole, 14);

    // Rates outside 1 to 120 change nothing.
    const float period = root.getFramePeriod();
    root.setFrameRate(0.0f);
    root.setFrameRate(121.0f);
    EXPECT_EQ(root.getFramePeriod(), period);
    root.setFrameRate(60.0f);
    EXPECT_FLOAT_EQ(root.getFramePeriod(), 1.0f / 60.0f);
}

// A stored frame rate of 0 would make the period infinite: the first frame
// would never run. The movie plays at 30 frames a second instead.
TEST(RootMovie, AStoredFrameRateOfZeroPlaysAtThirty)
{
    LoadedMovie movie(stage_movie(100, 100, 0));
    // The period is checked before the first advance: the replacement rate is already in place
    // when loading ends.
    EXPECT_FLOAT_EQ(movie.movie->getFramePeriod(), 1.0f / 30.0f);
    EXPECT_NE(movie.output().find("playing at 30 frames per second"), std::string::npos);
    movie.movie->advance(0.0f, false);
    EXPECT_TRUE(movie.movie->isFirstFrameDone());
}

TEST(RootMovie, TheCollectorMarksAfterTheIntervalAndTheThreshold)
{
    swftest::ScopedTestClock clock;
    LoadedMovie movie(stage_movie(100, 100, 10));
    swfcore::RootMovie& root = *movie.movie;
    swfcore::Player& player = movie.player;
    auto spawn = [&player](int count) {
        for (int i = 0; i < count; ++i) {
            swftest::make_plain_object(&player);
        }
    };
    // Loading the movie makes objects too. Clearing the count here makes the threshold depend on
    // spawn() alone.
    player.resetNewObjectCount();
    // One short of the threshold, so the next advance must not mark. The count is of objects made,
    // not of live ones: spawn() keeps no reference and the number still rises.
    spawn(swfcore::RootMovie::kNewObjectThreshold - 1);
    const int32_t mark = player.getCollectionMark();
    root.advance(0.0f, false);
    EXPECT_EQ(player.getCollectionMark(), mark);
    // This object completes the threshold. The first mark does not have to wait for two seconds,
    // and marking sets the count back to 0.
    spawn(1);
    root.advance(0.1f, false);
    EXPECT_EQ(player.getCollectionMark(), mark + 1);
    EXPECT_EQ(player.getNewObjectCount(), 0);
    // Within the two-second interval nothing marks, whatever is new.
    spawn(swfcore::RootMovie::kNewObjectThreshold);
    root.advance(1.0f, false);
    EXPECT_EQ(player.getCollectionMark(), mark + 1);
    // The two advances of 1.0 add up to the interval since the last mark, and the objects made
    // before them still count.
    root.advance(1.0f, false);
    EXPECT_EQ(player.getCollectionMark(), mark + 2);
}

TEST(RootMovie, TheVariableStringAndVersionBecomeRootMembers)
{
    LoadedMovie movie(stage_movie(100, 100, 30));
    // Set before the first advance, which turns the pairs into members of the root. Reading stops
    // at the entry without an equals sign, so "after" is not set although it is well formed.
    movie.player.setVariableString("lang=en,level=3,broken,after=1");
    movie.movie->advance(0.0f, false);
    const struct {
        const char* name;
        const char* value;
    } cases[] = {{"lang", "en"}, {"level", "3"}, {"$version", "WIN"}};
    for (const auto& c : cases) {
        swfcore::ASValue value;
        ASSERT_TRUE(movie.root()->getMemberByName(swfcore::String(c.name), value)) << c.name;
        swfcore::String scratch;
        EXPECT_STREQ(value.toString(scratch).c_str(), c.value);
    }
    swfcore::ASValue missing;
    EXPECT_FALSE(movie.root()->getMemberByName(swfcore::String("after"), missing));
}

TEST(RootMovie, DisplayBracketsTheDrawingWithTheHandlersBeginAndEnd)
{
    swftest::RecordingRenderHandler handler;
    swfcore::RenderHandler* previous = swfcore::set_render_handler(&handler);
    {
        LoadedMovie movie(stage_movie(800, 600, 30));
        movie.movie->setBackgroundColor(swfcore::RGBA{10, 20, 30, 255});
        movie.movie->setViewport(0, 0, 1600, 600, 2);
        // Drops what loading and setViewport() recorded, so the log holds one display() and
        // nothing else. No advance() came before, so display() has to run the first frame itself.
        handler.calls.clear();
        movie.movie->display();
        EXPECT_TRUE(movie.movie->isFirstFrameDone());
        std::string names;
        std::string begin;
        for (const auto& call : handler.calls) {
            // Left out so that the expected order does not depend on how often the orientation is
            // asked for.
            if (call.name == "getScreenOrientation") {
                continue;
            }
            names += (names.empty() ? "" : " ") + call.name;
            if (call.name == "beginDisplay") {
                begin = call.args;
            }
        }
        EXPECT_EQ(names,
                  "setPerspective setLibraryContext setRootMovie beginDisplay flushPending flush endDisplay "
                  "setLibraryContext setRootMovie");
        // The background, then the adjusted viewport and the frame as the
        // requested viewport shows it.
        EXPECT_NE(begin.find("400 0 800 600 -400 1200 0 600"), std::string::npos) << begin;
        // No text entry: no band is drawn.
        EXPECT_EQ(swfcore::RootMovie::getTextEntryBandHeight(), 0);
    }
    swfcore::set_render_handler(previous);
}

// A BitmapData stand-in: counts its flushes and notes them in the
// handler's log.
class CountingDrawTarget : public swfcore::ASObject, public swfcore::DeferredDrawTarget {
public:
    explicit CountingDrawTarget(swfcore::Player* player) : ASObject(player) {}
    void flushDraws() override
    {
        ++flushes;
        // The cast is unchecked: whatever handler is registered while this class is in use must be
        // a RecordingRenderHandler. With none registered only the counter moves.
        if (auto* handler = static_cast<swftest::RecordingRenderHandler*>(swfcore::get_render_handler())) {
            handler->note("flushDraws");
        }
    }
    int flushes = 0;
};

// A Loader request that notes its completion; the first one queues another.
class NotingCompletion : public swfcore::LoaderCompletion {
public:
    NotingCompletion(std::string* log, char name, swfcore::RootMovie* requeue)
        : mLog(log), mName(name), mRequeue(requeue)
    {
    }
    void complete() override
    {
        *mLog += mName;
        // The new request gets no root to queue on, so the chain ends after one step.
        if (mRequeue != nullptr) {
            mRequeue->queueLoaderCompletion(std::make_unique<NotingCompletion>(mLog, 'z', nullptr));
        }
    }

private:
    std::string* mLog;
    char mName;
    swfcore::RootMovie* mRequeue;
};

TEST(RootMovie, DeferredDrawsFlushOnceBeforeTheDisplayAndLoadsCompleteAtTheNextAdvance)
{
    swftest::RecordingRenderHandler handler;
    swfcore::RenderHandler* previous = swfcore::set_render_handler(&handler);
    {
        LoadedMovie movie(stage_movie(100, 100, 30));
        swfcore::RootMovie& root = *movie.movie;
        auto bitmap = swftest::make_object<CountingDrawTarget>(&movie.player);
        // The same object is added twice and counts once, so it is flushed once however many draws
        // asked for it.
        root.addPendingBitmapDraw(bitmap.get(), bitmap.get());
        root.addPendingBitmapDraw(bitmap.get(), bitmap.get());
        EXPECT_EQ(root.getPendingBitmapDrawCount(), 1);
        root.advance(0.0f, false);
        // Cleared after the advance, so a flushDraws entry in the log can only come from
        // display().
        handler.calls.clear();
        root.display();
        EXPECT_EQ(bitmap->flushes, 1);
        EXPECT_EQ(root.getPendingBitmapDrawCount(), 0);
        ASSERT_FALSE(handler.calls.empty());
        std::string order;
        for (const auto& call : handler.calls) {
            if (call.name == "flushDraws" || call.name == "beginDisplay") {
                order += call.name + " ";
            }
        }
        EXPECT_EQ(order, "flushDraws beginDisplay ");
        root.display();
        EXPECT_EQ(bitmap->flushes, 1);

        // In queue order, each once; what a completion queues waits for the
        // advance after.
        std::string log;
        // Only 'a' queues another. Its 'z' lands in the queue while that queue is being worked
        // through and must not run in the same advance, which is why the count is 1 after "abc".
        root.queueLoaderCompletion(std::make_unique<NotingCompletion>(&log, 'a', &root));
        root.queueLoaderCompletion(std::make_unique<NotingCompletion>(&log, 'b', nullptr));
        root.queueLoaderCompletion(std::make_unique<NotingCompletion>(&log, 'c', nullptr));
        root.advance(0.0f, false);
        EXPECT_EQ(log, "abc");
        EXPECT_EQ(root.getPendingLoaderCount(), 1);
        root.advance(0.0f, false);
        EXPECT_EQ(log, "abcz");
        EXPECT_EQ(root.getPendingLoaderCount(), 0);
        // Requests still queued when the root goes are released with it.
        root.queueLoaderCompletion(std::make_unique<NotingCompletion>(&log, 'q', nullptr));
    }
    swfcore::set_render_handler(previous);
}

TEST(RootMovie, TheInstanceCacheHandsOutTheLiveRootAndSpritesTakeThePlayersPrototype)
{
    LoadedMovie movie(stage_movie(100, 100, 30));
    swfcore::MovieDefImpl* definition = movie.definition.get();
    // Without the cache each call makes a root. Both temporaries live until the end of the
    // statement, so the second cannot get the address of the first.
    EXPECT_NE(definition->createInstance().get(), definition->createInstance().get());

    movie.player.setInstanceCache(true);
    auto prototype = swftest::make_plain_object(&movie.player);
    movie.player.setSpritePrototype(prototype.get());
    swfcore::StrongRef<swfcore::RootMovie> first = definition->createInstance();
    EXPECT_EQ(definition->createInstance().get(), first.get());
    EXPECT_EQ(first->getRootSpriteInstance()->getProto(), prototype.get());
    // The definition only observes its root: once released, a new one.
    first = nullptr;
    swfcore::StrongRef<swfcore::RootMovie> second = definition->createInstance();
    // Only compared with null: the new root may be given the address of the one just released.
    ASSERT_NE(second.get(), nullptr);
    EXPECT_EQ(movie.player.getRootMovie(), second.get());

    // A rate the root accepts becomes the definition's too.
    second->setFrameRate(12.0f);
    EXPECT_FLOAT_EQ(definition->getFrameRate(), 12.0f);
}

}  // namespace
