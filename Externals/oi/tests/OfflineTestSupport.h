#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RecordingLogSink.h"
#include "oi/OfflineStore.h"
#include "zkwebtools/Result.h"

namespace oi {

// Reads the store's catalogue, which the game itself never looks at.
struct OfflineStoreInspector {
    static const StoreOfflineItemArray* Items(const OfflineStore& store) { return store.m_items.get(); }
    static const PromotionOI* Promotion(const OfflineStore& store) { return store.m_promotion.get(); }
    static bool Initialized(const OfflineStore& store) { return store.m_initialized; }
};

}  // namespace oi

namespace oi::test {

// The printed lines of one level.
inline std::vector<std::string> LinesAt(const zkwebtools::test::RecordingLogSink& sink, uint32_t level)
{
    std::vector<std::string> out;
    for (const auto& line : sink.lines) {
        if (line.level == level) {
            out.push_back(line.text);
        }
    }
    return out;
}

inline std::vector<std::string> ItemNames(const StoreOfflineItemArray& items)
{
    std::vector<std::string> names;
    for (const StoreOfflineItem& item : items.m_elements) {
        const char* name = item.GetName();
        names.push_back(name != nullptr ? name : "(null)");
    }
    return names;
}

// A billing method of one price, as the feeds write them.
inline std::string Card(const char* currency = "USD", const char* price = "1.99")
{
    return std::string("{\"type\":\"platform\",\"name\":\"card\",\"price\":[{\"currency\":\"") + currency +
           "\",\"price\":" + price + "}]}";
}

inline std::string Item(const std::string& name, int quantity, const std::string& extra = "")
{
    return "{\"item\":\"" + name + "\",\"quantity\":" + std::to_string(quantity) + extra + ",\"billing_methods\":[" +
           Card() + "]}";
}

}  // namespace oi::test
