/*
 * Reads a shop item from JSON into checked fields and writes it back. Known keys go to typed
 * members, and whatever is left goes to m_extendedFields, so keys this code does not know survive
 * a round trip. Reading stops at the first member that cannot be read or is refused by its check,
 * while writing leaves out fields that are unset or not accepted.
 */
#include "iap/StoreItemLegacy.h"

#include "RecordRead.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace iap {

namespace {

// Must name each key that read takes into a typed member. A key missing here would also land in
// m_extendedFields, and write would then put it out twice.
constexpr const char* kStoreItemExcluded[] = {
    "title",
    "id",
    "description",
    "preview",
    "amount",
    "base_amount",
    "promo_amount",
    "type",
    "virtual_cash_type",
    "locale",
    "billing_methods",
    "tracking_uid",
    "offline_items_bonus",
};

void LogStoreItemFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(zkwebtools::kLogMinor, "StoreItemLegacy parse failed [0x%8x] on : %s\n",
                    static_cast<unsigned>(code), statement);
}

}  // namespace

StoreItemLegacy::~StoreItemLegacy() = default;

int32_t StoreItemLegacy::read(const zkwebtools::JsonReader& reader)
{
    // A failed read resets the fields; the check, where a member has one,
    // only stops the read.
    const auto readField = [this, &reader](const char* key, const char* memberName, auto& field) {
        const int32_t result = records::ReadMember(reader, "reader", key, memberName, field, &LogStoreItemFailure);
        if (result != 0) {
            Reset();
        }
        return result;
    };
    // Read first, then checked: a read error is returned as it is, and a value that was read but
    // is refused becomes kResultInvalidArgument. That second case is not logged and keeps the
    // fields read so far.
    const auto checked = [&readField](const char* key, const char* memberName, auto& field) {
        const int32_t result = readField(key, memberName, field);
        return result != 0 || field.IsValid() ? result : zkwebtools::kResultInvalidArgument;
    };
    int32_t result = 0;
    // The || chain stops at the first nonzero result, which stays in result for the return. If
    // "id" fails, "description" and all later keys are never read. "tracking_uid" and
    // "billing_methods" go through readField and so have no validity check in this chain.
    if ((result = checked("title", "m_name", m_name)) != 0 || (result = checked("id", "m_uid", m_uid)) != 0 ||
        (result = checked("description", "m_description", m_description)) != 0 ||
        (result = checked("preview", "m_previewPath", m_previewPath)) != 0 ||
        (result = readField("tracking_uid", "m_tracking_uid", m_tracking_uid)) != 0 ||
        (result = checked("offline_items_bonus", "m_offline_items_bonus", m_offline_items_bonus)) != 0 ||
        (result = checked("amount", "m_amount", m_amount)) != 0 ||
        (result = checked("base_amount", "m_baseAmount", m_baseAmount)) != 0 ||
        (result = checked("promo_amount", "m_promoAmountBonus", m_promoAmountBonus)) != 0 ||
        (result = checked("type", "m_type", m_type)) != 0 ||
        (result = checked("virtual_cash_type", "m_virtualCashType", m_virtualCashType)) != 0 ||
        (result = checked("locale", "m_locale", m_locale)) != 0 ||
        (result = readField("billing_methods", "m_billingMethodArray", m_billingMethodArray)) != 0) {
        return result;
    }
    // An item needs at least one billing method; an empty list is refused even though it was read
    // without error.
    if (m_billingMethodArray.empty()) {
        return zkwebtools::kResultInvalidArgument;
    }
    // Comes last, so the leftovers are collected only for an item whose known members all passed.
    result = records::ReadExtended(reader, "reader", kStoreItemExcluded, "excluded", "m_extendedFields",
                                   m_extendedFields, &LogStoreItemFailure);
    if (result != 0) {
        Reset();
    }
    return result;
}

int32_t StoreItemLegacy::write(zkwebtools::JsonWriter& writer) const
{
    using zkwebtools::JsonWriter;
    // The result of each single write is not looked at, so one member cannot keep the others from
    // being written.
    const auto put = [&writer](const char* key, const auto& field) {
        if (records::IsSetAndAccepted(field)) {
            writer << JsonWriter::ByName(key, field);
        }
    };
    put("title", m_name);
    put("id", m_uid);
    put("description", m_description);
    put("preview", m_previewPath);
    put("tracking_uid", m_tracking_uid);
    put("offline_items_bonus", m_offline_items_bonus);
    put("amount", m_amount);
    put("base_amount", m_baseAmount);
    put("promo_amount", m_promoAmountBonus);
    put("type", m_type);
    put("virtual_cash_type", m_virtualCashType);
    put("locale", m_locale);
    // Written without the test used above, so the key appears even for an empty list.
    writer << JsonWriter::ByName("billing_methods", m_billingMethodArray);
    writer << m_extendedFields;
    return 0;
}

// Puts the single-value fields back to unset, so write leaves them out until they are read again.
void StoreItemLegacy::Reset()
{
    m_name.Reset();
    m_uid.Reset();
    m_description.Reset();
    m_previewPath.Reset();
    m_tracking_uid.Reset();
    m_offline_items_bonus.Reset();
    m_amount.Reset();
    m_baseAmount.Reset();
    m_promoAmountBonus.Reset();
    m_type.Reset();
    m_virtualCashType.Reset();
    m_locale.Reset();
}

}  // namespace iap
