/*
 * Reads and writes a transaction record whose item is a nested JSON object, on top of the members
 * the base TransactionInfo handles. read runs the base first, then collects members outside the
 * excluded lists into two maps, one for the record and one for the item, so that write can put
 * them back. The item is optional: without it the read ends early with success. After a failed
 * member read, Reset clears the item fields.
 */
#include "iap/TransactionInfoLegacy.h"

#include "RecordRead.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace iap {

namespace {

// A name that is not listed here goes into m_extendedFields. GetTransactionId counts on that for
// "transaction_id", so listing it here would leave that method with an empty string.
constexpr const char* kLegacyExcludedField[] = {
    "content_id",   "payment_state", "transaction_state", "billing_type", "billing_name", "error",
    "error_string", "message",       "process_count",     "timestamp",    "item_id",      "item",
};
// "virtual_cash_type" is read into m_subtype and still kept here, so the
// extended value is the one written back.
constexpr const char* kLegacyExcludedItemField[] = {"id", "type", "subtype", "amount"};

// Has the signature of records::FailureLog, so read can hand it to the record helpers. The cast
// shows a negative code by its bits, -5 as fffffffb.
void LogLegacyFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(zkwebtools::kLogMinor, "StoreTransactionInfoLegacy parse failed [0x%8x] on : %s\n",
                    static_cast<unsigned>(code), statement);
}

}  // namespace

TransactionInfoLegacy::~TransactionInfoLegacy() = default;

int32_t TransactionInfoLegacy::read(const zkwebtools::JsonReader& reader)
{
    using records::ReadMember;
    const records::FailureLog log = &LogLegacyFailure;
    int32_t result = TransactionInfo::read(reader);
    if (result != 0) {
        log(result, "TransactionInfo::read(reader)");
        Reset();
        return result;
    }
    result = records::ReadExtended(reader, "reader", kLegacyExcludedField, "excludedField", "m_extendedFields",
                                   m_extendedFields, log);
    if (result != 0) {
        Reset();
        return result;
    }
    const zkwebtools::JsonReader itemReader = reader.GetMember("item");
    // A record without an item, or with a null one, is complete at this point; item_id is then not
    // read even if it is present.
    if (!itemReader.IsNotNull()) {
        return 0;
    }
    result = ReadMember(reader, "reader", "item_id", "m_contentId", m_contentId, log);
    if (result != 0) {
        Reset();
        return result;
    }
    if (!m_contentId.IsValid()) {
        return zkwebtools::kResultInvalidArgument;
    }
    // Each item text, once read, must be absent or not empty.
    const auto itemText = [this, &itemReader, log](const char* key, const char* memberName, OptionalText& field) {
        const int32_t read = ReadMember(itemReader, "itemReader", key, memberName, field, log);
        if (read != 0) {
            Reset();
            return read;
        }
        return field.IsValid() ? 0 : zkwebtools::kResultInvalidArgument;
    };
    // The first non-zero result stops the chain, so type is not read after a bad id, and result
    // holds the code to return. m_subtype is filled from virtual_cash_type, not from subtype.
    if ((result = itemText("id", "m_itemId", m_itemId)) != 0 || (result = itemText("type", "m_type", m_type)) != 0 ||
        (result = itemText("virtual_cash_type", "m_subtype", m_subtype)) != 0) {
        return result;
    }
    result = ReadMember(itemReader, "itemReader", "amount", "m_amount", m_amount, log);
    // Both steps share the Reset below: a bad amount skips the extended item fields and still gets
    // there.
    if (result == 0) {
        result = records::ReadExtended(itemReader, "itemReader", kLegacyExcludedItemField, "excludedItemField",
                                       "m_extendedItemFields", m_extendedItemFields, log);
    }
    if (result != 0) {
        Reset();
    }
    return result;
}

int32_t TransactionInfoLegacy::write(zkwebtools::JsonWriter& writer) const
{
    using records::IsSetAndAccepted;
    using zkwebtools::JsonWriter;
    TransactionInfo::write(writer);
    if (m_contentId.IsSet()) {
        writer << JsonWriter::ByName("item_id", m_contentId);
    }
    // The whole item object hangs on the id: without an accepted one, the type, amount, subtype
    // and extended item fields are left out too.
    if (IsSetAndAccepted(m_itemId)) {
        JsonWriter item = writer.Member("item");
        item << JsonWriter::ByName("id", m_itemId);
        if (IsSetAndAccepted(m_type)) {
            item << JsonWriter::ByName("type", m_type);
        }
        if (m_amount.IsSet()) {
            item << JsonWriter::ByName("amount", m_amount);
        }
        if (IsSetAndAccepted(m_subtype)) {
            item << JsonWriter::ByName("virtual_cash_type", m_subtype);
        }
        // Has to stay last, so that a virtual_cash_type kept among the extended fields comes after
        // the one written from m_subtype.
        item << m_extendedItemFields;
    }
    writer << m_extendedFields;
    return 0;
}

int32_t TransactionInfoLegacy::GetSecondsSinceTimestamp() const
{
    return TransactionInfo::GetSecondsSinceTimestamp();
}

// write returns 0 in every case, so the code from ToString is the one that can report a failure.
int32_t TransactionInfoLegacy::ToJsonText(std::string& text) const
{
    zkwebtools::JsonWriter writer;
    write(writer);
    return writer.ToString(text);
}

void TransactionInfoLegacy::Print() const
{
    using zkwebtools::kLogInfo;
    using zkwebtools::Log;
    // An unset id is printed too, with whatever Get gives; just a set id that is not accepted is
    // left out. The subtype and content id below must be set as well.
    if (!m_itemId.IsSet() || m_itemId.Accepts()) {
        Log(kLogInfo, "itemid : %s", m_itemId.Get().c_str());
    }
    if (!m_type.IsSet() || m_type.Accepts()) {
        Log(kLogInfo, "type : %s", m_type.Get().c_str());
    }
    Log(kLogInfo, "amount : %d", m_amount.Get());
    if (records::IsSetAndAccepted(m_subtype)) {
        Log(kLogInfo, "subtype : %s", m_subtype.Get().c_str());
    }
    if (records::IsSetAndAccepted(m_contentId)) {
        Log(kLogInfo, "content_id : %s", m_contentId.Get().c_str());
    }
    Log(kLogInfo, "m_paymentState : %d", m_paymentState);
    Log(kLogInfo, "m_transactionState : %d", m_transactionState);
    Log(kLogInfo, "m_billing_type : %s", m_billing_type.c_str());
    Log(kLogInfo, "m_billing_name : %s", m_billing_name.c_str());
    Log(kLogInfo, "m_processCount : %d", static_cast<int>(m_processCount));
    Log(kLogInfo, "m_timestamp : %s", m_timestamp.c_str());
    Log(kLogInfo, "m_error : %d", m_error);
    Log(kLogInfo, "m_errorString : %s", m_errorString.c_str());
    Log(kLogInfo, "== Extended Fields [%d]==", static_cast<int>(m_extendedFields.size()));
    for (const auto& [name, value] : m_extendedFields) {
        Log(kLogInfo, "\t%s : %s", name.c_str(), value.text.c_str());
    }
}

void TransactionInfoLegacy::Reset()
{
    m_itemId.Reset();
    m_type.Reset();
    m_subtype.Reset();
    m_amount.Reset();
}

// Looks in the extended fields, as the record has no field of its own for this id; without an
// entry the string stays empty.
std::string TransactionInfoLegacy::GetTransactionId() const
{
    const auto found = m_extendedFields.find("transaction_id");
    std::string id;
    if (found != m_extendedFields.end()) {
        zkwebtools::GetString(found->second, id);
    }
    return id;
}

}  // namespace iap
