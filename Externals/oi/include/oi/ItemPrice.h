#pragma once

#include <cstdint>
#include <string>

#include "oi/OfflineFields.h"

namespace zkwebtools {
class JsonReader;
class JsonWriter;
}  // namespace zkwebtools

namespace oi {

// One price of a billing method: a currency and an amount.
class ItemPrice {
public:
    ItemPrice() = default;
    ItemPrice(const ItemPrice&) = default;
    ItemPrice& operator=(const ItemPrice&) = default;

    // "currency" (not empty) then "price" (not negative; 0 is accepted). A
    // failed read is logged ("ItemPrice parse failed ...") and clears the
    // record; a value that reads but is refused gives 0x80000002 unlogged.
    virtual int32_t Parse(const zkwebtools::JsonReader& reader);
    // "currency" and "price" when set; always 0.
    virtual int32_t Serialize(zkwebtools::JsonWriter& writer) const;
    virtual void Clear();
    // The compact JSON text of Serialize, a line feed at the end; 0.
    virtual int32_t ToJsonText(std::string& text) const;
    virtual ~ItemPrice();

    // The currency when valid, else null.
    const char* GetCurrency() const;
    // Logs the record at level INFO.
    void Dump() const;

    OfflineText m_currency;
    OfflinePrice m_price;
};

}  // namespace oi
