/*
 * Runs the mktrack tool on bad input and checks how it refuses: exit code 1, a message with the
 * expected words, and no out.trk left behind. The layout and catalogue helpers first write a
 * spoilt file into the test's folder and then hand a command to ExpectRefused, which makes these
 * checks. Messages are matched as substrings, so the expected text may start in the middle of a
 * line. An unknown command exits with 2 and is therefore checked by hand, as are the truncated
 * track files.
 */
#include <gtest/gtest.h>

#include <string>

#include "MktrackRun.h"

namespace mktracktest {

class ErrorsTest : public testing::Test {
protected:
    // Runs `arguments` (with {} standing for the folder) and expects exit
    // code 1 and `message` in what the tool says.
    void ExpectRefused(const std::string& arguments, const std::string& message)
    {
        std::string command = arguments;
        // Searches from the start after each replacement, so every {} is filled in; this ends
        // because the folder's path holds no {} itself.
        for (size_t at; (at = command.find("{}")) != std::string::npos;) {
            command.replace(at, 2, m_folder.Path());
        }
        const zktest::CommandOutcome outcome = Mktrack(command);
        EXPECT_EQ(outcome.exitCode, 1) << command << "\n" << outcome.output;
        // The tool writes this prefix to stderr, so the output searched here has to include
        // stderr.
        EXPECT_NE(outcome.output.find("mktrack: "), std::string::npos) << outcome.output;
        EXPECT_NE(outcome.output.find(message), std::string::npos) << command << "\n" << outcome.output;
        // Calls within one test share the folder, so an out.trk written by an earlier call would
        // fail this as well.
        EXPECT_FALSE(m_folder.Has("out.trk")) << command;
    }
    // The file is always called in.layout, which is why the expected messages begin with
    // "in.layout:" and a line number.
    void ExpectLayoutRefused(const std::string& layout, const std::string& message)
    {
        SCOPED_TRACE(layout);
        m_folder.Write("in.layout", layout);
        ExpectRefused("build --layout '{}/in.layout' -o '{}/out.trk'", message);
    }
    // Spoils the real catalogue by swapping the first occurrence of `from` for `to`, then has the
    // tool read the copy.
    void ExpectCatalogueRefused(const std::string& from, const std::string& to, const std::string& message)
    {
        SCOPED_TRACE(to);
        std::string text = Catalogue();
        const size_t at = text.find(from);
        // Fails when the catalogue no longer holds the text to replace. It leaves only this
        // helper, so the test goes on with its next case.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        m_folder.Write("catalogue.json", text);
        // The tool reads the catalogue before it walks any letters, so the refusal comes from the
        // catalogue and not from S.
        ExpectRefused("turtle --catalogue '{}/catalogue.json' S -o '{}/out.trk'", message);
    }
    static std::string Catalogue()
    {
        return zktest::RunCommand("cat " + Quoted(std::string(MKTRACK_DATA) + "/catalogue.json")).output;
    }

    // GoogleTest builds a new fixture object for each test, so no test sees another's files.
    zktest::TempFolder m_folder{"mktrack-errors"};
};

TEST_F(ErrorsTest, RefusesBadTurtleStrings)
{
    // Letters are counted from 1.
    ExpectRefused("turtle SQ -o '{}/out.trk'", "letter 2 'Q': no template has this letter");
    // Four R walk the cells (0, 0), (1, 0), (1, -1) and (0, -1), so the fifth lands on the first
    // again.
    ExpectRefused("turtle RRRRR -o '{}/out.trk'", "letter 5 'R': cell (0, 0) is covered twice");
    ExpectRefused("turtle --closed SS -o '{}/out.trk'", "does not close");
    // The two R turn the walk round into the column x = 1, so it runs back beside its start and
    // not into it.
    ExpectRefused("turtle --closed SRRSU -o '{}/out.trk'", "does not close");
    ExpectRefused("turtle '' -o '{}/out.trk'", "no elements");
    ExpectRefused("turtle HHH -o '{}/out.trk'", "letter 3 'H': cell (0, 0) is covered twice");
}

TEST_F(ErrorsTest, RefusesBadLayoutLines)
{
    ExpectLayoutRefused("TRK_BRIDGE 0 0 0 0\n", "in.layout:1: no template \"TRK_BRIDGE\"");
    ExpectLayoutRefused("TRK_STRAIGHT 0 0 0 0\nTRK_STRAIGHT 0 x 1 0\n", "in.layout:2: \"x\" is not a number");
    ExpectLayoutRefused("TRK_STRAIGHT 0 0 0.3 0\n", "multiples of 0.5");
    ExpectLayoutRefused("TRK_STRAIGHT 0 0 1e6 0\n", "within 4096 tiles");
    ExpectLayoutRefused("TRK_STRAIGHT 0 0 0 4\n", "quarter turns are 0, 1, 2 or 3");
    // 1.5 is a good number but not a quarter turn, so it passes the number check and meets the
    // same rule as 4.
    ExpectLayoutRefused("TRK_STRAIGHT 0 0 0 1.5\n", "quarter turns");
    ExpectLayoutRefused("TRK_STRAIGHT 0 0 0 0 backwards\n", "\"backwards\" is not \"reversed\"");
    ExpectLayoutRefused("TRK_STRAIGHT 0 0 0\n", "want TEMPLATE X Y Z QUARTER_TURNS");
    // A list line ends the list before it, so an empty one is reported at that line. The end of
    // the file has no such line, hence the separate message for the last list.
    ExpectLayoutRefused("list\nTRK_STRAIGHT 0 0 0 0\n", "in.layout:1: the list before this line is empty");
    ExpectLayoutRefused("TRK_STRAIGHT 0 0 0 0\nlist\n", "the last list is empty");
    ExpectLayoutRefused("TRK_STRAIGHT 0 0 0 0\nlist extra\n", "\"list\" stands alone");
    ExpectLayoutRefused("# nothing\n\n", "no elements");
    // The first straight's last lane point is the second's first.
    ExpectLayoutRefused("TRK_STRAIGHT 0 0 0 0\nTRK_STRAIGHT 0 0 0.5 0\n",
                        "list 0: lane point 1 of element 0 and lane point 0 of element 1, walked one after the other, "
                        "coincide");
}

TEST_F(ErrorsTest, RefusesBadCatalogues)
{
    // Only the first match is changed, so this case needs TRK_STRAIGHT's second lane point to hold
    // the catalogue's first "marker": 2.
    ExpectCatalogueRefused("\"marker\": 2", "\"marker\": 3", "TRK_STRAIGHT).lane[1].marker: want 2");
    ExpectCatalogueRefused("\"boost\": 0,", "", "(TRK_STRAIGHT): \"boost\" is missing");
    ExpectCatalogueRefused("\"keep_slope\": 0", "\"keep_slope\": 0, \"wheels\": 4", "unknown key \"wheels\"");
    ExpectCatalogueRefused("\"name\": \"TRK_START\"", "\"name\": \"TRK_STRAIGHT\"", "TRK_STRAIGHT is listed twice");
    ExpectCatalogueRefused("\"letter\": \"F\"", "\"letter\": \"S\"", "letter S names two templates");
    ExpectCatalogueRefused("\"first_half_width\": 0.4", "\"first_half_width\": -1", "half-width must lie");
    ExpectCatalogueRefused("\"position\": [0, 0, -0.25]", "\"position\": [0, 0]", "position: want [x, y, z]");
    ExpectCatalogueRefused("\"success_clip\": \"\"", "\"success_clip\": \"a b\"", "only letters, digits and '_'");
    ExpectCatalogueRefused("\"templates\": [", "\"templates\": [[", "not JSON");
    ExpectRefused("turtle --catalogue '{}/none.json' S -o '{}/out.trk'", "cannot open");
}

TEST_F(ErrorsTest, RefusesBadCommandLines)
{
    ExpectRefused("random --seed -1 -o '{}/out.trk'", "not a whole number");
    ExpectRefused("random --seed 12x -o '{}/out.trk'", "not a whole number");
    ExpectRefused("build -o '{}/out.trk'", "missing --layout FILE");
    // The letters are there and only -o is missing, but the message names everything the command
    // wants.
    ExpectRefused("turtle S", "missing LETTERS and -o OUT");
    ExpectRefused("turtle S --colour red -o '{}/out.trk'", "unknown option --colour");
    ExpectRefused("dump", "missing FILE");
    ExpectRefused("build --layout", "--layout wants a value");
    const zktest::CommandOutcome unknown = Mktrack("paint");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.output.find("usage: mktrack"), std::string::npos);
}

TEST_F(ErrorsTest, DumpRefusesBrokenFilesAtEveryCut)
{
    ASSERT_EQ(Mktrack("turtle F -o '" + (m_folder / "one.trk") + "'").exitCode, 0);
    const std::string good = m_folder.Read("one.trk");
    // Makes sure that the loop below has a real file to cut.
    ASSERT_GT(good.size(), 100u);
    // Stops one byte short of the full length, since the whole file is good. Length 0 tests an
    // empty file.
    for (size_t length = 0; length < good.size(); ++length) {
        m_folder.Write("cut.trk", good.substr(0, length));
        const zktest::CommandOutcome outcome = Mktrack("dump '" + (m_folder / "cut.trk") + "'");
        EXPECT_EQ(outcome.exitCode, 1) << length << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find("cut.trk: "), std::string::npos) << outcome.output;
    }
    std::string spoilt = good;
    spoilt[0] = 'X';
    m_folder.Write("magic.trk", spoilt);
    ExpectRefused("dump '{}/magic.trk'", "not a track file");
    spoilt = good;
    // Bytes 6 and 7 hold the number of lists. With both at 0xFF it reads 65535 in either byte
    // order.
    spoilt[6] = static_cast<char>(0xFF);
    spoilt[7] = static_cast<char>(0xFF);
    m_folder.Write("lists.trk", spoilt);
    ExpectRefused("dump '{}/lists.trk'", "65535 lists, want 1 to 64");
    m_folder.Write("tail.trk", good + "!");
    ExpectRefused("dump '{}/tail.trk'", "1 bytes follow the last list");
    ExpectRefused("dump '{}/missing.trk'", "cannot open");
}

}  // namespace mktracktest
