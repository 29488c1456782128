/*
 * Checks the AS3 flash packages, chiefly flash.utils and flash.net, together with Error and object
 * identity numbers. Most tests are tables of bytecode programs: script() builds the block,
 * As3Movie loads it through the fake host as a movie file, and run_rows advances it and compares
 * the collected output. The timer natives reach their timers through one process-wide factory, so
 * the tests that need a factory install one before a movie or player uses it and put the old state
 * back afterwards. The remaining tests call natives, the registry or objects directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Avm2TestSupport.h"
#include "BuiltinScriptSupport.h"
#include "MovieTestSupport.h"
#include "ScriptTestSupport.h"
#include "swfcore/builtins/ASDictionary.h"
#include "swfcore/builtins/FlashPackages.h"
#include "swfcore/builtins/NetClasses.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASError.h"
#include "swfcore/script/ASEventDispatcher.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/IntervalTimerFactory.h"
#include "swfcore/script/MethodClosure.h"

namespace as3_package_rows {

using swfcore::ASObject;
using swfcore::ASValue;
using swfcore::Player;
using swfcore::String;
using swftest::ScopedLibrary;

// The names the programs use: "$utils.NAME" style multinames for the
// package members, and TRACE for tracing the top value.
const char* const kNames =
    "ns $utils package \"flash.utils\"\nns $net package \"flash.net\"\nns $text package \"flash.text\"\n"
    "ns $geom package \"flash.geom\"\n"
    "mn $Dictionary qname $utils \"Dictionary\"\nmn $getTimer qname $utils \"getTimer\"\n"
    "mn $setInterval qname $utils \"setInterval\"\nmn $setTimeout qname $utils \"setTimeout\"\n"
    "mn $clearInterval qname $utils \"clearInterval\"\nmn $clearTimeout qname $utils \"clearTimeout\"\n"
    "mn $byName qname $utils \"getDefinitionByName\"\nmn $className qname $utils \"getQualifiedClassName\"\n"
    "mn $URLRequest qname $net \"URLRequest\"\nmn $NetConnection qname $net \"NetConnection\"\n"
    "mn $TextField qname $text \"TextField\"\nmn $StyleSheet qname $text \"StyleSheet\"\n"
    "mn $Point qname $geom \"Point\"\nns $pub package \"\"\nnsset $pubs $pub\nmn $late multinamel $pubs\n"
    "mn $e qname $pub \"e\"\n";

// A bytecode block whose entry script runs `code` (on the root sprite, as
// this), with further methods in `more`.
std::string script(const std::string& code, const std::string& more = "")
{
    // The names come first because the methods in `more` and the entry body both use them, and
    // `more` precedes the entry method so that newfunction can name its methods. TRACE is expanded
    // in both parts. Register 0 holds the root sprite, which leaves 1 to 7 to the code.
    return std::string(kNames) + swftest::expand_traces(more) +
           "\nmethod $main\nend\nbody $main\n  maxstack 12\n  locals 8\n  maxscope 4\n  getlocal0\n  pushscope\n" +
           swftest::expand_traces(code) + "\n  returnvoid\nend\nscript\n  init $main\nend\n";
}

std::string as3_movie_json(const std::string& abc)
{
    return swftest::one_frame_movie_json(abc);
}

// A movie loaded by the Player the way the host loads one; the first
// advance runs its entry script, every later one a frame period.
class As3Movie {
public:
    // The bytes are stored with the host before loadFile asks for that name, and the globals exist
    // before the movie is read. A failed load is only recorded, since gtest's fatal assertions
    // cannot be used in a constructor; advance then does nothing.
    explicit As3Movie(const std::string& abc)
    {
        library.host.files["movie.swf"] = swftest::build_movie_bytes(as3_movie_json(abc));
        player.initGlobals();
        root = player.loadFile("movie.swf");
        EXPECT_NE(root.get(), nullptr);
    }
    // Both references to the movie, this one and the player's, are given up while the player and
    // the library still exist.
    ~As3Movie()
    {
        root = nullptr;
        player.setRoot(nullptr);
    }
    void advance()
    {
        // The first call passes 0 seconds and later ones a whole frame period, so timers with a
        // delay of 0 can be tested without any real waiting.
        if (root) {
            root->advance(mAdvanced++ == 0 ? 0.0f : root->getFramePeriod(), false);
        }
    }
    std::string output()
    {
        // Errors are appended with a prefix, so a row whose expected text lacks "errors: " also
        // demands that nothing went wrong.
        const swftest::Printed printed = swftest::take_prints(library.host);
        return printed.out + (printed.errors.empty() ? "" : "errors: " + printed.errors);
    }

    // Members are destroyed in reverse order, so the library has to be declared before the player
    // that uses its host.
    ScopedLibrary library;
    Player player;
    swfcore::StrongRef<swfcore::RootMovie> root;

private:
    int mAdvanced = 0;
};

// The abc field holds the assembler text that script() returns; printed is the complete output
// over all advances of the row.
struct Row {
    const char* name;
    std::string abc;
    const char* printed;
};

// One advance is enough for programs that finish in their entry script; timer programs need more.
// Output is read once at the end, so text from several advances is compared as one string in the
// order it was printed.
void run_rows(const Row* rows, size_t count, int advances = 1)
{
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].name);
        As3Movie movie(rows[i].abc);
        for (int a = 0; a < advances; ++a) {
            movie.advance();
        }
        EXPECT_EQ(movie.output(), rows[i].printed);
    }
}

TEST(As3Packages, ErrorUrlRequestAndNetConnection)
{
    // Brackets or a bar are added around values that may be empty, so that an empty string shows
    // up as "[]" or "|". In the throw row the handler pushes the scope again, because catching an
    // exception clears the scope stack and the trace needs it; the caught error lies on the
    // operand stack, where getproperty finds it. The jump at L2 passes over the handler when
    // nothing is thrown.
    const Row rows[] = {
        {"an Error of a string converts to [Error] and its message",
         script("findpropstrict \"Error\"\n pushstring \"x\"\n constructprop \"Error\" 1\n setlocal1\n getlocal1\n"
                "TRACE\n getlocal1\n getproperty \"message\"\n TRACE"),
         "[Error] x\nx\n"},
        {"an Error of a number or of nothing has the empty message",
         script("findpropstrict \"Error\"\n pushbyte 5\n constructprop \"Error\" 1\n TRACE\n"
                "pushstring \"[\"\n findpropstrict \"Error\"\n constructprop \"Error\" 0\n getproperty \"message\"\n"
                "add\n pushstring \"]\"\n add\n TRACE"),
         "[Error] \n[]\n"},
        {"an Error thrown and caught keeps its message",
         script("L1:\n findpropstrict \"Error\"\n pushstring \"boom\"\n"
                " constructprop \"Error\" 1\n throw\nL2:\n jump done\nL3:\n getlocal0\n pushscope\n"
                " getproperty \"message\"\n TRACE\ndone:\n  catch L1 L2 L3 \"Error\" $e"),
         "boom\n"},
        {"a URLRequest keeps a string url and empties it for anything else",
         script("findpropstrict $URLRequest\n pushstring \"menu.swf\"\n constructprop $URLRequest 1\n setlocal1\n"
                "getlocal1\n getproperty \"url\"\n TRACE\n getlocal1\n pushbyte 5\n setproperty \"url\"\n"
                "pushstring \"[\"\n getlocal1\n getproperty \"url\"\n add\n pushstring \"]\"\n add\n TRACE\n"
                "findpropstrict $URLRequest\n pushbyte 7\n constructprop $URLRequest 1\n getproperty \"url\"\n"
                "pushstring \"|\"\n add\n TRACE"),
         "menu.swf\n[]\n|\n"},
        {"connect(null) alone is true",
         script("findpropstrict $NetConnection\n constructprop $NetConnection 0\n setlocal1\n getlocal1\n pushnull\n"
                "callproperty \"connect\" 1\n TRACE\n getlocal1\n callproperty \"connect\" 0\n TRACE\n getlocal1\n"
                "pushstring \"a\"\n callproperty \"connect\" 1\n TRACE\n getlocal1\n pushnull\n pushnull\n"
                "callproperty \"connect\" 2\n TRACE"),
         "true\nfalse\nfalse\nfalse\n"},
    };
    run_rows(rows, std::size(rows));
}

TEST(As3Packages, NetConnectionIsAlsoAnAs2Global)
{
    using namespace as2;
    // The AS2 class is reached by its bare name and follows the same rule as in bytecode: null as
    // the one argument answers true, a string or no argument false.
    const std::string nc = var("nc");
    EXPECT_EQ(run(setv("nc", make("NetConnection")) + trace(call(nc, "connect", {lit("null")})) +
                  trace(call(nc, "connect", {str("rtmp")})) + trace(call(nc, "connect"))),
              "true\nfalse\nfalse\n");
}

TEST(As3Packages, DictionaryKeys)
{
    // Keys are compared by their text, which is why 1 and "1" share an entry while "a" and "A" do
    // not. In the object row the key is the first object of its player to need an identity number,
    // so its text is "0x1". The loop prints that text, reads "object" through it and writes "text"
    // through it, and reading by the object itself then gives "text". An entry also wins over a
    // method of the same name, as the hasOwnProperty row shows.
    const Row rows[] = {
        {"the number 1 and the string 1 are one entry",
         script("findpropstrict $Dictionary\n constructprop $Dictionary 0\n setlocal1\n getlocal1\n pushbyte 1\n"
                "pushstring \"number\"\n setproperty $late\n getlocal1\n pushstring \"1\"\n getproperty $late\n"
                "TRACE\n getlocal1\n pushstring \"1\"\n pushstring \"string\"\n setproperty $late\n getlocal1\n"
                "pushbyte 1\n getproperty $late\n TRACE"),
         "number\nstring\n"},
        {"an object key and its 0x%x text are one entry",
         script("findpropstrict $Dictionary\n constructprop $Dictionary 0\n setlocal1\n newobject 0\n setlocal3\n"
                "getlocal1\n getlocal3\n pushstring \"object\"\n setproperty $late\n pushbyte 0\n setlocal2\n"
                "top:\n hasnext2 1 2\n iffalse done\n getlocal1\n getlocal2\n nextname\n setlocal 4\n getlocal 4\n"
                "TRACE\n getlocal1\n getlocal 4\n getproperty $late\n TRACE\n getlocal1\n getlocal 4\n"
                "pushstring \"text\"\n setproperty $late\n jump top\ndone:\n getlocal1\n getlocal3\n"
                "getproperty $late\n TRACE"),
         "0x1\nobject\ntext\n"},
        {"two objects are two entries, the same object one",
         script("findpropstrict $Dictionary\n constructprop $Dictionary 0\n setlocal1\n newobject 0\n setlocal2\n"
                "newobject 0\n setlocal3\n getlocal1\n getlocal2\n pushbyte 2\n setproperty $late\n getlocal1\n"
                "getlocal3\n pushbyte 3\n setproperty $late\n getlocal1\n getlocal2\n getproperty $late\n TRACE\n"
                "getlocal1\n getlocal3\n getproperty $late\n TRACE\n getlocal1\n getlocal2\n deleteproperty $late\n"
                "TRACE\n getlocal1\n getlocal2\n getproperty $late\n TRACE\n getlocal1\n getlocal3\n"
                "getproperty $late\n TRACE"),
         "2\n3\ntrue\nundefined\n3\n"},
        {"keys differing in case are two entries",
         script("findpropstrict $Dictionary\n constructprop $Dictionary 0\n setlocal1\n getlocal1\n pushstring \"a\"\n"
                "pushbyte 1\n setproperty $late\n getlocal1\n pushstring \"A\"\n pushbyte 2\n setproperty $late\n"
                "getlocal1\n pushstring \"a\"\n getproperty $late\n TRACE\n getlocal1\n pushstring \"A\"\n"
                "getproperty $late\n TRACE\n getlocal1\n pushstring \"A\"\n deleteproperty $late\n TRACE\n"
                "getlocal1\n pushstring \"a\"\n getproperty $late\n TRACE\n getlocal1\n pushstring \"A\"\n"
                "getproperty $late\n TRACE\n getlocal1\n pushstring \"b\"\n pushbyte 3\n setproperty $late\n"
                "getlocal1\n pushstring \"B\"\n getproperty $late\n TRACE\n getlocal1\n pushstring \"A\"\n"
                "callproperty \"hasOwnProperty\" 1\n TRACE\n getlocal1\n pushstring \"a\"\n"
                "callproperty \"hasOwnProperty\" 1\n TRACE"),
         "1\n2\ntrue\n1\nundefined\nundefined\nfalse\ntrue\n"},
        {"a key named like a method of every object holds its value",
         script("findpropstrict $Dictionary\n constructprop $Dictionary 0\n setlocal1\n getlocal1\n"
                "pushstring \"hasOwnProperty\"\n pushstring \"mine\"\n setproperty $late\n getlocal1\n"
                "pushstring \"hasOwnProperty\"\n getproperty $late\n TRACE"),
         "mine\n"},
    };
    run_rows(rows, std::size(rows));
}

TEST(As3Packages, ClassNamesAndDefinitions)
{
    // The receiver of each call is pushed before its argument is built, so nested constructions
    // need no swap. Top-level classes have no package prefix: an Error gives "Error" and a Point
    // "flash.geom.Point". Looking up an unknown class or an unknown package answers null and
    // prints no error.
    const Row rows[] = {
        {"qualified names of instances and of primitives: a whole number is an int, null is null",
         script("findpropstrict $className\n findpropstrict $Point\n constructprop $Point 0\n"
                "callproperty $className 1\n TRACE\n findpropstrict $className\n findpropstrict \"Error\"\n"
                "constructprop \"Error\" 0\n callproperty $className 1\n TRACE\n findpropstrict $className\n"
                "pushbyte 5\n callproperty $className 1\n TRACE\n findpropstrict $className\n pushnull\n"
                "callproperty $className 1\n TRACE\n findpropstrict $className\n findpropstrict $Dictionary\n"
                "constructprop $Dictionary 0\n callproperty $className 1\n TRACE"),
         "flash.geom.Point\nError\nint\nnull\nflash.utils.Dictionary\n"},
        {"definitions by name",
         script("findpropstrict $byName\n pushstring \"flash.geom.Point\"\n callproperty $byName 1\n getlex $Point\n"
                "equals\n TRACE\n findpropstrict $byName\n pushstring \"Error\"\n callproperty $byName 1\n"
                "getlex \"Error\"\n equals\n TRACE\n findpropstrict $byName\n pushstring \"flash.geom.Nothing\"\n"
                "callproperty $byName 1\n TRACE\n findpropstrict $byName\n pushstring \"no.such.package.Point\"\n"
                "callproperty $byName 1\n TRACE"),
         "true\ntrue\nnull\nnull\n"},
        {"the classes of flash.text",
         script("findpropstrict $className\n findpropstrict $TextField\n constructprop $TextField 0\n"
                "callproperty $className 1\n TRACE\n findpropstrict $className\n findpropstrict $StyleSheet\n"
                "constructprop $StyleSheet 0\n callproperty $className 1\n TRACE"),
         "flash.text.TextField\nflash.text.StyleSheet\n"},
    };
    run_rows(rows, std::size(rows));
}

TEST(As3Packages, GetTimerNeverDecreases)
{
    swftest::ScopedTestClock clock;
    {
        // The inner block ends this library and player before the movie further down brings its
        // own.
        ScopedLibrary library;
        Player player;
        player.setAS3(true);
        // Calls the native directly with no arguments and an environment of its own, so that the
        // reading depends on the clock alone.
        const auto read = [&player]() {
            swfcore::ASEnvironment env(&player, 1);
            ASValue result;
            const swfcore::FunctionCall call{&result, nullptr, nullptr, &env, 0, 0, "getTimer"};
            swfcore::as3_get_timer(call);
            return result.toNumber();
        };
        // Whatever the process's base, later readings differ by the time
        // passed, across the clock's own 32-bit wrap too.
        const uint64_t steps[] = {0x7FFFFF00ull, 0xFFFFFF80ull, 0x100000080ull, 0x100001000ull};
        // The clock is set before the first reading, so every difference below starts from a known
        // time.
        swftest::ScopedTestClock::now = steps[0];
        double previous = read();
        for (size_t i = 1; i < std::size(steps); ++i) {
            swftest::ScopedTestClock::now = steps[i];
            const double now = read();
            // The difference is compared only where the later reading stays under 2147483647. The
            // first step is 0x80000080, or 2147483776, which already exceeds that for a reading of
            // 0 or more; the next two steps are 256 and 3968 milliseconds, and the first of them
            // crosses the 32-bit wrap.
            if (previous < 2147483647.0 - double(steps[i] - steps[i - 1])) {
                EXPECT_EQ(now - previous, double(steps[i] - steps[i - 1])) << i;
            }
            previous = now;
        }
    }
    // The movie form: two readings within one script.
    As3Movie movie(
        script("findpropstrict $getTimer\n callproperty $getTimer 0\n setlocal1\n"
               "findpropstrict $getTimer\n callproperty $getTimer 0\n getlocal1\n greaterequals\n TRACE"));
    // The program keeps the first reading in register 1 and asks whether the second is greater or
    // equal, so two readings in the same millisecond pass too.
    movie.advance();
    EXPECT_EQ(movie.output(), "true\n");
}

// Where no timer class is installed, a timer that ticks as the script timer
// does (delay, repeat count, callback), so the movies below run either way.
class StandInTimers : public swfcore::IntervalTimerFactory {
public:
    // Sits in the root movie's advance list and is driven by it: each advance adds to the elapsed
    // time, and once the delay is reached the callback runs with the stored target and arguments.
    class Timer : public ASObject {
    public:
        explicit Timer(Player* player) : ASObject(player) {}
        bool is(int32_t classId) const override { return classId == kIntervalTimerId || ASObject::is(classId); }
        // The repeat count arrives as an ordinary script member after the timer has been made, so
        // it is caught here and copied into the field that advance reads. Other names go to the
        // base class.
        bool setMember(const String& name, const ASValue& value) override
        {
            if (std::string(name.c_str()) == "repeatCount") {
                repeatCount = value.toInt();
                return true;
            }
            return ASObject::setMember(name, value);
        }
        void advance(float seconds) override
        {
            // With a delay of 0 the test below is never true, so the timer fires on each advance,
            // even one of 0 seconds. Time beyond the delay is dropped: with a delay of 0.25, two
            // advances of 0.2 fire once at 0.4 and counting starts again from 0.
            elapsed += seconds;
            if (elapsed < delay) {
                return;
            }
            elapsed = 0.0f;
            // Leaving the advance list, or a callback that clears this timer, may drop the last
            // other reference while the members are still in use below.
            const swfcore::StrongRef<ASObject> keep(this);
            ++count;
            // A count of 0 means no limit. The timer leaves the list before its last callback
            // runs, so with a count of 1 it is already gone when the function is called.
            if (repeatCount > 0 && count >= repeatCount) {
                getPlayer()->getRootMovie()->getAdvanceList().remove(this);
            }
            swfcore::ASEnvironment env(getPlayer(), 4);
            // Pushed from last to first, so the first argument ends on top, at stackSize() - 1,
            // the index handed to call_method. Two arguments in an empty environment give index 1.
            for (int32_t i = arguments.size() - 1; i >= 0; --i) {
                env.push(arguments[i]);
            }
            ASValue result;
            swfcore::call_method(result, callback, &env, target, arguments.size(), env.stackSize() - 1, "timer");
        }

        // Delay and elapsed are in seconds, unlike the milliseconds given to create.
        float delay = 0.0f;
        float elapsed = 0.0f;
        int32_t repeatCount = 0;
        int32_t count = 0;
        ASValue target;
        ASValue callback;
        swfcore::Array<ASValue> arguments;
    };

    // Needs a player that already has a root movie, because both create and clear work on that
    // movie's advance list. The delay is converted to seconds, 250 becoming 0.25.
    ASObject* create(Player* player, const ASValue& thisValue, const ASValue& function, double milliseconds,
                     const swfcore::Array<ASValue>& arguments) override
    {
        auto timer = swftest::make_object<Timer>(player);
        timer->delay = float(milliseconds / 1000.0);
        timer->target = thisValue;
        timer->callback = function;
        for (const ASValue& argument : arguments) {
            timer->arguments.push_back(argument);
        }
        player->getRootMovie()->getAdvanceList().add(timer.get());
        // The local reference ends with the return, so the bare pointer handed out relies on the
        // advance list holding the timer.
        return timer.get();
    }
    void clear(ASObject* timer) override { timer->getPlayer()->getRootMovie()->getAdvanceList().remove(timer); }
};

// Installs the stand-in only while no timer class has installed its own.
class TimersForMovies {
public:
    // Has to be constructed before the movies that set timers and outlive them, since the factory
    // it installs is its own member.
    TimersForMovies()
    {
        if (swfcore::get_interval_timer_factory() == nullptr) {
            swfcore::set_interval_timer_factory(&mStandIn);
            mInstalled = true;
        }
    }
    ~TimersForMovies()
    {
        if (mInstalled) {
            swfcore::set_interval_timer_factory(nullptr);
        }
    }
    // A copy would carry mInstalled along and uninstall the factory a second time, while the
    // installed pointer still names the original's member.
    TimersForMovies(const TimersForMovies&) = delete;
    TimersForMovies& operator=(const TimersForMovies&) = delete;

private:
    StandInTimers mStandIn;
    bool mInstalled = false;
};

// f traces "fired" and the arguments it was given.
const char* const kFiredFunction =
    "method $f\n param *\nend\nbody $f\n maxstack 3\n locals 2\n pushstring \"fired \"\n getlocal1\n add\n TRACE\n"
    " returnvoid\nend\n";

// g counts its ticks in the root's n and clears the interval in the root's
// id on the second.
const char* const kCountingFunction =
    "method $g\nend\nbody $g\n maxstack 3\n locals 1\n getlocal0\n getlocal0\n getproperty \"n\"\n increment\n"
    " setproperty \"n\"\n pushstring \"tick \"\n getlocal0\n getproperty \"n\"\n add\n TRACE\n getlocal0\n"
    " getproperty \"n\"\n pushbyte 2\n ifne out\n findpropstrict $clearInterval\n getlocal0\n getproperty \"id\"\n"
    " callpropvoid $clearInterval 1\nout:\n returnvoid\nend\n";

TEST(As3Packages, TimeoutsAndIntervalsInMovies)
{
    TimersForMovies timers;
    // The first of the four advances runs the entry script and the other three leave room for
    // ticks. The interval clears itself when n reaches 2, so exactly two ticks in that time show
    // that the clear took effect, and a single "fired once" shows that a timeout does not repeat.
    // In the clearTimeout row the id answered by setTimeout becomes the argument of the waiting
    // call. The last row clears an id that belongs to no timer, which prints nothing.
    const Row rows[] = {
        {"setTimeout(f, 0) fires once at the next advance; clearing it afterwards changes nothing",
         script("getlocal0\n findpropstrict $setTimeout\n newfunction $f\n pushbyte 0\n pushstring \"once\"\n"
                "callproperty $setTimeout 3\n setproperty \"id\"\n pushstring \"set\"\n TRACE",
                kFiredFunction),
         "set\nfired once\n"},
        {"an interval ticks each advance until cleared",
         script("getlocal0\n pushbyte 0\n setproperty \"n\"\n getlocal0\n findpropstrict $setInterval\n"
                "newfunction $g\n pushbyte 0\n callproperty $setInterval 2\n setproperty \"id\"",
                kCountingFunction),
         "tick 1\ntick 2\n"},
        {"clearTimeout before the advance stops the timer",
         script("findpropstrict $clearTimeout\n findpropstrict $setTimeout\n newfunction $f\n pushbyte 0\n"
                "callproperty $setTimeout 2\n callpropvoid $clearTimeout 1\n pushstring \"cleared\"\n TRACE",
                kFiredFunction),
         "cleared\n"},
        {"a plain function is called too",
         script("findpropstrict $setTimeout\n getlex \"trace\"\n pushbyte 0\n pushstring \"plain\"\n"
                "callpropvoid $setTimeout 3"),
         "plain\n"},
        {"anything else makes no timer and answers 0",
         script("findpropstrict $setInterval\n pushstring \"f\"\n pushbyte 0\n callproperty $setInterval 2\n TRACE\n"
                "findpropstrict $setTimeout\n callproperty $setTimeout 0\n TRACE\n findpropstrict $clearInterval\n"
                "pushbyte 99\n callpropvoid $clearInterval 1"),
         "0\n0\n"},
    };
    run_rows(rows, std::size(rows), 4);
}

// Records what the natives ask the factory for.
class RecordingTimers : public swfcore::IntervalTimerFactory {
public:
    // Never ticks; it exists to have an identity number and to answer to the timer id. The clear
    // calls tested below reach the factory for objects of this kind and not for a plain object.
    class Timer : public ASObject {
    public:
        explicit Timer(Player* player) : ASObject(player) {}
        bool is(int32_t classId) const override { return classId == kIntervalTimerId || ASObject::is(classId); }
    };

    ASObject* create(Player* player, const ASValue& thisValue, const ASValue& function, double milliseconds,
                     const swfcore::Array<ASValue>& arguments) override
    {
        // Builds one log line from the receiver, the function, the delay and the arguments. A call
        // for the expected function with receiver self, 250 milliseconds and the arguments "a" and
        // 2 is logged as "self f 250 a 2"; an unexpected function would show as "?".
        String scratch;
        std::string made = thisValue.isNull() ? "null" : thisValue.toObject() == self ? "self" : "other";
        made += function.toObject() == expected ? " f " : " ? ";
        made += std::to_string(int(milliseconds));
        for (const ASValue& argument : arguments) {
            made += std::string(" ") + argument.toString(scratch).c_str();
        }
        log.push_back(made);
        // The list holds a reference, so each timer stays alive and can be found by its number
        // until the test empties the list.
        timers.push_back(swftest::make_object<Timer>(player).get());
        return timers.back().get();
    }
    void clear(ASObject* timer) override
    {
        // Logs the timer's place in order of creation, so "clear 1" stands for the second timer
        // made. The timer stays in the list.
        for (size_t i = 0; i < timers.size(); ++i) {
            if (timers[i].get() == timer) {
                log.push_back("clear " + std::to_string(i));
            }
        }
    }

    // Both are plain pointers that own nothing and are only compared; the test sets them before
    // the first native runs.
    ASObject* self = nullptr;
    ASObject* expected = nullptr;
    std::vector<std::string> log;
    std::vector<swfcore::StrongRef<ASObject>> timers;
};

ASValue call_native(Player& player, swfcore::NativeFunction native, std::initializer_list<ASValue> args)
{
    // The iterator is stepped back before each read, so the arguments go on the stack from last to
    // first and the first one lies on top, where call_method is told to start. An empty list
    // pushes nothing.
    swfcore::ASEnvironment env(&player, int32_t(args.size()));
    for (auto it = args.end(); it != args.begin();) {
        env.push(*--it);
    }
    ASValue function;
    function.setNativeFunction(native);
    ASValue result;
    swfcore::call_method(result, function, &env, ASValue(), int32_t(args.size()), env.stackSize() - 1, "utils");
    return result;
}

TEST(As3Packages, TimerNativesUseTheIntervalFactory)
{
    ScopedLibrary library;
    RecordingTimers timers;
    // The factory is shared by the whole process, so the previous one is kept and installed again
    // after the player is gone.
    swfcore::IntervalTimerFactory* previous = swfcore::set_interval_timer_factory(&timers);
    {
        Player player;
        player.setAS3(true);
        auto self = swftest::make_plain_object(&player);
        auto plain = swftest::make_native(swfcore::as_do_nothing);
        // The closure binds the plain function to self. The log must show those two and not the
        // closure, which proves that the native takes it apart before asking the factory.
        auto closure = swftest::make_object<swfcore::MethodClosure>(&player, plain.get(), self.get());
        timers.self = self.get();
        timers.expected = plain.get();

        const ASValue first = call_native(player, swfcore::as3_set_interval,
                                          {ASValue(closure.get()), ASValue(250), ASValue("a"), ASValue(2)});
        // A plain function has no bound receiver, so the factory is given null and logs "null f
        // 10".
        const ASValue second = call_native(player, swfcore::as3_set_timeout, {ASValue(plain.get()), ASValue(10)});
        // A string is no function, so the factory is not asked at all and the log stays at two
        // entries.
        const ASValue none = call_native(player, swfcore::as3_set_interval, {ASValue("f"), ASValue(10)});
        // Fatal on purpose, since the lines below index both timers.
        ASSERT_EQ(timers.timers.size(), 2u);
        EXPECT_EQ(timers.log, (std::vector<std::string>{"self f 250 a 2", "null f 10"}));
        // Ids are the timers' identity numbers: distinct, never 0.
        EXPECT_EQ(first.toNumber(), double(timers.timers[0]->getIdentityNumber()));
        EXPECT_EQ(second.toNumber(), double(timers.timers[1]->getIdentityNumber()));
        EXPECT_NE(first.toNumber(), second.toNumber());
        EXPECT_EQ(none.toNumber(), 0.0);
        // setTimeout asked the timer to fire once.
        ASValue repeat;
        // This Timer has no setMember of its own, so the count set by the native is kept as an
        // ordinary member and can be read back by name.
        timers.timers[1]->getMemberByName(String("repeatCount"), repeat);
        EXPECT_EQ(repeat.toInt(), 1);
        // The assignment clears the 1 left from the lookup above before the call is made, so an
        // untouched result reads as undefined.
        timers.timers[0]->getMemberByName(String("repeatCount"), repeat = ASValue());
        EXPECT_TRUE(repeat.isUndefined());

        timers.log.clear();
        // The id came from setTimeout, yet clearInterval accepts it: both kinds share one series
        // of ids. The next three calls name an object that is no timer, an unused number and
        // nothing, and none of them may reach the factory.
        call_native(player, swfcore::as3_clear_interval, {second});
        call_native(player, swfcore::as3_clear_interval, {ASValue(double(self->getIdentityNumber()))});
        call_native(player, swfcore::as3_clear_interval, {ASValue(12345)});
        call_native(player, swfcore::as3_clear_interval, {});
        call_native(player, swfcore::as3_clear_interval, {first});
        EXPECT_EQ(timers.log, (std::vector<std::string>{"clear 1", "clear 0"}));
        // The recorder outlives the player, so its timers are released here while the player they
        // belong to still exists.
        timers.timers.clear();
    }
    swfcore::set_interval_timer_factory(previous);
}

TEST(As3Packages, IdentityNumbersAreSerialsPerPlayer)
{
    ScopedLibrary library;
    Player one;
    Player two;
    auto a = swftest::make_plain_object(&one);
    auto b = swftest::make_plain_object(&one);
    auto c = swftest::make_plain_object(&two);
    // Peeking answers 0 and assigns nothing. Numbers are handed out on first request, not at
    // creation, so b gets 1 and the older a gets 2, b keeps its 1 when asked again, and c starts
    // at 1 in its own player.
    EXPECT_EQ(b->peekIdentityNumber(), 0u);
    EXPECT_EQ(b->getIdentityNumber(), 1u);
    EXPECT_EQ(a->getIdentityNumber(), 2u);
    EXPECT_EQ(b->getIdentityNumber(), 1u);
    EXPECT_EQ(c->getIdentityNumber(), 1u);
    EXPECT_EQ(one.findObjectByIdentity(2), a.get());
    // 3 has not been given out yet and 0 means no number, so neither finds an object.
    EXPECT_EQ(one.findObjectByIdentity(3), nullptr);
    EXPECT_EQ(one.findObjectByIdentity(0), nullptr);
    // The text of an object key, whatever the width of an address.
    String scratch;
    // An object's text is its identity number in hexadecimal, 2 giving "0x2", while a number keeps
    // its usual text.
    EXPECT_STREQ(swfcore::ASDictionary::keyText(ASValue(a.get()), scratch).c_str(), "0x2");
    EXPECT_STREQ(swfcore::ASDictionary::keyText(ASValue(1.5), scratch).c_str(), "1.5");
}

TEST(As3Packages, ThePackagesAndTheirClasses)
{
    ScopedLibrary library;
    Player player;
    player.setAS3(true);
    swfcore::ClassRegistry& registry = player.getClassRegistry();
    swfcore::ASPackage* xml = registry.findPackage(String("flash.xml"), false);
    ASSERT_NE(xml, nullptr);
    // The package must exist even though it holds no class, so that a lookup by its name succeeds.
    EXPECT_EQ(xml->getClassCount(), 0);
    swfcore::ASPackage* text = registry.findPackage(String("flash.text"), false);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getClassCount(), 2);
    swfcore::ASPackage* utils = registry.findPackage(String("flash.utils"), false);
    ASSERT_NE(utils, nullptr);
    // These are functions kept as members of the package itself, so they are looked up with
    // hasMember and not with findClass.
    for (const char* name : {"getTimer", "setInterval", "clearInterval", "setTimeout", "clearTimeout",
                             "getDefinitionByName", "getQualifiedClassName"}) {
        EXPECT_TRUE(utils->hasMember(String(name))) << name;
    }
    swfcore::StrongRef<ASObject> dictionary(registry.createInstance(String("flash.utils"), String("Dictionary")));
    ASSERT_NE(dictionary.get(), nullptr);
    EXPECT_TRUE(dictionary->is(ASObject::kObjectId));
    EXPECT_FALSE(dictionary->is(swfcore::ASError::kErrorId));

    swfcore::ASPackage* net = registry.findPackage(String("flash.net"), false);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->getClassCount(), 3);
    swfcore::ASClass* netDispatcher = net->findClass(String("EventDispatcher"), false);
    swfcore::ASClass* eventsDispatcher = registry.lookupClass(String("flash.events"), String("EventDispatcher"), false);
    ASSERT_NE(netDispatcher, nullptr);
    // flash.net has a class object of its own for EventDispatcher. Instances made from it still
    // answer to the dispatcher id and offer addEventListener, as the next lines check.
    EXPECT_NE(netDispatcher, eventsDispatcher);
    swfcore::StrongRef<ASObject> dispatcher(registry.createInstance(String("flash.net"), String("EventDispatcher")));
    ASSERT_NE(dispatcher.get(), nullptr);
    EXPECT_TRUE(dispatcher->is(swfcore::ASEventDispatcher::kDispatcherId));
    ASValue method;
    EXPECT_TRUE(dispatcher->getMemberByName(String("addEventListener"), method));
    EXPECT_TRUE(method.isFunction());

    // The empty package name reaches the top-level classes, where Error lives.
    const struct {
        const char* package;
        const char* name;
        int32_t classId;
    } made[] = {{"flash.net", "URLRequest", swfcore::ASURLRequest::kURLRequestId},
                {"flash.net", "NetConnection", swfcore::ASNetConnection::kNetConnectionId},
                {"", "Error", swfcore::ASError::kErrorId}};
    for (const auto& m : made) {
        SCOPED_TRACE(m.name);
        swfcore::StrongRef<ASObject> object(registry.createInstance(String(m.package), String(m.name)));
        ASSERT_NE(object.get(), nullptr);
        EXPECT_TRUE(object->is(m.classId));
    }
    // Messages of any length convert whole.
    auto error = swftest::make_object<swfcore::ASError>(&player);
    // The expected text is 8 characters of prefix and 5000 of message, so any shortening on the
    // way would show.
    const std::string message(5000, 'm');
    error->setMessage(String(message.c_str()));
    EXPECT_EQ(std::string(error->toString()), "[Error] " + message);
}

}  // namespace as3_package_rows
