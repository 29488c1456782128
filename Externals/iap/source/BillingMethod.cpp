/*
 * Converts one billing method between JSON and a record whose fields can be unset or hold a value
 * that is not acceptable. Reading takes the known members in a fixed order and then gathers the
 * remaining ones as extended fields; writing puts out the known members first and the extended
 * ones after them. The text getters use the same set-and-accepted test as writing.
 */
#include "iap/BillingMethod.h"

#include "RecordRead.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace iap {

namespace {

// Has to name the same keys that read() handles one by one. A key missing here would land in its
// own field and in the extended fields too, and write() would then put it out twice.
constexpr const char* kBillingExcludeMembers[] = {
    "type", "name", "currency", "currency_symbol", "price", "display_price", "replaced_price", "replaced_display_price",
};

}  // namespace

void records::LogBillingMethodFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(zkwebtools::kLogMinor, "BillingMethod parse failed [0x%8x] on : %s\n", static_cast<unsigned>(code),
                    statement);
}

BillingMethod::~BillingMethod() = default;

int32_t BillingMethod::read(const zkwebtools::JsonReader& reader)
{
    // A failed read resets the record (through Reset, so an extension's
    // members go too); a value that is not acceptable only stops the read.
    const auto step = [this, &reader](const char* key, const char* memberName, auto& field) {
        const int32_t result =
            records::ReadMember(reader, "reader", key, memberName, field, &records::LogBillingMethodFailure);
        if (result != 0) {
            Reset();
            return result;
        }
        // A price refused here leaves the type, the name and both currency fields filled, while
        // the members after it are not read. A nonzero result therefore does not mean that the
        // record is empty.
        return field.IsValid() ? 0 : zkwebtools::kResultInvalidArgument;
    };
    int32_t result = 0;
    if ((result = step("type", "m_type", m_type)) != 0 || (result = step("name", "m_name", m_name)) != 0 ||
        (result = step("currency", "m_currency", m_currency)) != 0 ||
        (result = step("currency_symbol", "m_currency_symbol", m_currency_symbol)) != 0 ||
        (result = step("price", "m_price", m_price)) != 0 ||
        (result = step("display_price", "m_display_price", m_display_price)) != 0 ||
        (result = step("replaced_price", "m_replaced_price", m_replaced_price)) != 0 ||
        (result = step("replaced_display_price", "m_replaced_display_price", m_replaced_display_price)) != 0) {
        return result;
    }
    // Comes last, so this call does not touch the extended fields when a known member has failed
    // or been refused.
    result = records::ReadExtended(reader, "reader", kBillingExcludeMembers, "excludeMembers", "m_extendedFields",
                                   m_extendedFields, &records::LogBillingMethodFailure);
    if (result != 0) {
        Reset();
    }
    return result;
}

int32_t BillingMethod::write(zkwebtools::JsonWriter& writer) const
{
    using records::IsSetAndAccepted;
    using zkwebtools::JsonWriter;
    // Unset or unacceptable fields are left out.
    const auto put = [&writer](const char* key, const auto& field) {
        if (IsSetAndAccepted(field)) {
            writer << JsonWriter::ByName(key, field);
        }
    };
    put("type", m_type);
    put("name", m_name);
    put("currency", m_currency);
    put("currency_symbol", m_currency_symbol);
    put("price", m_price);
    put("display_price", m_display_price);
    put("replaced_price", m_replaced_price);
    put("replaced_display_price", m_replaced_display_price);
    writer << m_extendedFields;
    return 0;
}

void BillingMethod::Reset()
{
    m_type.Reset();
    m_name.Reset();
    m_currency.Reset();
    m_currency_symbol.Reset();
    m_price.Reset();
    m_display_price.Reset();
    m_replaced_price.Reset();
    m_replaced_display_price.Reset();
}

int32_t BillingMethod::ToJsonText(std::string& text) const
{
    zkwebtools::JsonWriter writer;
    // write() has no failing path, so the result of ToString alone decides.
    write(writer);
    return writer.ToString(text);
}

const char* BillingMethod::GetTypeText() const
{
    // Callers must expect nullptr, which covers both an unset type and one that is not acceptable.
    // The text is borrowed from the record, so copy it if it has to last longer.
    return records::IsSetAndAccepted(m_type) ? m_type.Get().c_str() : nullptr;
}

const char* BillingMethod::GetNameText() const
{
    return records::IsSetAndAccepted(m_name) ? m_name.Get().c_str() : nullptr;
}

}  // namespace iap
