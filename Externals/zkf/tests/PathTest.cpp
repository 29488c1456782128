/*
 * Checks the text rules for paths with tables of inputs and exact results: normalising, joining
 * into a fixed buffer and appending to a string. No file is touched. The three differ in how they
 * treat separators and lack of room, and the tables pin those differences down.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FsTestDir.h"
#include "zkf/io/Fs.h"

namespace zkf {
namespace {

// `result` is the size needed with the terminator: "a/b/d" gives 6, and an empty output gives 1.
struct NormalizeCase {
    const char* input;
    const char* output;
    int result;
};

// In "a/../../x" the first ".." cancels "a" and the second has nothing left to cancel, so it
// stays; behind a leading slash it is dropped instead. Exactly two leading slashes are kept, three
// become one. An empty input turns into ".", but "./" turns into an empty string.
constexpr NormalizeCase kNormalizeCases[] = {
    {"a//b/./c/../d", "a/b/d", 6},
    {"../../x", "../../x", 8},
    {"a/../../x", "../x", 5},
    {"/../x", "/x", 3},
    {"//server/share", "//server/share", 15},
    {"///x", "/x", 3},
    {"", ".", 2},
    {"./", "", 1},
    {"..x/y", "..x/y", 6},
    {"/", "/", 2},
    {"//", "//", 3},
    {"a/b/", "a/b", 4},
    {"a/./../..", "..", 3},
    {"...", "...", 4},
};

TEST(PathTest, NormalizePathFollowsItsTable)
{
    for (const NormalizeCase& c : kNormalizeCases) {
        char out[64];
        // Filled with a visible character, so a missing terminator makes the comparison fail.
        std::memset(out, '#', sizeof(out));
        EXPECT_EQ(Fs::NormalizePath(out, sizeof(out), c.input), c.result) << c.input;
        EXPECT_STREQ(out, c.output) << c.input;
        // With no buffer the call only measures, and must answer the same size.
        EXPECT_EQ(Fs::NormalizePath(nullptr, 0, c.input), c.result) << c.input;
    }
}

TEST(PathTest, NormalizePathIntoTooSmallBufferWritesNothingAndAnswersTheSize)
{
    char out[4] = {'#', '#', '#', '#'};
    // Seven characters and the terminator need 8 bytes. The buffer has 4, so it is left as an
    // empty string instead of a cut-off path.
    EXPECT_EQ(Fs::NormalizePath(out, sizeof(out), "abc/def"), 8);
    EXPECT_STREQ(out, "");
}

TEST(PathTest, NormalizePathHandlesManySegmentsAndReportsOverlap)
{
    std::string deep;
    for (int i = 0; i < 100; ++i) {
        deep += "d/";
    }
    deep += "x";
    // Exactly the size needed, 201 characters and the terminator, so an answer one too high or a
    // check one too strict would show.
    std::string out(deep.size() + 1, '\0');
    EXPECT_EQ(Fs::NormalizePath(out.data(), out.size(), deep.c_str()), static_cast<int>(deep.size() + 1));
    EXPECT_STREQ(out.c_str(), deep.c_str());

    test::AssertCounter asserts;
    char buffer[32] = "a/b";
    Fs::NormalizePath(buffer + 8, 16, buffer);  // source before destination: fine
    EXPECT_EQ(asserts.Count(), 0);
    Fs::NormalizePath(buffer, sizeof(buffer), buffer + 4);  // source inside destination
    EXPECT_EQ(asserts.Count(), 1);
}

// Each row is passed as three parts; a null part is skipped and adds no separator.
struct JoinCase {
    const char* a;
    const char* b;
    const char* c;
    const char* joined;
};

constexpr JoinCase kJoinCases[] = {
    {"dir/", "/file", nullptr, "dir/file"},
    {"", "file", nullptr, "file"},
    {"dir", "sub/", nullptr, "dir/sub"},
    {"dir/", "file", nullptr, "dir/file"},
    {"dir", "file", nullptr, "dir/file"},
    {".", "audio/pack1", "a.wav", "./audio/pack1/a.wav"},
    {nullptr, "", "x", "x"},
    {"/", "x", nullptr, "/x"},
    {"/", nullptr, nullptr, "/"},
};

TEST(PathTest, JoinPathsFollowsItsRules)
{
    for (const JoinCase& c : kJoinCases) {
        char out[64];
        // The answer is 3 for each row, null parts included, so it is not the length of the
        // result.
        EXPECT_EQ(Fs::JoinPaths(out, sizeof(out), 3, c.a, c.b, c.c), 3);
        EXPECT_STREQ(out, c.joined) << (c.a ? c.a : "null") << " + " << (c.b ? c.b : "null");
    }
}

TEST(PathTest, JoinPathsRefusesAResultThatDoesNotFit)
{
    test::AssertCounter asserts;
    char out[8];
    // "abcd/efgh" needs 10 bytes and is refused whole; "abc/efg" below needs exactly the 8 there
    // are.
    Fs::JoinPaths(out, sizeof(out), 2, "abcd", "efgh");
    EXPECT_STREQ(out, "");
    EXPECT_EQ(asserts.Count(), 1);
    Fs::JoinPaths(out, sizeof(out), 2, "abc", "efg");
    EXPECT_STREQ(out, "abc/efg");
}

TEST(PathTest, AppendPathAddsOneSeparator)
{
    struct Case {
        const char* base;
        const char* part;
        const char* result;
    };
    // Appending looks at the end of the base alone: a slash or backslash there is enough, and a
    // slash at the start of the part is kept, which gives ".//abs". Joining would have merged the
    // two.
    constexpr Case kCases[] = {
        {"", "file", "file"},           {"dir", "file", "dir/file"}, {"dir/", "file", "dir/file"},
        {"dir\\", "file", "dir\\file"}, {".", "/abs", ".//abs"},
    };
    for (const Case& c : kCases) {
        // Both forms are tried: the one that changes a string in place and the one that returns a
        // new string.
        std::string path = c.base;
        Fs::AppendPath(path, c.part);
        EXPECT_EQ(path, c.result);
        EXPECT_EQ(Fs::AppendPath(c.base, c.part), c.result);
    }
    EXPECT_EQ(Fs::AppendPath("a", "b", "c"), "a/b/c");
    EXPECT_EQ(Fs::AppendPath("only"), "only");
}

}  // namespace
}  // namespace zkf
