/*
 * Builds small movies from scripts written as assembly text, advances them in a player and checks,
 * mainly, the exact text printed, in which traces and the engine's own log lines are mixed in
 * order. The helpers str, lit, var, get, call and their like return script text, not values, so
 * tests nest them into expressions that are evaluated only when a frame runs. Date and TextFormat
 * scripts go through run(); scripts that need a clip on the stage or a second frame use the movie
 * from kid_movie(). The wall clock, the TZ variable and the sound handler are process-wide, so the
 * objects that replace them put the old ones back in their destructors.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "BuiltinScriptSupport.h"
#include "swfcore/core/PlayerClock.h"
#include "swfcore/swf/SoundHandler.h"

// Date, Color, MovieClipLoader, Sound and the TextFormat constructor, driven
// by frame scripts of movies swf-build makes.
namespace as2_media_rows {

using namespace as2;

// The script is a std::string because rows concatenate it from helper calls; the expected text
// stays a literal and must match traces and log lines together.
struct Row {
    const char* name;
    std::string script;
    const char* printed;
};

// 2015-06-15 12:34:56 UTC, a Monday.
constexpr int64_t kJune2015 = 1434371696;

// Passed by name as the clock. It returns the same second on every call, so a script that makes
// several dates gets equal times.
int64_t june_2015()
{
    return kJune2015;
}

// Replaces the wall clock and the time zone for one test.
class ClockAndZone {
public:
    // getenv returns a pointer into the environment, which setenv may overwrite, so the old value
    // is copied first. The flag tells a TZ that was unset from one that was set but empty. tzset
    // makes the C library take up the new zone before any date is broken down.
    explicit ClockAndZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        mHadZone = old != nullptr;
        if (mHadZone) {
            mOldZone = old;
        }
        setenv("TZ", zone, 1);
        tzset();
        mOldClock = swfcore::set_wall_seconds_clock(june_2015);
    }
    // Restores the clock and the zone even when an assertion leaves the test early. A TZ that did
    // not exist before is removed rather than set to an empty string, and the last tzset makes the
    // C library drop the test's zone.
    ~ClockAndZone()
    {
        swfcore::set_wall_seconds_clock(mOldClock);
        if (mHadZone) {
            setenv("TZ", mOldZone.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    swfcore::SecondsClock mOldClock;
    std::string mOldZone;
    bool mHadZone = false;
};

// An anonymous function tracing its name and its arguments joined by ",".
std::string tracing_function(const std::string& name, int argumentCount)
{
    // Gives each generated function its own end label (fe0, fe1 and so on), so several of them can
    // stand in one script without their labels clashing. The count runs on across tests, which is
    // harmless because the labels are never printed.
    static int serial = 0;
    const std::string end = "fe" + std::to_string(serial++);
    std::string params;
    std::string text = str(name + ":");
    // Each turn leaves one joined string on the stack. With three arguments the text grows as
    // "name:" + p0, then "," + p1, then "," + p2. The name comes first, so add2 always has a
    // string on one side and concatenates even when the arguments are numbers.
    for (int i = 0; i < argumentCount; ++i) {
        const std::string param = "p" + std::to_string(i);
        params += " " + param;
        if (i > 0) {
            text += str(",") + "add2\n";
        }
        text += var(param) + "add2\n";
    }
    // The empty name leaves the function on the stack as a value, which is what setm() needs to
    // store it as a member. The end label follows the body and tells the assembler where the
    // function's code stops.
    return "definefunction \"\"" + params + " -> " + end + "\n" + trace(text) + end + ":\n";
}

// A loop counting the enumerable members of an object into "n".
std::string count_members(const std::string& object, const std::string& label)
{
    // enumerate2 pushes a null and then the member names above it, so the loop consumes one name
    // per turn until it meets that null, which leaves the stack as it was. An object with two
    // members makes two turns and "n" becomes 2. The label must be unique within the script,
    // because a second loop with the same one would define it twice.
    return setv("n", lit("0")) + object + "enumerate2\n" + label + ": push null\nequals2\nif " + label + "done\n" +
           setv("n", var("n") + lit("1") + "add2\n") + "jump " + label + "\n" + label + "done:\n";
}

// Pins the clock to one second, so each number can be checked by hand: getTime is 1434371696 *
// 1000, getYear is 2015 - 1900 = 115, getMonth counts from 0 and gives 5 for June, and getDay
// gives 1 for Monday. The row for other objects copies getYear onto a plain Object and expects
// undefined, not a number read from the wrong kind of object.
TEST(As2Date, HoldsTheSecondItWasMadeAt)
{
    const ClockAndZone clock("UTC");
    const std::string d = var("d");
    const Row rows[] = {
        {"arguments are logged once and ignored",
         setv("d", make("Date", {lit("2000"), lit("1"), lit("1")})) + trace(call(d, "getTime")),
         "Additional parameters are not supported yet\n1434371696000\n"},
        {"milliseconds are always 0 and the time is whole seconds",
         setv("d", make("Date")) + trace(call(d, "getMilliseconds")) +
             trace(call(d, "getTime") + lit("1000") + "modulo\n"),
         "0\n0\n"},
        {"the fields of a day in 2015",
         setv("d", make("Date")) + trace(call(d, "getYear")) + trace(call(d, "getFullYear")) +
             trace(call(d, "getMonth")) + trace(call(d, "getDate")) + trace(call(d, "getDay")) +
             trace(call(d, "getHours")) + trace(call(d, "getMinutes")) + trace(call(d, "getSeconds")),
         "115\n2015\n5\n15\n1\n12\n34\n56\n"},
        {"called as a function it still makes a date",
         trace(call(callf("Date"), "getFullYear")) + trace(callf("Date") + "typeof\n"), "2015\nobject\n"},
        {"the methods do nothing for other objects",
         setv("o", make("Object")) + setm(var("o"), "f", get(make("Date"), "getYear")) + trace(call(var("o"), "f")),
         "undefined\n"},
        {"the methods do not enumerate", count_members(make("Date"), "m") + trace(var("n")), "0\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.script), row.printed);
    }
}

// POSIX zone strings count hours west of UTC, so the minus sign in "XYZ-2" means east: 12:34 UTC
// reads as hour 14, while getTime stays the same as in the UTC test.
TEST(As2Date, BreaksTheTimeDownInTheProcessZone)
{
    // Two hours east of UTC: the local fields move, the time does not.
    const ClockAndZone clock("XYZ-2");
    const std::string d = var("d");
    EXPECT_EQ(run(setv("d", make("Date")) + trace(call(d, "getHours")) + trace(call(d, "getTime"))),
              "14\n1434371696000\n");
}

// The root holds sprite "kid" (exported as "Clip") at depth 1 while frame 1 runs `first`; frame
// 2 removes it (unless `keepKid`), runs `second` and stops.
std::string kid_movie(const std::string& first, const std::string& second = "", bool keepKid = false)
{
    Json::Value movie;
    movie["version"] = 8;
    movie["as3"] = false;
    movie["rate"] = 10;
    Json::Value sprite;
    sprite["type"] = "sprite";
    sprite["id"] = 1;
    // append returns a reference to the element just stored, so the type is set in place. The
    // sprite is a single empty frame, with nothing of its own to print.
    sprite["tags"].append(Json::Value(Json::objectValue))["type"] = "frame";
    movie["tags"].append(sprite);
    Json::Value exported;
    exported["type"] = "export";
    Json::Value entry;
    entry.append(1);
    entry.append("Clip");
    exported["entries"].append(entry);
    movie["tags"].append(exported);
    Json::Value place;
    place["type"] = "place";
    place["depth"] = 1;
    place["id"] = 1;
    place["name"] = "kid";
    movie["tags"].append(place);
    // Each script is closed by its own frame tag, so the order in which tags are appended decides
    // which frame they belong to. The remove tag is appended between the two calls and therefore
    // takes effect in frame 2, before that frame's script runs.
    const auto action = [&movie](const std::string& script) {
        Json::Value tag;
        tag["type"] = "action";
        tag["script"] = script;
        movie["tags"].append(tag);
        movie["tags"].append(Json::Value(Json::objectValue))["type"] = "frame";
    };
    action(first);
    Json::Value remove;
    remove["type"] = "remove";
    remove["depth"] = 1;
    if (!keepKid) {
        movie["tags"].append(remove);
    }
    // Without the stop the movie would loop back to frame 1 and run the first script again on a
    // later advance. The text is joined directly, so a non-empty second script has to end with a
    // newline.
    action(second + "stop\n");
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, movie);
}

// What a movie traces and logs over `advances` frames.
std::string run_frames(const std::string& json, int advances)
{
    swftest::LoadedMovie movie(json);
    for (int i = 0; i < advances; ++i) {
        movie.advance();
    }
    return movie.output();
}

// The eight members of a getTransform result, blank-separated.
std::string transform_text(const std::string& t)
{
    // The argument is script text and is pasted in eight times, so an expression such as a
    // getTransform call is evaluated anew for each member. The first " " turns the running value
    // into a string, and from there add2 concatenates instead of summing.
    std::string code = get(t, "ra");
    for (const char* member : {"rb", "ga", "gb", "ba", "bb", "aa", "ab"}) {
        code += str(" ") + "add2\n" + get(t, member) + "add2\n";
    }
    return trace(code);
}

// The identity reads as 0xFFFFFF (16777215) with every offset reported as 255. The third row first
// zeroes the multiplies with setRGB, then sets only "ra" to 50 and reads 8454143, which is
// 0x80FFFF: red is half of 255 rounded up, and green and blue are full again, so the members left
// out came from the identity and not from the transform in force.
TEST(As2Color, ReadsAndWritesTheTargetTransform)
{
    const std::string c = var("c");
    const std::string color = setv("c", make("Color", {var("kid")}));
    const Row rows[] = {
        {"the identity", color + trace(call(c, "getRGB")) + transform_text(call(c, "getTransform")),
         "16777215\n100 255 100 255 100 255 100 255\n"},
        {"setRGB zeroes the colour multiplies",
         color + drop(call(c, "setRGB", {lit("0x123456")})) + trace(call(c, "getRGB")) +
             transform_text(call(c, "getTransform")),
         "0\n0 0 0 0 0 0 100 255\n"},
        {"setTransform starts from the identity",
         color + drop(call(c, "setRGB", {lit("0xFFFFFF")})) + setv("t", make("Object")) +
             setm(var("t"), "ra", lit("50")) + drop(call(c, "setTransform", {var("t")})) + trace(call(c, "getRGB")),
         "8454143\n"},
        {"setTransform needs an object, setRGB an argument",
         color + drop(call(c, "setTransform", {lit("5")})) + drop(call(c, "setTransform")) + drop(call(c, "setRGB")) +
             trace(call(c, "getRGB")),
         "16777215\n"},
        {"the constructor wants exactly one display object",
         trace(make("Color")) + trace(make("Color", {str("kid")})) + trace(make("Color", {var("kid"), lit("1")})) +
             trace(make("Color", {make("Object")})) + trace(callf("Color", {var("kid")}) + "typeof\n"),
         "null\nnull\nnull\nnull\nobject\n"},
        {"a Color is an instance of Color",
         color + trace(c + var("Color") + "instanceof\n") + trace(make("Object") + var("Color") + "instanceof\n"),
         "true\nfalse\n"},
        {"the methods do nothing for other objects",
         color + setv("o", make("Object")) + setm(var("o"), "f", get(c, "getRGB")) + trace(call(var("o"), "f")),
         "undefined\n"},
    };
    // One advance runs frame 1 only, so the kid is still on the stage for every call in these
    // rows.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run_frames(kid_movie(row.script), 1), row.printed);
    }
}

// Reads the transform stored on the clip itself, so values that getRGB or getTransform would round
// or convert can be seen as they are. The setRGB before it makes the multiplies differ from the
// identity, which shows that setTransform does not keep them.
TEST(As2Color, SetTransformStoresFiniteComponents)
{
    const std::string c = var("c");
    const std::string t = var("t");
    swftest::LoadedMovie movie(kid_movie(
        setv("c", make("Color", {var("kid")})) + drop(call(c, "setRGB", {lit("0x808080")})) +
        setv("t", make("Object")) + setm(t, "ga", lit("25")) + setm(t, "gb", lit("-20")) + setm(t, "bb", lit("300")) +
        setm(t, "aa", lit("double:nan")) + setm(t, "ab", lit("double:inf")) + drop(call(c, "setTransform", {t}))));
    movie.advance();
    swfcore::Character* kid = movie.root()->getDisplayList().getByName(swfcore::String("kid"));
    ASSERT_NE(kid, nullptr);
    const swfcore::ColorTransform& ct = kid->getColorTransform();
    // Rows are red, green, blue and alpha, each as multiply and add. Multiplies are given in
    // percent, so "ga" 25 becomes 0.25, while adds are stored as they come, even -20 and 300.
    // Missing members keep 1 and 0. The NaN and infinite alpha members become 0, not the
    // identity's values.
    const float expected[4][2] = {{1.0f, 0.0f}, {0.25f, -20.0f}, {1.0f, 300.0f}, {0.0f, 0.0f}};
    for (int channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_FLOAT_EQ(ct.channels[channel].mul, expected[channel][0]);
        EXPECT_FLOAT_EQ(ct.channels[channel].add, expected[channel][1]);
    }
}

// Frame 1 makes the Color and frame 2 removes the kid before using it. Both getters then give
// undefined rather than an identity, and setRGB prints nothing.
TEST(As2Color, AColorWhoseTargetLeftDoesNothing)
{
    const std::string c = var("c");
    // "k" keeps the removed sprite alive: it is gone from the display list all the same.
    EXPECT_EQ(run_frames(kid_movie(setv("k", var("kid")) + setv("c", make("Color", {var("kid")})),
                                   drop(call(c, "setRGB", {lit("255")})) + trace(call(c, "getRGB")) +
                                       trace(call(c, "getTransform"))),
                         2),
              "undefined\nundefined\n");
}

// A movie of one frame whose action traces "child runs".
std::vector<uint8_t> child_movie()
{
    // Used both for the file that is served and for the sizes in the expected text, so the two
    // agree even if the encoded length changes.
    return swftest::build_movie_bytes(movie_json(trace(str("child runs")), 8));
}

// Holds copies taken while the movie is alive, because run_loader destroys the movie when it
// returns.
struct LoaderRun {
    std::string printed;
    std::string displayList;
    int32_t advancing = 0;
};

// The kid movie (kid kept) with "child.swf" to load, advanced `advances`
// times: what it printed, the root's display list and how many objects the
// root movie still advances.
LoaderRun run_loader(const std::string& first, const std::string& second, int advances)
{
    // The kid has to stay through frame 2, since a load started in frame 1 lands only then and
    // needs its target. The file is put in place before the first advance because loadClip reads
    // it during the call.
    swftest::LoadedMovie movie(kid_movie(first, second, true));
    movie.library.host.files["child.swf"] = child_movie();
    for (int i = 0; i < advances; ++i) {
        movie.advance();
    }
    LoaderRun run;
    run.printed = movie.output();
    run.displayList = swftest::dump_display_list(*movie.root());
    run.advancing = movie.movie->getAdvanceList().liveCount();
    return run;
}

// "l" listens to every loader event; "m" is a new loader.
std::string loader_and_listener(bool listening = true)
{
    // The number beside each event is how many arguments its tracing function declares and prints:
    // the target alone, the target and an error code, or the target with loaded and total bytes. A
    // "listening" of false still makes "l" but never adds it to the loader.
    std::string code = setv("l", make("Object"));
    const std::pair<const char*, int> events[] = {
        {"onLoadStart", 1}, {"onLoadError", 2}, {"onLoadInit", 1}, {"onLoadProgress", 3}, {"onLoadComplete", 3}};
    for (const auto& [name, count] : events) {
        code += setm(var("l"), name, tracing_function(name, count));
    }
    code += setv("m", make("MovieClipLoader"));
    if (listening) {
        code += drop(call(var("m"), "addListener", {var("l")}));
    }
    return code;
}

// Checks the order across two advances. Frame 1 prints onLoadStart and the true result; the second
// advance first lands the movie and tells the other three events, then runs the root's frame 2,
// then the child's first frame. In the display list the landed clip keeps depth 1 and the name
// "kid" but shows -1 where the placed one shows 1, which is how the case without a listener proves
// that nothing landed.
TEST(As2MovieClipLoader, LoadsLandAtTheNextAdvance)
{
    const std::string m = var("m");
    const std::string size = std::to_string(child_movie().size());
    const std::string counts = size + "," + size;
    const std::string kid = var("kid");

    // Read at once, told at once; landed, and told thrice, one advance on.
    LoaderRun run = run_loader(loader_and_listener() + trace(call(m, "loadClip", {str("child.swf"), kid})),
                               trace(str("frame 2")), 2);
    // The landed movie's own first frame runs as the root advances its children.
    EXPECT_EQ(run.printed, "onLoadStart:undefined\ntrue\nonLoadInit:null\nonLoadProgress:null," + counts +
                               "\nonLoadComplete:null," + counts + "\nframe 2\nchild runs\n");
    EXPECT_EQ(run.displayList, "1:-1 kid (0,0)");
    // The advance after the last load takes the loader off the list.
    EXPECT_EQ(run.advancing, 1);
    EXPECT_EQ(run_loader(loader_and_listener() + drop(call(m, "loadClip", {str("child.swf"), kid})), "", 3).advancing,
              0);

    // No listener was ever added: the movie is read but never lands.
    run = run_loader(loader_and_listener(false) + trace(call(m, "loadClip", {str("child.swf"), kid})), "", 3);
    EXPECT_EQ(run.printed, "true\n");
    EXPECT_EQ(run.displayList, "1:1 kid (0,0)");
}

// A file that claims more bytes than it holds never reaches its total, so onLoadComplete never
// comes and the loader keeps reporting. Frame 2 sets "m" to undefined, so the script's variable no
// longer keeps the loader alive.
TEST(As2MovieClipLoader, AMovieShorterThanItsHeaderNeverCompletes)
{
    swftest::LoadedMovie movie(
        kid_movie(loader_and_listener() + trace(call(var("m"), "loadClip", {str("short.swf"), var("kid")})),
                  setv("m", lit("undefined")), true));
    std::vector<uint8_t> bytes = child_movie();
    // Bytes 4 to 7 of a SWF header hold the file length, lowest byte first. The child is 50 bytes
    // long, so the claim becomes 150 and the bytes written are 150, 0, 0, 0, which gives the 50
    // and 150 in the expected log line.
    const uint32_t claimed = uint32_t(bytes.size()) + 100;
    for (int i = 0; i < 4; ++i) {
        bytes[size_t(4 + i)] = uint8_t(claimed >> (8 * i));
    }
    movie.library.host.files["short.swf"] = bytes;
    for (int i = 0; i < 3; ++i) {
        movie.advance();
    }
    // It lands once, then reports its progress every advance, with the
    // instance from the second report on.
    EXPECT_EQ(movie.output(),
              "error: the data stops at byte 50 before its end 150; reading stopped\n"
              "onLoadStart:undefined\ntrue\nonLoadInit:null\nonLoadProgress:null,48,150\nchild runs\n"
              "onLoadProgress:[object Object],48,150\n");
    // Only the advance list holds the loader now, and keeps it through a
    // collection.
    movie.movie->requestCollection();
    // The earlier output() call took what had been printed so far, so the next one sees just these
    // two advances, with one report each.
    movie.advance();
    movie.advance();
    EXPECT_EQ(movie.output(), "onLoadProgress:[object Object],48,150\nonLoadProgress:[object Object],48,150\n");
    EXPECT_EQ(movie.movie->getAdvanceList().liveCount(), 1);
}

TEST(As2MovieClipLoader, CallsAndMisuse)
{
    const std::string m = var("m");
    const std::string kid = var("kid");
    // In a frame script "this" is the root, whose loaded and total bytes must be equal. The result
    // is kept in "p" so both members come from one call.
    const std::string progress = setv("p", call(m, "getProgress", {var("this")})) +
                                 trace(get(var("p"), "bytesLoaded") + get(var("p"), "bytesTotal") + "equals2\n");
    // Misuse answers with a plain value instead of a log line: false from the loader's methods and
    // null from getProgress. Listeners are told in the order they were added. A clip may be named
    // by a string for unloadClip but not for getProgress, which wants the clip itself.
    const Row rows[] = {
        {"a missing file is told to the listeners, not loaded",
         loader_and_listener() + setv("l2", make("Object")) +
             setm(var("l2"), "onLoadError", tracing_function("second", 2)) + drop(call(m, "addListener", {var("l2")})) +
             trace(call(m, "loadClip", {str("missing.swf"), kid})),
         "error: file opener can't open 'missing.swf'\nonLoadError:undefined,URLNotFound\n"
         "second:undefined,URLNotFound\nfalse\n"},
        {"loadClip wants exactly two arguments",
         loader_and_listener() + trace(call(m, "loadClip", {str("child.swf")})) +
             trace(call(m, "loadClip", {str("child.swf"), kid, lit("1")})),
         "false\nfalse\n"},
        {"a removed listener hears nothing",
         loader_and_listener() + trace(call(m, "removeListener", {var("l")})) +
             trace(call(m, "loadClip", {str("missing.swf"), kid})),
         "true\nerror: file opener can't open 'missing.swf'\nfalse\n"},
        {"the listener methods want exactly one argument",
         loader_and_listener() + trace(call(m, "addListener")) + trace(call(m, "addListener", {var("l"), var("l")})) +
             trace(call(m, "removeListener")),
         "false\nfalse\nfalse\n"},
        {"getProgress of a sprite of the movie, and of no sprite",
         loader_and_listener() + progress + trace(get(call(m, "getProgress", {kid}), "bytesTotal")) +
             trace(call(m, "getProgress", {str("kid")})) + trace(call(m, "getProgress")) +
             trace(call(m, "getProgress", {make("Object")})),
         "true\n0\nnull\nnull\nnull\n"},
        {"unloadClip takes the clip away",
         loader_and_listener() + trace(call(m, "unloadClip")) + trace(call(m, "unloadClip", {str("kid")})) +
             trace(kid + "typeof\n"),
         "false\ntrue\nundefined\n"},
        {"the methods do nothing for other objects",
         loader_and_listener() + setv("o", make("Object")) + setm(var("o"), "f", get(m, "loadClip")) +
             trace(call(var("o"), "f", {str("child.swf"), kid})),
         "undefined\n"},
    };
    // A single advance shows only what the calls do at once, because a load would land on the next
    // one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run_loader(row.script, "", 1).printed, row.printed);
    }
}

// A usable back end that notes every call it gets; loadSound hands out
// ids from 7, or -1 for paths holding "missing".
class RecordingSoundHandler : public swfcore::SoundHandler {
public:
    // Installs itself for as long as it lives and remembers the handler before it. Nested
    // instances must be destroyed in reverse order for the right one to come back, which block
    // scope guarantees.
    RecordingSoundHandler() { mPrevious = swfcore::set_sound_handler(this); }
    ~RecordingSoundHandler() override { swfcore::set_sound_handler(mPrevious); }

    int32_t createSound(const void*, int32_t, int32_t, int32_t, int32_t, bool) override { return -1; }
    int32_t loadSound(const char* path) override
    {
        note("load " + std::string(path));
        // The counter moves only on success, since the conditional evaluates one branch: "a.mp3"
        // gets 7, "missing.mp3" gets -1, and the next good path gets 8. The attempt is noted
        // either way.
        return std::string(path).find("missing") != std::string::npos ? -1 : mNextId++;
    }
    bool append(int32_t, const void*, int32_t) override { return false; }
    void play(int32_t id, int32_t loopCount) override
    {
        note("play " + std::to_string(id) + " " + std::to_string(loopCount));
    }
    void setVolume(int32_t id, int32_t volume) override
    {
        note("volume " + std::to_string(id) + " " + std::to_string(volume));
    }
    void stop(int32_t id) override { note("stop " + std::to_string(id)); }
    void release(int32_t id) override { note("release " + std::to_string(id)); }
    bool isUsable() override { return true; }
    void pause(int32_t, bool) override {}
    // The id is part of the answer, so a script that reads "position" shows which sound it holds:
    // 1008 means id 8.
    int32_t getPosition(int32_t id) override { return 1000 + id; }

    std::string calls;

private:
    void note(const std::string& call) { calls += call + "\n"; }

    swfcore::SoundHandler* mPrevious = nullptr;
    int32_t mNextId = 7;
};

TEST(As2Sound, ChecksItsArgumentsWithoutABackEnd)
{
    const std::string s = var("s");
    const std::string sound = setv("s", make("Sound"));
    // "Clip" is exported but is a sprite, so attachSound finds it and logs the NULL sample, while
    // the unknown "Nothing" adds no line. In the last row setVolume has no argument either, yet
    // prints nothing: the check for a Sound comes before the check of the arguments.
    const Row rows[] = {
        {"setVolume wants an argument", sound + drop(call(s, "setVolume")) + drop(call(s, "setVolume", {lit("50")})),
         "set volume of sound needs one argument\n"},
        {"attachSound wants an argument and a sound",
         sound + drop(call(s, "attachSound")) + drop(call(s, "attachSound", {str("Clip")})) +
             drop(call(s, "attachSound", {str("Nothing")})),
         "attach sound needs one argument\nsound sample is NULL\n"},
        {"a target's movie is searched too",
         setv("s", make("Sound", {var("kid")})) + drop(call(s, "attachSound", {str("Clip")})),
         "sound sample is NULL\n"},
        {"nothing plays and the position is undefined",
         sound + drop(call(s, "start")) + drop(call(s, "stop")) +
             drop(call(s, "loadSound", {str("a.mp3"), lit("false")})) + trace(get(s, "position")),
         "undefined\n"},
        {"the methods do nothing for other objects",
         sound + setv("o", make("Object")) + setm(var("o"), "f", get(s, "setVolume")) + drop(call(var("o"), "f")), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run_frames(kid_movie(row.script), 1), row.printed);
    }
}

TEST(As2Sound, DrivesAnInstalledBackEnd)
{
    const std::string s = var("s");
    const std::string sound = setv("s", make("Sound"));
    struct HandlerRow {
        const char* name;
        std::string script;
        const char* printed;
        const char* calls;
    };
    // A Sound with nothing loaded passes id -1. In the third row only one of the two "a.mp3" calls
    // reaches the handler and gets id 7; "b.mp3" gets 8, and 7 is released only after that load
    // succeeded. The missing file leaves 8 in place, so the position is 1008, and the last release
    // comes from the Sound's own end.
    const HandlerRow rows[] = {
        {"start reads the loop count from the second argument",
         sound + drop(call(s, "start")) + drop(call(s, "start", {lit("3")})) +
             drop(call(s, "start", {lit("0"), lit("4")})) + drop(call(s, "stop")),
         "", "play -1 0\nplay -1 0\nplay -1 4\nstop -1\n"},
        {"volumes outside 0 to 100 are ignored",
         sound + drop(call(s, "setVolume", {lit("150")})) + drop(call(s, "setVolume", {lit("-1")})) +
             drop(call(s, "setVolume", {lit("100")})) + drop(call(s, "setVolume", {lit("0")})),
         "", "volume -1 100\nvolume -1 0\n"},
        {"a loaded sound replaces and releases the one loaded before; failures change nothing",
         sound + drop(call(s, "loadSound", {str("a.mp3")})) + drop(call(s, "loadSound", {str("a.mp3"), lit("true")})) +
             drop(call(s, "loadSound", {str("b.mp3"), lit("false")})) +
             drop(call(s, "loadSound", {str("missing.mp3"), lit("false")})) + trace(get(s, "position")),
         "1008\n", "load a.mp3\nload b.mp3\nrelease 7\nload missing.mp3\nrelease 8\n"},
        {"attachSound of no sound keeps the loaded one",
         sound + drop(call(s, "loadSound", {str("/abs/a.mp3"), lit("true")})) +
             drop(call(s, "attachSound", {str("Clip")})) + drop(call(s, "start")),
         "sound sample is NULL\n", "load /abs/a.mp3\nplay 7 0\nrelease 7\n"},
    };
    for (const HandlerRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so the ids start at 7 again and the notes of one row do not run
        // into the next.
        RecordingSoundHandler handler;
        // The movie (and with it the Sound, which releases its own sound)
        // is gone before the calls are read.
        EXPECT_EQ(run_frames(kid_movie(row.script), 1), row.printed);
        EXPECT_EQ(handler.calls, row.calls);
    }
}

TEST(As2TextFormat, TakesItsMembersInArgumentOrder)
{
    const std::string f = var("f");
    // Each argument's value is its own index, so a member's value tells which position filled it:
    // "leading" reads 12, the thirteenth argument, and the fourteenth, 13, makes no member.
    std::vector<std::string> fourteen;
    for (int i = 0; i < 14; ++i) {
        fourteen.push_back(lit(std::to_string(i)));
    }
    const Row rows[] = {
        {"a font and a size make two members",
         setv("f", make("TextFormat", {str("Arial"), lit("12")})) + count_members(f, "a") + trace(var("n")) +
             trace(get(f, "font")) + trace(get(f, "size")) + trace(get(f, "color")),
         "2\nArial\n12\nundefined\n"},
        {"arguments past the thirteenth are ignored",
         setv("f", make("TextFormat", fourteen)) + count_members(f, "b") + trace(var("n")) + trace(get(f, "leading")),
         "13\n12\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.script), row.printed);
    }
}

}  // namespace as2_media_rows
