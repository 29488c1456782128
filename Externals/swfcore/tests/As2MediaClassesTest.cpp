#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "BuiltinScriptSupport.h"
#include "swfcore/core/PlayerClock.h"

// Date, Color, MovieClipLoader, Sound and the TextFormat constructor, driven
// by frame scripts of movies swf-build makes.
namespace as2_media_rows {

using namespace as2;

struct Row {
    const char* name;
    std::string script;
    const char* printed;
};

// 2015-06-15 12:34:56 UTC, a Monday.
constexpr int64_t kJune2015 = 1434371696;

int64_t june_2015()
{
    return kJune2015;
}

// Replaces the wall clock and the time zone for one test.
class ClockAndZone {
public:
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
    static int serial = 0;
    const std::string end = "fe" + std::to_string(serial++);
    std::string params;
    std::string text = str(name + ":");
    for (int i = 0; i < argumentCount; ++i) {
        const std::string param = "p" + std::to_string(i);
        params += " " + param;
        if (i > 0) {
            text += str(",") + "add2\n";
        }
        text += var(param) + "add2\n";
    }
    return "definefunction \"\"" + params + " -> " + end + "\n" + trace(text) + end + ":\n";
}

// A loop counting the enumerable members of an object into "n".
std::string count_members(const std::string& object, const std::string& label)
{
    return setv("n", lit("0")) + object + "enumerate2\n" + label + ": push null\nequals2\nif " + label + "done\n" +
           setv("n", var("n") + lit("1") + "add2\n") + "jump " + label + "\n" + label + "done:\n";
}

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

TEST(As2Date, BreaksTheTimeDownInTheProcessZone)
{
    // Two hours east of UTC: the local fields move, the time does not.
    const ClockAndZone clock("XYZ-2");
    const std::string d = var("d");
    EXPECT_EQ(run(setv("d", make("Date")) + trace(call(d, "getHours")) + trace(call(d, "getTime"))),
              "14\n1434371696000\n");
}

}  // namespace as2_media_rows
