#pragma once

#include <cstdint>
#include <string>

#include "oi/ItemPriceArray.h"
#include "oi/OfflineFields.h"

namespace oi {

// One way to pay for an offline item: its kind, its name, its prices and
// the prices it replaces (shown struck through in a promotion).
class BillingMethod {
public:
    BillingMethod() = default;
    BillingMethod(const BillingMethod&) = default;
    BillingMethod& operator=(const BillingMethod&) = default;

    // "type", "name" (both not empty), "price" (at least one valid price)
    // and "replaced_price" (optional, its failures ignored). A failed read is
    // logged ("BillingMethod parse failed ...") and clears the record.
    virtual int32_t Parse(const zkwebtools::JsonReader& reader);
    // "type", "name", "price" and "replaced_price" (null when empty); 0.
    virtual int32_t Serialize(zkwebtools::JsonWriter& writer) const;
    virtual void Clear();
    // The compact JSON text of Serialize, a line feed at the end; 0.
    virtual int32_t ToJsonText(std::string& text) const;
    virtual ~BillingMethod();

    // Logs the record and its prices at level INFO.
    void Dump() const;

    OfflineText m_name;
    OfflineText m_type;
    ItemPriceArray m_itemPrices;
    ItemPriceArray m_replacedItemPrices;
};

}  // namespace oi
