/*
 * Stands in for a purchase store with answers set by the test. The setters fix the results, texts
 * and flags that the store interface then returns, and transactions wait in a queue until
 * PopTransaction takes them, first in, first out. Calls that act on the store add a line to the
 * log, while the const queries leave none.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "iap/Store.h"

namespace game::test {

// A purchase store that answers what it is told and records every call, in
// order, as one line ("Update 33", "Initialize <settings>",
// "CompleteTransaction <text>", ...), with a transaction poll ("Poll") every
// 30 seconds of the time its updates add up.
class RecordingStore : public iap::Store {
public:
    void Update(int32_t elapsedMs) override
    {
        m_callLog.push_back("Update " + std::to_string(elapsedMs));
        // A negative step is logged but does not turn the clock back.
        m_sincePollMs += elapsedMs > 0 ? elapsedMs : 0;
        if (m_sincePollMs >= kPollPeriodMs) {
            // The rest is carried over: 20000 and then 15000 ms give one poll with 5000 ms kept. A
            // single long step also polls just once, so 70000 ms leaves 40000 for the next call.
            m_sincePollMs -= kPollPeriodMs;
            ++m_pollCount;
            m_callLog.emplace_back("Poll");
        }
    }
    int32_t Initialize(const char* settings) override
    {
        // A null settings pointer is recorded as empty text. The call does not set m_initialized,
        // which changes only through SetInitialized.
        m_configuration = settings != nullptr ? settings : "";
        m_callLog.push_back("Initialize " + m_configuration);
        return m_initializeResult;
    }
    int32_t Refresh() override
    {
        m_callLog.emplace_back("Refresh");
        return m_refreshResult;
    }
    bool IsInitialized() const override { return m_initialized; }
    bool IsRefreshing() const override { return m_refreshing; }
    int32_t GetData(std::string& text) const override
    {
        text = m_dataText;
        return m_dataResult;
    }
    int32_t GetRefreshResult(std::string& text) const override
    {
        // The text is handed over whatever the result is. Refresh returns this same result, so
        // SetRefreshResult changes both answers.
        text = m_refreshText;
        return m_refreshResult;
    }
    bool HasTransaction() const override { return !m_transactions.empty(); }
    int32_t PopTransaction(std::string& text) override
    {
        // An empty queue leaves the caller's text as it was and adds nothing to the log.
        if (m_transactions.empty()) {
            return kInvalidState;
        }
        text = std::move(m_transactions.front());
        m_transactions.pop_front();
        m_callLog.push_back("PopTransaction " + text);
        return 0;
    }
    int32_t CompleteTransaction(const std::string& transactionText) override
    {
        // Only logged: the queue is not touched, as PopTransaction has already removed the entry.
        m_callLog.push_back("CompleteTransaction " + transactionText);
        return 0;
    }
    int32_t ReprocessTransaction(const std::string& transactionText) override
    {
        m_callLog.push_back("ReprocessTransaction " + transactionText);
        return 0;
    }

    // What the store is told to answer.
    void PushTransaction(const std::string& text) { m_transactions.push_back(text); }
    void SetInitializeResult(int32_t result) { m_initializeResult = result; }
    void SetRefreshResult(int32_t result, const std::string& text)
    {
        m_refreshResult = result;
        m_refreshText = text;
    }
    void SetData(int32_t result, const std::string& text)
    {
        m_dataResult = result;
        m_dataText = text;
    }
    void SetInitialized(bool initialized) { m_initialized = initialized; }
    void SetRefreshing(bool refreshing) { m_refreshing = refreshing; }

    const std::vector<std::string>& GetCallLog() const { return m_callLog; }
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
    bool m_refreshing = false;
    int64_t m_sincePollMs = 0;
    int32_t m_pollCount = 0;
};

}  // namespace game::test
