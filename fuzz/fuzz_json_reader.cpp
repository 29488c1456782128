// Hostile text through the JSON layer: parsing, every typed getter on every
// member and element, variants, the kept-member extraction, and writing the
// result back.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"

namespace {

// Calls each typed getter whatever the value's real type is, so mismatches are tried as often as
// matches. Return codes and sizes go into one unsigned sum, where a negative code wraps
// harmlessly, and this keeps the results in use.
size_t Touch(const zkwebtools::JsonReader& value, int depth)
{
    int32_t i = 0;
    uint32_t u = 0;
    double d = 0;
    bool b = false;
    std::string s;
    zkwebtools::JsonVariant variant;
    size_t sum = static_cast<size_t>(value.GetInt(i)) + static_cast<size_t>(value.GetUInt(u)) +
                 static_cast<size_t>(value.GetDouble(d)) + static_cast<size_t>(value.GetBool(b)) +
                 static_cast<size_t>(value.GetString(s)) + s.size();
    // The variant is written out only after GetVariant reports 0, so a failed read never reaches
    // the writer.
    if (value.GetVariant(variant) == 0) {
        zkwebtools::JsonWriter writer;
        sum += static_cast<size_t>(writer.Insert("v", variant)) + writer.ToString().size();
    }
    // The root comes in at depth 0, so depths 0 to 8 walk their children; a value at depth 9 has
    // its getters called but is not descended into, which bounds the recursion on deeply nested
    // text.
    if (depth > 8) {
        return sum;
    }
    for (auto at = value.begin(); at != value.end(); ++at) {
        sum += static_cast<size_t>(at.Index()) + at.Name().size() + Touch(*at, depth + 1);
    }
    return sum + value.Size() + (value.GetElement(0).IsNotNull() ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const zkwebtools::JsonReader reader(text);
    size_t sum = Touch(reader, 0);

    const char* names[] = {"id", "name"};
    zkwebtools::ExtendedFields fields;
    std::map<std::string, zkwebtools::JsonVariant> variants;
    sum += static_cast<size_t>(reader >> zkwebtools::ExcludeItems(std::begin(names), std::end(names), fields));
    sum += static_cast<size_t>(reader >> zkwebtools::ExcludeItems(std::begin(names), std::end(names), variants));
    zkwebtools::JsonWriter writer;
    sum += static_cast<size_t>(writer << fields) + static_cast<size_t>(writer << variants);
    sum += writer.ToString().size();
    // A separate writer takes the raw text, apart from the fields already written above.
    zkwebtools::JsonWriter fromText;
    sum += static_cast<size_t>(fromText.SetFromText(text));
    return sum == 1 ? 1 : 0;
}
