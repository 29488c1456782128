#pragma once

#include <cstdint>

#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace oi::records {

// The MINOR failure lines of the records, one literal format per class.
void LogItemPriceFailure(int32_t code, const char* statement);
void LogBillingMethodFailure(int32_t code, const char* statement);
void LogStoreOfflineItemFailure(int32_t code, const char* statement);

// The separator that opens every record's dump.
inline void DumpSeparator()
{
    zkwebtools::Log(zkwebtools::kLogInfo, "%s", "======");
}

// One member by key into a field or record; a failure is logged with the
// statement that names the step.
template <typename Target>
int32_t ReadByName(const zkwebtools::JsonReader& reader, const char* key, Target& target, const char* statement,
                   void (*logFailure)(int32_t, const char*))
{
    const int32_t result = reader >> zkwebtools::JsonReader::ByName<Target>(key, target);
    if (result != zkwebtools::kResultOk) {
        logFailure(result, statement);
    }
    return result;
}

// A list's elements read from an array: the elements that fail are dropped.
// A value that is not an array is logged with `notArray` (0x80000002).
template <typename Element, typename List>
int32_t ReadElements(const zkwebtools::JsonReader& reader, List& elements, const char* notArray)
{
    elements.clear();
    if (!reader.IsArray()) {
        zkwebtools::Log(zkwebtools::kLogMinor, "%s", notArray);
        return zkwebtools::kResultInvalidArgument;
    }
    elements.reserve(reader.Size());
    for (auto it = reader.begin(); it != reader.end(); ++it) {
        Element element;
        if (element.Parse(*it) == zkwebtools::kResultOk) {
            elements.push_back(element);
        }
    }
    return zkwebtools::kResultOk;
}

// The elements' Serialize, each appended to the writer's array; nothing is
// written for an empty list.
template <typename List>
void WriteElements(const List& elements, zkwebtools::JsonWriter& writer)
{
    for (const auto& element : elements) {
        if (!writer.IsArray()) {
            writer.SetArray();
        }
        zkwebtools::JsonWriter sub;
        if (element.Serialize(sub) != zkwebtools::kResultOk) {
            return;
        }
        writer.Append(sub);
    }
}

}  // namespace oi::records
