#pragma once

#include <cstdint>
#include <string>

#include "iap/TransactionInfo.h"
#include "zkwebtools/ExtendedFields.h"

namespace iap {

// The transaction the store keeps for each pending purchase and the
// e-commerce service builds: the base members plus every other member, kept
// in member order (null ones included) and written back after the base.
// "error_message", "transaction_time" and "seconds_before_transaction" are
// kept among them too, so the values read come last and win on writing.
struct StoreTransactionInfo : TransactionInfo {
    StoreTransactionInfo() = default;
    StoreTransactionInfo(const StoreTransactionInfo&) = default;
    StoreTransactionInfo& operator=(const StoreTransactionInfo&) = default;
    ~StoreTransactionInfo() override;

    // The base read's failure unchanged, else 0 (the extended fields are
    // collected whatever their result).
    int32_t read(const zkwebtools::JsonReader& reader) override;
    int32_t write(zkwebtools::JsonWriter& writer) const override;
    // The record's compact JSON text, a line feed at the end; 0.
    virtual int32_t ToJsonText(std::string& text) const;

    zkwebtools::ExtendedFields m_extendedFields;
};

}  // namespace iap
