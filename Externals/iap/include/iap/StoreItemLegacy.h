#pragma once

#include <cstdint>

#include "iap/BillingMethodArray.h"
#include "iap/RecordFields.h"

namespace zkwebtools {
class JsonReader;
class JsonWriter;
}  // namespace zkwebtools

namespace iap {

// One product of the store's product list: its title, id and description,
// what it gives (amount, type, bonuses) and at least one billing method.
// Other members are kept by name; a null one fails the read.
class StoreItemLegacy {
public:
    StoreItemLegacy() = default;
    StoreItemLegacy(const StoreItemLegacy&) = default;
    StoreItemLegacy& operator=(const StoreItemLegacy&) = default;
    StoreItemLegacy(StoreItemLegacy&&) = default;
    StoreItemLegacy& operator=(StoreItemLegacy&&) = default;

    // A failed member read is logged ("StoreItemLegacy parse failed ...")
    // and resets the fields; a value that reads but is not acceptable gives
    // 0x80000002 without a line.
    virtual int32_t read(const zkwebtools::JsonReader& reader);
    // The fields that are set and acceptable, the billing methods (null
    // when there are none), then the kept members; 0.
    virtual int32_t write(zkwebtools::JsonWriter& writer) const;
    virtual ~StoreItemLegacy();

    // Empties, zeroes and unsets every field; the billing methods and the
    // kept members stay.
    void Reset();

    RequiredText m_name;
    RequiredText m_uid;
    RequiredText m_description;
    OptionalText m_previewPath;
    OptionalText m_tracking_uid;
    OptionalCount m_offline_items_bonus;
    RequiredCount m_amount;
    OptionalCount m_baseAmount;
    OptionalCount m_promoAmountBonus;
    RequiredText m_type;
    OptionalText m_virtualCashType;
    OptionalText m_locale;
    BillingMethodArray m_billingMethodArray;
    ExtendedFieldMap m_extendedFields;
};

}  // namespace iap
