#include "iap/Store.h"

#include <utility>

namespace iap {

void Store::Update(int32_t elapsedMs)
{
    m_callLog.push_back("Update " + std::to_string(elapsedMs));
    m_sincePollMs += elapsedMs > 0 ? elapsedMs : 0;
    if (m_sincePollMs >= kPollPeriodMs) {
        m_sincePollMs -= kPollPeriodMs;
        ++m_pollCount;
        m_callLog.emplace_back("Poll");
    }
}

int32_t Store::Initialize(const std::string& configuration)
{
    m_callLog.push_back("Initialize " + configuration);
    m_configuration = configuration;
    return m_initializeResult;
}

int32_t Store::Refresh()
{
    m_callLog.emplace_back("Refresh");
    return m_refreshResult;
}

int32_t Store::GetData(std::string& text) const
{
    text = m_dataText;
    return m_dataResult;
}

void Store::GetRefreshResult(std::string& text) const
{
    text = m_refreshText;
}

int32_t Store::PopTransaction(std::string& text)
{
    if (m_transactions.empty()) {
        return -1;
    }
    text = std::move(m_transactions.front());
    m_transactions.pop_front();
    m_callLog.push_back("PopTransaction " + text);
    return 0;
}

void Store::CompleteTransaction(const std::string& transactionId)
{
    m_callLog.push_back("CompleteTransaction " + transactionId);
}

void Store::ReprocessTransaction(const std::string& transactionId)
{
    m_callLog.push_back("ReprocessTransaction " + transactionId);
}

void Store::SetRefreshResult(int32_t result, const std::string& text)
{
    m_refreshResult = result;
    m_refreshText = text;
}

void Store::SetData(int32_t result, const std::string& text)
{
    m_dataResult = result;
    m_dataText = text;
}

}  // namespace iap
