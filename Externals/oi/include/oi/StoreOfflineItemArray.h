#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oi/StoreOfflineItem.h"

namespace oi {

// The offline catalogue's items, in feed order, read from the "prices"
// member of the feed. One rejected item empties the whole list.
class StoreOfflineItemArray {
public:
    StoreOfflineItemArray() = default;
    StoreOfflineItemArray(const StoreOfflineItemArray&) = default;
    StoreOfflineItemArray& operator=(const StoreOfflineItemArray&) = default;

    // Text that does not parse gives 0x80000002 and keeps the list.
    virtual int32_t ParseText(const std::string& text);
    // No usable "prices" gives 0x80000000 and keeps the list; a rejected
    // item is logged, empties the list and gives its code.
    virtual int32_t Parse(const zkwebtools::JsonReader& reader);
    virtual uint32_t GetCount() const { return static_cast<uint32_t>(m_elements.size()); }
    // The first item of exactly that name, or null.
    virtual const StoreOfflineItem* FindItemByName(const std::string& name) const;
    // Null past the end.
    virtual const StoreOfflineItem* GetItemAt(uint32_t index) const;
    // An item with a bonus quantity or a billing method with a replaced price.
    virtual bool HasPromotion() const;
    virtual void Clear() { m_elements.clear(); }
    virtual const StoreOfflineItem* GetItem(const std::string& name) const { return FindItemByName(name); }
    virtual const StoreOfflineItem* GetItem(uint32_t index) const { return GetItemAt(index); }
    virtual ~StoreOfflineItemArray();
    virtual void Dump() const;

    std::vector<StoreOfflineItem> m_elements;
};

}  // namespace oi
