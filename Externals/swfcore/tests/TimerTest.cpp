/*
 * Tests the ActionScript 3 Timer class and the setInterval calls of ActionScript 2, which make
 * their timers through the same factory. The Timer tests assemble bytecode text into a one-frame
 * movie, run its entry script at time 0 and then move the clock by hand, reading what the
 * listeners traced. The interval tests call the native functions directly and record each callback
 * in a shared list. Many checks count the live entries of the root movie's advance list, which
 * shows whether a timer is still registered.
 */
#include <gtest/gtest.h>

#include <json/json.h>

#include <limits>
#include <string>
#include <vector>

#include "MovieTestSupport.h"
#include "swfcore/builtins/ASTimer.h"
#include "swfcore/core/String.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/GlobalNatives.h"
#include "swfcore/script/IntervalTimerFactory.h"

namespace timer_test {

using swfcore::ASObject;
using swfcore::ASTimer;
using swfcore::ASValue;
using swfcore::Player;
using swfcore::String;
using swfcore::StrongRef;

// A bytecode movie of one frame whose entry script is `main` (the root
// sprite as this), with further methods and bodies in `more`.
std::string as3_movie(const std::string& main, const std::string& more = "")
{
    // The methods in `more` are declared before main's body, which may refer to them by label.
    // Main is expected to leave the stack empty, to keep within 6 stack entries, and to find the
    // root sprite in local 0; pushscope puts that object on the scope chain.
    const std::string script =
        "ns $utils package \"flash.utils\"\n"
        "mn $Timer qname $utils \"Timer\"\n"
        "method $main\nend\n" +
        more + "body $main\n  maxstack 6\n  locals 2\n  getlocal0\n  pushscope\n" + main +
        "  returnvoid\nend\nscript\n  init $main\nend\n";
    return swftest::one_frame_movie_json(script, true, 24);
}

// A listener that traces the type of each event it hears.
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

// this.<name> = new Timer(<arguments>)
std::string new_timer(const std::string& name, const std::string& pushes, int count)
{
    // The first getlocal0 stays on the stack beneath the new timer and is the object that
    // setproperty writes to. The count must equal the number of values that `pushes` leaves, for
    // example 2 for a delay and a repeat count.
    return "  getlocal0\n  findpropstrict $Timer\n" + pushes + "  constructprop $Timer " + std::to_string(count) +
           "\n  setproperty \"" + name + "\"\n";
}

std::string listen(const std::string& name, const char* type)
{
    // Each call makes a new function from $traceType, so the movie needs kTraceType in its `more`
    // part.
    return std::string("  getlocal0\n  getproperty \"") + name + "\"\n  pushstring \"" + type +
           "\"\n  newfunction $traceType\n  callpropvoid \"addEventListener\" 2\n";
}

// Works for methods without arguments whose result is not needed: callpropvoid leaves nothing on
// the stack.
std::string call(const std::string& name, const char* method)
{
    return "  getlocal0\n  getproperty \"" + name + "\"\n  callpropvoid \"" + method + "\" 0\n";
}

// The movie loaded by its Player and its first frame run (the entry script
// at time 0); each advance then moves the clock by the given seconds.
class TimerMovie {
public:
    // A fatal assertion cannot be used in a constructor, so a failed load is recorded with
    // ADD_FAILURE and root stays null.
    explicit TimerMovie(const std::string& json)
    {
        library.host.files["timer.swf"] = swftest::build_movie_bytes(json);
        player.initGlobals();
        root = player.loadFile("timer.swf");
        if (!root) {
            ADD_FAILURE() << "the movie did not load";
            return;
        }
        // Collections run only where a test asks for one (collect()): the
        // objects a load makes would otherwise start one at a frame of
        // their own choosing.
        player.setNewObjectCount(std::numeric_limits<int32_t>::min() / 2);
        // An update of no time runs the entry script and lets no delay pass, so the timers it
        // starts have their full delay ahead when a test begins.
        root->advance(0.0f, false);
    }
    ~TimerMovie()
    {
        // The movie is let go here, by both of its holders, while the player and the library still
        // exist; the members are destroyed after this body.
        root = nullptr;
        player.setRoot(nullptr);
    }

    std::string advance(float seconds)
    {
        root->advance(seconds, false);
        return output();
    }
    // Returns what was printed since the last call and moves the mark on, so each check sees new
    // text alone.
    std::string output()
    {
        std::string text;
        for (size_t i = mRead; i < library.host.prints.size(); ++i) {
            text += library.host.prints[i].second;
        }
        mRead = library.host.prints.size();
        return text;
    }
    // Looks the timer up as a property of the root sprite, where new_timer stored it. The raw
    // pointer is good for as long as something, such as that property, keeps the timer.
    ASTimer* timer(const char* name)
    {
        ASValue value;
        root->getRootSpriteInstance()->getMemberByName(String(name), value);
        return swfcore::as_cast<ASTimer::kTimerId, ASTimer>(value.toObject());
    }
    double property(ASObject* object, const char* name)
    {
        ASValue value;
        EXPECT_TRUE(object->getMemberByName(String(name), value)) << name;
        return value.toNumber();
    }
    // One collection cycle marked from the roots the root movie marks.
    void collect()
    {
        // The marks must fall between the start of the cycle and the sweeping calls: an object
        // that none of these roots reaches counts as garbage. No deadline means that the work is
        // not cut short by time.
        player.beginCollection();
        root->getAdvanceList().markAlive();
        root->getRootSpriteInstance()->markAlive();
        player.getGlobal()->markAlive();
        player.getStage()->markAlive();
        player.getClassRegistry().markAlive();
        player.collectGarbage(Player::kNoDeadline);
        player.collectGarbage(Player::kNoDeadline);
    }

    // Declared before the player and the movie, so that it is destroyed after them.
    swftest::ScopedLibrary library;
    Player player;
    StrongRef<swfcore::RootMovie> root;

private:
    size_t mRead = 0;
};

TEST(Timer, ARepeatedTimerTicksOncePerDelayDroppingTheSurplusThenCompletes)
{
    const std::string main = new_timer("t", "  pushshort 1000\n  pushbyte 3\n", 2) + listen("t", "timer") +
                             listen("t", "timerComplete") + call("t", "start");
    TimerMovie movie(as3_movie(main, kTraceType));
    ASTimer* timer = movie.timer("t");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->is(swfcore::ASEventDispatcher::kDispatcherId));
    EXPECT_EQ(movie.output(), "");
    // 0.4 s updates: ticks at 1.2, 2.4 and 3.6 s.
    const char* const expected[] = {"", "", "timer\n", "", "", "timer\n", "", "", "timer\ntimerComplete\n", "", ""};
    // The delay is 1000 ms. The tick at 1.2 s drops the 0.2 s left over and counts from 0 again,
    // so the next one comes at 2.4 s. If the surplus were carried, step 5 at 2.0 s would already
    // tick.
    for (int step = 0; step < 11; ++step) {
        SCOPED_TRACE(step + 1);
        EXPECT_EQ(movie.advance(0.4f), expected[step]);
    }
    // Completion leaves the timer reporting that it runs, with the count equal to the repeat
    // count; leaving the advance list is what ends the ticks.
    EXPECT_EQ(movie.property(timer, "running"), 1.0);
    EXPECT_EQ(movie.property(timer, "currentCount"), 3.0);
    EXPECT_EQ(movie.property(timer, "repeatCount"), 3.0);
    EXPECT_EQ(movie.property(timer, "delay"), 1000.0);
    // Completed: off the list, and start alone does not bring it back.
    EXPECT_EQ(movie.root->getAdvanceList().liveCount(), 0);
    timer->start();
    EXPECT_EQ(movie.advance(2.0f), "");
}

TEST(Timer, ResetAfterCompletionRegistersTheTimerAgainStopped)
{
    const std::string main = new_timer("t", "  pushbyte 100\n  pushbyte 1\n", 2) + listen("t", "timer") +
                             listen("t", "timerComplete") + call("t", "start");
    TimerMovie movie(as3_movie(main, kTraceType));
    ASTimer* timer = movie.timer("t");
    ASSERT_NE(timer, nullptr);
    // With a repeat count of 1 the first tick is also the last, so a single update of 100 ms
    // raises both events.
    EXPECT_EQ(movie.advance(0.1f), "timer\ntimerComplete\n");
    EXPECT_EQ(movie.root->getAdvanceList().liveCount(), 0);
    // reset through the class's method, as scripts call it.
    ASValue ignored;
    swfcore::ASEnvironment env(&movie.player, 0);
    swfcore::call_method_by_name(ignored, &env, timer, "reset", nullptr, 0);
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(timer->getCurrentCount(), 0);
    // Being on the list and running are separate: after reset the timer is registered again, yet
    // half a second passes without a tick until start is called.
    EXPECT_EQ(movie.root->getAdvanceList().liveCount(), 1);
    EXPECT_EQ(movie.advance(0.5f), "");
    swfcore::call_method_by_name(ignored, &env, timer, "start", nullptr, 0);
    EXPECT_EQ(movie.advance(0.1f), "timer\ntimerComplete\n");
    // The count began again at 0, so the second round completes like the first instead of finding
    // its repeat count used up.
    EXPECT_EQ(timer->getCurrentCount(), 1);
}

TEST(Timer, PropertiesReadAsScriptsSeeThem)
{
    const auto trace = [](const std::string& name, const char* property) {
        return "  findpropstrict \"trace\"\n  getlocal0\n  getproperty \"" + name + "\"\n  getproperty \"" + property +
               "\"\n  callpropvoid \"trace\" 1\n";
    };
    const auto set = [](const std::string& name, const char* property, const std::string& push) {
        return "  getlocal0\n  getproperty \"" + name + "\"\n" + push + "  setproperty \"" + property + "\"\n";
    };
    // The expected lines follow the traces in order. The delay 100.7 is cut to 100, and a timer
    // made without arguments has delay 0. REPEATCOUNT and Running show that names match in any
    // case. Writing 9 to currentCount leaves it at 0, while the unknown name "other" becomes an
    // ordinary property.
    const std::string main =
        new_timer("t", "  pushdouble 100.7\n", 1) + trace("t", "delay") + trace("t", "repeatCount") +
        trace("t", "running") + trace("t", "currentCount") + new_timer("u", "", 0) + trace("u", "delay") +
        set("u", "delay", "  pushshort 700\n") + trace("u", "delay") + set("u", "REPEATCOUNT", "  pushbyte 4\n") +
        trace("u", "repeatCount") + set("u", "currentCount", "  pushbyte 9\n") + trace("u", "currentCount") +
        call("u", "start") + trace("u", "Running") + call("u", "stop") + trace("u", "running") +
        set("u", "other", "  pushbyte 5\n") + trace("u", "other");
    TimerMovie movie(as3_movie(main));
    EXPECT_EQ(movie.output(), "100\n0\nfalse\n0\n0\n700\n4\n0\ntrue\nfalse\n5\n");
    // Writing to currentCount is ignored without a message.
    EXPECT_EQ(movie.library.host.printed().find("error"), std::string::npos);
}

TEST(Timer, ATimerNothingHoldsOrHearsIsCollectedAndAHeardOneTicksOn)
{
    // Two timers the script keeps nowhere; one has a "timer" listener.
    const std::string anonymous = "  findpropstrict $Timer\n  pushbyte 100\n  constructprop $Timer 1\n";
    // Each dup keeps the timer on the stack for one more call. The first timer is started through
    // its copy and the original popped; the second gives one copy to addEventListener and the last
    // to start, so nothing is left over.
    const std::string main = anonymous + "  dup\n  callpropvoid \"start\" 0\n  pop\n" + anonymous +
                             "  dup\n  pushstring \"timer\"\n  newfunction $traceType\n"
                             "  callpropvoid \"addEventListener\" 2\n  callpropvoid \"start\" 0\n";
    TimerMovie movie(as3_movie(main, kTraceType));
    swfcore::WeakListenerList& timers = movie.root->getAdvanceList();
    ASSERT_EQ(timers.liveCount(), 2);
    // Weak references let the test see whether an object was freed without keeping it alive. The
    // order on the list is the order in which the script made the timers.
    swfcore::WeakRef<ASObject> silent(timers.getLive(0));
    swfcore::WeakRef<ASObject> heard(timers.getLive(1));
    EXPECT_EQ(movie.advance(0.1f), "timer\n");
    movie.collect();
    EXPECT_EQ(silent.get(), nullptr);
    ASSERT_NE(heard.get(), nullptr);
    EXPECT_EQ(timers.liveCount(), 1);
    EXPECT_EQ(movie.advance(0.1f), "timer\n");
    // A timer a script still holds survives without listeners.
    StrongRef<ASObject> held(ASTimer::create(&movie.player));
    movie.collect();
    EXPECT_EQ(timers.liveCount(), 2);
}

// What the interval callbacks were called with.
std::vector<std::string> sCalls;

void record_call(const swfcore::FunctionCall& call)
{
    // An entry is "this" or "no this", followed by the arguments as text, for example "no this a
    // 2".
    std::string text = call.thisObject != nullptr ? "this" : "no this";
    String scratch;
    for (int32_t i = 0; i < call.nargs; ++i) {
        text += std::string(" ") + call.arg(i).toString(scratch).c_str();
    }
    sCalls.push_back(text);
}

ASValue call_global(Player& player, swfcore::NativeFunction native, std::initializer_list<ASValue> args)
{
    ASValue function;
    function.setNativeFunction(native);
    swfcore::ASEnvironment env(&player, int32_t(args.size()));
    // Arguments are pushed last to first, so the first one ends up on top of the stack, at the
    // index stackSize() - 1 that the call below passes on.
    for (auto it = args.end(); it != args.begin();) {
        env.push(*--it);
    }
    ASValue result;
    swfcore::call_method(result, function, &env, ASValue(), int32_t(args.size()), env.stackSize() - 1, "global");
    return result;
}

// An ActionScript 2 movie of one empty frame.
const char* const kAs2Movie = R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 24,
  "tags": [{"type": "frame"}]})";

TEST(Timer, SetIntervalOfActionScript2MakesTimersThatCallBackUntilCleared)
{
    swftest::LoadedMovie movie(kAs2Movie);
    movie.advance();
    // setInterval reaches the timer class through this factory, so the test first makes sure that
    // the Timer one is installed.
    ASSERT_EQ(swfcore::get_interval_timer_factory(), &swfcore::get_timer_interval_factory());
    sCalls.clear();
    ASValue callback;
    callback.setNativeFunction(record_call);
    // What follows the delay of 250 is handed to the callback at every tick.
    const ASValue id =
        call_global(movie.player, swfcore::as_global_setInterval, {callback, ASValue(250), ASValue("a"), ASValue(2)});
    auto* timer = swfcore::as_cast<swfcore::IntervalTimer::kTimerId, swfcore::IntervalTimer>(id.toObject());
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isRunning());
    EXPECT_EQ(timer->getDelay(), 250);
    // 0.2 s is short of the 250 ms delay. The next update brings the time to 0.3 s and ticks once,
    // and a further 0.25 s ticks again, which gives two calls in all.
    movie.movie->advance(0.2f, false);
    EXPECT_TRUE(sCalls.empty());
    movie.movie->advance(0.1f, false);
    movie.movie->advance(0.25f, false);
    // ActionScript 2 intervals neither count nor raise events.
    EXPECT_EQ(sCalls, (std::vector<std::string>{"no this a 2", "no this a 2"}));
    EXPECT_EQ(timer->getCurrentCount(), 0);
    // Clearing takes the timer off the list, so a whole second, enough for more ticks, adds no
    // call.
    call_global(movie.player, swfcore::as_global_clearInterval, {id});
    movie.movie->advance(1.0f, false);
    EXPECT_EQ(sCalls.size(), 2u);
    EXPECT_EQ(movie.movie->getAdvanceList().liveCount(), 0);
}

TEST(Timer, AnIntervalWhoseClipWasRemovedStopsAtItsNextTick)
{
    swftest::LoadedMovie movie(kAs2Movie);
    movie.advance();
    sCalls.clear();
    swfcore::SpriteInstance* root = movie.root();
    // The test holds the clip itself, so the clip outlives its removal and the interval must stop
    // because of the removal, not because the object is gone.
    StrongRef<swfcore::SpriteInstance> clip(root->createEmptyMovieClip(String("clip"), 1));
    ASSERT_TRUE(clip);
    ASValue method;
    method.setNativeFunction(record_call);
    clip->setMemberByName(String("tick"), method);
    // The second form of setInterval names an object and one of its methods. The callback then
    // gets the object as this, and with nothing after the delay it gets no arguments.
    const ASValue id = call_global(movie.player, swfcore::as_global_setInterval,
                                   {ASValue(static_cast<ASObject*>(clip.get())), ASValue("tick"), ASValue(100)});
    ASSERT_NE(id.toObject(), nullptr);
    movie.movie->advance(0.1f, false);
    EXPECT_EQ(sCalls, std::vector<std::string>{"this"});
    // Removal alone does not touch the timer, which is still listed afterwards. Its next tick
    // finds the clip removed, makes no call and takes the timer off the list.
    root->removeChild(clip.get());
    EXPECT_EQ(clip->getDepth(), 0);
    EXPECT_EQ(movie.movie->getAdvanceList().liveCount(), 1);
    movie.movie->advance(0.1f, false);
    EXPECT_EQ(sCalls.size(), 1u);
    EXPECT_EQ(movie.movie->getAdvanceList().liveCount(), 0);
}

}  // namespace timer_test
