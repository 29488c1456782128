/*
 * Reads a JSON array of item prices into a list, writes the list back, and answers lookups by
 * index with null past the end; entries that fail to parse are dropped by ReadElements.
 */
#include "oi/ItemPriceArray.h"

#include "RecordSteps.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"

namespace oi {

ItemPriceArray::~ItemPriceArray() = default;

int32_t ItemPriceArray::ParseText(const std::string& text)
{
    // Clearing first matters when the text is malformed: the early return below then leaves an
    // empty list, not the previous prices.
    m_elements.clear();
    zkwebtools::JsonReader reader;
    const int32_t result = reader.Parse(text);
    if (result != zkwebtools::kResultOk) {
        return result;
    }
    return Parse(reader);
}

int32_t ItemPriceArray::Parse(const zkwebtools::JsonReader& reader)
{
    return records::ReadElements<ItemPrice>(reader, m_elements, "ItemPrice expected a json array");
}

int32_t ItemPriceArray::Serialize(zkwebtools::JsonWriter& writer) const
{
    records::WriteElements(m_elements, writer);
    return zkwebtools::kResultOk;
}

const ItemPrice* ItemPriceArray::GetAt(uint32_t index) const
{
    return index < m_elements.size() ? &m_elements[index] : nullptr;
}

const char* ItemPriceArray::GetCurrencyAt(uint32_t index) const
{
    const ItemPrice* price = GetAt(index);
    return price != nullptr ? price->GetCurrency() : nullptr;
}

}  // namespace oi
