/*
 * Extends the JSON form of TransactionInfo with five platform members, handled after the base part
 * in both directions. Only the base part can make a read fail.
 */
#include "iap/PlatformTransactionInfo.h"

#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"

namespace iap {

PlatformTransactionInfo::~PlatformTransactionInfo() = default;

int32_t PlatformTransactionInfo::read(const zkwebtools::JsonReader& reader)
{
    using zkwebtools::JsonReader;
    const int32_t result = TransactionInfo::read(reader);
    // On a base failure the platform members are not touched and keep the values they had before
    // the call.
    if (result != 0) {
        return result;
    }
    // The platform members are optional in practice: their results are not
    // looked at.
    reader >> JsonReader::ByName("item_id", m_itemId);
    reader >> JsonReader::ByName("quantity", m_quantity);
    reader >> JsonReader::ByName("transaction_identifier", m_transactionIdentifier);
    reader >> JsonReader::ByName("transaction_receipt", m_transactionReceipt);
    reader >> JsonReader::ByName("transaction_date", m_transactionDate);
    return 0;
}

int32_t PlatformTransactionInfo::write(zkwebtools::JsonWriter& writer) const
{
    using zkwebtools::JsonWriter;
    TransactionInfo::write(writer);
    // All five members are handed to the writer without a check whether they are set, unlike the
    // ids in PlatformBillingMethod.
    writer << JsonWriter::ByName("item_id", m_itemId);
    writer << JsonWriter::ByName("quantity", m_quantity);
    writer << JsonWriter::ByName("transaction_identifier", m_transactionIdentifier);
    writer << JsonWriter::ByName("transaction_receipt", m_transactionReceipt);
    writer << JsonWriter::ByName("transaction_date", m_transactionDate);
    return 0;
}

}  // namespace iap
