#pragma once

#include <cstdint>
#include <string>

#include "iap/RecordFields.h"

namespace zkwebtools {
class JsonReader;
class JsonWriter;
}  // namespace zkwebtools

namespace iap {

// One way to pay for a product: its kind and name, the currency, the price
// (above 0.0) with its display text, and an optional replaced price. Other
// members are kept by name; a null one fails the read.
class BillingMethod {
public:
    BillingMethod() = default;
    BillingMethod(const BillingMethod&) = default;
    BillingMethod& operator=(const BillingMethod&) = default;
    BillingMethod(BillingMethod&&) = default;
    BillingMethod& operator=(BillingMethod&&) = default;

    // A failed member read is logged ("BillingMethod parse failed ...") and
    // resets the record; a member that reads but is not acceptable gives
    // 0x80000002 without a line, the members before it kept.
    virtual int32_t read(const zkwebtools::JsonReader& reader);
    // The members that are set and acceptable, then the kept ones; 0.
    virtual int32_t write(zkwebtools::JsonWriter& writer) const;
    // Empties, zeroes and unsets the eight fields; the kept members stay.
    virtual void Reset();
    // The record's compact JSON text, a line feed at the end; 0.
    virtual int32_t ToJsonText(std::string& text) const;
    virtual ~BillingMethod();

    // The text of m_type or m_name when set and not empty, else null.
    const char* GetTypeText() const;
    const char* GetNameText() const;

    RequiredText m_type;
    RequiredText m_name;
    RequiredText m_currency;
    RequiredText m_currency_symbol;
    RequiredPrice m_price;
    RequiredText m_display_price;
    OptionalPrice m_replaced_price;
    OptionalText m_replaced_display_price;
    ExtendedFieldMap m_extendedFields;
};

}  // namespace iap
