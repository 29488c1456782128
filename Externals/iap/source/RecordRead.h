#pragma once

#include <cstdint>
#include <string>

#include "zkwebtools/JsonReader.h"

namespace iap::records {

// Logs a failed member read with the record's own failure line; each record
// passes a function holding its format.
using FailureLog = void (*)(int32_t code, const char* statement);

// The failure line of billing methods, shared by their platform extension.
void LogBillingMethodFailure(int32_t code, const char* statement);

// The text of the failing statement in a failure line, such as
// reader >> zkwebtools::JsonReader::ByName("payment_state", m_paymentState).
std::string MemberStatement(const char* readerName, const char* key, const char* memberName);
// reader >> zkwebtools::ExcludeItems(excluded, m_extendedFields)
std::string ExcludeStatement(const char* readerName, const char* listName, const char* memberName);

// One member by key into a target; a failure is logged and returned.
template <typename T>
int32_t ReadMember(const zkwebtools::JsonReader& reader, const char* readerName, const char* key,
                   const char* memberName, T& target, FailureLog log)
{
    const int32_t result = reader >> zkwebtools::JsonReader::ByName<T>(key, target);
    if (result != zkwebtools::kResultOk) {
        log(result, MemberStatement(readerName, key, memberName).c_str());
    }
    return result;
}

// The members not on an exclusion list into a collection; a failure is
// logged and returned.
template <typename Collection, size_t N>
int32_t ReadExtended(const zkwebtools::JsonReader& reader, const char* readerName, const char* const (&names)[N],
                     const char* listName, const char* memberName, Collection& target, FailureLog log)
{
    const int32_t result = reader >> zkwebtools::ExcludeItems<Collection>(names, names + N, target);
    if (result != zkwebtools::kResultOk) {
        log(result, ExcludeStatement(readerName, listName, memberName).c_str());
    }
    return result;
}

// A field that is set and whose check accepts it, as the records write them
// ("when set and not empty", "when set and above 0").
template <typename Field>
bool IsSetAndAccepted(const Field& field)
{
    return field.IsSet() && field.Accepts();
}

}  // namespace iap::records
