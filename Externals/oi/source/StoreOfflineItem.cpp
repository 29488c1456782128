/*
 * Reads one catalogue item from JSON and answers whether it carries an offer. Parse takes the
 * members in a fixed order (name, quantity, replaced quantity, categories, billing methods) and
 * stops at the first one that fails or is refused, so later members are then not read. The two
 * offer checks work on the parsed fields: one compares quantities, the other looks at the price
 * lists of a billing method.
 */
#include "oi/StoreOfflineItem.h"

#include <cstring>

#include "RecordSteps.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/Log.h"

namespace oi {

StoreOfflineItem::~StoreOfflineItem() = default;

int32_t StoreOfflineItem::Parse(const zkwebtools::JsonReader& reader)
{
    using records::LogStoreOfflineItemFailure;
    using records::ReadByName;
    // A failed read resets the item; a value that reads but is refused only
    // stops the read.
    const auto step = [this, &reader](const char* key, auto& field, const char* statement) {
        const int32_t result = ReadByName(reader, key, field, statement, &LogStoreOfflineItemFailure);
        if (result != zkwebtools::kResultOk) {
            Reset();
            return result;
        }
        // A quantity of 0 reads but is not valid, so it ends here with no log line, whereas a
        // missing quantity fails above with one. An absent or null replaced_quantity passes both
        // checks.
        return field.IsValid() ? zkwebtools::kResultOk : zkwebtools::kResultInvalidArgument;
    };
    int32_t result = step("item", m_name, "reader >> zkwebtools::JsonReader::ByName(\"item\", m_name)");
    if (result != zkwebtools::kResultOk) {
        return result;
    }
    result = step("quantity", m_quantity, "reader >> zkwebtools::JsonReader::ByName(\"quantity\", m_quantity)");
    if (result != zkwebtools::kResultOk) {
        return result;
    }
    result = step("replaced_quantity", m_regular_quantity,
                  "reader >> zkwebtools::JsonReader::ByName(\"replaced_quantity\", m_regular_quantity)");
    if (result != zkwebtools::kResultOk) {
        return result;
    }

    // Categories: the entries of an array (or of an object, whose entries
    // have no index and so fail); a single string or number has none.
    const zkwebtools::JsonReader sub_reader = reader.GetMember("category");
    // Emptied before the loop, which appends, so that parsing into a used item does not keep its
    // old categories.
    m_categories.clear();
    m_categoryCount = sub_reader.Size();
    for (auto it = sub_reader.begin(); it != sub_reader.end(); ++it) {
        std::string str;
        // Read by index from the parent, not from the iterator's value: an object such as
        // {"a":"coins"} has entries but no index, and fails here with kResultInvalidState.
        result = sub_reader >> zkwebtools::JsonReader::ByIndex(it.Index(), str);
        if (result != zkwebtools::kResultOk) {
            LogStoreOfflineItemFailure(result, "sub_reader >> zkwebtools::JsonReader::ByIndex(it.index(), str)");
            Reset();
            return result;
        }
        m_categories.push_back(str);
    }

    result = ReadByName(reader, "billing_methods", m_billingMethodArray,
                        "reader >> zkwebtools::JsonReader::ByName(\"billing_methods\", m_billingMethodArray)",
                        &LogStoreOfflineItemFailure);
    if (result != zkwebtools::kResultOk) {
        Reset();
        return result;
    }
    // Invalid billing methods are dropped while the array is read, so the read can succeed with
    // nothing left; an item without a billing method is refused.
    if (m_billingMethodArray.GetCount() == 0) {
        return zkwebtools::kResultInvalidArgument;
    }
    return zkwebtools::kResultOk;
}

int32_t StoreOfflineItem::Serialize(zkwebtools::JsonWriter& /*writer*/) const
{
    return zkwebtools::kResultOk;
}

const char* StoreOfflineItem::GetName() const
{
    return m_name.IsValid() ? m_name.Get().c_str() : nullptr;
}

bool StoreOfflineItem::HasBonusQuantity() const
{
    // The replaced quantity is optional, hence IsSet first. A quantity of 12 over a replaced 10 is
    // a bonus; 10 over 10 is not.
    return m_regular_quantity.IsSet() && m_regular_quantity.Get() > 0 && m_quantity.Get() > m_regular_quantity.Get();
}

bool StoreOfflineItem::HasReplacedPrice(const BillingMethod& billingMethod) const
{
    // With several prices on either side there is no single pair to compare. The amounts play no
    // part: one price each in the same currency is enough.
    if (billingMethod.m_itemPrices.GetCount() != 1 || billingMethod.m_replacedItemPrices.GetCount() != 1) {
        return false;
    }
    const char* current = billingMethod.m_itemPrices.GetCurrencyAt(0);
    const char* replaced = billingMethod.m_replacedItemPrices.GetCurrencyAt(0);
    return current != nullptr && replaced != nullptr && std::strcmp(current, replaced) == 0;
}

void StoreOfflineItem::Reset()
{
    m_name.Reset();
    m_quantity.Reset();
    m_regular_quantity.Reset();
    m_categories.clear();
    // Kept equal to the list, so that a dump of a reset item reads no
    // category that is not there.
    m_categoryCount = 0;
}

void StoreOfflineItem::Dump() const
{
    records::DumpSeparator();
    if (m_name.IsValid()) {
        zkwebtools::Log(zkwebtools::kLogInfo, "item : %s", m_name.Get().c_str());
    }
    if (m_quantity.IsValid()) {
        zkwebtools::Log(zkwebtools::kLogInfo, "m_quantity : %s", m_quantity.ToText().c_str());
    }
    if (m_regular_quantity.IsSet()) {
        zkwebtools::Log(zkwebtools::kLogInfo, "replaced_quantity : %s", m_regular_quantity.ToText().c_str());
    }
    // The count is a field of its own, so the list's size bounds the loop as well.
    for (uint32_t i = 0; i < m_categoryCount && i < m_categories.size(); ++i) {
        zkwebtools::Log(zkwebtools::kLogInfo, "category : %s", m_categories[i].c_str());
    }
    for (const BillingMethod& billingMethod : m_billingMethodArray.m_elements) {
        billingMethod.Dump();
    }
}

}  // namespace oi
