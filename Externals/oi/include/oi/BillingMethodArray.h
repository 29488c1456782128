#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oi/BillingMethod.h"

namespace oi {

// The billing methods of an offline item, in feed order.
class BillingMethodArray {
public:
    BillingMethodArray() = default;
    BillingMethodArray(const BillingMethodArray&) = default;
    BillingMethodArray& operator=(const BillingMethodArray&) = default;

    // As ItemPriceArray: billing methods that fail are dropped, a value that
    // is not an array is logged and gives 0x80000002.
    virtual int32_t ParseText(const std::string& text);
    virtual int32_t Parse(const zkwebtools::JsonReader& reader);
    virtual int32_t Serialize(zkwebtools::JsonWriter& writer) const;
    virtual ~BillingMethodArray();

    uint32_t GetCount() const { return static_cast<uint32_t>(m_elements.size()); }
    // Null past the end.
    const BillingMethod* GetAt(uint32_t index) const;
    void Clear() { m_elements.clear(); }

    std::vector<BillingMethod> m_elements;
};

}  // namespace oi
