/*
 * Writes small sound packs from JSON scenarios, loads them and triggers their events, checking how
 * labels are looked up and which sound a trigger picks. Some choices are random, so the tests seed
 * the engine's shared generator, work out the expected picks from its raw draws and then trigger
 * the event; the order of seeding, loading and triggering matters because loading can take a draw
 * too. A trigger that finds its event but plays nothing returns true and leaves the caller's sound
 * index alone, which the tests see as -1.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SoundPackFixtures.h"
#include "aulo/core/Random.h"
#include "aulo/core/Timing.h"
#include "aulo/engine/AuloSoundPackXML.h"
#include "aulo/engine/AuloSoundPackXMLInternalData.h"

namespace {

using packtest::PackWriter;
using PackTable = aulo::AuloSoundPackXMLInternalData;

// Two labels whose lower-cased texts share their CRC-32 (found with
// `soundpack_writer.py --collide ev_sfx_c_`).
constexpr const char* kCollidingA = "ev_sfx_c_mfupfjpdbk";
constexpr const char* kCollidingB = "ev_sfx_c_mvdscpnpta";

// Sounds A, B and C get the indices 0, 1 and 2. Text in extraSounds goes right after them, so it
// has to begin with a comma, and its sounds count on from 3.
std::string EventScenario(const std::string& events, const std::string& extraSounds = "")
{
    return R"({"config": {}, "groups": {"items": [{"attrs": {"name": "master"}}]}, "banks": {"items": []},
      "sounds": {"items": [{"attrs": {"label": "A"}}, {"attrs": {"label": "B"}}, {"attrs": {"label": "C"}})" +
           extraSounds + R"(]}, "events": {"items": [)" + events + "]}}";
}

std::vector<int32_t> Trigger(aulo::AuloSoundPackXML& pack, const char* label, int times)
{
    std::vector<int32_t> picks;
    for (int i = 0; i < times; ++i) {
        // Reset before each trigger, so that -1 in the picks marks a trigger that played nothing.
        int32_t sound = -1;
        EXPECT_TRUE(pack.GetSoundIndexFromEvent(label, sound)) << label;
        picks.push_back(sound);
    }
    return picks;
}

// The next `count` draws of the engine's generator after `seed`; the
// generator is left seeded again.
std::vector<int> Draws(uint32_t seed, int count)
{
    aulo::SeedRandom(seed);
    std::vector<int> draws;
    for (int i = 0; i < count; ++i) {
        draws.push_back(aulo::Random());
    }
    aulo::SeedRandom(seed);
    return draws;
}

// The time EventTestClock gives; a test sets it to move the engine's clock.
double sEventClockNow = 0.0;
double EventTestClock()
{
    return sEventClockNow;
}

TEST(SoundEventTest, LabelsAreFoundByTheCrcOfTheirLowerCasedText)
{
    PackWriter writer;
    aulo::AuloSoundPackXML pack;
    // These become sounds 3, 4 and 5: a second a, then the colliding pair with B ahead of A.
    const std::string extra = std::string(R"(, {"attrs": {"label": "a"}}, {"attrs": {"label": ")") + kCollidingB +
                              R"("}}, {"attrs": {"label": ")" + kCollidingA + R"("}})";
    ASSERT_TRUE(writer.Load(
        pack, EventScenario(R"({"attrs": {"label": "ev_sfx_collect_coin", "type": "playlist", "value": "a"}},
                               {"attrs": {"label": "Ev_Two", "type": "playlist", "value": "B, C"}})",
                            extra)));
    PackTable& data = *pack.GetInternalData();
    for (const char* label : {"ev_sfx_collect_coin", "EV_SFX_Collect_Coin", kCollidingA}) {
        std::string lower = label;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
        bool ok = false;
        EXPECT_EQ(data.HashLabel(label, 0, &ok),
                  crc32(0, reinterpret_cast<const Bytef*>(lower.data()), static_cast<uInt>(lower.size())))
            << label;
    }
    // Guards the constants: without a real collision the rows for the pair would prove nothing
    // about suffixed hashes.
    ASSERT_EQ(crc32(0, reinterpret_cast<const Bytef*>(kCollidingA), 19),
              crc32(0, reinterpret_cast<const Bytef*>(kCollidingB), 19));
    struct Row {
        const char* label;
        PackTable::ItemTable table;
        int32_t index;
    };
    const Row rows[] = {
        {"ev_sfx_collect_coin", PackTable::kEvents, 0},
        {"EV_SFX_Collect_Coin", PackTable::kEvents, 0},
        {"ev_two", PackTable::kEvents, 1},
        {"ev_none", PackTable::kEvents, -1},
        {"a", PackTable::kSounds, 0},  // the first of two sounds labelled a
        {"A", PackTable::kSounds, 0},
        {"c", PackTable::kSounds, 2},
        {kCollidingB, PackTable::kSounds, 4},  // the first of the pair in the pack
        {kCollidingA, PackTable::kSounds, 5},  // entered under a suffixed hash
        {"", PackTable::kSounds, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(data.FindItemIndex(row.label, row.table), row.index) << row.label;
    }
    bool ok = false;
    const uint32_t suffixed = data.HashLabel("a", 1, &ok);
    for (const aulo::SoundpackItemHash& entry : data.soundHashes) {
        if (entry.index == 3) {
            EXPECT_EQ(entry.hash, suffixed) << "the second sound labelled a sits under a suffixed hash";
        }
    }
    EXPECT_EQ(Trigger(pack, "EV_SFX_Collect_Coin", 2), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(Trigger(pack, "ev_two", 3), (std::vector<int32_t>{1, 2, 1}));
    int32_t sound = -1;
    EXPECT_FALSE(pack.GetSoundIndexFromEvent("ev_none", sound));
    EXPECT_FALSE(pack.GetSoundIndexFromEvent(nullptr, sound));
    // Failed lookups leave the index as it was.
    EXPECT_EQ(sound, -1);
    EXPECT_TRUE(std::is_sorted(data.soundHashes.begin(), data.soundHashes.end(),
                               [](const auto& a, const auto& b) { return a.hash < b.hash; }));
}

TEST(SoundEventTest, RandomEventsRepeatNoneOfTheirLastPicks)
{
    struct Row {
        const char* params;
        int depth;
    };
    // The first number is the depth, capped at the three candidates, so 5 becomes 3; the second
    // one in 3;100 is the probability.
    const Row rows[] = {{"2", 2}, {"5", 3}, {"3;100", 3}};
    for (const Row& row : rows) {
        PackWriter writer;
        const std::string path = writer.Write(EventScenario(std::string(R"({"attrs": {"label": "r", "type": "random",
                "value": "A B C", "params": ")") + row.params +
                                                            R"("}})"));
        for (uint32_t seed : {1u, 7u, 12345u}) {
            aulo::AuloSoundPackXML pack;
            // A new pack for each seed starts with no picks behind it.
            ASSERT_TRUE(pack.LoadXML(path.c_str())) << row.params;
            EXPECT_EQ(pack.GetInternalData()->events[0].noRepeatDepth, row.depth) << row.params;
            aulo::SeedRandom(seed);
            const std::vector<int32_t> picks = Trigger(pack, "r", 12);
            for (size_t i = 0; i < picks.size(); ++i) {
                // With two of three candidates barred, one is left, so from the third pick on the
                // order repeats: B, A, C is followed by B, A, C. Even a depth of 3 doesn't leave
                // the event without a candidate.
                if (i >= 2) {
                    EXPECT_NE(picks[i], picks[i - 1]) << row.params << " seed " << seed << " trigger " << i;
                    EXPECT_NE(picks[i], picks[i - 2]) << row.params << " seed " << seed << " trigger " << i;
                }
                if (i >= 3) {
                    EXPECT_EQ(picks[i], picks[i - 3]) << row.params << " seed " << seed << " trigger " << i;
                }
            }
        }
    }
    // Without a depth the choice is plain: each pick is candidate draw % 3 of
    // a list whose picked slot takes the last candidate.
    PackWriter writer;
    aulo::AuloSoundPackXML pack;
    ASSERT_TRUE(writer.Load(pack, EventScenario(R"({"attrs": {"label": "r", "type": "random", "value": "A B C"}})")));
    // Draws leaves the generator seeded with 99, so the trigger consumes these same two numbers:
    // the first for the probability, the second for the choice.
    const std::vector<int> draws = Draws(99, 2);
    const int32_t first = draws[1] % 3;
    EXPECT_EQ(Trigger(pack, "r", 1), (std::vector<int32_t>{first})) << "the first draw is the probability's";
}

TEST(SoundEventTest, PlaylistsCycleFromTheirStart)
{
    PackWriter writer;
    aulo::AuloSoundPackXML pack;
    // Drawn before the load, because loading takes the random start of pr; seeding afterwards
    // would miss it. The playlist pl, listed ahead of it, takes none.
    const std::vector<int> draws = Draws(4242, 1);
    ASSERT_TRUE(writer.Load(pack, EventScenario(R"({"attrs": {"label": "pl", "type": "playlist", "value": "A B C"}},
        {"attrs": {"label": "pr", "type": "pl_random", "value": "A,B,C"}},
        {"attrs": {"label": "empty", "type": "pl_random", "value": "X Y"}},
        {"attrs": {"label": "untyped", "value": "A"}},
        {"attrs": {"label": "unknown", "type": "Random", "value": "A"}})")));
    EXPECT_EQ(Trigger(pack, "pl", 4), (std::vector<int32_t>{0, 1, 2, 0}));
    // A start of 2 gives 2, 0, 1, 2.
    const int32_t start = draws[0] % 3;
    EXPECT_EQ(Trigger(pack, "pr", 4), (std::vector<int32_t>{start, (start + 1) % 3, (start + 2) % 3, start}));
    EXPECT_EQ(pack.GetInternalData()->events[2].position, 0) << "no candidates, no random start";
    int32_t sound = -1;
    EXPECT_FALSE(pack.GetSoundIndexFromEvent("empty", sound));
    // The type is matched with its case, so Random is as unknown as no type: the event is found,
    // but no sound is chosen.
    for (const char* label : {"untyped", "unknown"}) {
        sound = -1;
        EXPECT_TRUE(pack.GetSoundIndexFromEvent(label, sound)) << label;
        EXPECT_EQ(sound, -1) << label;
    }
}

TEST(SoundEventTest, CooldownsAndProbabilitySuppressTriggers)
{
    PackWriter writer;
    aulo::AuloSoundPackXML pack;
    ASSERT_TRUE(writer.Load(pack, EventScenario(R"(
        {"attrs": {"label": "plays", "type": "playlist", "value": "A", "cooldowntype": "plays", "cooldownvalue": "3"}},
        {"attrs": {"label": "once", "type": "playlist", "value": "A", "cooldowntype": "plays", "cooldownvalue": "1"}},
        {"attrs": {"label": "time", "type": "playlist", "value": "A", "cooldowntype": "time", "cooldownvalue": "0.5"}},
        {"attrs": {"label": "half", "type": "playlist", "value": "B", "params": "0 50"}},
        {"attrs": {"label": "over", "type": "playlist", "value": "C", "params": "0 150"}},
        {"attrs": {"label": "never", "type": "playlist", "value": "C", "params": "0;0"}})")));
    // A value of 3 lets one trigger in three through, beginning with the first; a value of 1
    // suppresses none.
    EXPECT_EQ(Trigger(pack, "plays", 8), (std::vector<int32_t>{0, -1, -1, 0, -1, -1, 0, -1}));
    EXPECT_EQ(Trigger(pack, "once", 3), (std::vector<int32_t>{0, 0, 0}));

    aulo::SetClock(EventTestClock);
    struct Step {
        double now;
        int32_t sound;
    };
    // The half second counts from the last trigger that played, not from a suppressed one: 10.6
    // plays although 10.45 came just before. When the clock jumps back to 5.0 the trigger is
    // suppressed and the wait starts again from there, so 5.5 plays.
    const Step steps[] = {{10.0, 0}, {10.2, -1}, {10.45, -1}, {10.6, 0}, {11.0, -1}, {11.1, 0}, {5.0, -1}, {5.5, 0}};
    for (const Step& step : steps) {
        sEventClockNow = step.now;
        EXPECT_EQ(Trigger(pack, "time", 1), (std::vector<int32_t>{step.sound})) << "at " << step.now;
    }
    // Takes the test clock out again, so that later tests don't run on its frozen time.
    aulo::SetClock(nullptr);

    const std::vector<int> draws = Draws(2024, 40);
    const std::vector<int32_t> picks = Trigger(pack, "half", 40);
    int played = 0;
    for (size_t i = 0; i < draws.size(); ++i) {
        // Each trigger takes one draw, and it plays when the draw modulo 100 is under 50: 149
        // gives 49 and plays sound 1, 250 gives 50 and stays silent.
        EXPECT_EQ(picks[i], draws[i] % 100 < 50 ? 1 : -1) << "draw " << draws[i];
        played += picks[i] == 1;
    }
    EXPECT_GT(played, 0);
    EXPECT_LT(played, 40);
    // Event 4 is over, whose 150 is capped at 100.
    EXPECT_EQ(pack.GetInternalData()->events[4].probability, 100);
    const std::vector<int32_t> over = Trigger(pack, "over", 20);
    EXPECT_EQ(std::count(over.begin(), over.end(), 2), 20);
    const std::vector<int32_t> never = Trigger(pack, "never", 5);
    EXPECT_EQ(std::count(never.begin(), never.end(), -1), 5);
}

TEST(SoundEventTest, TheGamesEventsAllResolve)
{
    PackWriter writer;
    aulo::AuloSoundPackXML pack;
    const std::string path = writer.Folder() / "game.xml";
    ASSERT_EQ(zktest::RunProgram({"python3", AULO_TOOLS_DIR "/soundpack_writer.py", packtest::GameScenario(), path},
                                 writer.Folder().Path()),
              0);
    ASSERT_TRUE(pack.LoadXML(path.c_str()));
    for (const char* label : {"ev_sfx_collect_coin", "ev_sfx_buy_coin", "ev_sfx_buy_cash", "ev_sfx_ui_place",
                              "ev_sfx_ui_popup", "ev_sfx_expansion", "ev_sfx_crowd_cheer", "evt_bgm_map", "ev_m_garage",
                              "ev_sfx_amb_outdoors", "ev_sfx_amb_garage"}) {
        int32_t sound = -1;
        EXPECT_TRUE(pack.GetSoundIndexFromEvent(label, sound)) << label;
        // A true result isn't enough, since a trigger that plays nothing returns true as well and
        // leaves -1.
        EXPECT_GE(sound, 0) << label;
        EXPECT_LT(sound, pack.GetSoundCount()) << label;
    }
    const int32_t crowd = pack.GetInternalData()->FindItemIndex("ev_sfx_crowd_cheer", PackTable::kEvents);
    // Stops before the index is used below: a label that isn't found gives -1.
    ASSERT_GE(crowd, 0);
    EXPECT_EQ(pack.GetInternalData()->events[crowd].customParameterCount, 2);
}

}  // namespace
