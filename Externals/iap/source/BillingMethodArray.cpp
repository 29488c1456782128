/*
 * Reads a list of billing methods from JSON and writes it back element by element. Reading starts
 * from an empty list and drops entries that cannot be read instead of failing as a whole.
 */
#include "iap/BillingMethodArray.h"

#include <utility>

#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace iap {

BillingMethodArray::~BillingMethodArray() = default;

int32_t BillingMethodArray::ReadText(const std::string& text)
{
    clear();
    zkwebtools::JsonReader reader;
    const int32_t result = reader.Parse(text);
    return result != 0 ? result : read(reader);
}

int32_t BillingMethodArray::read(const zkwebtools::JsonReader& reader)
{
    clear();
    // A null value passes this check; only a value of another kind, such as an object or a string,
    // is refused.
    if (reader.IsNotNull() && !reader.GetValue().isArray()) {
        zkwebtools::Log(zkwebtools::kLogMinor, "%s", "BillingMethods expected a json array");
        return zkwebtools::kResultInvalidArgument;
    }
    for (auto it = reader.begin(); it != reader.end(); ++it) {
        BillingMethod method;
        // Three entries with a bad second one give two items, so positions here need not match
        // those in the source.
        if (((*it) >> method) == 0) {
            m_items.push_back(std::move(method));
        }
    }
    return 0;
}

int32_t BillingMethodArray::write(zkwebtools::JsonWriter& writer) const
{
    for (const BillingMethod& method : m_items) {
        zkwebtools::JsonWriter element;
        if (method.write(element) != 0) {
            break;
        }
        writer.Append(element);
    }
    return 0;
}

}  // namespace iap
