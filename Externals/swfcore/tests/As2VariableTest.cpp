/*
 * Runs small ActionScript 2 programs and direct engine calls to pin how a name finds its variable,
 * how a path is cut into target and variable, and which locals survive a collection. The script
 * tests assemble their text, run it on the root's environment of an As2Movie and compare what was
 * printed. The path helpers are plain functions and are called without a movie. The collection
 * test drives the mark and clear steps by hand, so the order of its calls is part of what it
 * checks.
 */
#include <gtest/gtest.h>

#include <string>

#include "As2TestSupport.h"
#include "swfcore/script/VariablePath.h"

namespace {

using swfcore::String;
using swftest::As2Movie;

// The source is assembled as it stands, and printed is the whole text the host received, log lines
// of the engine included. An empty printed therefore demands that the script said nothing.
struct As2ScriptRow {
    const char* name;
    const char* source;
    const char* printed;
};

TEST(As2Variables, ScriptsResolveNamesAndPaths)
{
    // In the first row outer sets x to 1 and calls inner, which prints the 1 it sees through its
    // caller, declares its own x as 2 and prints that. Back in outer the old x is still 1, hence
    // "1\n2\n1\n".
    const As2ScriptRow rows[] = {
        {"a callee reads its caller's local and DefineLocal hides it",
         "definefunction \"inner\" -> e1\n"
         "push \"x\"\ngetvariable\ntrace\npush \"x\" 2\ndefinelocal\npush \"x\"\ngetvariable\ntrace\n"
         "e1: definefunction \"outer\" -> e2\n"
         "push \"x\" 1\ndefinelocal\npush 0 \"inner\"\ncallfunction\npop\npush \"x\"\ngetvariable\ntrace\n"
         "e2: push 0 \"outer\"\ncallfunction\npop",
         "1\n2\n1\n"},
        {"locals match case", "push \"v\" 1\ndefinelocal\npush \"V\"\ngetvariable\ntrace", "undefined\n"},
        {"DefineLocal2 declares once",
         "push \"v\" 3\ndefinelocal\npush \"v\"\ndefinelocal2\npush \"v\"\ngetvariable\ntrace", "3\n"},
        {"the dotted and the slash forms read one member",
         "push \"score\" 5\nsetvariable\npush \"_root.score\"\ngetvariable\ntrace\n"
         "push \"/:score\"\ngetvariable\ntrace\npush \"/kid/:score\"\ngetvariable\ntrace",
         "5\n5\nundefined\n"},
        {"a name with two dots",
         "push \"a\" \"b\" \"v\" 7 1\ninitobject\npush 1\ninitobject\nsetvariable\n"
         "push \"a.b.v\"\ngetvariable\ntrace",
         "7\n"},
        {"a write through an unresolved path creates nothing",
         "push \"nope.x\" 3\nsetvariable\npush \"nope.x\"\ngetvariable\ntrace\npush \"x\"\ngetvariable\ntrace\n"
         "push \"nope\"\ngetvariable\ntrace",
         "undefined\nundefined\nundefined\n"},
        {"SetTarget \"\" returns to the default target",
         "settarget \"kid\"\npush \"m\" 1\nsetvariable\nsettarget \"\"\npush \"m\"\ngetvariable\ntrace\n"
         "push \"kid.m\"\ngetvariable\ntrace",
         "undefined\n1\n"},
        {"SetTarget to no display object keeps the target",
         "push \"o\" 0\ninitobject\nsetvariable\nsettarget \"o\"\npush \"m\" 2\nsetvariable\n"
         "push \"m\"\ngetvariable\ntrace",
         "2\n"},
        {"SetTarget ends with the execution", "settarget \"kid\"\npush \"m\" 4\nsetvariable", ""},
        {"special names",
         "push \"this\"\ngetvariable\npush \"_root\"\ngetvariable\nequals2\ntrace\n"
         "push \"_global\"\ngetvariable\npush \"Math\"\ngetmember\ntypeof\ntrace\n"
         "push \"_level0.kid\"\ngetvariable\npush \"kid\"\ngetvariable\nequals2\ntrace",
         "true\nobject\ntrue\n"},
        {"the global object answers last", "push \"Math\"\ngetvariable\ntypeof\ntrace", "object\n"},
        {"loadMovie of a .jpg", "geturl \"pic.jpg\" \"kid\"",
         "swfcore is not linked to jpeglib -- can't load jpeg image data!\n"},
        {"a picture cannot replace the root", "geturl \"pic.png\" \"\"", "character can't replace _root\n"},
    };
    for (const As2ScriptRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new movie for each row keeps variables, targets and unread output of one script away
        // from the next.
        As2Movie movie;
        EXPECT_EQ(movie.run(row.source), row.printed);
        // For the row that leaves its target on "kid" and prints nothing, this is the check that
        // shows the target going back to the root once the buffer has run.
        EXPECT_EQ(movie.env().getTarget(), movie.root.get());
    }
}

TEST(As2Variables, AnEmptyUrlUnloads)
{
    As2Movie movie;
    auto other = swftest::make_object<swfcore::SpriteStandIn>(&movie.player, 1);
    // With a second child present, a count of 1 after the first unload shows that "kid" alone
    // went.
    movie.root->addChild(String("other"), other.get());
    movie.run("geturl \"\" \"kid\"");
    EXPECT_EQ(movie.root->getChildCount(), 1);
    EXPECT_EQ(movie.kid->getParent(), nullptr);
    // GetURL2 takes its operands from the stack, the url pushed before the target. Unloading the
    // root empties it of children.
    movie.run("push \"\" \"_root\"\ngeturl2 0");
    EXPECT_EQ(movie.root->getChildCount(), 0);
    EXPECT_EQ(other->getParent(), nullptr);
}

TEST(As2Variables, PathsAndFileNames)
{
    // A colon decides the cut even when a dot follows, so "a:b.c" gives "a" and "b.c". Without a
    // colon the last dot does, so "a.b.c" gives "a.b" and "c". A slash before the colon is dropped
    // unless it is the whole path.
    const struct {
        const char* name;
        bool split;
        const char* path;
        const char* variable;
    } splits[] = {
        {"score", false, "", ""},        {"_root.score", true, "_root", "score"},
        {"/:score", true, "/", "score"}, {"/a/b/:c", true, "/a/b", "c"},
        {"a.b.c", true, "a.b", "c"},     {"a:b.c", true, "a", "b.c"},
        {":x", true, "", "x"},
    };
    for (const auto& c : splits) {
        SCOPED_TRACE(c.name);
        String path;
        String variable;
        EXPECT_EQ(swfcore::splitVariablePath(String(c.name), path, variable), c.split);
        if (c.split) {
            EXPECT_STREQ(path.c_str(), c.path);
            EXPECT_STREQ(variable.c_str(), c.variable);
        }
    }
    // The extension is matched without regard to case and needs a name in front of it, so "a.SWF"
    // is 1 while ".swf" is 0.
    const std::pair<const char*, int32_t> kinds[] = {
        {"a.SWF", 1}, {".swf", 0}, {"b.jpg", 2}, {"c.JPG", 2}, {"d.png", 0}, {"swf", 0}, {"", 0},
    };
    for (const auto& [path, kind] : kinds) {
        EXPECT_EQ(swfcore::getFileKind(String(path)), kind) << path;
    }
    // A leading slash or a drive-like colon keeps the path as it is; otherwise the base is put in
    // front, and an empty path yields the base alone.
    const std::pair<const char*, const char*> paths[] = {
        {"/a", "/a"},
        {"c:a", "c:a"},
        {"b.swf", "movies/b.swf"},
        {"", "movies/"},
    };
    for (const auto& [path, full] : paths) {
        EXPECT_STREQ(swfcore::makeFilePath(String("movies/"), String(path)).c_str(), full) << path;
    }
}

TEST(As2Variables, CollectionClearsWhatItDidNotMark)
{
    As2Movie movie;
    // An environment of its own, whose locals nothing else holds.
    swfcore::ASEnvironment env(&movie.player, 0);
    swfcore::ActionBuffer define =
        swftest::as2_buffer("push \"kept\" 0\ninitobject\ndefinelocal\npush \"lost\" 0\ninitobject\ndefinelocal");
    define.executeActions(env);
    const auto local = [&env](const char* name) {
        return env.getVariable(String(name), swfcore::Array<swfcore::WithStackEntry>());
    };
    // Without this check the final isUndefined could pass merely because the local was never
    // found.
    ASSERT_NE(local("lost").toObject(), nullptr);

    // A cycle marking the environment keeps both.
    movie.player.beginCollection();
    // Marking has to be drained before clearRefs, which compares what the locals hold with the
    // current mark.
    env.markAlive();
    movie.player.drainMarkStack();
    env.clearRefs(movie.player.getCollectionMark());
    EXPECT_NE(local("lost").toObject(), nullptr);
    movie.player.collectGarbage(swfcore::Player::kNoDeadline);

    // One that reached only "kept" takes the other.
    movie.player.beginCollection();
    // The environment itself is left unmarked here, so "lost" has nothing to carry the new mark to
    // it.
    movie.player.pushMarked(local("kept").toObject());
    movie.player.drainMarkStack();
    env.clearRefs(movie.player.getCollectionMark());
    EXPECT_TRUE(local("lost").isUndefined());
    EXPECT_NE(local("kept").toObject(), nullptr);
    movie.player.collectGarbage(swfcore::Player::kNoDeadline);
}

}  // namespace
