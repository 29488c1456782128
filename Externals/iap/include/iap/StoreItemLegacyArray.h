#pragma once

#include <cstdint>
#include <string>

#include "iap/RecordList.h"
#include "iap/StoreItemLegacy.h"

namespace iap {

// The store's product list: the products of the "items" member, in order,
// that read and that AcceptItem takes.
class StoreItemLegacyArray : public RecordList<StoreItemLegacy> {
public:
    StoreItemLegacyArray() = default;
    StoreItemLegacyArray(const StoreItemLegacyArray&) = default;
    StoreItemLegacyArray& operator=(const StoreItemLegacyArray&) = default;
    StoreItemLegacyArray(StoreItemLegacyArray&&) = default;
    StoreItemLegacyArray& operator=(StoreItemLegacyArray&&) = default;

    // Parses the text (0x80000002 when it is not JSON, the list kept) and
    // reads it.
    virtual int32_t ReadText(const std::string& text);
    // Without an "items" member 0x80000000 and the list is kept; otherwise
    // the list is made again from the items that read (the others were
    // logged and are skipped) and 0.
    virtual int32_t read(const zkwebtools::JsonReader& reader);
    virtual ~StoreItemLegacyArray();
    // Every item is taken; a filter of a product list overrides this.
    virtual bool AcceptItem(const StoreItemLegacy& item) const;

    // The list as {"items":[...]}, each item as its write gives it; 0.
    int32_t write(zkwebtools::JsonWriter& writer) const;
};

}  // namespace iap
