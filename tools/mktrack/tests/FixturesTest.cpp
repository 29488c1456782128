/*
 * Checks the files that "mktrack fixtures" writes, mostly through the tool's own dump listing. The
 * suite runs the command twice before its first test, into the folders a and b, and later tests
 * share the result. One test compares the two runs byte for byte; the others read a and check the
 * shape of the loops, the links between lists, the slopes, the clips and the waypoint counts.
 * Tests that write files of their own put them beside a and b, because the files in a are counted.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "MktrackRun.h"

namespace mktracktest {

// Together with the fifty random loops this must name every file the command writes: the count in
// the first test fails if a fixture is added without its name here.
const char* const kNamedFixtures[] = {"rectangle.trk",    "hairpin_pos.trk", "hairpin_neg.trk",
                                      "four_corners.trk", "link_merge.trk",  "branch.trk",
                                      "slopes.trk",       "stunt.trk",       "straight_into_corners.trk"};

// Pads to two digits: 7 gives random_07.trk and 50 gives random_50.trk.
std::string RandomName(int i)
{
    return (i < 10 ? "random_0" : "random_") + std::to_string(i) + ".trk";
}

class FixturesTest : public testing::Test {
protected:
    // Runs once for the whole suite. A failed run leaves this function at once, so b is not made
    // if a fails.
    static void SetUpTestSuite()
    {
        sFolder = new zktest::TempFolder("mktrack-fixtures");
        for (const char* name : {"a", "b"}) {
            const zktest::CommandOutcome outcome = Mktrack("fixtures " + Quoted(*sFolder / name));
            ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
        }
    }
    static void TearDownTestSuite()
    {
        delete sFolder;
        sFolder = nullptr;
    }
    static std::string Path(const std::string& name) { return *sFolder / ("a/" + name); }

    // A pointer, so that the folder is made when the suite starts and deleted when it ends, not at
    // static construction and program exit.
    static zktest::TempFolder* sFolder;
};

zktest::TempFolder* FixturesTest::sFolder = nullptr;

TEST_F(FixturesTest, GivesTheSameBytesOnEveryRun)
{
    std::vector<std::string> names(std::begin(kNamedFixtures), std::end(kNamedFixtures));
    for (int i = 1; i <= 50; ++i) {
        names.push_back(RandomName(i));
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string bytes = sFolder->Read("a/" + name);
        // Ends the test on a missing or tiny file, where two equal empty reads would otherwise
        // pass the comparison below.
        ASSERT_GT(bytes.size(), 8u);
        EXPECT_EQ(bytes.substr(0, 4), "ZTRK");
        EXPECT_EQ(bytes, sFolder->Read("b/" + name));
    }
    // Nine named files and fifty random ones make 59. The loop above finds missing files, this
    // line finds extra ones.
    const zktest::CommandOutcome listed = zktest::RunCommand("ls " + Quoted(*sFolder / "a") + " | wc -l");
    EXPECT_EQ(listed.output, std::to_string(names.size()) + "\n");
}

// Four corners: five chords inside corners of about 102.6 units (5
// waypoints each), four between corners of about 126.8 (6 each), and the
// end waypoint.
TEST_F(FixturesTest, TheFourCornerLoopSamplesFiftyWaypoints)
{
    const std::vector<DumpedList> lists = Dump(Path("four_corners.trk"));
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].elements.size(), 4u);
    const std::vector<Vector> centres = WalkedCentres(lists[0]);
    // Four corners with two lane points each give 8, and the walk visits the first element's two
    // again to close the loop, which makes 10.
    ASSERT_EQ(centres.size(), 10u);
    for (size_t i = 0; i + 1 < centres.size(); ++i) {
        SCOPED_TRACE(i);
        const double chord = Distance(centres[i], centres[i + 1]);
        // Even chords join the two lane points of one corner, odd ones lead from a corner to the
        // next. Nine chords thus split into five and four.
        EXPECT_NEAR(chord, i % 2 == 0 ? 102.606 : 126.785, 0.01);
    }
    // 5 * 5 + 4 * 6 + 1 = 50, counted here from the listed centres and on the next line by the
    // tool.
    EXPECT_EQ(SampledWaypoints(centres, 0, centres.size() - 1), 50);
    EXPECT_EQ(lists[0].waypoints, 50);
}

// Four straights of 150-unit chords (8 waypoints each) run into two corners
// of one sense.
TEST_F(FixturesTest, TheLongStraightRunsIntoTwoCornersOfOneSense)
{
    const std::vector<DumpedList> lists = Dump(Path("straight_into_corners.trk"));
    ASSERT_EQ(lists.size(), 1u);
    const std::vector<DumpedElement>& elements = lists[0].elements;
    ASSERT_EQ(elements.size(), 12u);
    EXPECT_EQ(elements[0].templateName, "TRK_START");
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(elements[i].templateName, "TRK_STRAIGHT") << i;
    }
    EXPECT_EQ(elements[4].templateName, "TRK_CORNER_POS");
    EXPECT_EQ(elements[5].templateName, "TRK_CORNER_POS");
    const std::vector<Vector> centres = WalkedCentres(lists[0]);
    // From the first straight's first lane point to the first corner's.
    const int straight = SampledWaypoints(centres, 0, 8);
    // The four straights own centres 0 to 7, two each, so centre 8 is the first corner's. That
    // makes seven chords of 150 units and a last one into the corner worth 7 waypoints: 1 + 56 + 7
    // = 64.
    EXPECT_EQ(straight, 1 + 7 * 8 + 7);
    // Taking a hair off each chord drops those of 150 units from 8 waypoints to 7, so the total
    // falls to 57. Rounding alone can therefore move the count, and both totals stay within the 55
    // to 65 checked below.
    EXPECT_EQ(SampledWaypoints(centres, 0, 8, -1e-4), 1 + 7 * 7 + 7) << "chords of 150 units lie on a cut";
    EXPECT_GE(straight, 55);
    EXPECT_LE(straight, 65);
}

TEST_F(FixturesTest, RandomLoopsAreClosedAndSimple)
{
    // Indexed by an element's exit: 0 leaves toward -x, 1 toward -z, 2 toward +x and 3 toward +z.
    const Vector steps[] = {{-1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0, 1}};
    std::set<size_t> sizes;
    for (int i = 1; i <= 50; ++i) {
        SCOPED_TRACE(RandomName(i));
        const std::vector<DumpedList> lists = Dump(Path(RandomName(i)));
        ASSERT_EQ(lists.size(), 1u);
        const std::vector<DumpedElement>& elements = lists[0].elements;
        ASSERT_GE(elements.size(), 6u);
        sizes.insert(elements.size());
        std::set<std::pair<double, double>> cells;
        int turns = 0;
        int starts = 0;
        for (size_t e = 0; e < elements.size(); ++e) {
            const DumpedElement& element = elements[e];
            // insert reports false for a cell already in the set, which means that the loop
            // crosses itself.
            EXPECT_TRUE(cells.insert({element.grid[0], element.grid[2]}).second) << "cell visited twice at " << e;
            EXPECT_EQ(element.grid[1], 0.0);
            // The last element is followed by the first, so the step check below also proves that
            // the loop closes.
            const DumpedElement& next = elements[(e + 1) % elements.size()];
            // Must come before exit is used as an index into steps, and must end the test rather
            // than only report.
            ASSERT_GE(element.exit, 0);
            ASSERT_LE(element.exit, 3);
            const Vector& step = steps[element.exit];
            EXPECT_EQ(next.grid, (Vector{element.grid[0] + step[0], 0, element.grid[2] + step[2]})) << e;
            turns += element.templateName == "TRK_CORNER_POS" ? 1 : element.templateName == "TRK_CORNER_NEG" ? -1 : 0;
            starts += element.templateName == "TRK_START" ? 1 : 0;
            EXPECT_TRUE(element.templateName == "TRK_START" || element.templateName == "TRK_STRAIGHT" ||
                        element.templateName == "TRK_CORNER_POS" || element.templateName == "TRK_CORNER_NEG")
                << element.templateName;
        }
        // Each corner is a quarter turn, and a closed loop that never crosses itself turns exactly
        // once in all. Five positive corners and one negative give 4; a loop driven the other way
        // gives -4.
        EXPECT_EQ(std::abs(turns), 4);
        EXPECT_LE(starts, 1);
        // A loop may have no start piece, but if it has one, that piece comes first.
        EXPECT_EQ(starts == 1, elements[0].templateName == "TRK_START");
    }
    // The set keeps each length once, so this fails if the seeds lead to only a few loop sizes.
    EXPECT_GE(sizes.size(), 5u) << "loops of several lengths";
}

TEST_F(FixturesTest, RandomWritesTheSameLoopForTheSameSeed)
{
    const std::string out = *sFolder / "seven.trk";
    const zktest::CommandOutcome made = Mktrack("random --seed 7 -o " + Quoted(out));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    // The tool prints the loop's letters and nothing else; any other character here would be a
    // message.
    EXPECT_EQ(made.output.find_first_not_of("FSRL\n"), std::string::npos) << made.output;
    // The number in a random fixture's name is its seed, checked here for 7.
    EXPECT_EQ(sFolder->Read("seven.trk"), sFolder->Read("a/random_07.trk"));
    const zktest::CommandOutcome other = Mktrack("random --seed 8 -o " + Quoted(*sFolder / "eight.trk"));
    ASSERT_EQ(other.exitCode, 0) << other.output;
    EXPECT_NE(sFolder->Read("eight.trk"), sFolder->Read("seven.trk"));
}

// A list that follows another starts where the other's walk ends: at the
// last lane point of its first element, which the walk visits again.
TEST_F(FixturesTest, LinkedListsStartWhereTheMainListsWalkEnds)
{
    const std::vector<DumpedList> merged = Dump(Path("link_merge.trk"));
    ASSERT_EQ(merged.size(), 2u);
    const Vector end = merged[0].elements[0].lanes.back().centre;
    // The first element sits at the origin and its lane ends a quarter tile past the centre: 300 /
    // 4 = 75 units.
    EXPECT_EQ(end, (Vector{0, 0, 75}));
    EXPECT_EQ(merged[1].elements[0].lanes.front().centre, end);
    // Half a tile on, the centre is at 150 units and the lane starts a quarter tile before it: 150
    // - 75 = 75, the point where the main list's walk ends.
    EXPECT_EQ(merged[1].elements[0].grid, (Vector{0, 0, 0.5}));

    const std::vector<DumpedList> branch = Dump(Path("branch.trk"));
    ASSERT_EQ(branch.size(), 3u);
    // Both branches begin at the same point, the end of the main list's walk, so the road forks
    // there.
    EXPECT_EQ(branch[1].elements[0].lanes.front().centre, branch[0].elements[0].lanes.back().centre);
    EXPECT_EQ(branch[2].elements[0].lanes.front().centre, branch[0].elements[0].lanes.back().centre);
    // One turns away, the other runs straight on.
    EXPECT_EQ(branch[1].elements[1].templateName, "TRK_CORNER_NEG");
    EXPECT_EQ(branch[2].elements[1].templateName, "TRK_STRAIGHT");
}

TEST_F(FixturesTest, HairpinLoopsTurnEachWay)
{
    for (const auto& [file, sense] : {std::pair{"hairpin_pos.trk", 1.0}, std::pair{"hairpin_neg.trk", -1.0}}) {
        SCOPED_TRACE(file);
        const std::vector<DumpedList> lists = Dump(Path(file));
        ASSERT_EQ(lists.size(), 1u);
        int hairpins = 0;
        for (const DumpedElement& element : lists[0].elements) {
            // rfind with position 0 tests only the start of the name, so this keeps hairpins of
            // either sense.
            if (element.templateName.rfind("TRK_HAIRPIN_", 0) != 0) {
                continue;
            }
            ++hairpins;
            ASSERT_EQ(element.lanes.size(), 5u);
            for (size_t k = 0; k + 1 < element.lanes.size(); ++k) {
                // The sign of the cross product's y tells which way the heading turns. Multiplied
                // by sense, it must be positive between all neighbouring lane points, so a hairpin
                // may not swing back on its way round.
                EXPECT_GT(sense * CrossY(element.lanes[k].forward, element.lanes[k + 1].forward), 0.1) << k;
            }
            // In and out antiparallel, a tile apart.
            EXPECT_NEAR(element.lanes.front().forward[2] * element.lanes.back().forward[2], -1.0, 1e-6);
        }
        EXPECT_EQ(hairpins, 2);
    }
}

TEST_F(FixturesTest, SlopesRiseAndFallHalfATileAndTheStuntCarriesItsClips)
{
    const std::vector<DumpedList> slopes = Dump(Path("slopes.trk"));
    ASSERT_EQ(slopes.size(), 1u);
    const std::vector<DumpedElement>& elements = slopes[0].elements;
    for (size_t e = 0; e < elements.size(); ++e) {
        const DumpedElement& next = elements[(e + 1) % elements.size()];
        // The last element is compared with the first, so the rises and falls round the loop must
        // cancel out.
        const double rise = next.grid[1] - elements[e].grid[1];
        EXPECT_EQ(rise, elements[e].templateName == "TRK_SLOPE_UP"     ? 0.5
                        : elements[e].templateName == "TRK_SLOPE_DOWN" ? -0.5
                                                                       : 0.0)
            << e;
        if (rise != 0.0) {
            // The forward direction must point up or down with the slope. The check after it
            // expects the lane to climb 0.5 * 300 / 2 = 75 units, half of the 150 between one
            // element and the next.
            EXPECT_EQ(elements[e].lanes[0].forward[1] > 0, rise > 0);
            // The lane ends half a tile up (or down) where the next element starts.
            EXPECT_NEAR(elements[e].lanes[1].centre[1] - elements[e].lanes[0].centre[1], rise * 300 / 2, 1e-3);
        }
    }

    const std::vector<DumpedList> stunt = Dump(Path("stunt.trk"));
    ASSERT_EQ(stunt.size(), 1u);
    // 2 is the value a TRK_START carries in the loop below, so this also requires the stunt loop
    // to begin with one.
    EXPECT_EQ(stunt[0].elements[0].flags, 2u);
    for (const DumpedElement& element : stunt[0].elements) {
        const bool isStunt = element.templateName == "TRK_STUNT";
        // at() demands the key, so every element must list all four clips, and those without a
        // stunt list them as empty.
        EXPECT_EQ(element.clips.at("success"), isStunt ? "TRK_STUNT_success" : "");
        EXPECT_EQ(element.clips.at("success_reversed"), isStunt ? "TRK_STUNT_success_reversed" : "");
        EXPECT_EQ(element.clips.at("failure"), isStunt ? "TRK_STUNT_failure" : "");
        EXPECT_EQ(element.clips.at("failure_reversed"), isStunt ? "TRK_STUNT_failure_reversed" : "");
        EXPECT_EQ(element.flags, element.templateName == "TRK_START" ? 2u : 0u);
    }
}

TEST_F(FixturesTest, EveryWalkKeepsItsLanePointsApart)
{
    std::vector<std::string> names(std::begin(kNamedFixtures), std::end(kNamedFixtures));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        for (const DumpedList& list : Dump(Path(name))) {
            const std::vector<Vector> centres = WalkedCentres(list);
            for (size_t i = 0; i + 1 < centres.size(); ++i) {
                // The shortest chords in the four-corner loop, inside a corner, are about 102.6
                // units, so the limit lies just under them. Lane points that coincide or crowd
                // together fail here.
                EXPECT_GT(Distance(centres[i], centres[i + 1]), 100.0) << i;
            }
            // The listing's count, from unrounded centres, within the counts
            // of chords a little shorter and a little longer.
            EXPECT_GE(list.waypoints, SampledWaypoints(centres, 0, centres.size() - 1, -1e-4));
            // An exact match cannot be asked for, because the listed centres are rounded and a
            // chord of 150 units gives 7 or 8 waypoints depending on a hair's breadth.
            EXPECT_LE(list.waypoints, SampledWaypoints(centres, 0, centres.size() - 1, 1e-4));
        }
    }
}

}  // namespace mktracktest
