/*
 * Keeps a list of billing methods, filled from JSON text or from an open reader. ParseText is a
 * front end to Parse, and the element loops for reading and writing live in the shared records
 * helpers.
 */
#include "oi/BillingMethodArray.h"

#include "RecordSteps.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"

namespace oi {

BillingMethodArray::~BillingMethodArray() = default;

int32_t BillingMethodArray::ParseText(const std::string& text)
{
    m_elements.clear();
    zkwebtools::JsonReader reader;
    const int32_t result = reader.Parse(text);
    if (result != zkwebtools::kResultOk) {
        return result;
    }
    return Parse(reader);
}

int32_t BillingMethodArray::Parse(const zkwebtools::JsonReader& reader)
{
    return records::ReadElements<BillingMethod>(reader, m_elements, "BillingMethods expected a json array");
}

int32_t BillingMethodArray::Serialize(zkwebtools::JsonWriter& writer) const
{
    records::WriteElements(m_elements, writer);
    return zkwebtools::kResultOk;
}

const BillingMethod* BillingMethodArray::GetAt(uint32_t index) const
{
    // With 2 elements, index 2 gives null. The pointer aims into the vector, so refilling or
    // clearing the list invalidates it.
    return index < m_elements.size() ? &m_elements[index] : nullptr;
}

}  // namespace oi
