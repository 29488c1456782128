/*
 * Drives the in-app purchase manager frame by frame against a recording store and checks the calls
 * it makes, the state it reaches and the text it passes on. A test scripts the store's answers or
 * queues transactions first, then calls Update, then reads the store's call log, the callbacks'
 * notes and the captured trace. A replaced adapter source gives the fixture's tests a fixed
 * network identity, so the configuration text can be compared in full. One test runs on a
 * default-constructed manager instead, to show that the same configuration is accepted by the real
 * store.
 */
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/IAP/IAPManager.h"
#include "RecordingStore.h"
#include "ZKLegacy/Commons.h"
#include "iap/Store.h"
#include "iap/StoreItemLegacyArray.h"
#include "iap/TransactionInfoLegacy.h"
#include "zkf/io/Fs.h"
#include "zkwebtools/NetworkAdapters.h"

namespace {

using game::test::RecordingStore;

// A manager over a recording store.
std::unique_ptr<IAPManager> MakeRecordedManager()
{
    return std::make_unique<IAPManager>(std::make_unique<RecordingStore>());
}

// The cast is unchecked, so this holds only for managers from MakeRecordedManager; a
// default-constructed manager has another store. The manager owns the store, so the reference ends
// with it.
RecordingStore& Recorded(const IAPManager& manager)
{
    return *static_cast<RecordingStore*>(manager.GetStore());
}

// The lines of the game's trace, without their line breaks.
struct PurchaseTrace {
    // The sink is one process-wide slot that keeps this object's address. Copying is deleted
    // because a copy's end would clear the slot while the first object still needs it. The
    // destructor sets it to null rather than to an earlier sink, so two of these must not overlap.
    PurchaseTrace() { ZKLegacy::Api::SetTraceSink(&Catch, this); }
    ~PurchaseTrace() { ZKLegacy::Api::SetTraceSink(nullptr, nullptr); }
    PurchaseTrace(const PurchaseTrace&) = delete;
    PurchaseTrace& operator=(const PurchaseTrace&) = delete;
    static void Catch(const char* line, void* user)
    {
        std::string text = line;
        // Removes one trailing line break at most; an empty line is checked first because back()
        // on an empty string is undefined.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        static_cast<PurchaseTrace*>(user)->lines.push_back(text);
    }
    std::vector<std::string> lines;
};

// A transaction as the store reports it: every member of the record, the
// back end's id and the transaction state the manager acts on.
std::string PurchaseTransaction(const char* id, int32_t state)
{
    // The id goes in unescaped, so it must hold no quotes or backslashes. The state is written as
    // a bare number: -3 gives "transaction_state":-3.
    return std::string(R"({"billing_name":"card","billing_type":"ecomm","error":0,"error_message":"",)") +
           R"("error_string":"","payment_state":1,"process_count":0,"seconds_before_transaction":0,)" +
           R"("timestamp":"1700000000","transaction_id":")" + id + R"(","transaction_state":)" + std::to_string(state) +
           R"(,"transaction_time":""})";
}

// A loopback device first, then one Ethernet adapter.
bool PurchaseAdapters(std::vector<zkwebtools::SystemAdapter>& adapters)
{
    // The loopback's address is all zeros and comes first, so a manager that simply took the first
    // adapter would fail the comparison with 02:42:AC:11:00:0B.
    adapters.push_back({"lo", zkwebtools::AdapterKind::kLoopback, {0, 0, 0, 0, 0, 0}});
    adapters.push_back({"eth0", zkwebtools::AdapterKind::kEthernet, {0x02, 0x42, 0xac, 0x11, 0x00, 0x0b}});
    return true;
}

// Members are built before the constructor's body runs, so the manager already exists when the
// adapter source is replaced; the replacement serves whatever is read from Start onwards. The
// destructor's body restores the source before the manager goes.
class IAPManagerTest : public ::testing::Test {
protected:
    IAPManagerTest() { zkwebtools::SetAdapterSource(&PurchaseAdapters); }
    ~IAPManagerTest() override { zkwebtools::SetAdapterSource(nullptr); }

    // The store's calls past its frame updates.
    std::vector<std::string> StoreCalls() const
    {
        std::vector<std::string> calls;
        for (const std::string& call : Recorded(m_manager).GetCallLog()) {
            // rfind with position 0 matches only at the start of the text, which makes it a prefix
            // test.
            if (call.rfind("Update ", 0) != 0) {
                calls.push_back(call);
            }
        }
        return calls;
    }

    std::unique_ptr<IAPManager> m_managerOwner = MakeRecordedManager();
    // Bound to what m_managerOwner points at, so it must stay declared after it.
    IAPManager& m_manager = *m_managerOwner;
};

TEST_F(IAPManagerTest, StartingConfiguresTheStoreOnceWithTheDevicesIdentityInOrder)
{
    zkf::Fs fs;
    fs.SetHomeDir("/home/player");
    fs.SetDataDir("/opt/game/data");
    // The second Update below would show a repeated Initialize if the failure made the manager try
    // again.
    Recorded(m_manager).SetInitializeResult(-1);  // a failure still runs
    int32_t stateCalls = 0;
    m_manager.SetStateCallback([&stateCalls](int32_t) { ++stateCalls; });
    m_manager.Start();
    EXPECT_EQ(m_manager.GetState(), IAPManager::kStateConfigure);
    m_manager.Update();
    m_manager.Update();
    EXPECT_EQ(m_manager.GetState(), IAPManager::kStateRunning);
    EXPECT_EQ(stateCalls, 0);
    EXPECT_EQ(m_manager.GetSavePath(), "/home/player/");

    const std::string& configuration = Recorded(m_manager).GetConfiguration();
    // Comparing with a list of one entry proves both the text and that Initialize was called a
    // single time over the two updates.
    EXPECT_EQ(StoreCalls(), std::vector<std::string>{"Initialize " + configuration});
    EXPECT_EQ(Recorded(m_manager).GetCallLog().front(), "Update 33");  // the store advances first
    // "02:42:AC:11:00:0B" digested by md5sum, in upper case.
    EXPECT_EQ(configuration,
              "{\"QPR_shortcode\":\"ZKTR\",\"app_version\":\"0.0.1\",\"client_id\":\"4096:80417:0.0.1:ios\","
              "\"save_path\":\"/home/player/\",\"bundle_name\":\"org.zk.tycoonracing\",\"device_type\":\"7604\","
              "\"ggi\":\"80417\",\"federation_credential\":\"linux:player\","
              "\"device_uuid\":\"1570599BC3812946215469983DDD8621\",\"mac_address\":\"02:42:AC:11:00:0B\","
              "\"language\":\"en\",\"default_ruleset\":\"ios_ios_v2\","
              "\"ios_fake_billing_data\":\"/opt/game/data/FakeIOSBillingData_V2.json\"}");
    // The text comparison above fixes the order of the members, which a parsed object doesn't
    // keep. Parsing adds that the text is valid JSON with 13 distinct names; a repeated name would
    // lower the count.
    Json::Value parsed;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(configuration.data(), configuration.data() + configuration.size(), &parsed, &errors));
    EXPECT_EQ(parsed.size(), 13u);
}

TEST_F(IAPManagerTest, TheGamesConfigurationInitialisesTheRealStore)
{
    zkf::Fs fs;
    fs.SetHomeDir("/home/player");
    fs.SetDataDir("/opt/game/data");
    // A manager of its own, not the fixture's, because the default constructor supplies the real
    // store. The fixture still provides the fixed adapters.
    IAPManager manager;
    manager.Start();
    manager.Update();
    EXPECT_EQ(manager.GetState(), IAPManager::kStateRunning);
    // Every service read its members: the e-commerce service its promotion
    // code, the simulated billing its catalogue's path.
    EXPECT_TRUE(manager.GetStore()->IsInitialized());
    EXPECT_EQ(manager.GetStore()->GetDefaultRuleSetName(), "ios_ios_v2");
}

TEST_F(IAPManagerTest, WithoutAnAdapterTheDeviceTextsAreEmptyAndTextsAreQuoted)
{
    // The path is /a "b"\/ once the C++ escapes are resolved. In the configuration its quotes and
    // its backslash each gain a backslash, while the slashes stay as they are. The empty address
    // must give an empty device_uuid, not the digest of an empty text.
    const std::string configuration = IAPManager::MakeConfiguration("", "/a \"b\"\\/");
    EXPECT_NE(configuration.find(R"("save_path":"/a \"b\"\\/")"), std::string::npos) << configuration;
    EXPECT_NE(configuration.find(R"("device_uuid":"","mac_address":"")"), std::string::npos) << configuration;
}

TEST_F(IAPManagerTest, EachFrameIsThirtyThreeMillisecondsSoTheStorePollsAfter909Frames)
{
    // 909 frames of 33 ms make 29,997 ms and the 910th brings 30,030 ms, so the poll falls on the
    // first frame past 30 seconds. The manager was never started, so polling doesn't wait for
    // that.
    for (int frame = 0; frame < 909; ++frame) {
        m_manager.Update();
    }
    EXPECT_EQ(Recorded(m_manager).GetPollCount(), 0);
    m_manager.Update();
    EXPECT_EQ(Recorded(m_manager).GetPollCount(), 1);

    // A stopped manager's Update must not reach the store at all: the log would otherwise grow to
    // 912 entries.
    m_manager.SetState(IAPManager::kStateStopped);
    m_manager.Update();
    EXPECT_EQ(Recorded(m_manager).GetCallLog().size(), 911u);  // 910 updates and the poll
}

TEST_F(IAPManagerTest, TransactionsCallTheCallbacksByStatusOneAFrame)
{
    struct Case {
        const char* what;
        std::string transaction;
        bool callbacks;
        // What the transaction callback returns; it has no effect in a case without callbacks.
        bool accept;
        std::vector<std::string> calls;       // result and transaction callbacks, in order
        std::vector<std::string> storeCalls;  // past the pop, each with the transaction's text
    };
    // States 1 and 2 report success and -3 reports failure, each followed by the transaction
    // callback; 0 and -2 call the transaction callback alone, and -1 goes back to the store with
    // no callback. A refusal leaves the store uncalled, whereas having no callback counts as
    // acceptance. The last two texts fail differently: one lacks its closing brace, the other is
    // valid JSON without the remaining members.
    const Case cases[] = {
        {"bought", PurchaseTransaction("A", 1), true, true, {"result 1 A", "transaction A"}, {"CompleteTransaction"}},
        {"bought, refused by the game", PurchaseTransaction("A", 2), true, false, {"result 1 A", "transaction A"}, {}},
        {"failed", PurchaseTransaction("B", -3), true, true, {"result 0 B", "transaction B"}, {"CompleteTransaction"}},
        {"to be processed again", PurchaseTransaction("C", -1), true, true, {}, {"ReprocessTransaction"}},
        {"another status", PurchaseTransaction("D", 0), true, true, {"transaction D"}, {"CompleteTransaction"}},
        {"another status, refused", PurchaseTransaction("D", -2), true, false, {"transaction D"}, {}},
        {"bought without callbacks", PurchaseTransaction("E", 1), false, true, {}, {"CompleteTransaction"}},
        {"unparsable", R"({"transaction_id":"F")", true, true, {}, {}},
        {"not a whole transaction", R"({"transaction_id":"F","transaction_state":1})", true, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager for each case, so that the call log and the queue start empty.
        const std::unique_ptr<IAPManager> owner = MakeRecordedManager();
        IAPManager& manager = *owner;
        std::vector<std::string> calls;
        if (c.callbacks) {
            manager.SetResultCallback([&calls](bool success, const std::string& id) {
                calls.push_back("result " + std::to_string(success ? 1 : 0) + " " + id);
            });
            manager.SetTransactionCallback([&calls, &c](iap::TransactionInfoLegacy transaction) {
                calls.push_back("transaction " + transaction.GetTransactionId());
                return c.accept;
            });
        }
        Recorded(manager).PushTransaction(c.transaction);
        // The second transaction shows that one Update takes a single entry from the queue, even
        // when the first can't be parsed.
        Recorded(manager).PushTransaction(PurchaseTransaction("NEXT", 1));
        PurchaseTrace trace;
        manager.Update();
        EXPECT_EQ(calls, c.calls);
        std::vector<std::string> storeCalls;
        for (const std::string& call : Recorded(manager).GetCallLog()) {
            if (call.rfind("Update ", 0) != 0 && call.rfind("PopTransaction ", 0) != 0) {
                storeCalls.push_back(call);
            }
        }
        std::vector<std::string> expectedStoreCalls;
        for (const std::string& call : c.storeCalls) {
            expectedStoreCalls.push_back(call + " " + c.transaction);
        }
        EXPECT_EQ(storeCalls, expectedStoreCalls);
        ASSERT_FALSE(trace.lines.empty());
        EXPECT_EQ(trace.lines.front(), std::string("Processing transaction : ") + c.transaction);
        // Only the two parsing failures have both lists empty: a refused transaction still has
        // callbacks, and a reprocessed one still has a store call.
        if (c.storeCalls.empty() && c.calls.empty()) {
            EXPECT_EQ(trace.lines.back(), std::string("Error while parsing transaction : ") + c.transaction);
        }
        EXPECT_TRUE(Recorded(manager).HasTransaction());  // the next one waits for the next frame
    }
}

TEST_F(IAPManagerTest, ConfiguringInstallsTheAcceptAllCallbackAndTheProductListArrivesInStateThree)
{
    m_manager.Start();
    m_manager.Update();
    Recorded(m_manager).PushTransaction(PurchaseTransaction("G", 1));
    m_manager.Update();
    EXPECT_EQ(Recorded(m_manager).GetCallLog().back(), "CompleteTransaction " + PurchaseTransaction("G", 1));

    // The store's product data and refresh result: lists of one and of two
    // products.
    const std::string item =
        R"({"title":"Coins","id":"coins_10","description":"Ten coins","amount":10,"type":"coins",)"
        R"("billing_methods":[{"type":"ecomm","name":"card","currency":"USD","currency_symbol":"$",)"
        R"("price":0.99,"display_price":"$0.99"}]})";
    const std::string data = "{\"items\":[" + item + "]}";
    // One product in the data and two in the refresh result, so the product count tells which text
    // the manager used.
    const std::string refresh = "{\"items\":[" + item + "," + item + "]}";
    struct Case {
        const char* what;
        int32_t refresh;
        bool initialized;
        bool refreshing;
        int32_t dataResult;
        int32_t state;
        std::string products;
        size_t productCount;
        int32_t stateCalls;
    };
    // A failed refresh stops the manager, and a store still refreshing holds it in the waiting
    // state. Otherwise the product data wins if its result is 0; with 5 the manager falls back on
    // the text the refresh gave.
    const Case cases[] = {
        {"refresh fails", -1, true, false, 0, IAPManager::kStateStopped, "", 0, 0},
        {"waits while the store refreshes", 0, true, true, 0, IAPManager::kStateWaitProducts, "", 0, 0},
        {"the product data", 0, false, false, 0, IAPManager::kStateRunning, data, 1, 1},
        // An initialised store is the usual case: being initialised is no
        // reason to wait.
        {"the product data of an initialised store", 0, true, false, 0, IAPManager::kStateRunning, data, 1, 1},
        {"the refresh result when the data fails", 0, true, false, 5, IAPManager::kStateRunning, refresh, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<IAPManager> owner = MakeRecordedManager();
        IAPManager& manager = *owner;
        int32_t stateCalls = 0;
        // The callback accepts kStateRunning alone, so being called on the way to the refresh,
        // waiting or stopped state would fail the test too.
        manager.SetStateCallback([&stateCalls](int32_t state) {
            EXPECT_EQ(state, IAPManager::kStateRunning);
            ++stateCalls;
        });
        Recorded(manager).SetRefreshResult(c.refresh, refresh);
        Recorded(manager).SetData(c.dataResult, data);
        Recorded(manager).SetInitialized(c.initialized);
        Recorded(manager).SetRefreshing(c.refreshing);
        // Enters at the refresh directly, without Start, so no configuring comes first. Two
        // updates are enough to get from there to kStateRunning.
        manager.SetState(IAPManager::kStateRefresh);
        manager.Update();
        manager.Update();
        EXPECT_EQ(manager.GetState(), c.state);
        EXPECT_EQ(manager.GetProductListText(), c.products);
        // The product list must exist even when nothing has arrived, since it is dereferenced in
        // the cases that expect 0 products.
        EXPECT_EQ(manager.GetProducts()->size(), c.productCount);
        EXPECT_EQ(stateCalls, c.stateCalls);
    }
}

}  // namespace
