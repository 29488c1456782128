// Hostile texts for the purchase store: the results and data its services
// hand back to its commands. A service of this program answers every request
// with a piece of the input, so the store reads hostile product lists,
// refresh results, limitation answers and transactions, and the popped
// transactions are read as the game reads them. The input is split at zero
// bytes into: refresh result, product data, limitation data, then
// transaction data.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "iap/Controller.h"
#include "iap/Event.h"
#include "iap/Service.h"
#include "iap/Store.h"
#include "iap/TransactionInfoLegacy.h"
#include "zkwebtools/JsonReader.h"

namespace {

volatile size_t sStoreSink = 0;

// The pieces of the current input.
std::vector<std::string> sPieces;

std::string Piece(size_t index)
{
    return index < sPieces.size() ? sPieces[index] : std::string();
}

// Answers each request in the next update: the refresh's last action with
// the hostile result and product data, the limitation check and the
// transaction poll with their hostile data.
class HostileService : public iap::Service {
public:
    int32_t Initialize(const char* name, const char*) override
    {
        m_name = name;
        return 0;
    }
    int32_t Shutdown(int32_t) override { return 0; }
    bool IsInitialized() const override { return true; }
    int32_t SetSetting(const std::string&, const std::string&) override { return 0; }
    int32_t ExecuteRequest(const char* requestName, const char* data, uint32_t requesterId,
                           uint32_t& requestId) override
    {
        requestId = m_nextId++;
        auto event = std::make_unique<iap::ResultEvent>();
        event->m_requestId = requestId;
        event->m_requesterId = requesterId;
        event->m_serviceName = m_name;
        event->m_result = "{\"iap_error\":0}";
        event->m_data = data;
        const std::string request = requestName;
        if (request == "confirm_product_crm") {
            event->m_result = Piece(0);
            event->m_data = Piece(1);
        } else if (request == "check_limitations") {
            event->m_data = Piece(2);
        } else if (request == "verify_transaction") {
            event->m_data = Piece(3 + m_polls++);
        }
        m_waiting.emplace_back(std::move(event));
        return 0;
    }
    int32_t CancelRequest(uint32_t) override { return 0; }
    bool IsRequestSupported(const char*) const override { return true; }
    bool HasRequest(uint32_t) const override { return !m_waiting.empty(); }
    int32_t Update() override
    {
        while (!m_waiting.empty()) {
            m_events.emplace_back(std::move(m_waiting.front()));
            m_waiting.pop_front();
        }
        return 0;
    }
    bool HasEvent() const override { return !m_events.empty(); }
    int32_t PopEvent(iap::EventHolder& out) override
    {
        if (m_events.empty()) {
            return static_cast<int32_t>(0x80000003u);
        }
        out = std::move(m_events.front());
        m_events.pop_front();
        return 0;
    }

private:
    uint32_t m_nextId = 1;
    size_t m_polls = 0;
    std::deque<iap::EventHolder> m_waiting;
    std::deque<iap::EventHolder> m_events;
};

class HostileFactory : public iap::ServiceFactory {
public:
    int32_t Create(iap::Service*& out) override
    {
        out = new HostileService();
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sPieces.clear();
    std::string piece;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            sPieces.push_back(piece);
            piece.clear();
        } else {
            piece += static_cast<char>(data[i]);
        }
    }
    sPieces.push_back(piece);

    iap::Store store;
    for (const char* name : {"IOSBilling", "FederationCRMService", "AssetsCRMService", "ZKEcommCRMService"}) {
        store.SetServiceFactory(name, std::make_unique<HostileFactory>());
    }
    if (store.Initialize(R"({"default_ruleset":"ios_ios_v2"})") != 0) {
        return 0;
    }
    store.Refresh();
    // Each poll is due after a period; a few updates settle each command.
    for (int poll = 0; poll < 3; ++poll) {
        store.Update(iap::Store::kPollPeriodMs + 1);
        for (int step = 0; step < 4; ++step) {
            store.Update(0);
        }
    }
    std::string text;
    sStoreSink = sStoreSink + static_cast<size_t>(store.GetData(text)) + text.size();
    sStoreSink = sStoreSink + static_cast<size_t>(store.GetRefreshResult(text)) + text.size();
    sStoreSink = sStoreSink + (store.GetLimitationsEnabled() ? 1u : 0u);
    while (store.HasTransaction()) {
        if (store.PopTransaction(text) != 0) {
            break;
        }
        iap::TransactionInfoLegacy transaction;
        sStoreSink = sStoreSink + static_cast<size_t>(transaction.read(zkwebtools::JsonReader(text)));
        store.CompleteTransaction(text);
    }
    store.Update(0);
    return 0;
}
