#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oi/BillingMethodArray.h"
#include "oi/OfflineFields.h"

namespace oi {

// One purchasable item of the offline catalogue: a quantity of goods, the
// regular quantity it improves on, its categories and billing methods.
class StoreOfflineItem {
public:
    StoreOfflineItem() = default;
    StoreOfflineItem(const StoreOfflineItem&) = default;
    StoreOfflineItem& operator=(const StoreOfflineItem&) = default;

    // "item", "quantity", "replaced_quantity", "category", "billing_methods"
    // in that order, stopping at the first failure. A failed read is logged
    // ("StoreOfflineItem parse failed ...") and resets the item; a value
    // that reads but is refused, or no valid billing method, gives
    // 0x80000002 unlogged.
    virtual int32_t Parse(const zkwebtools::JsonReader& reader);
    // Nothing reads an item back as JSON: writes nothing, returns 0.
    virtual int32_t Serialize(zkwebtools::JsonWriter& writer) const;
    virtual ~StoreOfflineItem();

    // The name when valid, else null.
    const char* GetName() const;
    uint32_t GetBillingMethodCount() const { return m_billingMethodArray.GetCount(); }
    // Null past the end.
    const BillingMethod* GetBillingMethodAt(uint32_t index) const { return m_billingMethodArray.GetAt(index); }
    // More goods than the regular quantity, which is set and above zero.
    bool HasBonusQuantity() const;
    // Exactly one price and one replaced price, in the same currency.
    bool HasReplacedPrice(const BillingMethod& billingMethod) const;
    // Unsets name and quantities and forgets the categories.
    void Reset();
    // Logs the item and its billing methods at level INFO.
    void Dump() const;

    OfflineText m_name;
    OfflineCount m_quantity;
    OfflineOptionalCount m_regular_quantity;
    // Entries of the "category" value as read; equals m_categories' length
    // for every accepted item.
    uint32_t m_categoryCount = 0;
    std::vector<std::string> m_categories;
    BillingMethodArray m_billingMethodArray;
};

}  // namespace oi
