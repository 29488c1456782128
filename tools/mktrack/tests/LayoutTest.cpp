#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "MktrackRun.h"

namespace mktracktest {

class LayoutTest : public testing::Test {
protected:
    // Writes `layout` and builds it; the listing of the track written.
    std::vector<DumpedList> Build(const std::string& layout)
    {
        m_folder.Write("in.layout", layout);
        const zktest::CommandOutcome outcome =
            Mktrack("build --layout " + Quoted(m_folder / "in.layout") + " -o " + Quoted(m_folder / "out.trk"));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        return Dump(m_folder / "out.trk");
    }
    std::vector<DumpedList> Turtle(const std::string& letters)
    {
        const zktest::CommandOutcome outcome = Mktrack("turtle " + letters + " -o " + Quoted(m_folder / "out.trk"));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
        return Dump(m_folder / "out.trk");
    }

    zktest::TempFolder m_folder{"mktrack-layout"};
};

TEST_F(LayoutTest, TurtleLettersPlaceEachElementWhereTheOneBeforeLeaves)
{
    const std::vector<DumpedList> lists = Turtle("RRRR");
    ASSERT_EQ(lists.size(), 1u);
    const std::vector<DumpedElement>& elements = lists[0].elements;
    ASSERT_EQ(elements.size(), 4u);
    const Vector grids[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, -1}, {0, 0, -1}};
    const int exits[] = {2, 1, 0, 3};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].templateName, "TRK_CORNER_POS");
        EXPECT_EQ(elements[i].grid, grids[i]);
        EXPECT_EQ(elements[i].exit, exits[i]);
        EXPECT_TRUE(elements[i].along);
        ASSERT_EQ(elements[i].lanes.size(), 2u);
        EXPECT_EQ(elements[i].lanes[0].marker, 1);
        EXPECT_EQ(elements[i].lanes[1].marker, 2);
    }
}

// A positive corner turns its heading toward +x: (d_in x d_out).y > 0.
TEST_F(LayoutTest, CornersTurnTheWayTheirNamesSay)
{
    for (const auto& [letters, name, sense] : {std::tuple{"R", "TRK_CORNER_POS", 1.0},
                                               {"L", "TRK_CORNER_NEG", -1.0},
                                               {"SR", "TRK_CORNER_POS", 1.0},
                                               {"LL", "TRK_CORNER_NEG", -1.0}}) {
        SCOPED_TRACE(letters);
        const std::vector<DumpedList> lists = Turtle(letters);
        ASSERT_EQ(lists.size(), 1u);
        const DumpedElement& corner = lists[0].elements.back();
        EXPECT_EQ(corner.templateName, name);
        ASSERT_EQ(corner.lanes.size(), 2u);
        EXPECT_GT(sense * CrossY(corner.lanes[0].forward, corner.lanes[1].forward), 0.5);
        // Both lane points lie on the arc of half a tile from the entry
        // midpoint, 40 degrees apart: a chord of about 102.6 units.
        EXPECT_NEAR(Distance(corner.lanes[0].centre, corner.lanes[1].centre), 102.606, 0.01);
    }
}

TEST_F(LayoutTest, LinesPlaceElementsAndStartAListAtEachListLine)
{
    const std::vector<DumpedList> lists = Build(
        "# a comment line\n"
        "TRK_START 0 0 0 0\n"
        "TRK_STRAIGHT 0 0 1 0   # a comment after an element\n"
        "\n"
        "TRK_STRAIGHT 0 0 2 2 reversed\n"
        "list\n"
        "TRK_CORNER_NEG 0.5 0 -2.5 1\n"
        "TRK_STUNT 0 0.5 -4 3\n");
    ASSERT_EQ(lists.size(), 2u);
    ASSERT_EQ(lists[0].elements.size(), 3u);
    ASSERT_EQ(lists[1].elements.size(), 2u);
    EXPECT_EQ(lists[0].elements[0].flags, 2u);
    EXPECT_EQ(lists[0].elements[1].flags, 0u);

    // Placed facing -z and driven reversed: it runs +z and leaves through +z.
    const DumpedElement& reversed = lists[0].elements[2];
    EXPECT_FALSE(reversed.along);
    EXPECT_TRUE(reversed.reversed);
    EXPECT_EQ(reversed.exit, 3);
    EXPECT_GT(reversed.lanes[0].centre[2], reversed.lanes[1].centre[2]);
    EXPECT_EQ(reversed.lanes[0].centre, (Vector{0, 0, 675}));

    const DumpedElement& corner = lists[1].elements[0];
    EXPECT_EQ(corner.grid, (Vector{0.5, 0, -2.5}));
    EXPECT_EQ(corner.exit, 3);  // heading +x, turned back toward +z
    EXPECT_EQ(lists[1].elements[1].grid, (Vector{0, 0.5, -4}));
    EXPECT_EQ(lists[1].elements[1].exit, 0);
}

TEST_F(LayoutTest, TheSampleLayoutIsTheTurtleLoopItDescribes)
{
    const zktest::CommandOutcome sample = Mktrack("sample " + Quoted(m_folder / "a"));
    ASSERT_EQ(sample.exitCode, 0) << sample.output;
    ASSERT_EQ(Mktrack("sample " + Quoted(m_folder / "b")).exitCode, 0);
    EXPECT_EQ(m_folder.Read("a/sample.trk"), m_folder.Read("b/sample.trk"));
    EXPECT_EQ(m_folder.Read("a/catalogue.json"),
              zktest::RunCommand("cat " + Quoted(std::string(MKTRACK_DATA) + "/catalogue.json")).output);
    const zktest::CommandOutcome turtle =
        Mktrack("turtle --closed FSXUSRRSDSSSRR -o " + Quoted(m_folder / "turtle.trk"));
    ASSERT_EQ(turtle.exitCode, 0) << turtle.output;
    EXPECT_EQ(m_folder.Read("a/sample.trk"), m_folder.Read("turtle.trk"));
}

// A junction covers 3 x 3 tiles about its grid cell and has an arm at each
// place a road may join it: the T's at both ends of its far row and at the
// middle of its near edge, the crossing's at the middle of each edge. The
// lane of each variant begins and ends a quarter tile inside two of them.
TEST_F(LayoutTest, SplitPiecesRunTheirLaneBetweenTwoOfTheirArms)
{
    using Arm = std::pair<double, double>;
    const std::vector<Arm> tee = {{-1.5, 1}, {1.5, 1}, {0, -1.5}};
    const std::vector<Arm> crossing = {{0, -1.5}, {0, 1.5}, {-1.5, 0}, {1.5, 0}};
    const struct {
        const char* name;
        const std::vector<Arm>* arms;
        Arm from;
        Arm to;
    } cases[] = {
        {"RD_SPLIT_STRAIGHT", &tee, {-1.5, 1}, {1.5, 1}},
        {"RD_SPLIT_RIGHT", &tee, {0, -1.5}, {1.5, 1}},
        {"RD_SPLIT_LEFT", &tee, {0, -1.5}, {-1.5, 1}},
        {"RD_SPLIT_4WAY_STRAIGHT", &crossing, {0, -1.5}, {0, 1.5}},
        {"RD_SPLIT_4WAY_TURN", &crossing, {-1.5, 0}, {0, 1.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DumpedList> lists = Build(std::string(c.name) + " 0 0 0 0\n");
        ASSERT_EQ(lists.size(), 1u);
        ASSERT_EQ(lists[0].elements.size(), 1u);
        const std::vector<DumpedLane>& lanes = lists[0].elements[0].lanes;
        ASSERT_GE(lanes.size(), 3u);
        // A quarter tile from the arm toward the middle of the piece.
        const auto inside = [](const Arm& arm) {
            const bool side = std::abs(arm.first) == 1.5;
            return Vector{(side ? arm.first / 1.5 * 1.25 : arm.first) * 300, 0,
                          (side ? arm.second : arm.second / 1.5 * 1.25) * 300};
        };
        EXPECT_EQ(lanes.front().centre, inside(c.from));
        EXPECT_EQ(lanes.back().centre, inside(c.to));
        EXPECT_NE(std::find(c.arms->begin(), c.arms->end(), c.from), c.arms->end());
        EXPECT_NE(std::find(c.arms->begin(), c.arms->end(), c.to), c.arms->end());
    }
}

TEST_F(LayoutTest, TheSameLayoutGivesTheSameBytes)
{
    const std::string layout = "TRK_START 0 0 0 0\nTRK_SLOPE_UP 0 0 1 0\nTRK_HAIRPIN_NEG 0 0.5 2 0\n";
    Build(layout);
    const std::string first = m_folder.Read("out.trk");
    Build(layout);
    EXPECT_EQ(m_folder.Read("out.trk"), first);
    ASSERT_FALSE(first.empty());
}

}  // namespace mktracktest
