#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Game/Racing/RacePath.h"
#include "Game/Town/TycoonObject.h"
#include "TownDataFixture.h"

namespace {

using tessel::core::vector3df;

struct PieceLine {
    vector3df start;
    vector3df end;
};

class RacePathsTest : public TownDataTest {
protected:
    // Places the pieces of each chain and hands the chains to the town.
    void Chains(const std::vector<std::vector<PieceLine>>& chains)
    {
        std::vector<TycoonObjectManager::PieceChain> placed;
        for (const std::vector<PieceLine>& chain : chains) {
            placed.emplace_back();
            for (const PieceLine& line : chain) {
                TycoonObject* piece = Place("TRK_STRAIGHT");
                piece->SetPieceEnds(line.start, line.end);
                placed.back().push_back(piece);
            }
        }
        TycoonObjectManager::GetInstance()->SetTrackChains(std::move(placed));
    }

    // A closed square lap of four pieces of 1000.
    static std::vector<PieceLine> Square()
    {
        return {{{0, 0, 0}, {1000, 0, 0}},
                {{1000, 0, 0}, {1000, 0, 1000}},
                {{1000, 0, 1000}, {0, 0, 1000}},
                {{0, 0, 1000}, {0, 0, 0}}};
    }
};

TEST_F(RacePathsTest, ChainsAreLinkedWhereTheyMeetAndMergedWhereTheyDoNotBranch)
{
    struct Linked {
        uint16_t chainId;
        std::vector<uint16_t> next;
        std::vector<uint16_t> previous;
        double length;
        int32_t waypoints;
    };
    struct Case {
        const char* what;
        std::vector<std::vector<PieceLine>> chains;
        std::vector<Linked> paths;
    };
    const Case cases[] = {
        {"a closed lap links to itself", {Square()}, {{0, {0}, {0}, 4000.0, 5}}},
        {"an open chain links nowhere", {{{{0, 0, 0}, {10, 0, 0}}, {{10, 0, 0}, {10, 0, 10}}}}, {{0, {}, {}, 20.0, 3}}},
        {"two chains meeting within 1e-6 merge",
         {{{{-100, 0, 0}, {0, 0, 0}}}, {{{0, 0, 5e-7f}, {100, 0, 0}}}},
         {{0, {}, {}, 200.0, 3}}},
        {"two chains 2e-6 apart stay apart",
         {{{{-100, 0, 0}, {0, 0, 0}}}, {{{0, 0, 2e-6f}, {100, 0, 0}}}},
         {{0, {}, {}, 100.0, 2}, {1, {}, {}, 100.0, 2}}},
        {"three chains in a row merge into the first",
         {{{{0, 0, 0}, {1, 0, 0}}}, {{{1, 0, 0}, {2, 0, 0}}}, {{{2, 0, 0}, {4, 0, 0}}}},
         {{0, {}, {}, 4.0, 4}}},
        {"two halves of a lap merge into a closed lap",
         {{{{0, 0, 0}, {100, 0, 0}}}, {{{100, 0, 0}, {0, 0, 0}}}},
         {{0, {0}, {0}, 200.0, 3}}},
        {"a branch keeps its paths apart",
         {{{{-100, 0, 0}, {0, 0, 0}}}, {{{0, 0, 0}, {100, 0, 0}}}, {{{0, 0, 0}, {0, 0, 50}}}},
         {{0, {1, 2}, {}, 100.0, 2}, {1, {}, {0}, 100.0, 2}, {2, {}, {0}, 50.0, 2}}},
        {"a join keeps its paths apart",
         {{{{-100, 0, 0}, {0, 0, 0}}}, {{{0, 0, -50}, {0, 0, 0}}}, {{{0, 0, 0}, {100, 0, 0}}}},
         {{0, {2}, {}, 100.0, 2}, {1, {2}, {}, 50.0, 2}, {2, {}, {0, 1}, 100.0, 2}}},
        {"no chains", {}, {}},
    };
    const auto ids = [](const std::vector<RacePath*>& paths) {
        std::vector<uint16_t> chainIds;
        for (const RacePath* path : paths) {
            chainIds.push_back(path->GetChainId());
        }
        return chainIds;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TycoonObjectManager::GetInstance()->ClearObjects();
        Chains(c.chains);
        Data()->BuildRacePaths();
        ASSERT_EQ(Data()->GetRacePathCount(), static_cast<int32_t>(c.paths.size()));
        for (const Linked& expected : c.paths) {
            SCOPED_TRACE(expected.chainId);
            const RacePath* path = Data()->GetRacePath(expected.chainId);
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(ids(path->GetNextPaths()), expected.next);
            EXPECT_EQ(ids(path->GetPreviousPaths()), expected.previous);
            EXPECT_NEAR(path->GetTotalLength(), expected.length, 1e-3);
            EXPECT_EQ(Data()->GetRacePathWaypointCount(expected.chainId), expected.waypoints);
        }
    }
    EXPECT_EQ(Data()->GetRacePathWaypointCount(7), 0);
    Data()->DeleteRacePaths();
    EXPECT_EQ(Data()->GetRacePathCount(), 0);
    EXPECT_EQ(Data()->GetRacePath(0), nullptr);
}

TEST_F(RacePathsTest, TargetTimesComeFromTheMainPathAndTheTopSpeed)
{
    LoadList(DataManager::kVehicles, "zephList", "name,performance_2\nFAST,1000\nSTILL,0\n");
    Chains({Square()});
    Data()->BuildRacePaths();
    const auto own = [](const char* id) {
        Profile()->UpdateOwnedCar(UserData::GetCarRecordFromList(id));
        Profile()->SelectCar(id);
    };
    struct Case {
        const char* what;
        const char* vehicle;  // owned and selected; null for none
        int32_t laps;
        int32_t times[3];
    };
    const Case cases[] = {
        {"no selected vehicle", nullptr, 3, {9375, 8906, 8343}},
        {"the listed top speed", "FAST", 3, {15000, 14250, 13350}},
        {"one lap", "FAST", 1, {5000, 4750, 4450}},
        {"a vehicle the list lacks", "GONE", 3, {9375, 8906, 8343}},
        {"a hostile top speed of 0", "STILL", 3, {9375, 8906, 8343}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.vehicle != nullptr) {
            own(c.vehicle);
        }
        Data()->SetRaceTargetTime(c.laps);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(Profile()->GetRaceTargetTime(i), c.times[i]) << i;
        }
    }
}

}  // namespace
