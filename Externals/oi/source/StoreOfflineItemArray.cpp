/*
 * Reads the "prices" member of a feed into a list of items and searches it. A text that is
 * malformed or has no prices leaves the previous list alone, while an item that fails to parse
 * empties it. The lookups return pointers into the list, which the next successful or failed read
 * of its items invalidates.
 */
#include "oi/StoreOfflineItemArray.h"

#include "RecordSteps.h"
#include "zkwebtools/JsonReader.h"

namespace oi {

StoreOfflineItemArray::~StoreOfflineItemArray() = default;

int32_t StoreOfflineItemArray::ParseText(const std::string& text)
{
    zkwebtools::JsonReader reader;
    const int32_t result = reader.Parse(text);
    if (result != zkwebtools::kResultOk) {
        return result;
    }
    return Parse(reader);
}

int32_t StoreOfflineItemArray::Parse(const zkwebtools::JsonReader& reader)
{
    const zkwebtools::JsonReader prices = reader.GetMember("prices");
    if (!prices.IsNotNull()) {
        return kResultNoItems;
    }
    // Done after the check above, so a feed without prices keeps the items already held.
    Clear();
    for (auto it = prices.begin(); it != prices.end(); ++it) {
        StoreOfflineItem item;
        const int32_t result = (*it) >> item;
        if (result != zkwebtools::kResultOk) {
            records::LogStoreOfflineItemFailure(result, "(*it) >> item");
            // One bad item refuses the whole list, including the good items before it; billing
            // methods and prices, by contrast, are dropped singly.
            Clear();
            return result;
        }
        m_elements.push_back(item);
    }
    return zkwebtools::kResultOk;
}

const StoreOfflineItem* StoreOfflineItemArray::FindItemByName(const std::string& name) const
{
    for (const StoreOfflineItem& item : m_elements) {
        const char* itemName = item.GetName();
        // The match is exact, case included, and the first of several equal names wins.
        if (itemName != nullptr && name == itemName) {
            return &item;
        }
    }
    return nullptr;
}

const StoreOfflineItem* StoreOfflineItemArray::GetItemAt(uint32_t index) const
{
    return index < m_elements.size() ? &m_elements[index] : nullptr;
}

bool StoreOfflineItemArray::HasPromotion() const
{
    for (const StoreOfflineItem& item : m_elements) {
        // Either kind of offer on one item is enough, so the search ends at the first.
        if (item.HasBonusQuantity()) {
            return true;
        }
        for (const BillingMethod& billingMethod : item.m_billingMethodArray.m_elements) {
            if (item.HasReplacedPrice(billingMethod)) {
                return true;
            }
        }
    }
    return false;
}

void StoreOfflineItemArray::Dump() const
{
    for (const StoreOfflineItem& item : m_elements) {
        item.Dump();
    }
}

}  // namespace oi
