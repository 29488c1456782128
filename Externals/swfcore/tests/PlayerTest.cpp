/*
 * Checks what a Player keeps and what its lifetime touches outside itself: the context's player
 * list, interned strings, the root object, the working directory, the shared random generator and
 * the host object for commands. Clock and generator are shared by the process, so the test that
 * replaces the clock puts the old one back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/PlayerClock.h"
#include "swfcore/core/RandomGenerator.h"
#include "swfcore/core/String.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"

namespace {

using swfcore::LibraryContext;
using swfcore::Player;
using swfcore::String;
using swftest::ScopedLibrary;

TEST(Player, ContextListsEveryLivePlayer)
{
    ScopedLibrary library;
    LibraryContext context;
    // Held in an optional so that it can be destroyed ahead of the second player while the context
    // lives on.
    std::optional<Player> first(std::in_place, &context);
    Player second(&context);
    ASSERT_EQ(context.getPlayers().size(), 2);
    first.reset();
    ASSERT_EQ(context.getPlayers().size(), 1);
    EXPECT_EQ(context.getPlayers()[0], &second);
}

TEST(Player, InternsTextsByteWise)
{
    ScopedLibrary library;
    Player player;
    // Interned strings are compared by pointer. Case counts here, although member lookup ignores
    // it.
    const String* lower = player.internString(String("menu"));
    const String* upper = player.internString(String("MENU"));
    EXPECT_NE(lower, upper);
    EXPECT_EQ(player.internString(String("menu")), lower);
    EXPECT_TRUE(lower->isPermanent());
}

TEST(Player, RootReadsNullOnceItDied)
{
    ScopedLibrary library;
    Player player;
    {
        // The player does not keep its root alive: once this handle goes, getRoot must give null
        // and not a stale pointer.
        auto root = swftest::make_plain_object();
        player.setRoot(root.get());
        EXPECT_EQ(player.getRoot(), root.get());
    }
    EXPECT_EQ(player.getRoot(), nullptr);
}

TEST(Player, WorkingDirectoryIsThePathUpToItsLastSlash)
{
    ScopedLibrary library;
    // Both kinds of slash count and the later one decides, whichever it is; the slash itself is
    // kept. A bare file name gives an empty directory.
    const struct {
        const char* path;
        const char* directory;
    } cases[] = {{"menus/main.swf", "menus/"},
                 {"menus\\main.swf", "menus\\"},
                 {"main.swf", ""},
                 {"a/b\\c/main.swf", "a/b\\c/"},
                 {"a\\b/main.swf", "a\\b/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Player player;
        player.setWorkingDirectoryFromPath(c.path);
        EXPECT_STREQ(player.getWorkingDirectory().c_str(), c.directory);
    }
}

int64_t sWallSeconds = 0;

int64_t test_wall_seconds()
{
    return sWallSeconds;
}

TEST(Player, StepsTheRandomGeneratorByTheLowBitsOfTheSeconds)
{
    ScopedLibrary library;
    const swfcore::SecondsClock previous = swfcore::set_wall_seconds_clock(test_wall_seconds);
    swfcore::seed_random(99);
    std::vector<uint32_t> sequence;
    for (int i = 0; i < 4; ++i) {
        sequence.push_back(swfcore::random_next());
    }
    swfcore::seed_random(99);
    // The 256 drops out and 3 is left, so creating a player draws three numbers. The next draw is
    // then the fourth of the sequence, sequence[3].
    sWallSeconds = 256 + 3;
    {
        Player player;
    }
    EXPECT_EQ(swfcore::random_next(), sequence[3]);
    swfcore::set_wall_seconds_clock(previous);
}

class RecordingRenderFX : public swfcore::RenderFX {
public:
    void notifyFSCommand(const char* command, const char* arguments) override
    {
        commands.push_back(std::string(command) + "|" + arguments);
    }
    std::vector<std::string> commands;
};

TEST(Player, FSCommandsReachTheHostObject)
{
    ScopedLibrary library;
    Player player;
    // No host is set yet, so this command is dropped and must not show up in the list later.
    player.fsCommand("quit", "");
    RecordingRenderFX host;
    player.setRenderFX(&host);
    player.fsCommand("fullscreen", "true");
    EXPECT_EQ(host.commands, std::vector<std::string>{"fullscreen|true"});
}

}  // namespace
