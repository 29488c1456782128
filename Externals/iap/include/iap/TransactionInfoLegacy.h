#pragma once

#include <cstdint>
#include <string>

#include "iap/RecordFields.h"
#include "iap/TransactionInfo.h"
#include "zkwebtools/ExtendedFields.h"

namespace iap {

// The transaction as the game reads it from the store: the base members,
// the purchased content ("item_id") and the "item" object's id, type, cash
// type and amount. Other top-level members are kept by name (a null one
// fails the read); other members of the item are kept in member order.
struct TransactionInfoLegacy : TransactionInfo {
    // The transaction states the game acts on (above 0: bought).
    static constexpr int32_t kStatusReprocess = -1;
    static constexpr int32_t kStatusFailed = -3;

    TransactionInfoLegacy() = default;
    TransactionInfoLegacy(const TransactionInfoLegacy&) = default;
    TransactionInfoLegacy& operator=(const TransactionInfoLegacy&) = default;
    ~TransactionInfoLegacy() override;

    // A failed read is logged ("StoreTransactionInfoLegacy parse failed
    // ...") and resets the item members; a present but empty content or item
    // text gives 0x80000002 without a line. Without an "item" object the
    // record is complete once the base and extended fields are read.
    int32_t read(const zkwebtools::JsonReader& reader) override;
    int32_t write(zkwebtools::JsonWriter& writer) const override;
    int32_t GetSecondsSinceTimestamp() const override;
    virtual int32_t ToJsonText(std::string& text) const;
    // Logs the record at level INFO, a line a member.
    void Print() const;
    // Empties and unsets the item members; the base members, the content id
    // and the extended fields stay.
    void Reset();

    // The game's view: the transaction state, and the back end's transaction
    // id, which the record keeps among its extended fields ("transaction_id",
    // empty when absent or not a text).
    int32_t GetStatus() const { return m_transactionState; }
    std::string GetTransactionId() const;

    OptionalText m_itemId;
    OptionalText m_type;
    OptionalText m_subtype;
    OptionalCount m_amount;
    RequiredText m_contentId;
    ExtendedFieldMap m_extendedFields;
    zkwebtools::ExtendedFields m_extendedItemFields;
};

}  // namespace iap
