#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "AdapterStandIn.h"
#include "Game/Game.h"
#include "savegamelib/SaveGameManager.h"
#include "tolmar/ClientSettings.h"
#include "tolmar/Tolmar.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"

namespace {

// The game's ledger in "iap.lsf" through the cloud save library, in a home
// folder of the case's own. The online client the library starts is pointed
// at a port where nothing answers, so no loopback service of another test
// hears it.
class PurchaseLedgerTest : public testing::Test {
protected:
    void SetUp() override
    {
        tolmar::test::AdapterStandIn::interfaces = {
            {"eth0", zkwebtools::AdapterKind::kEthernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F}}};
        tolmar::ClientSettings settings;
        settings.bootstrapHost = "127.0.0.1";
        settings.bootstrapPort = 9;
        settings.updatePeriodMs = 2;
        settings.webUpdatePeriodMs = 2;
        tolmar::SetClientSettings(settings);
        savegamelib::SaveGameManager::GetInstance()->SetDirectory(home.Path());
    }
    void TearDown() override
    {
        savegamelib::SaveGameManager::ResetForTesting();
        tolmar::Tolmar::Shutdown();
        tolmar::SetClientSettings(tolmar::ClientSettings());
    }

    zktest::TempFolder home{"ledger"};
    zktest::ScopedEnv homeVariable{"HOME", home.Path().c_str()};
    tolmar::test::AdapterStandIn adapters;
};

TEST_F(PurchaseLedgerTest, TheLedgerRoundTripsThroughItsContainer)
{
    Game game;
    // No container yet: the default ledger.
    ASSERT_TRUE(game.LoadPurchaseLedger());
    EXPECT_EQ(game.GetPurchaseLedger(), "#cash:0#coins:10000#fuel:0#0#\n");

    ASSERT_TRUE(game.SetPurchaseLedger("#cash:3#coins:9000#fuel:2#1#\n"));
    Game again;
    ASSERT_TRUE(again.LoadPurchaseLedger());
    EXPECT_EQ(again.GetPurchaseLedger(), "#cash:3#coins:9000#fuel:2#1#\n");

    // A damaged container reads as the default ledger.
    std::ofstream(home / "iap.lsf", std::ios::binary | std::ios::trunc) << "garbage!";
    Game third;
    ASSERT_TRUE(third.LoadPurchaseLedger());
    EXPECT_EQ(third.GetPurchaseLedger(), "#cash:0#coins:10000#fuel:0#0#\n");
}

}  // namespace
