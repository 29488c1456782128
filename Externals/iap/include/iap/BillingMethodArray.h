#pragma once

#include <cstdint>
#include <string>

#include "iap/BillingMethod.h"
#include "iap/RecordList.h"

namespace iap {

// The billing methods of a product, in order; invalid ones are left out
// when reading.
class BillingMethodArray : public RecordList<BillingMethod> {
public:
    BillingMethodArray() = default;
    BillingMethodArray(const BillingMethodArray&) = default;
    BillingMethodArray& operator=(const BillingMethodArray&) = default;
    BillingMethodArray(BillingMethodArray&&) = default;
    BillingMethodArray& operator=(BillingMethodArray&&) = default;

    // Empties the list, then parses the text (0x80000002 when it is not
    // JSON) and reads it.
    virtual int32_t ReadText(const std::string& text);
    // Empties the list; a value that is neither an array nor null is logged
    // ("BillingMethods expected a json array") and gives 0x80000002. Every
    // element that reads is appended; null gives an empty list. 0.
    virtual int32_t read(const zkwebtools::JsonReader& reader);
    // The elements as an array, up to the first that fails; an empty list
    // writes nothing. 0.
    virtual int32_t write(zkwebtools::JsonWriter& writer) const;
    virtual ~BillingMethodArray();
};

}  // namespace iap
