#pragma once

#include <cstdint>
#include <string>

#include "iap/TransactionInfo.h"

namespace iap {

// The transaction of the simulated platform billing service: the base
// members plus the platform's own, plain values read leniently (a missing
// or mistyped one keeps its old value) and written unconditionally.
struct PlatformTransactionInfo : TransactionInfo {
    PlatformTransactionInfo() = default;
    PlatformTransactionInfo(const PlatformTransactionInfo&) = default;
    PlatformTransactionInfo& operator=(const PlatformTransactionInfo&) = default;
    ~PlatformTransactionInfo() override;

    // The base read's failure, else 0.
    int32_t read(const zkwebtools::JsonReader& reader) override;
    int32_t write(zkwebtools::JsonWriter& writer) const override;

    std::string m_itemId;                 // "item_id"
    int32_t m_quantity = 0;               // "quantity"; 0 until read or set
    std::string m_transactionIdentifier;  // "transaction_identifier"
    std::string m_transactionReceipt;     // "transaction_receipt"
    std::string m_transactionDate;        // "transaction_date"
};

}  // namespace iap
