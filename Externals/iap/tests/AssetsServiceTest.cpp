/*
 * Runs the assets service against a local back end and checks both what the requester receives and
 * which path the back end was asked for. The tests script the back end's answers and send one
 * request at a time through Run, which updates the service until the event arrives. The back end
 * is reached through the shared BackEnd(), so SetUp resets it before each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PurchaseBackEnd.h"
#include "iap/AssetsCRMService.h"
#include "zkwebtools/JsonReader.h"

namespace iap::test {
namespace {

// The assets service's settings, pointing at the back end.
std::string AssetsSettings(const std::string& members = R"("client_id":"client 1","save_path":"icons/")")
{
    PurchaseBackEnd& backEnd = BackEnd();
    // members goes in as raw JSON in front of a comma, so it must hold at least one member and no
    // trailing comma.
    return "{" + members + R"(,"crm_bootstrap_host":"127.0.0.1","crm_bootstrap_port":)" +
           std::to_string(backEnd.Port("bootstrap")) + R"(,"crm_ca_bundle":")" + backEnd.CaPath() + "\"}";
}

int32_t AssetsErrorOf(const ResultEvent& event)
{
    // Starts at 1 and not at 0, because 0 is the success value the tests compare with.
    int32_t code = 1;
    zkwebtools::JsonReader(event.m_result).GetMember("iap_error").GetInt(code);
    return code;
}

class AssetsServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        backEnd.Reset();
        service.SetClock(&SteppingClock);
        ASSERT_EQ(service.Initialize("assets", AssetsSettings().c_str()), 0);
    }

    // Sends one request as requester 6 and waits for its event. Returning a value rules out the
    // ASSERT checks, so after a failed wait the test goes on with the event as it stands.
    ResultEvent Run(const char* name, const char* asset)
    {
        uint32_t id = 0;
        EXPECT_EQ(service.ExecuteRequest(name, asset, 6, id), 0);
        ResultEvent event;
        EXPECT_TRUE(UpdateUntilEvent(service, event));
        EXPECT_EQ(event.m_requestId, id);
        return event;
    }
    std::string LastPath()
    {
        const std::vector<zkwebtools::JsonReader> log = backEnd.LogOf("ecomm");
        std::string path;
        if (!log.empty()) {
            log.back().GetMemberString("path", path);
        }
        return path;
    }

    PurchaseBackEnd& backEnd = BackEnd();
    AssetsCRMService service;
};

TEST_F(AssetsServiceTest, SettingsNeedTheSavePath)
{
    AssetsCRMService other;
    // These settings lack save_path and are otherwise the same as the fixture's, so the refusal
    // can only come from that member.
    EXPECT_EQ(other.Initialize("assets", AssetsSettings(R"("client_id":"client 1")").c_str()),
              static_cast<int32_t>(0x80000002u));
    EXPECT_FALSE(other.IsInitialized());
    // Only the client id can be changed afterwards.
    service.SetSetting("save_path", "elsewhere/");
    EXPECT_EQ(service.GetSettings().m_basePath, "icons/");
    EXPECT_TRUE(service.IsRequestSupported("download_icons"));
    EXPECT_TRUE(service.IsRequestSupported("check_metadata"));
    EXPECT_FALSE(service.IsRequestSupported("get_contentlist"));
}

TEST_F(AssetsServiceTest, AnIconArrivesPercentEncodedUnderItsFileName)
{
    // "a", 0x00, " ", "z", 0xff.
    backEnd.Control("/__asset", R"({"path":"client%201/logo.png","base64":"YQAgev8=","hash":"abc"})");
    const ResultEvent icon = Run("download_icons", "logo.png");
    EXPECT_EQ(AssetsErrorOf(icon), 0);
    EXPECT_EQ(LastPath(), "/assets/client%201/logo.png");
    std::string name;
    std::string data;
    const zkwebtools::JsonReader answer(icon.m_data);
    answer.GetMemberString("icon_name", name);
    answer.GetMemberString("icon_data", data);
    EXPECT_EQ(name, "icons/logo.png");
    // Of the five bytes, the two letters stay as they are and the other three become a percent
    // sign and two hex digits, which lets a zero byte travel inside a JSON text.
    EXPECT_EQ(data, "a%00%20z%FF");

    const ResultEvent hash = Run("check_metadata", "logo.png");
    EXPECT_EQ(AssetsErrorOf(hash), 0);
    EXPECT_EQ(LastPath(), "/assets/client%201/logo.png/metadata/hash");
    EXPECT_EQ(hash.m_data, "{\"asset_name\":\"logo.png\",\"icon_hash\":\"abc\"}\n");
}

TEST_F(AssetsServiceTest, AnswersWithoutAHashAndMissingAssets)
{
    // An answer that is not JSON still counts as success, with an empty hash. An asset the back
    // end does not have is a failure, with the request name in the error text and no data.
    backEnd.Control("/__script", R"({"path":"/assets/client%201/x.png/metadata/hash","body":"not json"})");
    const ResultEvent hash = Run("check_metadata", "x.png");
    EXPECT_EQ(AssetsErrorOf(hash), 0);
    EXPECT_EQ(hash.m_data, "{\"asset_name\":\"x.png\",\"icon_hash\":\"\"}\n");

    const ResultEvent missing = Run("download_icons", "none.png");
    EXPECT_EQ(AssetsErrorOf(missing), static_cast<int32_t>(0x80000006u));
    std::string text;
    zkwebtools::JsonReader(missing.m_result).GetMemberString("iap_error_string", text);
    EXPECT_EQ(text, "[download_icons] Http request failed");
    EXPECT_TRUE(missing.m_data.empty());
}

TEST_F(AssetsServiceTest, TheNameGoesIntoThePathAsItIs)
{
    backEnd.Control("/__asset", R"({"path":"client%201/sub/dir/a.png","base64":"YQ=="})");
    const ResultEvent nested = Run("download_icons", "sub/dir/a.png");
    EXPECT_EQ(AssetsErrorOf(nested), 0);
    // The blank in the client id is encoded as %20, while the slashes in the asset name stay as
    // they are.
    EXPECT_EQ(LastPath(), "/assets/client%201/sub/dir/a.png");

    // A blank cannot stand in a request line: the HTTP library refuses the
    // address, and the request fails instead of sending a broken one.
    const ResultEvent spaced = Run("download_icons", "my logo.png");
    EXPECT_EQ(AssetsErrorOf(spaced), zkwebtools::kResultMalformedUrl) << spaced.m_result;
    // The last entry is the lookup that comes before a download, which shows that no asset request
    // arrived.
    EXPECT_EQ(LastPath(), "/locate/asset");
}

}  // namespace
}  // namespace iap::test
