/*
 * Checks the global object a player sets up: its hidden built-ins, the stage, and the native
 * functions for timers, conversion and tracing. The natives are called directly through go_call,
 * which lays out the arguments on an environment's stack as a script would and turns the result
 * into text. A recording factory takes the place of real interval timers, so the tests see what
 * setInterval asked for without waiting for time to pass. That factory is installed for the whole
 * process and has to be put back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/GlobalNatives.h"
#include "swfcore/script/IntervalTimerFactory.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::ASObject;
using swfcore::ASValue;
using swfcore::Player;
using swfcore::String;
using swftest::ScopedLibrary;

// Whether the member was found is not reported; a missing one comes back as the undefined value
// the result starts with.
ASValue go_member(ASObject* object, const char* name)
{
    ASValue result;
    object->getMemberByName(String(name), result);
    return result;
}

// Names come in the order enumerate gives them, so a caller expecting several should sort them
// first.
std::vector<std::string> go_enumerate(ASObject* object)
{
    swfcore::Array<ASValue> names;
    object->enumerate(names);
    std::vector<std::string> listed;
    for (const ASValue& name : names) {
        listed.push_back(name.toCString());
    }
    return listed;
}

TEST(GlobalObject, HoldsTheBuiltInsHidden)
{
    ScopedLibrary library;
    swftest::ScopedTestClock clock;
    // Set before the player exists, so that its start time can only be this value.
    swftest::ScopedTestClock::now = 1234;
    Player player;
    player.initGlobals();
    ASObject* global = player.getGlobal();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(player.getStartTime(), 1234u);
    EXPECT_TRUE(go_enumerate(global).empty());
    ASObject* math = go_member(global, "Math").toObject();
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(go_member(global, "math").toObject(), math);
    EXPECT_EQ(go_member(global, "MATH").toObject(), math);
    const ASValue version = go_member(global, "$version");
    EXPECT_STREQ(version.toCString(), "swfCore");
    EXPECT_EQ(version.tag(), ASValue::kSharedString);
    for (const char* name : {"trace", "Object", "setInterval", "clearInterval", "getVersion", "parseInt", "isNaN"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(go_member(global, name).isFunction());
    }
    // Every built-in is a member, none enumerable.
    int32_t hidden = 0;
    for (const auto& entry : global->members()) {
        hidden += (entry.value.flags() & ASValue::kDontEnumerate) != 0 ? 1 : 0;
    }
    // NaN is unequal to itself, so it needs isnan where Infinity can be compared directly.
    EXPECT_TRUE(std::isnan(go_member(global, "NaN").toNumber()));
    EXPECT_EQ(go_member(global, "Infinity").toNumber(), std::numeric_limits<double>::infinity());
    // Both totals are fixed: a new built-in changes this number, and one that is not hidden makes
    // the two differ. The check comes before "score" is added, which would make it 33.
    EXPECT_EQ(global->members().count(), 32);
    EXPECT_EQ(hidden, 32);
    // Scripts' own globals do show.
    global->setMemberByName(String("score"), ASValue(3));
    EXPECT_EQ(go_enumerate(global), std::vector<std::string>{"score"});
}

// The frame size is given before initGlobals. The names with an underscore answer as well but are
// not listed by enumerate.
TEST(GlobalObject, TheStageAnswersTheRootFrameSize)
{
    ScopedLibrary library;
    Player player;
    player.setRootFrameSize(480, 320);
    player.initGlobals();
    ASObject* stage = player.getStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->is(25));
    EXPECT_EQ(go_member(stage, "width").toNumber(), 480);
    EXPECT_EQ(go_member(stage, "_height").toNumber(), 320);
    std::vector<std::string> listed = go_enumerate(stage);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"height", "width"}));
    // The member table holds just 1 for width while reading the member gives 480, so the answer is
    // worked out on reading and not taken from the table.
    EXPECT_EQ(stage->members().entryAt(stage->members().find(player.internString(String("width")))).value.toNumber(),
              1);
    // For the same reason a write does not stick: the frame width still wins.
    stage->setMemberByName(String("_width"), ASValue(7));
    EXPECT_EQ(go_member(stage, "_width").toNumber(), 480);
}

// Records the timers setInterval asks for.
class RecordingTimers : public swfcore::IntervalTimerFactory {
public:
    class Timer : public ASObject {
    public:
        explicit Timer(Player* player) : ASObject(player) {}
        // Answering to kIntervalTimerId is what tells this object apart from the plain one that
        // clearInterval is given in the cases below.
        bool is(int32_t classId) const override { return classId == kIntervalTimerId || classId == kObjectId; }
    };

    // Writes one line per request: whether there was a this, whether the callee is a function, the
    // whole milliseconds, then the arguments. The call with 250, "a" and 2 reads "no this function
    // 250 a 2".
    ASObject* create(Player* player, const ASValue& thisValue, const ASValue& function, double milliseconds,
                     const swfcore::Array<ASValue>& arguments) override
    {
        String scratch;
        std::string made = std::string(thisValue.isUndefined() ? "no this" : "this") + " " +
                           (function.isFunction() ? "function" : "?") + " " + std::to_string(int(milliseconds));
        for (const ASValue& argument : arguments) {
            made += std::string(" ") + argument.toString(scratch).c_str();
        }
        log.push_back(made);
        // The list holds a reference, so the raw pointer returned below stays valid after this
        // call.
        timers.push_back(swftest::make_object<Timer>(player).get());
        return timers.back().get();
    }
    void clear(ASObject* timer) override
    {
        // Compares with the oldest timer, so at least one must have been made before this is
        // reached.
        log.push_back(timer == timers.front().get() ? "clear first" : "clear other");
    }

    std::vector<std::string> log;
    std::vector<swfcore::StrongRef<ASObject>> timers;
};

// Objects give "object" or "null"; other results give their type and text, such as "number:12".
std::string go_call(Player& player, swfcore::NativeFunction native, std::initializer_list<ASValue> args)
{
    ASValue function;
    function.setNativeFunction(native);
    swfcore::ASEnvironment env(&player, int32_t(args.size()));
    // Pushes from last to first, which leaves the first argument on top, at the index stackSize()
    // - 1 handed to call_method.
    for (auto it = args.end(); it != args.begin();) {
        env.push(*--it);
    }
    ASValue result;
    swfcore::call_method(result, function, &env, ASValue(), int32_t(args.size()), env.stackSize() - 1, "global");
    String scratch;
    // A null reference has the object tag as well, so it is told apart here by its pointer.
    if (result.tag() == ASValue::kObject) {
        return result.toObject() == nullptr ? "null" : "object";
    }
    return std::string(result.typeOf()) + ":" + result.toString(scratch).c_str();
}

TEST(GlobalObject, IntervalsVersionAndConversions)
{
    ScopedLibrary library;
    RecordingTimers timers;
    // The factory is a local, so the previous one must be back before the test returns. For that
    // reason the checks in between are EXPECT, which carry on after a failure, and not ASSERT,
    // which would leave early.
    swfcore::IntervalTimerFactory* previous = swfcore::set_interval_timer_factory(&timers);
    Player player;
    auto self = swftest::make_plain_object(&player);
    ASValue function;
    // Any callable value would do here, since the recording factory never fires its timers.
    function.setNativeFunction(swfcore::as_global_int);
    self->setMemberByName(String("tick"), function);
    const ASValue object(self.get());
    // A null in the last column means the factory must not be asked at all, as when the interval
    // or the method is missing. Text that is no number converts to 0 with int, and isNaN without
    // an argument answers true, just as it does for undefined.
    const struct {
        const char* what;
        swfcore::NativeFunction native;
        std::initializer_list<ASValue> args;
        const char* result;
        const char* made;
    } cases[] = {
        {"function form",
         swfcore::as_global_setInterval,
         {function, ASValue(250), ASValue("a"), ASValue(2)},
         "object",
         "no this function 250 a 2"},
        {"function without interval", swfcore::as_global_setInterval, {function}, "null", nullptr},
        {"method form",
         swfcore::as_global_setInterval,
         {object, ASValue("tick"), ASValue(40)},
         "object",
         "this function 40"},
        {"missing method", swfcore::as_global_setInterval, {object, ASValue("tock"), ASValue(40)}, "null", nullptr},
        {"method without interval", swfcore::as_global_setInterval, {object, ASValue("tick")}, "null", nullptr},
        {"not a function", swfcore::as_global_setInterval, {ASValue(3), ASValue(40)}, "null", nullptr},
        {"clear with a number", swfcore::as_global_clearInterval, {ASValue(1)}, "undefined:undefined", nullptr},
        {"clear a plain object", swfcore::as_global_clearInterval, {object}, "undefined:undefined", nullptr},
        {"getVersion", swfcore::as_global_getVersion, {}, "string:WIN", nullptr},
        {"int of 12.9", swfcore::as_global_int, {ASValue("12.9")}, "number:12", nullptr},
        {"int of abc", swfcore::as_global_int, {ASValue("abc")}, "number:0", nullptr},
        {"int of nothing", swfcore::as_global_int, {}, "number:0", nullptr},
        {"isNaN of abc", swfcore::as_global_isNaN, {ASValue("abc")}, "boolean:true", nullptr},
        {"isNaN of undefined", swfcore::as_global_isNaN, {ASValue()}, "boolean:true", nullptr},
        {"isNaN of nothing", swfcore::as_global_isNaN, {}, "boolean:true", nullptr},
        {"isNaN of 1", swfcore::as_global_isNaN, {ASValue(1)}, "boolean:false", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the log compared below holds that call alone; the timers
        // themselves are kept for the clearing checks.
        timers.log.clear();
        EXPECT_EQ(go_call(player, c.native, c.args), c.result);
        EXPECT_EQ(timers.log, c.made != nullptr ? std::vector<std::string>{c.made} : std::vector<std::string>{});
    }
    // Only a timer given alone is cleared.
    const ASValue first(timers.timers.front().get());
    timers.log.clear();
    go_call(player, swfcore::as_global_clearInterval, {first, ASValue(1)});
    EXPECT_TRUE(timers.log.empty());
    go_call(player, swfcore::as_global_clearInterval, {first});
    EXPECT_EQ(timers.log, std::vector<std::string>{"clear first"});
    swfcore::set_interval_timer_factory(previous);
}

// Only the first argument's text and a newline reach the host, and a call without arguments prints
// "undefined". The size is asserted first because the entries are then read by index.
TEST(GlobalObject, TracePrintsALine)
{
    ScopedLibrary library;
    Player player;
    go_call(player, swfcore::as_global_trace, {ASValue(1.5)});
    go_call(player, swfcore::as_global_trace, {});
    ASSERT_EQ(library.host.prints.size(), 2u);
    EXPECT_EQ(library.host.prints[0], std::make_pair(int(swfcore::kLogTrace), std::string("1.5\n")));
    EXPECT_EQ(library.host.prints[1], std::make_pair(int(swfcore::kLogTrace), std::string("undefined\n")));
}

}  // namespace
