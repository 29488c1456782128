#include <gtest/gtest.h>

#include <string>

#include "Game/Device/InitialFeedLoader.h"
#include "oi/OfflineStore.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/io/Fs.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zkwebtools/Result.h"

namespace {

// The sample data directory as scripts/run.sh builds it holds the written
// feed; the loader hands it to the offline store, and the loader's end takes
// the store with it.
TEST(InitialFeedLoaderTest, TheSampleFeedInitialisesTheOfflineStore)
{
    zktest::TempFolder data("feed");
    const zktest::CommandOutcome written =
        zktest::RunCommand(std::string("'") + IAPDATA_PROGRAM + "' minimal '" + data.Path() + "' 2>&1");
    ASSERT_EQ(written.exitCode, 0) << written.output;
    const std::string feed = data.Read(InitialFeedLoader::kFeedFileName);
    ASSERT_FALSE(feed.empty());
    zkf::AppGlobals globals;
    globals.GetFs()->SetDataDir(data.Path().c_str());
    oi::OfflineStore::DestroyInstance();
    {
        InitialFeedLoader loader;
        loader.RequestRead();
        loader.Update();
        EXPECT_EQ(loader.GetState(), InitialFeedLoader::kReadDone);
        // Only an initialised store refuses a second feed this way.
        EXPECT_EQ(oi::OfflineStore::GetInstance()->Init(feed), zkwebtools::kResultInvalidState);
    }
    EXPECT_FALSE(oi::OfflineStore::DestroyInstance());
}

}  // namespace
