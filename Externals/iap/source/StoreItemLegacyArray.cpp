/*
 * Reads and writes a list of shop items under the JSON key "items". Reading is tolerant: an item
 * that fails to parse or that AcceptItem turns down is skipped, and the rest are kept.
 */
#include "iap/StoreItemLegacyArray.h"

#include <utility>

#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"

namespace iap {

namespace {

// The list's own code for a text without "items".
constexpr int32_t kNoItems = static_cast<int32_t>(0x80000000u);

}  // namespace

StoreItemLegacyArray::~StoreItemLegacyArray() = default;

int32_t StoreItemLegacyArray::ReadText(const std::string& text)
{
    zkwebtools::JsonReader reader;
    const int32_t result = reader.Parse(text);
    return result != 0 ? result : read(reader);
}

int32_t StoreItemLegacyArray::read(const zkwebtools::JsonReader& reader)
{
    const zkwebtools::JsonReader items = reader.GetMember("items");
    if (!items.IsNotNull()) {
        // Returned before clear(), so a text without "items" leaves the present list as it was.
        return kNoItems;
    }
    clear();
    for (auto it = items.begin(); it != items.end(); ++it) {
        StoreItemLegacy item;
        // Three elements with a broken second one give a list of two and still a result of 0.
        if (((*it) >> item) == 0 && AcceptItem(item)) {
            m_items.push_back(std::move(item));
        }
    }
    return 0;
}

// Accepts everything here; its answer decides whether read keeps a parsed item.
bool StoreItemLegacyArray::AcceptItem(const StoreItemLegacy&) const
{
    return true;
}

int32_t StoreItemLegacyArray::write(zkwebtools::JsonWriter& writer) const
{
    zkwebtools::JsonWriter list = writer.Member("items");
    list.SetArray();
    for (const StoreItemLegacy& item : m_items) {
        zkwebtools::JsonWriter element;
        item.write(element);
        list.Append(element);
    }
    return 0;
}

}  // namespace iap
