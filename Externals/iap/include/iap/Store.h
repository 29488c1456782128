#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace iap {

// The purchase store. Until its network side lands it holds what it is told
// and records every call, in order, as one line of its call log ("Update 33",
// "Initialize <configuration>", "CompleteTransaction <id>", ...): the
// configuration it was given, the transactions queued for it, and a
// transaction poll every 30 seconds of the time its updates add up.
class Store {
public:
    static constexpr int64_t kPollPeriodMs = 30000;

    // Elapsed milliseconds since the last update.
    void Update(int32_t elapsedMs);
    // Answers the result set with SetInitializeResult (0 at start).
    int32_t Initialize(const std::string& configuration);
    int32_t Refresh();
    bool IsInitialized() const { return m_initialized; }
    int32_t GetData(std::string& text) const;
    void GetRefreshResult(std::string& text) const;
    bool HasTransaction() const { return !m_transactions.empty(); }
    // The oldest transaction's JSON text; 0 when there was one.
    int32_t PopTransaction(std::string& text);
    void CompleteTransaction(const std::string& transactionId);
    void ReprocessTransaction(const std::string& transactionId);

    // What the store is told to answer.
    void PushTransaction(const std::string& text) { m_transactions.push_back(text); }
    void SetInitializeResult(int32_t result) { m_initializeResult = result; }
    void SetRefreshResult(int32_t result, const std::string& text);
    void SetData(int32_t result, const std::string& text);
    void SetInitialized(bool initialized) { m_initialized = initialized; }

    const std::vector<std::string>& GetCallLog() const { return m_callLog; }
    void ClearCallLog() { m_callLog.clear(); }
    const std::string& GetConfiguration() const { return m_configuration; }
    int32_t GetPollCount() const { return m_pollCount; }

private:
    std::vector<std::string> m_callLog;
    std::deque<std::string> m_transactions;
    std::string m_configuration;
    int32_t m_initializeResult = 0;
    int32_t m_refreshResult = 0;
    std::string m_refreshText;
    int32_t m_dataResult = 0;
    std::string m_dataText;
    bool m_initialized = false;
    int64_t m_sincePollMs = 0;
    int32_t m_pollCount = 0;
};

}  // namespace iap
