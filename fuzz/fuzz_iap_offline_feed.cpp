// Hostile initial feeds read by the offline store: the whole store as the
// game's feed loader starts it (twice, so that a failed read is replaced),
// the item list with its queries and dumps, billing methods and prices on
// their own and written back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "oi/OfflineStore.h"
#include "oi/PromotionOI.h"
#include "oi/StoreOfflineItemArray.h"

namespace {

volatile size_t sFeedSink = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    oi::OfflineStore* store = oi::OfflineStore::GetInstance();
    store->Init(text);
    store->Init(text);
    oi::OfflineStore::DestroyInstance();
    oi::CallLog().clear();

    oi::StoreOfflineItemArray items;
    if (items.ParseText(text) == 0) {
        sFeedSink = sFeedSink + items.GetCount() + (items.HasPromotion() ? 1 : 0);
        items.Dump();
        for (const oi::StoreOfflineItem& item : items.m_elements) {
            const oi::StoreOfflineItem* found = items.FindItemByName(item.m_name.Get());
            sFeedSink = sFeedSink + (found != nullptr ? found->GetBillingMethodCount() : 0);
            for (uint32_t i = 0; i < item.GetBillingMethodCount(); ++i) {
                std::string json;
                item.GetBillingMethodAt(i)->ToJsonText(json);
                sFeedSink = sFeedSink + json.size() + (item.HasReplacedPrice(*item.GetBillingMethodAt(i)) ? 1 : 0);
            }
        }
    }
    oi::PromotionOI promotion;
    sFeedSink = sFeedSink + static_cast<size_t>(promotion.ParseText(text) == 0);

    oi::BillingMethodArray methods;
    if (methods.ParseText(text) == 0) {
        for (const oi::BillingMethod& method : methods.m_elements) {
            method.Dump();
        }
    }
    oi::ItemPriceArray prices;
    if (prices.ParseText(text) == 0 && prices.GetCount() > 0) {
        std::string json;
        prices.GetAt(0)->ToJsonText(json);
        sFeedSink = sFeedSink + json.size();
    }
    return 0;
}
