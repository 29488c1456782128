#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace iap {

class Controller;
class CommandResultEvent;
class ServiceFactory;

// The front object of the purchase client. It does no network work itself:
// every operation that reaches the back end starts a named command on its
// controller under the default rule set, and Update hands each finished
// command to the handler kept for its id. It also registers the four store
// services, adds its built-in rule set and polls for transactions every 30
// seconds of its updates. Main thread only, no locks.
//
// The operations are virtual so that the game's tests can stand a recording
// store in its place.
class Store {
public:
    // Result codes of the store.
    static constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80000002u);
    static constexpr int32_t kInvalidState = static_cast<int32_t>(0x80000003u);
    static constexpr int32_t kAlreadyRunning = static_cast<int32_t>(0x80000004u);
    static constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x80000005u);
    static constexpr int32_t kNotAvailable = static_cast<int32_t>(0x80000007u);

    static constexpr int32_t kPollPeriodMs = 30000;
    // The poll period while an outstanding counter is above zero.
    static constexpr int32_t kShortPollPeriodMs = 1000;
    // The rule set name before the settings choose one.
    static constexpr const char* kBuiltInRuleSetName = "ios_ios";

    // Called with the store and the finished command's event.
    using Handler = void (*)(Store& store, const CommandResultEvent& event);

    Store();
    virtual ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Creates the controller, registers the services, adds the built-in rule
    // set and initialises the services with the settings (a JSON object as
    // text; its "default_ruleset" names the rule set of every command). 0;
    // kInvalidState when initialised already, kInvalidArgument without
    // settings, kOutOfMemory, kNotAvailable when the default rule set is not.
    virtual int32_t Initialize(const char* settings);
    int32_t Initialize(const std::string& settings) { return Initialize(settings.c_str()); }
    // Elapsed milliseconds since the last update: runs the controller, polls
    // for transactions and dispatches the finished commands.
    virtual void Update(int32_t elapsedMs);
    // Starts "get_product_list": the controller's code; kInvalidState before
    // initialisation, kAlreadyRunning while a refresh is outstanding.
    virtual int32_t Refresh();
    virtual bool IsRefreshing() const { return m_refreshCommandId != 0; }
    virtual bool IsInitialized() const { return m_initialized; }
    // The last refresh's "iap_error" with its result text / product data
    // written out; on an unreadable result the text is left as it was.
    virtual int32_t GetRefreshResult(std::string& text) const;
    virtual int32_t GetData(std::string& text) const;
    virtual bool HasTransaction() const { return !m_pendingTransactions.empty(); }
    // 0 with the oldest pending transaction's text; kInvalidState when none.
    virtual int32_t PopTransaction(std::string& text);
    // Start "complete_transaction" / "reprocess_transaction" with the
    // transaction text: the controller's code; kInvalidState without one.
    virtual int32_t CompleteTransaction(const std::string& transactionText);
    virtual int32_t ReprocessTransaction(const std::string& transactionText);
    // Destroys the controller and returns to not initialised; 0.
    virtual int32_t Shutdown();

    // A factory to use for the service of that name in place of the
    // store's own (taken at the next Initialize).
    void SetServiceFactory(const std::string& name, std::unique_ptr<ServiceFactory> factory);

    const std::string& GetDefaultRuleSetName() const { return m_defaultRuleSetName; }
    bool GetLimitationsEnabled() const { return m_limitationsEnabled; }
    bool IsPolling() const { return m_transactionPollId != 0; }
    const Controller* GetController() const { return m_controller.get(); }
    Controller* GetController() { return m_controller.get(); }

    // The rule set the store adds at initialisation, as JSON text.
    static const char* GetBuiltInRuleSet();

private:
    // Starts a command under the default rule set; on success the handler
    // waits for its id. A start that fails leaves `mark` at 0, so refreshing
    // and polling go on.
    int32_t Start(const char* command, const std::string& data, uint32_t& mark, Handler handler);
    void AddBuiltInRuleSet();
    // The refresh result's "iap_error" with `read` set; the failure's code,
    // logged and reported, otherwise.
    int32_t ParseRefreshResult(const char* failureReport, bool& read) const;

    static void OnProductList(Store& store, const CommandResultEvent& event);
    static void OnLimitations(Store& store, const CommandResultEvent& event);
    static void OnTransaction(Store& store, const CommandResultEvent& event);
    static void OnCompleted(Store& store, const CommandResultEvent& event);

    std::unique_ptr<Controller> m_controller;
    uint32_t m_refreshCommandId = 0;
    uint32_t m_limitationCheckId = 0;
    std::string m_refreshResult;
    std::string m_productData;
    uint32_t m_transactionPollId = 0;
    int32_t m_pollCountdownMs = kPollPeriodMs;
    std::deque<std::string> m_pendingTransactions;
    std::map<uint32_t, Handler> m_handlers;
    std::string m_defaultRuleSetName;
    int32_t m_outstandingPurchases = 0;
    int32_t m_outstandingRestores = 0;
    bool m_initialized = false;
    bool m_limitationsEnabled = false;
    // Factories standing in for the store's own services.
    std::map<std::string, std::unique_ptr<ServiceFactory>> m_serviceFactories;
};

}  // namespace iap
