/*
 * Covers the parts of ZKEcommCRMService that work without a network: reading and changing
 * settings, the checks made when a request is started, and the JSON form of its result record.
 * Each test makes its own service and needs no back end, because the requests used here are
 * refused or answered inside ExecuteRequest. Results are compared as exact JSON text, and refused
 * settings also by the line they write to the log, so a change in wording or member order shows up
 * here.
 */
#include <gtest/gtest.h>

#include <string>

#include "LogLines.h"
#include "RecordJson.h"
#include "iap/Event.h"
#include "iap/ZKEcommCRMService.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"

namespace iap::test {
namespace {

// Appears as -2147483646 in the JSON results below, which is this value read as a signed 32-bit
// number.
constexpr int32_t kEcommBadArgument = static_cast<int32_t>(0x80000002u);
// Stands for a call at the wrong time, before Initialize or on a second one, and also for a
// client_id that is null.
constexpr int32_t kEcommBadState = static_cast<int32_t>(0x80000003u);

// Settings that never reach the network: nothing in these cases sends.
const std::string kOfflineSettings = R"({"QPR_shortcode":"qpr1","client_id":"client 1","app_version":"1.2.3"})";

// Builds the exact log line for a setting that could not be read, trailing newline included. The
// line holds both the JSON key and the C++ member, and these can differ: crm_bootstrap_port is
// reported on m_endpoint.
std::string SettingsLine(const char* code, const char* key, const char* member)
{
    return std::string("ZKEcommCRMService::CreationSettings parse failed [") + code +
           "] on : reader >> zkwebtools::JsonReader::ByName(\"" + key + "\", " + member + ")\n";
}

// The one waiting event.
ResultEvent PopOnly(ZKEcommCRMService& service)
{
    // The event is returned as a copy because the holder goes away at the end of this function. An
    // event of another type gives a default ResultEvent, which then fails the caller's
    // comparisons. That none is left after the pop shows there was only one.
    EventHolder holder;
    EXPECT_EQ(service.PopEvent(holder), 0);
    EXPECT_FALSE(service.HasEvent());
    const ResultEvent* event = holder.GetAs<ResultEvent>();
    return event != nullptr ? *event : ResultEvent();
}

TEST(EcommSettingsTest, RefusedSettingsLeaveTheServiceUninitialised)
{
    struct Case {
        const char* name;
        std::string settings;
        int32_t code;
        std::string line;
    };
    // A required member that is missing, or one of the wrong type, is a bad argument, while a null
    // client_id is a bad state. Optional settings are checked as strictly once they are present: a
    // default address must not be plain HTTP, and port 0 is refused. An empty line means the log
    // is not compared.
    const Case cases[] = {
        {"no app_version", WithMember(kOfflineSettings, "app_version", ""), kEcommBadArgument,
         SettingsLine("0x80000002", "app_version", "m_app_version")},
        {"client_id null", WithMember(kOfflineSettings, "client_id", "null"), kEcommBadState,
         SettingsLine("0x80000003", "client_id", "m_clientId")},
        {"token not text", WithMember(kOfflineSettings, "access_token", "5"), kEcommBadArgument,
         SettingsLine("0x80000002", "access_token", "m_access_token")},
        {"plain-HTTP default address", WithMember(kOfflineSettings, "crm_ecomm_default_url", R"("http://x/")"),
         kEcommBadArgument, SettingsLine("0x80000002", "crm_ecomm_default_url", "m_defaultUrl")},
        {"port 0", WithMember(kOfflineSettings, "crm_bootstrap_port", "0"), kEcommBadArgument,
         SettingsLine("0x80000002", "crm_bootstrap_port", "m_endpoint")},
        {"host not text", WithMember(kOfflineSettings, "crm_bootstrap_host", "1"), kEcommBadArgument,
         SettingsLine("0x80000002", "crm_bootstrap_host", "m_endpoint")},
        {"not JSON", "{", kEcommBadArgument, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        ZKEcommCRMService service;
        EXPECT_EQ(service.Initialize("ecomm", c.settings.c_str()), c.code);
        EXPECT_FALSE(service.IsInitialized());
        if (!c.line.empty()) {
            // Compares the whole list, so a second line at this level would fail the case as well.
            EXPECT_EQ(log.At(zkwebtools::kLogMinor), std::vector<std::string>{c.line});
        }
        const ZKEcommCRMService::CreationSettings& settings = service.GetSettings();
        // The joined text is empty only if each part is. Members that were fine in the refused
        // text, such as QPR_shortcode, must not stay behind, so a failed Initialize leaves no
        // half-filled settings.
        EXPECT_EQ(settings.m_QPRShortCode + settings.m_clientId + settings.m_app_version + settings.m_noFed +
                      settings.m_defaultUrl + settings.m_endpoint.caBundle,
                  "");
        EXPECT_FALSE(settings.m_access_token.IsSet());
        EXPECT_EQ(settings.m_endpoint.bootstrapHost, "localhost");
        // Good settings then succeed.
        EXPECT_EQ(service.Initialize("ecomm", kOfflineSettings.c_str()), 0);
        EXPECT_TRUE(service.IsInitialized());
    }
}

TEST(EcommSettingsTest, GoodSettingsAndTheirDefaults)
{
    ZKEcommCRMService service;
    // A null name or null settings are refused without marking the service as initialised, so the
    // proper call after them still succeeds.
    EXPECT_EQ(service.Initialize(nullptr, kOfflineSettings.c_str()), kEcommBadArgument);
    EXPECT_EQ(service.Initialize("ecomm", nullptr), kEcommBadArgument);
    ASSERT_EQ(service.Initialize("ecomm", kOfflineSettings.c_str()), 0);
    EXPECT_EQ(service.GetName(), "ecomm");
    // This reference is kept across the shutdown and the second start below and must show the new
    // values then, so the service has to refill the same settings object.
    const ZKEcommCRMService::CreationSettings& settings = service.GetSettings();
    // From here on come the defaults for members absent from kOfflineSettings. The optional ones
    // are unset, not empty, and IsSet tells the two apart.
    EXPECT_EQ(settings.m_noFed, "1");
    EXPECT_FALSE(settings.m_access_token.IsSet());
    EXPECT_FALSE(settings.m_federationCredential.IsSet());
    EXPECT_FALSE(settings.m_deviceUDID.IsSet());
    EXPECT_EQ(settings.m_endpoint.bootstrapHost, "localhost");
    EXPECT_EQ(settings.m_endpoint.bootstrapPort, 20001);
    EXPECT_EQ(settings.m_endpoint.caBundle, "");
    EXPECT_EQ(settings.m_defaultUrl, "");
    // The client id is escaped when the address is built, "client 1" becoming client%201; the
    // setting itself keeps the space.
    EXPECT_EQ(settings.m_endpoint.ConfigUrl("client 1"), "http://localhost:20001/config/client%201");

    // A second Initialize changes nothing.
    const std::string other = WithMember(kOfflineSettings, "app_version", R"("9")");
    // Both the name and the version differ from the first call, so the two checks that follow
    // would notice even a partial change.
    EXPECT_EQ(service.Initialize("other", other.c_str()), kEcommBadState);
    EXPECT_EQ(service.GetName(), "ecomm");
    EXPECT_EQ(settings.m_app_version, "1.2.3");

    // Initialised again after a shutdown.
    EXPECT_EQ(service.Shutdown(0), 0);
    EXPECT_FALSE(service.IsInitialized());
    // WithMember's values are JSON text, hence the quotes inside the strings but none around the
    // port. The https address is accepted where the plain HTTP one above was refused.
    const std::string configured = WithMember(
        WithMember(WithMember(other, "crm_ecomm_default_url", R"("https://127.0.0.1:1/partners/inapp_crm_test/")"),
                   "device_uuid", R"("dev")"),
        "crm_bootstrap_port", "20002");
    EXPECT_EQ(service.Initialize("other", configured.c_str()), 0);
    EXPECT_EQ(settings.m_defaultUrl, "https://127.0.0.1:1/partners/inapp_crm_test/");
    EXPECT_EQ(settings.m_deviceUDID.Get(), "dev");
    EXPECT_EQ(settings.m_endpoint.bootstrapPort, 20002);
}

TEST(EcommSettingsTest, SetSettingTakesFiveKeys)
{
    ZKEcommCRMService service;
    ASSERT_EQ(service.Initialize("ecomm", kOfflineSettings.c_str()), 0);
    const ZKEcommCRMService::CreationSettings& settings = service.GetSettings();
    // A return of 0 does not mean that the value was taken over: on a running service these two
    // keys are accepted but leave the settings as they were. To change them, shut down and
    // initialise again, as the test above does.
    EXPECT_EQ(service.SetSetting("device_uuid", "dev"), 0);
    EXPECT_EQ(service.SetSetting("crm_bootstrap_host", "elsewhere"), 0);
    EXPECT_FALSE(settings.m_deviceUDID.IsSet());
    EXPECT_EQ(settings.m_endpoint.bootstrapHost, "localhost");

    // These three do take effect at once, and the token goes from unset to set.
    EXPECT_EQ(service.SetSetting("access_token", "tok"), 0);
    EXPECT_EQ(service.SetSetting("client_id", "c2"), 0);
    EXPECT_EQ(service.SetSetting("no_fed", "0"), 0);
    EXPECT_TRUE(settings.m_access_token.IsSet());
    EXPECT_EQ(settings.m_access_token.Get(), "tok");
    EXPECT_EQ(settings.m_clientId, "c2");
    EXPECT_EQ(settings.m_noFed, "0");
    // Unknown keys are tried on a separate settings object, so this shows what Set returns, not
    // what the service's SetSetting does.
    ZKEcommCRMService::CreationSettings copy;
    EXPECT_EQ(copy.Set("unknown", "x"), kEcommBadArgument);
}

TEST(EcommSettingsTest, RequestsAnsweredWithoutTheBackEnd)
{
    ZKEcommCRMService service;
    uint32_t id = 0;
    // Before Initialize both calls report a bad state, even though the request name is a valid
    // one.
    EXPECT_EQ(service.ExecuteRequest("check_limitations", "{}", 1, id), kEcommBadState);
    EXPECT_EQ(service.CancelRequest(1), kEcommBadState);
    ASSERT_EQ(service.Initialize("ecomm", kOfflineSettings.c_str()), 0);

    for (const char* name : {"pre_buy_registration", "verify_transaction", "reprocess_transaction", "end_transaction",
                             "check_limitations"}) {
        EXPECT_TRUE(service.IsRequestSupported(name)) << name;
    }
    EXPECT_FALSE(service.IsRequestSupported("get_transaction"));
    EXPECT_FALSE(service.IsRequestSupported(nullptr));
    // An unknown or null name is turned away by the return code alone, and no event is posted.
    // This differs from a known request without data, which gets both a code and an event.
    EXPECT_EQ(service.ExecuteRequest("get_transaction", "{}", 1, id), kEcommBadArgument);
    EXPECT_EQ(service.ExecuteRequest(nullptr, "{}", 1, id), kEcommBadArgument);
    EXPECT_FALSE(service.HasEvent());
    EXPECT_EQ(service.CancelRequest(99), kEcommBadArgument);

    struct Case {
        const char* name;
        const char* request;
        const char* data;
        int32_t code;
        const char* result;
        std::string eventData;
    };
    // Its payment state of -1 keeps verify from asking the back end. The count of 4 shows that the
    // attempt is added to the old value, giving 5, and not set to 1.
    const std::string paid = R"({"billing_name":"card","billing_type":"ecomm","error":0,"error_message":"",)"
                             R"("error_string":"","payment_state":-1,"process_count":4,)"
                             R"("seconds_before_transaction":0,"timestamp":"1","transaction_state":0,)"
                             R"("transaction_time":"","item_id":"coins"})";
    // A verify of something not paid is no error for the caller: the result is 0, and the data
    // tells the story with state -3. From an empty object the record is filled with defaults and
    // an error of -2147483648. Ending a transaction in state 2 or -1 hands the text back exactly
    // as given, unknown members included.
    const Case cases[] = {
        {"end without data", "end_transaction", nullptr, kEcommBadArgument,
         R"({"iap_error":-2147483646,"iap_error_string":"[end_transaction] requires data"})", ""},
        {"reprocess without data", "reprocess_transaction", nullptr, kEcommBadArgument,
         R"({"iap_error":-2147483646,"iap_error_string":"[reprocess_transaction] requires data"})", ""},
        {"pre-buy without data", "pre_buy_registration", nullptr, kEcommBadArgument,
         R"({"iap_error":-2147483646,"iap_error_string":"[pre_buy_registration] requires data"})", ""},
        {"verify of nothing paid", "verify_transaction", "{}", 0, R"({"iap_error":0})",
         Compact(R"({"billing_name":"","billing_type":"","error":-2147483648,"error_message":"","error_string":"",)"
                 R"("payment_state":-1,"process_count":1,"seconds_before_transaction":0,"timestamp":"",)"
                 R"("transaction_state":-3,"transaction_time":""})")},
        {"verify of a negative payment state", "verify_transaction", paid.c_str(), 0, R"({"iap_error":0})",
         Compact(WithMember(WithMember(paid, "process_count", "5"), "transaction_state", "-3"))},
        {"end of an ended transaction", "end_transaction", R"({"transaction_state":2,"x":[1]})", 0,
         R"({"iap_error":0})", R"({"transaction_state":2,"x":[1]})"},
        {"end of a failed transaction", "end_transaction", R"({"transaction_state":-1})", 0, R"({"iap_error":0})",
         R"({"transaction_state":-1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An arbitrary marker that shows whether ExecuteRequest wrote to the slot.
        uint32_t slot = 77;
        EXPECT_EQ(service.ExecuteRequest(c.request, c.data, 7, slot), c.code);
        // No Update has been called, so the request was settled within ExecuteRequest and does not
        // stay in the list.
        EXPECT_EQ(service.GetRequestCount(), 0u);
        ASSERT_TRUE(service.HasEvent());
        const ResultEvent event = PopOnly(service);
        EXPECT_EQ(event.m_requesterId, 7u);
        EXPECT_EQ(event.m_serviceName, "ecomm");
        EXPECT_EQ(event.m_result, Compact(c.result));
        EXPECT_EQ(event.m_data, c.eventData);
        if (c.code != 0) {
            // No id is taken: the event carries what the slot held.
            EXPECT_EQ(slot, 77u);
            EXPECT_EQ(event.m_requestId, 77u);
        } else {
            // Even a request answered at once takes an id of its own, and the event carries it.
            EXPECT_NE(slot, 77u);
            EXPECT_EQ(event.m_requestId, slot);
        }
    }
}

TEST(EcommSettingsTest, ResultRecordWritesTheBackEndsFieldsWhenSet)
{
    ZKEcommCRMService::ResultEcomm result;
    // Only the code is given a value, and only iap_error is written: optional members that are not
    // set are left out, not written as null.
    result.m_errorCode = 0;
    zkwebtools::JsonWriter plain;
    EXPECT_EQ(result.write(plain), 0);
    EXPECT_EQ(plain.ToString(), "{\"iap_error\":0}\n");

    // With each optional member set, the expected text also fixes their order, which callers
    // comparing results as text rely on.
    result.m_errorString.Set("refused");
    result.m_ecommError.Set(12);
    result.m_ecommErrorString.Set("refused");
    result.m_ecommErrorMessage.Set("try later");
    result.m_ecommTransactionTime.Set("12:00");
    result.m_ecommTransactionSeconds.Set(30);
    zkwebtools::JsonWriter full;
    EXPECT_EQ(result.write(full), 0);
    const std::string text = full.ToString();
    EXPECT_EQ(text, Compact(R"({"iap_error":0,"iap_error_string":"refused","ecomm_error":12,)"
                            R"("ecomm_error_string":"refused","ecomm_error_message":"try later",)"
                            R"("ecomm_transaction_time":"12:00","ecomm_transaction_seconds":30})"));

    // Reads the written text back into a new record, so that the writing and reading sides cannot
    // drift apart in their member names.
    ZKEcommCRMService::ResultEcomm back;
    EXPECT_EQ(ReadFromText(back, text), 0);
    EXPECT_EQ(back.m_ecommError.Get(), 12);
    EXPECT_EQ(back.m_ecommErrorMessage.Get(), "try later");
    EXPECT_EQ(back.m_ecommTransactionSeconds.Get(), 30);

    // Being optional does not excuse a wrong type: ecomm_error may be missing, but as the text "x"
    // it fails the whole read, and the log names the member at fault.
    LogLines log;
    ZKEcommCRMService::ResultEcomm bad;
    EXPECT_EQ(ReadFromText(bad, R"({"iap_error":0,"ecomm_error":"x"})"), kEcommBadArgument);
    EXPECT_EQ(log.At(zkwebtools::kLogMinor),
              std::vector<std::string>{"ZKEcommCRMService::ResultEcomm parse failed [0x80000002] on : reader >> "
                                       "zkwebtools::JsonReader::ByName(\"ecomm_error\", m_ecommError)\n"});
}

}  // namespace
}  // namespace iap::test
