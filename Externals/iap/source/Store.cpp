/*
 * Runs store operations as commands on a controller and keeps their answers until the caller
 * fetches them. Initialize builds the controller, registers the services and settles the default
 * rule set; Refresh and the other operations then go through Start, which files a handler under
 * the command's id. Update must be called regularly: it polls for transactions and passes finished
 * commands to their handlers, which fill the refresh result, product data and transaction queue. A
 * nonzero command id member marks a command still under way.
 */
#include "iap/Store.h"

#include <ctime>
#include <new>
#include <utility>

#include "iap/AssetsCRMService.h"
#include "iap/Controller.h"
#include "iap/Event.h"
#include "iap/FederationCRMService.h"
#include "iap/IOSFakeBilling.h"
#include "iap/PurchaseLog.h"
#include "iap/Result.h"
#include "iap/RuleSet.h"
#include "iap/StoreTransactionInfo.h"
#include "iap/ZKEcommCRMService.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/Log.h"

namespace iap {

namespace {

// The purchase log's severities and kinds for the store's reports.
void ReportStoreError(const char* format, const char* argument = "")
{
    PurchaseLog::GetInstance()->Log(1, PurchaseLog::kError, format, argument);
}

void ReportStoreInformation(const char* format, const char* argument)
{
    PurchaseLog::GetInstance()->Log(3, PurchaseLog::kInformation, format, argument);
}

// A failed registration is only logged and reported; initialisation goes on with the remaining
// services.
template <typename S>
void RegisterStoreService(Controller& controller, const char* name)
{
    if (controller.RegisterServiceFactory<S>(name) != 0) {
        zkwebtools::Log(zkwebtools::kLogMinor, "Cannot register service factory %s.", name);
        ReportStoreInformation("[Store Init] Cannot register service factory %s.", name);
        return;
    }
    ReportStoreInformation("[Store Init] service %s registered", name);
}

}  // namespace

Store::Store() = default;

Store::~Store()
{
    Store::Shutdown();
}

void Store::SetServiceFactory(const std::string& name, std::unique_ptr<ServiceFactory> factory)
{
    // Takes ownership and replaces an earlier factory of that name; it has no effect on a
    // controller until the next Initialize hands it over.
    m_serviceFactories[name] = std::move(factory);
}

int32_t Store::Initialize(const char* settings)
{
    if (m_initialized) {
        zkwebtools::Log(zkwebtools::kLogMajor, "Store is already initialized.");
        return kInvalidState;
    }
    if (settings == nullptr) {
        zkwebtools::Log(zkwebtools::kLogMajor, "Creation Settings must not be null");
        ReportStoreError("Creation Settings are missing and IAP store failed to initialize");
        return kInvalidArgument;
    }
    // A failed initialisation leaves its controller; a new attempt starts
    // from a fresh one.
    if (m_controller != nullptr) {
        m_controller->Shutdown();
        m_controller.reset();
    }
    // The nothrow form returns null instead of throwing, which the check below turns into an error
    // code.
    m_controller.reset(new (std::nothrow) Controller());
    if (m_controller == nullptr) {
        zkwebtools::Log(zkwebtools::kLogMajor, "Cannot allocate memory.");
        return kOutOfMemory;
    }
    // Stand-in factories come first: a name keeps the factory it has.
    for (auto& [name, factory] : m_serviceFactories) {
        if (factory != nullptr) {
            m_controller->RegisterServiceFactory(name, std::move(factory));
        }
    }
    m_serviceFactories.clear();
    RegisterStoreService<IOSFakeBilling>(*m_controller, "IOSBilling");
    RegisterStoreService<FederationCRMService>(*m_controller, "FederationCRMService");
    RegisterStoreService<AssetsCRMService>(*m_controller, "AssetsCRMService");
    RegisterStoreService<ZKEcommCRMService>(*m_controller, "ZKEcommCRMService");
    // Must come before the settings are read: it makes the built-in set the default, which
    // "default_ruleset" may then replace.
    AddBuiltInRuleSet();
    m_controller->Initialize(settings);

    const zkwebtools::JsonReader reader(settings);
    if (reader.IsNotNull() && reader.GetValue().isObject()) {
        std::string name;
        // Read into a local first, so a failed read leaves the default name as it was.
        if ((reader >> zkwebtools::ByName<std::string>("default_ruleset", name)) == 0) {
            m_defaultRuleSetName = name;
        }
    }
    // A name from the settings is not replaced by the built-in one when it is unknown:
    // {"default_ruleset":"x"} without a rule set x ends in kNotAvailable, even if the built-in set
    // was added.
    if (!m_controller->IsRuleSetAvailable(m_defaultRuleSetName.c_str())) {
        zkwebtools::Log(zkwebtools::kLogMajor, "Default ruleset %s is not available", m_defaultRuleSetName.c_str());
        ReportStoreError("[Store Init] Default ruleset %s is not available, you must set a valid ruleset",
                         m_defaultRuleSetName.c_str());
        return kNotAvailable;
    }
    // Set only at the very end; until then Refresh and Update refuse to work.
    m_initialized = true;
    return 0;
}

// Failures are reported but not returned. They show up in Initialize, where the availability check
// fails unless another usable rule set is the default.
void Store::AddBuiltInRuleSet()
{
    // The rules are no secret: they are carried as plain JSON text.
    const zkwebtools::JsonReader reader(GetBuiltInRuleSet());
    RuleSet ruleSet;
    if (!reader.IsNotNull() || ruleSet.read(reader) != 0) {
        zkwebtools::Log(zkwebtools::kLogMinor, "Cannot read ruleset %s.", kBuiltInRuleSetName);
        ReportStoreInformation("[Store Init] Cannot read ruleset %s.", kBuiltInRuleSetName);
        return;
    }
    if (m_controller->AddRuleSet(ruleSet) != 0) {
        zkwebtools::Log(zkwebtools::kLogMinor, "Cannot add ruleset %s.", kBuiltInRuleSetName);
        ReportStoreInformation("[Store Init] Cannot add ruleset %s.", kBuiltInRuleSetName);
        return;
    }
    m_defaultRuleSetName = kBuiltInRuleSetName;
    ReportStoreInformation("[Store Init] Added ruleset %s.", kBuiltInRuleSetName);
}

void Store::Update(int32_t elapsedMs)
{
    if (!m_initialized || m_controller == nullptr) {
        return;
    }
    m_controller->Update();
    // Only one poll runs at a time, and the countdown stands still until OnTransaction clears the
    // id.
    if (m_transactionPollId == 0) {
        m_pollCountdownMs -= elapsedMs;
        // Strictly below zero: with 100 ms left and updates of 40 ms, the countdown goes 60, 20,
        // -20 and the third update polls. A countdown of exactly 0 waits for the next update.
        if (m_pollCountdownMs < 0) {
            Start("get_transaction", "", m_transactionPollId, &Store::OnTransaction);
            // Restarted whether or not the command could be started, so a failing poll is retried
            // after a whole period and not on every update. The short period applies while a
            // purchase or restore is outstanding.
            m_pollCountdownMs =
                m_outstandingPurchases > 0 || m_outstandingRestores > 0 ? kShortPollPeriodMs : kPollPeriodMs;
        }
    }
    // The controller is tested again on each round, so a handler that shuts the store down also
    // ends the loop.
    while (m_controller != nullptr && m_controller->HasEvent()) {
        EventHolder event;
        if (m_controller->PopEvent(event) != 0) {
            continue;
        }
        const auto* result = event.GetAs<CommandResultEvent>();
        if (result == nullptr) {
            continue;
        }
        // An event whose id has no handler is dropped.
        const auto handler = m_handlers.find(result->m_id);
        if (handler == m_handlers.end()) {
            continue;
        }
        const Handler call = handler->second;
        // Copied and erased before the call, because a handler may start another command and so
        // change m_handlers, as OnProductList does. It also means each handler runs once at most.
        m_handlers.erase(handler);
        call(*this, *result);
    }
}

// Runs a command under the default rule set. The handler is filed only after the command was
// accepted, which is in time because Update alone takes events off the queue. The caller's mark
// receives the id and is cleared by the handler, not here.
int32_t Store::Start(const char* command, const std::string& data, uint32_t& mark, Handler handler)
{
    uint32_t id = 0;
    const int32_t result = m_controller->ExecuteCommand(m_defaultRuleSetName.c_str(), command, data.c_str(),
                                                        Controller::kDefaultReceiver, id);
    if (result != 0) {
        // No handler would ever clear the mark of a command that never ran.
        mark = 0;
        return result;
    }
    mark = id;
    m_handlers[id] = handler;
    return 0;
}

int32_t Store::Refresh()
{
    if (!m_initialized || m_controller == nullptr) {
        zkwebtools::Log(zkwebtools::kLogMajor, "The store must be initialized.");
        ReportStoreError("[Store Refresh] The store must be initialized before refreshing.");
        return kInvalidState;
    }
    // The earlier refresh is still waiting for OnProductList, so a second one is turned away
    // instead of overwriting its id.
    if (m_refreshCommandId != 0) {
        return kAlreadyRunning;
    }
    return Start("get_product_list", "", m_refreshCommandId, &Store::OnProductList);
}

// Two outcomes share the return value, so read tells them apart. For {"iap_error":7} it returns 7
// with read true, as the text was understood and reports an error of its own; for an unreadable
// text it returns the parse code with read false.
int32_t Store::ParseRefreshResult(const char* failureReport, bool& read) const
{
    const zkwebtools::JsonReader reader(m_refreshResult);
    Result record;
    // Stays the answer when there is no JSON value to read, as before the first refresh has
    // finished.
    int32_t code = kInvalidState;
    if (reader.IsNotNull()) {
        code = record.read(reader);
        if (code == 0) {
            read = true;
            return record.m_errorCode;
        }
    }
    read = false;
    zkwebtools::Log(zkwebtools::kLogMajor, "Cannot parse json : %s", m_refreshResult.c_str());
    ReportStoreError(failureReport, m_refreshResult.c_str());
    return code;
}

// The text is handed out even when it carries an error code; only an unreadable result leaves the
// caller's string unchanged.
int32_t Store::GetRefreshResult(std::string& text) const
{
    bool read = false;
    const int32_t code = ParseRefreshResult("[Store Refresh] Cannot parse the refresh result : %s", read);
    if (read) {
        text = m_refreshResult;
    }
    return code;
}

// The code comes from the refresh result while the text comes from the product data; OnProductList
// stores the two together, so they belong to the same refresh.
int32_t Store::GetData(std::string& text) const
{
    bool read = false;
    const int32_t code = ParseRefreshResult("[Store Get Data] Cannot parse json : %s", read);
    if (read) {
        text = m_productData;
    }
    return code;
}

int32_t Store::PopTransaction(std::string& text)
{
    if (m_pendingTransactions.empty()) {
        return kInvalidState;
    }
    // Transactions leave in the order they arrived. The string is moved out, so the emptied entry
    // has to be popped right after.
    text = std::move(m_pendingTransactions.front());
    m_pendingTransactions.pop_front();
    return 0;
}

int32_t Store::CompleteTransaction(const std::string& transactionText)
{
    if (m_controller == nullptr) {
        return kInvalidState;
    }
    // The id is not kept in a member, so several completions may run side by side, unlike Refresh.
    uint32_t id = 0;
    return Start("complete_transaction", transactionText, id, &Store::OnCompleted);
}

int32_t Store::ReprocessTransaction(const std::string& transactionText)
{
    if (m_controller == nullptr) {
        return kInvalidState;
    }
    uint32_t id = 0;
    return Start("reprocess_transaction", transactionText, id, &Store::OnTransaction);
}

int32_t Store::Shutdown()
{
    // A second call, such as the one from the destructor, finds no controller and only sets the
    // fields again.
    if (m_controller != nullptr) {
        m_controller->Shutdown();
        m_controller.reset();
    }
    m_refreshCommandId = 0;
    m_limitationCheckId = 0;
    m_initialized = false;
    m_pollCountdownMs = kPollPeriodMs;
    return 0;
}

void Store::OnProductList(Store& store, const CommandResultEvent& event)
{
    // Cleared first, so a new Refresh is possible whatever the answer holds.
    store.m_refreshCommandId = 0;
    store.m_refreshResult = event.m_result;
    store.m_productData = event.m_data;
    // Without product data there is nothing to check, and the limitation flag keeps its last
    // value.
    if (!store.m_productData.empty()) {
        store.Start("check_limitations", store.m_productData, store.m_limitationCheckId, &Store::OnLimitations);
    }
}

void Store::OnLimitations(Store& store, const CommandResultEvent& event)
{
    store.m_limitationCheckId = 0;
    const zkwebtools::JsonReader reader(event.m_data);
    if (!reader.IsNotNull()) {
        // An answer without a JSON value switches limitations off, while a readable one without a
        // boolean "enabled" leaves the flag alone: {"enabled":1} changes nothing, as 1 is a
        // number.
        store.m_limitationsEnabled = false;
        return;
    }
    const Json::Value& value = reader.GetValue();
    // The object test has to come first, since isMember may not be asked of a string or number.
    if (value.isObject() && value.isMember("enabled") && value["enabled"].isBool()) {
        store.m_limitationsEnabled = value["enabled"].asBool();
    }
}

void Store::OnTransaction(Store& store, const CommandResultEvent& event)
{
    store.m_transactionPollId = 0;
    // Empty data means the poll found no transaction: the outstanding counts stay, and so does the
    // short poll period they cause.
    if (event.m_data.empty()) {
        return;
    }
    // Both counts drop by one per transaction but never below 0; with 2 purchases and 0 restores
    // outstanding they become 1 and 0. This happens before parsing, so an unreadable transaction
    // counts as well.
    if (store.m_outstandingPurchases > 0) {
        --store.m_outstandingPurchases;
    }
    if (store.m_outstandingRestores > 0) {
        --store.m_outstandingRestores;
    }
    const zkwebtools::JsonReader reader(event.m_data);
    StoreTransactionInfo transaction;
    if (!reader.IsNotNull() || transaction.read(reader) != 0) {
        return;
    }
    // Stamped before the text is made, so the queued JSON carries the time of arrival in place of
    // any timestamp it came with.
    transaction.StampTimestamp();
    std::string text;
    transaction.ToJsonText(text);
    store.m_pendingTransactions.push_back(std::move(text));
}

// Does nothing, but Update calls whatever handler is filed, so the command needs one.
void Store::OnCompleted(Store&, const CommandResultEvent&) {}

const char* Store::GetBuiltInRuleSet()
{
    // Written at build time from the rule table of tools/iapdata.
    static const char* const kBuiltInRuleSet =
#include "iap/BuiltInRuleSet.inc"
        ;
    // Points at a string literal compiled in from the included file; the caller must not free it.
    return kBuiltInRuleSet;
}

}  // namespace iap
