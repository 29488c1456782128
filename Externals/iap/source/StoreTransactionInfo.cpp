/*
 * Extends the base transaction record with the JSON members that are not on the exclusion list,
 * and turns the whole into text. Reading and writing both run the base part first and the extra
 * members second.
 */
#include "iap/StoreTransactionInfo.h"

#include <iterator>

#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"

namespace iap {

namespace {

constexpr const char* kStoreTransactionExcluded[] = {
    "payment_state", "transaction_state", "billing_type",  "billing_name",
    "error",         "error_string",      "process_count", "timestamp",
};

}  // namespace

StoreTransactionInfo::~StoreTransactionInfo() = default;

int32_t StoreTransactionInfo::read(const zkwebtools::JsonReader& reader)
{
    const int32_t result = TransactionInfo::read(reader);
    // A base failure ends the read here, so m_extendedFields is not touched.
    if (result != 0) {
        return result;
    }
    reader >> zkwebtools::ExcludeItems<zkwebtools::ExtendedFields>(
                  std::begin(kStoreTransactionExcluded), std::end(kStoreTransactionExcluded), m_extendedFields);
    return 0;
}

int32_t StoreTransactionInfo::write(zkwebtools::JsonWriter& writer) const
{
    TransactionInfo::write(writer);
    writer << m_extendedFields;
    return 0;
}

int32_t StoreTransactionInfo::ToJsonText(std::string& text) const
{
    zkwebtools::JsonWriter writer;
    write(writer);
    // The returned code is that of the text conversion alone.
    return writer.ToString(text);
}

}  // namespace iap
