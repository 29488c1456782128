/*
 * Runs small ActionScript 2 programs, written as assembler text, and checks what Key,
 * AsBroadcaster, Selection, LocalConnection and NetStream print, answer and enumerate. Helper
 * functions return pieces of script that are joined as strings, so the order of the pieces is the
 * order of execution. Scripts whose printed output is enough go into rows, and expect_rows plays
 * each row in a movie of its own, advances it and compares the whole output. The tests of listener
 * counts, garbage collection and messages between players also work on the C++ objects directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinScriptSupport.h"
#include "swfcore/builtins/ASKey.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieReader.h"

namespace as2_broadcasting_rows {

using namespace as2;

struct Row {
    const char* name;
    std::string script;
    // Only a pointer is kept here, so text that is not a literal must outlive the row, as
    // constantValues does in the key test.
    const char* printed;
};

// An anonymous function whose body ends at the label.
std::string fn(const std::string& label, const std::string& params, const std::string& body)
{
    // The label is both the end of the body and the place where execution goes on after the
    // definition, so each function in one script needs a label of its own.
    return "definefunction \"\" " + params + " -> " + label + "\n" + body + label + ":\n";
}

// Traces the names the object enumerates, sorted and joined by commas.
std::string enumerated(const std::string& object, const std::string& label)
{
    // enumerate2 puts a null on the stack below the names. The loop copies the top into register 0
    // and compares it with null, which also consumes it, so the end marker is gone when the loop
    // is left. Sorting makes the printed text independent of the enumeration order, and an object
    // without enumerable names prints an empty line. The label prefix keeps these jump targets
    // apart from others in the script.
    return setv("names", array({})) + object + "enumerate2\n" + label +
           "_next: storeregister 0\npush null\nequals2\nif " + label + "_done\n" +
           drop(call(var("names"), "push", {lit("r:0")})) + "jump " + label + "_next\n" + label + "_done:\n" +
           trace(call(var("names"), "sort"));
}

// Runs the program's frame and then advances the movie, so that what the
// root movie delivers at an advance is printed too.
std::string run_advancing(const std::string& script, int advances)
{
    swftest::LoadedMovie movie(movie_json(script, 8));
    for (int i = 0; i < advances; ++i) {
        movie.advance();
    }
    return movie.output();
}

// A new movie for each row keeps variables such as o, a and b of one script out of the next. The
// trace adds the row's name to a failure, since the expectation itself is the same line for all
// rows.
void expect_rows(const std::vector<Row>& rows, int advances = 1)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run_advancing(row.script, advances), row.printed);
    }
}

std::string key(const std::string& method, const Args& args = {})
{
    return call(var("Key"), method, args);
}

TEST(KeyObject, ConstantsStatesAndMisuse)
{
    // Each pair is a constant's name and the text its value prints. The values stay strings
    // because they are compared with traced output.
    const char* const constants[][2] = {
        {"BACKSPACE", "8"}, {"CAPSLOCK", "20"}, {"CONTROL", "17"}, {"DELETEKEY", "46"}, {"DOWN", "40"}, {"END", "35"},
        {"ENTER", "13"},    {"ESCAPE", "27"},   {"HOME", "36"},    {"INSERT", "45"},    {"LEFT", "37"}, {"PGDN", "34"},
        {"PGUP", "33"},     {"RIGHT", "39"},    {"SHIFT", "16"},   {"SPACE", "32"},     {"TAB", "9"},   {"UP", "38"},
    };
    std::string constantScript;
    std::string constantValues;
    // One table feeds both sides: every constant adds a trace to the script and a line to the
    // expected text, so the two stay in the same order.
    for (const auto& constant : constants) {
        constantScript += trace(get(var("Key"), constant[0]));
        constantValues += std::string(constant[1]) + "\n";
    }
    // The first row points into constantValues, which must therefore be complete by now and stay
    // unchanged until the rows have run. In the misuse row, adding the number 5 is logged just
    // like adding null, because neither is an object. The last row copies isDown to a plain
    // object, where the call gives undefined instead of false.
    const std::vector<Row> rows = {
        {"the key-code constants", constantScript, constantValues.c_str()},
        {"only the constants enumerate", enumerated(var("Key"), "k"),
         "BACKSPACE,CAPSLOCK,CONTROL,DELETEKEY,DOWN,END,ENTER,ESCAPE,HOME,INSERT,LEFT,PGDN,PGUP,RIGHT,SHIFT,SPACE,TAB,"
         "UP\n"},
        {"codes outside the state and keys nobody pressed",
         trace(key("isDown", {lit("-1")})) + trace(key("isDown", {lit("223")})) + trace(key("isDown", {lit("32")})) +
             trace(key("isToggled", {lit("20")})) + trace(key("getCode")) + trace(key("getAscii")),
         "false\nfalse\nfalse\nfalse\n0\nundefined\n"},
        {"misuse is logged",
         drop(key("addListener")) + drop(key("addListener", {lit("5")})) + drop(key("addListener", {lit("null")})) +
             drop(key("removeListener")) + trace(key("isDown")),
         "key_add_listener needs one argument (the listener object)\n"
         "key_add_listener passed a NULL object; ignored\n"
         "key_add_listener passed a NULL object; ignored\n"
         "key_remove_listener needs one argument (the listener object)\n"
         "key_is_down needs one argument (the key code)\nundefined\n"},
        {"the natives answer nothing on another object",
         setv("o", make("Object")) + setm(var("o"), "f", get(var("Key"), "isDown")) +
             trace(call(var("o"), "f", {lit("1")})),
         "undefined\n"},
    };
    expect_rows(rows);
}

TEST(KeyObject, ListenersAreAddedOnceAndRemoved)
{
    // a is added twice and b once, then a is removed once. If the second add had made a second
    // entry, one would be left over after the removal and the count below would be 2. Removing the
    // number 7 checks that a value that is no object is passed over.
    const std::string script = setv("a", make("Object")) + setv("b", make("Object")) +
                               drop(key("addListener", {var("a")})) + drop(key("addListener", {var("a")})) +
                               drop(key("addListener", {var("b")})) + drop(key("removeListener", {var("a")})) +
                               drop(key("removeListener", {lit("7")}));
    swftest::LoadedMovie movie(movie_json(script, 8));
    movie.advance();
    // The repeated add and the removal of a number both stay silent, unlike adding a number, which
    // is logged.
    EXPECT_EQ(movie.output(), "");
    swfcore::ASValue value;
    ASSERT_TRUE(movie.player.getGlobal()->getMemberByName(swfcore::String("Key"), value));
    // The cast gives null if the global Key is an object of another type, hence the check before
    // it is used.
    auto* keyObject = swfcore::as_cast<swfcore::ASKey::kKeyId, swfcore::ASKey>(value.toObject());
    ASSERT_NE(keyObject, nullptr);
    // Only b is left.
    EXPECT_EQ(keyObject->listeners().liveCount(), 1);
    // With codes counted from 0, the count itself is the first one out of range, and it must read
    // as not pressed.
    EXPECT_FALSE(keyObject->isKeyDown(swfcore::ASKey::kKeyCodeCount));
}

// A broadcaster o with the listeners a and b, whose onPing traces its name
// and arguments.
std::string broadcaster_with_listeners(const std::string& aBody = "")
{
    // initialize has to come first, since it is what gives o its addListener. aBody runs inside
    // a's function after the trace, so it can use x and y, and labels in it should not clash with
    // fa and fb. Starting from the text \"a\" makes add2 join instead of sum: x = 1 and y = 2
    // print \"a12\".
    return setv("o", make("Object")) + drop(call(var("AsBroadcaster"), "initialize", {var("o")})) +
           setv("a", make("Object")) + setv("b", make("Object")) +
           setm(var("a"), "onPing",
                fn("fa", "x y", trace(str("a") + var("x") + "add2\n" + var("y") + "add2\n") + aBody)) +
           setm(var("b"), "onPing", fn("fb", "x y", trace(str("b") + var("x") + "add2\n" + var("y") + "add2\n"))) +
           drop(call(var("o"), "addListener", {var("a")})) + drop(call(var("o"), "addListener", {var("b")}));
}

std::string listeners()
{
    // This is a piece of script, not a value: the member is read again wherever the piece is
    // inserted, so it reflects removals made earlier in the script.
    return get(var("o"), "_listeners");
}

TEST(AsBroadcaster, InitializeAndBroadcast)
{
    // The jump skips the inner broadcast unless x is 1. The outer call passes 1 and starts one
    // more broadcast with 2; that one calls a again, where 2 fails the test and the chain ends.
    // Without the condition a would broadcast without end.
    const std::string pingAgain = var("x") + lit("1") + "equals2\nnot\nif fa_skip\n" +
                                  drop(call(var("o"), "broadcastMessage", {str("onPing"), lit("2"), str("!")})) +
                                  "fa_skip:\n";
    // In the nested row, running the inner broadcast at once would print a1?, a2!, b2!, b1?; the
    // expected order shows that it waits until b has had the outer message. In the row on
    // initialize, a second argument makes the call do nothing, so o gets no _listeners and the
    // trace prints undefined.
    const std::vector<Row> rows = {
        {"initialize gives four enumerable members", broadcaster_with_listeners() + enumerated(var("o"), "o"),
         "_listeners,addListener,broadcastMessage,removeListener\n"},
        {"AsBroadcaster itself enumerates nothing", enumerated(var("AsBroadcaster"), "ab"), "\n"},
        {"a broadcast calls every listener in order with the arguments after the name",
         broadcaster_with_listeners() + drop(call(var("o"), "broadcastMessage", {str("onPing"), lit("1"), str("?")})),
         "a1?\nb1?\n"},
        {"a broadcast made by a listener runs after the outer one",
         broadcaster_with_listeners(pingAgain) +
             drop(call(var("o"), "broadcastMessage", {str("onPing"), lit("1"), str("?")})),
         "a1?\nb1?\na2!\nb2!\n"},
        {"listeners without the method, a name that is no text and no name at all",
         broadcaster_with_listeners() + drop(call(var("o"), "broadcastMessage", {str("onNothing")})) +
             drop(call(var("o"), "broadcastMessage", {lit("5")})) + drop(call(var("o"), "broadcastMessage")) +
             trace(str("done")),
         "done\n"},
        {"a listener added twice is called once; a removed one no more",
         broadcaster_with_listeners() + drop(call(var("o"), "addListener", {var("a")})) +
             drop(call(var("o"), "broadcastMessage", {str("onPing"), lit("1"), lit("2")})) +
             drop(call(var("o"), "removeListener", {var("a")})) +
             drop(call(var("o"), "broadcastMessage", {str("onPing"), lit("3"), lit("4")})),
         "a12\nb12\nb34\n"},
        {"initialize wants exactly one object",
         setv("o", make("Object")) + drop(call(var("AsBroadcaster"), "initialize", {var("o"), lit("1")})) +
             drop(call(var("AsBroadcaster"), "initialize", {lit("5")})) +
             drop(call(var("AsBroadcaster"), "initialize")) + trace(get(var("o"), "_listeners")),
         "undefined\n"},
        {"a listeners object replaced by another value stops the natives",
         broadcaster_with_listeners() + setm(var("o"), "_listeners", lit("1")) +
             drop(call(var("o"), "broadcastMessage", {str("onPing"), lit("1"), lit("2")})) + trace(str("done")),
         "done\n"},
    };
    expect_rows(rows);
}

TEST(AsBroadcaster, ListenersReadLikeAnArrayOfTheLiveOnes)
{
    // A name other than length that is no position reads like position 0, so \"foo\" gives a.
    // Position 2 is past the two listeners and gives null. After a is removed b moves up to
    // position 0. Writing x = 5 has no visible effect, as reading x still gives a.
    const std::vector<Row> rows = {
        {"length, positions and other names",
         broadcaster_with_listeners() + trace(get(listeners(), "length")) +
             trace(get_at(listeners(), lit("0")) + var("a") + "equals2\n") +
             trace(get(listeners(), "0") + var("a") + "equals2\n") +
             trace(get(listeners(), "foo") + var("a") + "equals2\n") +
             trace(get_at(listeners(), lit("1")) + var("b") + "equals2\n") + trace(get_at(listeners(), lit("2"))) +
             enumerated(listeners(), "l"),
         "2\ntrue\ntrue\ntrue\ntrue\nnull\n0,1\n"},
        {"a removed listener leaves the count",
         broadcaster_with_listeners() + drop(call(var("o"), "removeListener", {var("a")})) +
             trace(get(listeners(), "length")) + trace(get_at(listeners(), lit("0")) + var("b") + "equals2\n"),
         "1\ntrue\n"},
        {"members written to it are not read back",
         broadcaster_with_listeners() + setm(listeners(), "x", lit("5")) +
             trace(get(listeners(), "x") + var("a") + "equals2\n"),
         "true\n"},
    };
    expect_rows(rows);
}

TEST(AsBroadcaster, ListenersCollectedAreNotCounted)
{
    // Once the variable t is null, the listener list is the only thing left that knows the third
    // object, so the test shows whether the list keeps it alive.
    const std::string script = broadcaster_with_listeners() + setv("t", make("Object")) +
                               drop(call(var("o"), "addListener", {var("t")})) + setv("t", lit("null"));
    swftest::LoadedMovie movie(movie_json(script, 8));
    movie.advance();
    swfcore::ASValue broadcaster;
    ASSERT_TRUE(movie.root()->getMemberByName(swfcore::String("o"), broadcaster));
    swfcore::ASValue listeners;
    ASSERT_TRUE(broadcaster.toObject()->getMemberByName(swfcore::String("_listeners"), listeners));
    ASSERT_NE(listeners.toObject(), nullptr);
    swfcore::ASValue length;
    ASSERT_TRUE(listeners.toObject()->getMemberByName(swfcore::String("length"), length));
    // Before a collection the third listener still counts, even though the script has dropped it.
    EXPECT_EQ(length.toNumber(), 3.0);
    // A cycle from the root and the global object finds t unreachable.
    movie.player.beginCollection();
    // Both starting points have to be marked after the collection begins and before it sweeps;
    // whatever is reachable only from an unmarked one would be taken for garbage, including o and
    // its listeners.
    movie.player.getGlobal()->markAlive();
    movie.root()->markAlive();
    // Without a deadline the collection finishes within this call, and the checks below need the
    // finished result.
    movie.player.collectGarbage(swfcore::Player::kNoDeadline);
    ASSERT_TRUE(listeners.toObject()->getMemberByName(swfcore::String("length"), length));
    // a and b are still held by variables of the root, so only t has gone.
    EXPECT_EQ(length.toNumber(), 2.0);
    swfcore::ASValue third;
    // Reading the freed position still succeeds and gives null, the same answer as for a position
    // that was never filled.
    ASSERT_TRUE(listeners.toObject()->getMemberByName(swfcore::String("2"), third));
    EXPECT_TRUE(third.isNull());
    swfcore::Array<swfcore::ASValue> names;
    listeners.toObject()->enumerate(names);
    // The names are the positions 0 and 1; length is not among them.
    EXPECT_EQ(names.size(), 2);
}

TEST(Selection, SetFocusNamesADisplayObject)
{
    // The handler shows whether the focus really reached the root: its line comes before the
    // traced result because it runs inside the setFocus call.
    const std::string onFocus = setm(var("_root"), "onSetFocus", fn("sf", "", trace(str("focused"))));
    // A path and a display object value both work as the argument. Where the result is false
    // although the handler is installed, the missing \"focused\" shows that it was not called. The
    // row with s passes a valid path, so it is the receiver alone that makes the call fail.
    const std::vector<Row> rows = {
        {"a path naming nothing", trace(call(var("Selection"), "setFocus", {str("_root.nothing")})), "false\n"},
        {"no argument", trace(call(var("Selection"), "setFocus")), "false\n"},
        {"a path to the root", onFocus + trace(call(var("Selection"), "setFocus", {str("_root")})), "focused\ntrue\n"},
        {"a display object value", onFocus + trace(call(var("Selection"), "setFocus", {var("this")})),
         "focused\ntrue\n"},
        {"an object that is no display object", onFocus + trace(call(var("Selection"), "setFocus", {make("Object")})),
         "false\n"},
        {"called on another object",
         onFocus + setv("s", make("Object")) + setm(var("s"), "f", get(var("Selection"), "setFocus")) +
             trace(call(var("s"), "f", {str("_root")})),
         "false\n"},
        {"setFocus does not enumerate", enumerated(var("Selection"), "se"), "\n"},
    };
    expect_rows(rows);
}

// A connection r whose onMsg traces its two arguments, and a second
// connection s to send with.
std::string connections()
{
    // s never connects, so sending needs no name of its own. r gets its method here but hears
    // nothing until a row calls lc_connect.
    return setv("r", make("LocalConnection")) +
           setm(var("r"), "onMsg",
                fn("rm", "x y", trace(str("got ") + var("x") + "add2\n" + str(" ") + "add2\n" + var("y") + "add2\n"))) +
           setv("s", make("LocalConnection"));
}

std::string lc_connect(const std::string& name)
{
    // The name is a piece of script, so a row can pass str(\"abc\") as well as the number
    // lit(\"5\").
    return drop(call(var("r"), "connect", {name}));
}

std::string lc_send(const Args& args)
{
    // The first argument is the name of the connection and the second the method; the rest are
    // handed to that method.
    return drop(call(var("s"), "send", args));
}

TEST(LocalConnection, MessagesReachConnectionsOfTheirNameAtTheNextAdvance)
{
    // \"sent\" comes before \"got 1 two\" because send only queues the message. A connection gets
    // an entry at each connect while it is unnamed and receives a message once per entry.
    // Connecting with 5, \"abc\" and \"xyz\" makes two entries: the second call still finds it
    // unnamed and names it, the third changes nothing, and so a message to \"abc\" arrives twice.
    const std::vector<Row> rows = {
        {"the method receives the arguments in order",
         connections() + lc_connect(str("abc")) + lc_send({str("abc"), str("onMsg"), lit("1"), str("two")}) +
             trace(str("sent")),
         "sent\ngot 1 two\n"},
        {"objects arrive as undefined",
         connections() + lc_connect(str("abc")) + lc_send({str("abc"), str("onMsg"), make("Object"), lit("5")}),
         "got undefined 5\n"},
        {"a second connect changes nothing",
         connections() + lc_connect(str("abc")) + lc_connect(str("xyz")) +
             lc_send({str("xyz"), str("onMsg"), lit("1"), lit("2")}) +
             lc_send({str("abc"), str("onMsg"), lit("3"), lit("4")}),
         "got 3 4\n"},
        {"names are compared with their letter case",
         connections() + lc_connect(str("abc")) + lc_send({str("ABC"), str("onMsg"), lit("1"), lit("2")}), ""},
        {"a name that is no text leaves the connection unnamed, listed at every connect",
         connections() + lc_connect(lit("5")) + lc_connect(lit("5")) +
             lc_send({str(""), str("onMsg"), lit("1"), lit("2")}),
         "got 1 2\ngot 1 2\n"},
        {"a connection named after being listed unnamed answers to its name in every entry",
         connections() + lc_connect(lit("5")) + lc_connect(str("abc")) + lc_connect(str("xyz")) +
             lc_send({str(""), str("onMsg"), lit("1"), lit("2")}) +
             lc_send({str("abc"), str("onMsg"), lit("3"), lit("4")}),
         "got 3 4\ngot 3 4\n"},
        {"send wants a connection and a method",
         connections() + lc_connect(str("abc")) + lc_send({str("abc")}) + lc_send({str("abc"), str("missing")}) +
             trace(str("done")),
         "done\n"},
        {"connect and send enumerate", setv("c", make("LocalConnection")) + enumerated(var("c"), "c"),
         "connect,send\n"},
    };
    // The second advance would also reveal a message that is delivered again, since the expected
    // text has it once for each entry.
    expect_rows(rows, 2);
}

// A movie of a player that joins a library context.
struct ContextMovie {
    ContextMovie(swfcore::LibraryContext* context, swftest::ScopedLibrary& library, const char* path,
                 const std::string& script)
        : player(context)
    {
        player.initGlobals();
        // The movie is stored under its path in the host's files, which is where read_movie then
        // finds it, so this must come first.
        library.host.files[path] = swftest::build_movie_bytes(movie_json(script, 8));
        definition = swfcore::read_movie(&player, path);
        if (definition.get() == nullptr) {
            // GoogleTest's fatal assertions return from the function and cannot be used in a
            // constructor, so the failure is recorded and the return written out.
            ADD_FAILURE() << "the movie was not read";
            return;
        }
        movie = definition->createInstance();
        // The script runs during construction, so connects and sends take place in the order in
        // which the movies are created.
        movie->getRootSpriteInstance()->executeFrameTags(0, false);
    }
    ~ContextMovie()
    {
        // The instance goes before the definition it was created from, and both go while the
        // player still exists.
        movie = nullptr;
        definition = nullptr;
    }
    void advance() { movie->advance(movie->getFramePeriod(), false); }

    // Declared first so that it is built before and destroyed after the references below.
    swfcore::Player player;
    swfcore::StrongRef<swfcore::MovieDefImpl> definition;
    swfcore::StrongRef<swfcore::RootMovie> movie;
};

TEST(LocalConnection, SendReachesEveryPlayerOfTheLibraryContext)
{
    swftest::ScopedLibrary library;
    // Declared before the movies, because their players hold a pointer to it until they are
    // destroyed.
    swfcore::LibraryContext context;
    const std::string receiver = connections() + lc_connect(str("abc"));
    // The first movie connects before the message is sent and the third only afterwards, yet both
    // must receive it.
    ContextMovie first(&context, library, "first.swf", receiver);
    ContextMovie second(&context, library, "second.swf",
                        connections() + lc_send({str("abc"), str("onMsg"), str("from"), str("second")}));
    ContextMovie third(&context, library, "third.swf", receiver);
    // The receivers advance both before and after the sender, so the result does not depend on
    // which of them takes its turn first.
    first.advance();
    third.advance();
    second.advance();
    first.advance();
    third.advance();
    // All three movies print to the same host. The text is therefore the same for both receivers,
    // and one line is expected from each.
    std::string printed;
    for (size_t i = 0; i < library.host.prints.size(); ++i) {
        printed += library.host.prints[i].second;
    }
    EXPECT_EQ(printed, "got from second\ngot from second\n");
}

TEST(NetStream, LogsOnEveryCallAndMakesNothing)
{
    // Every use logs one line before its result is traced: the plain call gives undefined, the
    // call with null is dropped and leaves only its log line, and construction gives null.
    const std::vector<Row> rows = {
        {"called and constructed",
         trace(callf("NetStream")) + drop(callf("NetStream", {lit("null")})) + trace(make("NetStream")),
         "video requires FFMPEG library\nundefined\nvideo requires FFMPEG library\n"
         "video requires FFMPEG library\nnull\n"},
    };
    expect_rows(rows);
}

}  // namespace as2_broadcasting_rows
