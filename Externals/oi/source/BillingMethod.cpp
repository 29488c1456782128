/*
 * Reads one billing method from JSON, writes it back and logs it. Parse fills the text fields and
 * the price list through ReadByName, handing it a failure logger and the statement text. The price
 * lists do their own element reading, so a bad price shows here only as a shorter list. Serialize
 * emits the same four keys that Parse reads, and ToJsonText wraps it with a writer of its own.
 */
#include "oi/BillingMethod.h"

#include "RecordSteps.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace oi {

BillingMethod::~BillingMethod() = default;

// The first three keys can each stop the read. A refusal keeps what was read so far: with a good
// type and an empty name, m_type stays set, so callers must go by the result code.
int32_t BillingMethod::Parse(const zkwebtools::JsonReader& reader)
{
    using records::LogBillingMethodFailure;
    using records::ReadByName;
    // A failed read clears the record; a value that reads but is refused
    // only stops the read.
    const auto text = [this, &reader](const char* key, OfflineText& field, const char* statement) {
        const int32_t result = ReadByName(reader, key, field, statement, &LogBillingMethodFailure);
        if (result != zkwebtools::kResultOk) {
            // This also drops fields from earlier steps: a failed "name" unsets the type already
            // read.
            Clear();
            return result;
        }
        return field.IsValid() ? zkwebtools::kResultOk : zkwebtools::kResultInvalidArgument;
    };
    int32_t result = text("type", m_type, "reader >> zkwebtools::JsonReader::ByName(\"type\", m_type)");
    if (result != zkwebtools::kResultOk) {
        return result;
    }
    result = text("name", m_name, "reader >> zkwebtools::JsonReader::ByName(\"name\", m_name)");
    if (result != zkwebtools::kResultOk) {
        return result;
    }
    result = ReadByName(reader, "price", m_itemPrices,
                        "reader >> zkwebtools::JsonReader::ByName(\"price\", m_itemPrices)", &LogBillingMethodFailure);
    if (result != zkwebtools::kResultOk) {
        Clear();
        return result;
    }
    // An array whose prices were all dropped still reads successfully, so the count has to be
    // checked: a lone price of -1 leaves 0 elements and is refused here.
    if (m_itemPrices.GetCount() == 0) {
        return zkwebtools::kResultInvalidArgument;
    }
    // Replaced prices are optional: whatever goes wrong leaves fewer of them.
    reader >> zkwebtools::JsonReader::ByName<ItemPriceArray>("replaced_price", m_replacedItemPrices);
    return zkwebtools::kResultOk;
}

int32_t BillingMethod::Serialize(zkwebtools::JsonWriter& writer) const
{
    using zkwebtools::JsonWriter;
    writer << JsonWriter::ByName<OfflineText>("type", m_type);
    writer << JsonWriter::ByName<OfflineText>("name", m_name);
    writer << JsonWriter::ByName<ItemPriceArray>("price", m_itemPrices);
    writer << JsonWriter::ByName<ItemPriceArray>("replaced_price", m_replacedItemPrices);
    return zkwebtools::kResultOk;
}

void BillingMethod::Clear()
{
    m_name.Reset();
    m_type.Reset();
    m_itemPrices.Clear();
    m_replacedItemPrices.Clear();
}

int32_t BillingMethod::ToJsonText(std::string& text) const
{
    zkwebtools::JsonWriter writer;
    Serialize(writer);
    text = writer.ToString();
    return zkwebtools::kResultOk;
}

void BillingMethod::Dump() const
{
    records::DumpSeparator();
    if (m_type.IsValid()) {
        zkwebtools::Log(zkwebtools::kLogInfo, "type : %s", m_type.Get().c_str());
    }
    if (m_name.IsValid()) {
        zkwebtools::Log(zkwebtools::kLogInfo, "name : %s", m_name.Get().c_str());
    }
    for (const ItemPrice& price : m_itemPrices.m_elements) {
        price.Dump();
    }
    // Replaced prices follow the current ones with no label, so only their position in the log
    // tells them apart.
    for (const ItemPrice& price : m_replacedItemPrices.m_elements) {
        price.Dump();
    }
}

}  // namespace oi
