#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oi/ItemPrice.h"

namespace oi {

// The prices of a billing method, in feed order.
class ItemPriceArray {
public:
    ItemPriceArray() = default;
    ItemPriceArray(const ItemPriceArray&) = default;
    ItemPriceArray& operator=(const ItemPriceArray&) = default;

    // Empties the list, then reads the text's array; text that does not
    // parse gives 0x80000002 with the list empty.
    virtual int32_t ParseText(const std::string& text);
    // Reads a JSON array of prices; prices that fail are dropped and the
    // read still succeeds. A value that is not an array is logged and gives
    // 0x80000002.
    virtual int32_t Parse(const zkwebtools::JsonReader& reader);
    // The prices as a JSON array (nothing for an empty list); always 0.
    virtual int32_t Serialize(zkwebtools::JsonWriter& writer) const;
    virtual ~ItemPriceArray();

    uint32_t GetCount() const { return static_cast<uint32_t>(m_elements.size()); }
    // Null past the end.
    const ItemPrice* GetAt(uint32_t index) const;
    // The currency of the price at index; null past the end or when the
    // currency is not valid.
    const char* GetCurrencyAt(uint32_t index) const;
    void Clear() { m_elements.clear(); }

    std::vector<ItemPrice> m_elements;
};

}  // namespace oi
