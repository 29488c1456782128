/*
 * Drives a store over scripted services and checks its start, its polling, its product refresh and
 * its queue of received transactions. The store starts a command of its rule set, the services
 * note each request in script.calls and answer from script.data and script.results, and later
 * updates carry the answer to the next step and finally back to the store. A test therefore
 * scripts an answer before the update that needs it, lets the commands run out with Settle and
 * then counts the noted requests. Turning answerInUpdate off holds answers back, which keeps a
 * command outstanding for as long as a test wants.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FakeServices.h"
#include "LogLines.h"
#include "iap/Controller.h"
#include "iap/RuleSet.h"
#include "iap/ServiceMap.h"
#include "iap/Store.h"
#include "iap/StoreTransactionInfo.h"
#include "zkwebtools/JsonReader.h"

namespace {

using iap::test::LogLines;
using iap::test::MakeScriptedFactory;
using iap::test::ScriptedService;
using iap::test::ServiceScript;

// The name has to equal the one inside the built-in rule set, since with another name
// initialisation ends in kNotAvailable.
constexpr const char* kStoreSettings = R"({"default_ruleset":"ios_ios_v2"})";

// A transaction as the services hand it over.
std::string StoreTestTransaction(const char* id)
{
    return std::string(R"({"billing_name":"card","billing_type":"ecomm","error":0,"error_message":"",)") +
           R"("error_string":"","payment_state":1,"process_count":0,"seconds_before_transaction":0,)" +
           R"("timestamp":"","transaction_id":")" + id + R"(","transaction_state":3,"transaction_time":""})";
}

// A store over scripted services standing in for its four.
class StoreTest : public ::testing::Test {
protected:
    // The factories have to be in place before the store is initialised, because that is when the
    // service instances are made. All of them get the same script, so one list of calls covers
    // every service in the order of the requests.
    StoreTest()
    {
        for (const char* name : {"IOSBilling", "FederationCRMService", "AssetsCRMService", "ZKEcommCRMService"}) {
            store.SetServiceFactory(name, MakeScriptedFactory(script));
        }
    }

    void Initialize()
    {
        ASSERT_EQ(store.Initialize(kStoreSettings), 0);
        // Drops the entries noted during initialisation, so tests count from zero.
        script.calls.clear();
    }

    ScriptedService& Service(const char* name)
    {
        iap::Service* service = nullptr;
        EXPECT_EQ(store.GetController()->GetServices().Find(name, service), 0);
        return *static_cast<ScriptedService*>(service);
    }

    // How many times the services were asked for a request.
    int64_t Sent(const std::string& service, const std::string& request) const
    {
        // The closing " [" makes the request name match in full, so a request whose name merely
        // begins the same way is not counted. A noted call looks like "Execute IOSBilling
        // finish_transaction [...] by 1 as 1", and rfind with position 0 accepts the prefix only
        // at its start.
        const std::string prefix = "Execute " + service + " " + request + " [";
        return std::count_if(script.calls.begin(), script.calls.end(),
                             [&prefix](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    }

    // Updates until no command is outstanding (at most ten).
    void Settle()
    {
        // Updates of 0 ms move the commands on without bringing the next poll nearer. The limit of
        // ten keeps a command whose answer is held back from looping for ever.
        for (int step = 0; step < 10 && store.GetController()->GetRunningCommandCount() != 0; ++step) {
            store.Update(0);
        }
        // One more update after the count has reached zero, so that a result that became ready in
        // the last step is handled by the store too. It also runs when nothing was outstanding.
        store.Update(0);
    }

    // Declared before the store, so it is destroyed after it and outlives the services working
    // with it.
    ServiceScript script;
    iap::Store store;
};

TEST_F(StoreTest, InitialisationChoosesTheDefaultRuleSet)
{
    // A null pointer is refused before anything is set up: there is no controller afterwards, and
    // the same store can still be initialised below.
    EXPECT_EQ(store.Initialize(nullptr), iap::Store::kInvalidArgument);
    EXPECT_FALSE(store.IsInitialized());
    EXPECT_EQ(store.GetController(), nullptr);

    LogLines lines;
    EXPECT_EQ(store.Initialize(kStoreSettings), 0);
    EXPECT_TRUE(store.IsInitialized());
    EXPECT_EQ(store.GetDefaultRuleSetName(), "ios_ios_v2");
    // The built-in rule set names three services; the instances are made
    // once, and every one was initialised with the settings.
    EXPECT_EQ(script.created, 3);
    EXPECT_EQ(std::count_if(script.calls.begin(), script.calls.end(),
                            [](const std::string& call) { return call.rfind("Initialize ", 0) == 0; }),
              3);

    // The second call is refused without touching the running store. It logs one major line, and
    // the number of created services stays at 3. Four factories are registered, but the rule set
    // needs just three of them.
    EXPECT_EQ(store.Initialize(kStoreSettings), iap::Store::kInvalidState);
    EXPECT_EQ(lines.At(zkwebtools::kLogMajor), std::vector<std::string>{"Store is already initialized."});
    EXPECT_EQ(script.created, 3);
    EXPECT_EQ(store.Shutdown(), 0);
    EXPECT_FALSE(store.IsInitialized());
}

TEST(StoreRuleSetTest, TheBuiltInRuleSetHoldsTheStoresCommands)
{
    iap::RuleSet set;
    // The text is examined twice: RuleSet has to accept it, and a plain reader then collects the
    // rule names. Comparing whole vectors also catches an added, doubled or reordered rule.
    ASSERT_EQ(set.read(zkwebtools::JsonReader(iap::Store::GetBuiltInRuleSet())), 0);
    const zkwebtools::JsonReader text(iap::Store::GetBuiltInRuleSet());
    std::string name;
    text.GetMemberString("name", name);
    EXPECT_EQ(name, "ios_ios_v2");
    const zkwebtools::JsonReader rules = text.GetMember("rules");
    std::vector<std::string> commands;
    for (uint32_t i = 0; i < rules.Size(); ++i) {
        std::string command;
        rules.GetElement(i).GetMemberString("name", command);
        commands.push_back(command);
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"get_product_list", "check_limitations", "get_transaction",
                                                  "complete_transaction", "reprocess_transaction", "buy_product"}));
}

TEST_F(StoreTest, SettingsWithoutAnAvailableRuleSetFail)
{
    struct Case {
        const char* settings;
        const char* name;
    };
    // Missing, unparsable and mistyped settings all fall back to the name ios_ios, which is no
    // available rule set, so they fail just like an unknown name. The name that was looked for can
    // still be asked for afterwards.
    const Case cases[] = {
        {"{}", "ios_ios"},
        {"not json", "ios_ios"},
        {R"({"default_ruleset":7})", "ios_ios"},
        {R"({"default_ruleset":"android"})", "android"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        iap::Store failing;
        // These services are provided so that the rule set's name is the one thing left to fail.
        // Each row has a store of its own, as the fixture's store is not used here.
        failing.SetServiceFactory("IOSBilling", MakeScriptedFactory(script));
        failing.SetServiceFactory("FederationCRMService", MakeScriptedFactory(script));
        failing.SetServiceFactory("ZKEcommCRMService", MakeScriptedFactory(script));
        LogLines lines;
        EXPECT_EQ(failing.Initialize(c.settings), iap::Store::kNotAvailable);
        EXPECT_EQ(failing.GetDefaultRuleSetName(), c.name);
        EXPECT_FALSE(failing.IsInitialized());
        EXPECT_EQ(lines.At(zkwebtools::kLogMajor),
                  std::vector<std::string>{std::string("Default ruleset ") + c.name + " is not available"});
        EXPECT_EQ(failing.Refresh(), iap::Store::kInvalidState);
    }
}

TEST_F(StoreTest, TheStorePollsOnThe910thUpdateAndNotWhileAPollIsOutstanding)
{
    Initialize();
    script.answerInUpdate = false;
    // 909 updates of 33 ms make 29997 ms and 910 make 30030 ms, so the poll period runs out
    // between the two.
    for (int update = 1; update <= 909; ++update) {
        store.Update(33);
    }
    EXPECT_EQ(Sent("IOSBilling", "get_transaction"), 0);
    store.Update(33);
    EXPECT_EQ(Sent("IOSBilling", "get_transaction"), 1);
    EXPECT_TRUE(store.IsPolling());
    // 2000 updates come to 66000 ms, more than two further periods, yet no second request goes out
    // while the first is unanswered.
    for (int update = 0; update < 2000; ++update) {
        store.Update(33);
    }
    EXPECT_EQ(Sent("IOSBilling", "get_transaction"), 1);

    // The result comes back; the countdown starts over from the update
    // that handled it.
    script.answerInUpdate = true;
    int handledIn = 0;
    // The answer takes a few updates to pass through the command's steps. The loop notes in which
    // one polling ended, because the new countdown is measured from there.
    for (int update = 1; update <= 5 && store.IsPolling(); ++update) {
        store.Update(33);
        handledIn = update;
    }
    ASSERT_FALSE(store.IsPolling());
    // If the result was handled in update 2, this loop runs from 3 to 911. That is 909 updates,
    // one short of the next poll.
    for (int update = handledIn + 1; update < handledIn + 910; ++update) {
        store.Update(33);
    }
    EXPECT_EQ(Sent("IOSBilling", "get_transaction"), 1);
    store.Update(33);
    EXPECT_EQ(Sent("IOSBilling", "get_transaction"), 2);
}

TEST_F(StoreTest, ReceivedTransactionsQueueInOrder)
{
    Initialize();
    std::string text = "kept";
    EXPECT_EQ(store.PopTransaction(text), iap::Store::kInvalidState);
    EXPECT_EQ(text, "kept");

    // Results without data, or with data that is no transaction, queue
    // nothing.
    for (const char* data : {"", "{\"transaction_id\":\"A\"}", "not json"}) {
        // The data is scripted for verify_transaction although polling starts with
        // get_transaction: the later request of the same command supplies what the store receives.
        script.data["verify_transaction"] = data;
        // One millisecond more than the period starts a poll in a single update.
        store.Update(iap::Store::kPollPeriodMs + 1);
        Settle();
        EXPECT_FALSE(store.IsPolling());
        EXPECT_FALSE(store.HasTransaction()) << data;
    }
    // Both transactions arrive before either is taken out, so the loop below can show that the
    // first one in is the first one out.
    for (const char* id : {"first", "second"}) {
        script.data["verify_transaction"] = StoreTestTransaction(id);
        store.Update(iap::Store::kPollPeriodMs + 1);
        Settle();
    }
    for (const char* id : {"first", "second"}) {
        ASSERT_TRUE(store.HasTransaction());
        ASSERT_EQ(store.PopTransaction(text), 0);
        iap::StoreTransactionInfo transaction;
        ASSERT_EQ(transaction.read(zkwebtools::JsonReader(text)), 0) << text;
        EXPECT_NE(text.find(std::string("\"transaction_id\":\"") + id + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"timestamp\":\"1"), std::string::npos) << text;  // stamped on receipt
    }
    EXPECT_FALSE(store.HasTransaction());
    text = "kept";
    EXPECT_EQ(store.PopTransaction(text), iap::Store::kInvalidState);
    EXPECT_EQ(text, "kept");
}

TEST_F(StoreTest, RefreshingRunsOneProductListAtATime)
{
    std::string text = "kept";
    EXPECT_EQ(store.GetData(text), iap::Store::kInvalidState);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(store.GetRefreshResult(text), iap::Store::kInvalidState);
    EXPECT_EQ(store.Refresh(), iap::Store::kInvalidState);
    Initialize();

    // With answers held back the refresh stays outstanding. The second call is then turned away,
    // and the count of 1 shows that it sent no request.
    script.answerInUpdate = false;
    EXPECT_EQ(store.Refresh(), 0);
    EXPECT_TRUE(store.IsRefreshing());
    EXPECT_EQ(store.Refresh(), iap::Store::kAlreadyRunning);
    EXPECT_EQ(Sent("FederationCRMService", "get_contentlist"), 1);
    script.answerInUpdate = true;
    script.data["confirm_product_crm"] = R"({"items":[]})";
    // The 5 becomes the return code of GetData and GetRefreshResult, which fill in their text all
    // the same. A caller cannot take a code other than 0 to mean that there is no data, and the
    // limitation check runs in spite of it.
    script.results["confirm_product_crm"] = R"({"iap_error":5})";
    Settle();
    EXPECT_FALSE(store.IsRefreshing());
    EXPECT_EQ(store.GetData(text), 5);
    EXPECT_EQ(text, R"({"items":[]})");
    EXPECT_EQ(store.GetRefreshResult(text), 5);
    EXPECT_EQ(text, R"({"iap_error":5})");
    // The product data went to the limitation check.
    EXPECT_NE(std::find(script.calls.begin(), script.calls.end(),
                        R"(Execute ZKEcommCRMService check_limitations [{"items":[]}] by 2 as 1)"),
              script.calls.end());
    EXPECT_EQ(Sent("ZKEcommCRMService", "check_limitations"), 1);
    EXPECT_EQ(store.Refresh(), 0);

    // Empty product data starts no limitation check.
    script.data["confirm_product_crm"] = "";
    Settle();
    EXPECT_EQ(Sent("ZKEcommCRMService", "check_limitations"), 1);
}

TEST_F(StoreTest, TheLimitationCheckSetsTheFlagFromEnabled)
{
    Initialize();
    // Product data has to be there, or a refresh would not go on to the limitation check.
    script.data["confirm_product_crm"] = R"({"items":[]})";
    struct Case {
        const char* answer;
        bool before;
        bool after;
    };
    // Only a boolean enabled sets the flag. A missing or mistyped one and an array leave it alone,
    // whereas text that is not JSON turns it off. The rows that expect no change start from true,
    // so a silent reset would show.
    const Case cases[] = {
        {R"({"enabled":true})", false, true},
        {R"({"enabled":false})", true, false},
        {R"({"other":1})", true, true},
        {R"({"enabled":"yes"})", true, true},
        {"not json", true, false},
        {"[1]", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // One store serves all rows, so the flag carries over. The second row leaves it false and
        // the third needs true, which takes an extra refresh with a scripted answer first.
        if (store.GetLimitationsEnabled() != c.before) {
            script.data["check_limitations"] = c.before ? R"({"enabled":true})" : R"({"enabled":false})";
            ASSERT_EQ(store.Refresh(), 0);
            Settle();
        }
        ASSERT_EQ(store.GetLimitationsEnabled(), c.before);
        script.data["check_limitations"] = c.answer;
        ASSERT_EQ(store.Refresh(), 0);
        Settle();
        EXPECT_EQ(store.GetLimitationsEnabled(), c.after);
    }
}

TEST_F(StoreTest, AFailedStartClearsItsMarkSoRefreshingAndPollingGoOn)
{
    Initialize();
    script.refused["get_contentlist"] = -42;
    script.refused["get_transaction"] = -43;
    EXPECT_EQ(store.Refresh(), -42);
    EXPECT_FALSE(store.IsRefreshing());
    // Getting -42 again, and not kAlreadyRunning, shows that the refused start left no refresh
    // marked as outstanding.
    EXPECT_EQ(store.Refresh(), -42);
    store.Update(iap::Store::kPollPeriodMs + 1);
    EXPECT_FALSE(store.IsPolling());
    EXPECT_EQ(Sent("IOSBilling", "get_transaction"), 1);
    // The failed poll is not repeated at once: a further full period leads to exactly one more
    // request.
    store.Update(iap::Store::kPollPeriodMs + 1);
    EXPECT_EQ(Sent("IOSBilling", "get_transaction"), 2);
}

TEST_F(StoreTest, TransactionsAreCompletedAndReprocessedWithTheirText)
{
    const std::string transaction = StoreTestTransaction("T");
    EXPECT_EQ(store.CompleteTransaction(transaction), iap::Store::kInvalidState);
    EXPECT_EQ(store.ReprocessTransaction(transaction), iap::Store::kInvalidState);
    Initialize();
    EXPECT_EQ(store.CompleteTransaction(transaction), 0);
    EXPECT_EQ(Sent("IOSBilling", "finish_transaction"), 1);
    EXPECT_NE(std::find(script.calls.begin(), script.calls.end(),
                        "Execute IOSBilling finish_transaction [" + transaction + "] by 1 as 1"),
              script.calls.end());
    Settle();
    // Completing takes two services: finish_transaction goes out during the call itself, and
    // end_transaction has been sent once the updates have run.
    EXPECT_EQ(Sent("ZKEcommCRMService", "end_transaction"), 1);

    // A reprocessed transaction comes back like a polled one.
    script.data["reprocess_transaction"] = transaction;
    EXPECT_EQ(store.ReprocessTransaction(transaction), 0);
    Settle();
    EXPECT_TRUE(store.HasTransaction());
}

TEST_F(StoreTest, AResultWithoutAHandlerIsDropped)
{
    Initialize();
    uint32_t id = 0;
    // Goes straight to the controller, so a result arrives for a command that the store did not
    // start.
    ASSERT_EQ(store.GetController()->ExecuteCommand(store.GetDefaultRuleSetName().c_str(), "buy_product", "{}", id), 0);
    Settle();
    EXPECT_EQ(Sent("IOSBilling", "buy_product"), 1);
    // The event has been taken from the controller even though nothing handled it, so it does not
    // stay in the queue.
    EXPECT_FALSE(store.GetController()->HasEvent());
    EXPECT_FALSE(store.HasTransaction());
    EXPECT_FALSE(store.IsRefreshing());
}

}  // namespace
