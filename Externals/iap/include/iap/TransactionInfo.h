#pragma once

#include <cstdint>
#include <string>

namespace zkwebtools {
class JsonReader;
class JsonWriter;
}  // namespace zkwebtools

namespace iap {

// The transaction as the store, its services and the game pass it around
// as JSON: every member is required on reading, written unconditionally,
// and kept as a plain value. Base of every transaction record.
struct TransactionInfo {
    TransactionInfo() = default;
    TransactionInfo(const TransactionInfo&) = default;
    TransactionInfo& operator=(const TransactionInfo&) = default;
    virtual ~TransactionInfo();

    // The eleven members in their order; the first failure is logged
    // ("TransactionInfo parse failed ...") and returned, members read before
    // it keep their new values.
    virtual int32_t read(const zkwebtools::JsonReader& reader);
    // Every member, in the order of read; 0.
    virtual int32_t write(zkwebtools::JsonWriter& writer) const;
    // m_timestamp becomes the current UTC second (zkwebtools::GetUtcSeconds)
    // in decimal; 0.
    virtual int32_t StampTimestamp();
    // The current UTC second minus the leading decimal number of
    // m_timestamp (0 when there is none), limited to 32 bits.
    virtual int32_t GetSecondsSinceTimestamp() const;

    int32_t m_paymentState = -1;
    int32_t m_transactionState = -1;
    std::string m_billing_type;
    std::string m_billing_name;
    uint32_t m_processCount = 0;
    // UTC seconds since 1970 in decimal.
    std::string m_timestamp;
    int32_t m_error = static_cast<int32_t>(0x80000000u);
    std::string m_errorString;
    std::string m_errorMessage;
    std::string m_nextTransactionTime;
    // Starts at 0 so that a record written before it is read carries a
    // defined value.
    int32_t m_timeBeforeTransaction = 0;
};

}  // namespace iap
