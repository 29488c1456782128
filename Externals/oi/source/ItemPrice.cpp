/*
 * Reads a currency and an amount from JSON, writes them back and logs them. Parse takes the
 * currency first and looks at the amount only once the currency is valid. A failed read clears
 * both fields, while a refused value stays in place beside the error code. Parse and Dump judge
 * the amount by different rules, so an accepted price may be missing from the log.
 */
#include "oi/ItemPrice.h"

#include "RecordSteps.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace oi {

ItemPrice::~ItemPrice() = default;

int32_t ItemPrice::Parse(const zkwebtools::JsonReader& reader)
{
    using records::LogItemPriceFailure;
    using records::ReadByName;
    int32_t result =
        ReadByName(reader, "currency", m_currency, "reader >> zkwebtools::JsonReader::ByName(\"currency\", m_currency)",
                   &LogItemPriceFailure);
    if (result != zkwebtools::kResultOk) {
        Clear();
        return result;
    }
    if (!m_currency.IsValid()) {
        return zkwebtools::kResultInvalidArgument;
    }
    result = ReadByName(reader, "price", m_price, "reader >> zkwebtools::JsonReader::ByName(\"price\", m_price)",
                        &LogItemPriceFailure);
    if (result != zkwebtools::kResultOk) {
        Clear();
        return result;
    }
    // A free item (price 0) is a price; only negative amounts are refused.
    if (m_price.Get() < 0.0) {
        // The sign is tested directly because IsValid truncates: 0.5 would count as 0 and be
        // refused, though it is an acceptable price.
        return zkwebtools::kResultInvalidArgument;
    }
    return zkwebtools::kResultOk;
}

int32_t ItemPrice::Serialize(zkwebtools::JsonWriter& writer) const
{
    using zkwebtools::JsonWriter;
    writer << JsonWriter::ByName<OfflineText>("currency", m_currency);
    writer << JsonWriter::ByName<OfflinePrice>("price", m_price);
    return zkwebtools::kResultOk;
}

void ItemPrice::Clear()
{
    m_currency.Reset();
    m_price.Reset();
}

int32_t ItemPrice::ToJsonText(std::string& text) const
{
    zkwebtools::JsonWriter writer;
    // Serialize is virtual, so a derived class that overrides it changes this text too.
    Serialize(writer);
    text = writer.ToString();
    return zkwebtools::kResultOk;
}

const char* ItemPrice::GetCurrency() const
{
    return m_currency.IsValid() ? m_currency.Get().c_str() : nullptr;
}

void ItemPrice::Dump() const
{
    records::DumpSeparator();
    if (m_currency.IsValid()) {
        zkwebtools::Log(zkwebtools::kLogInfo, "currency : %s", m_currency.Get().c_str());
    }
    // Prices from 0 up to but not including 1 pass Parse yet are not valid here, so they log a
    // currency line only.
    if (m_price.IsValid()) {
        zkwebtools::Log(zkwebtools::kLogInfo, "price : %s", m_price.ToText().c_str());
    }
}

}  // namespace oi
