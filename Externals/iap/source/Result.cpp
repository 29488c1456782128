/*
 * Reads and writes a small record of an error code and an optional error text as JSON members.
 * Both directions stop at the first member that fails, log the failing statement through one
 * shared function and return its code.
 */
#include "iap/Result.h"

#include "RecordRead.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace iap {

namespace {

void LogResultFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(zkwebtools::kLogMinor, "Result parse failed [0x%8x] on : %s\n", static_cast<unsigned>(code),
                    statement);
}

}  // namespace

Result::~Result() = default;

int32_t Result::read(const zkwebtools::JsonReader& reader)
{
    int32_t result = records::ReadMember(reader, "reader", "iap_error", "m_errorCode", m_errorCode, &LogResultFailure);
    // Runs only once the code was read; a failure here does not undo m_errorCode.
    if (result == 0) {
        result = records::ReadMember(reader, "reader", "iap_error_string", "m_errorString", m_errorString,
                                     &LogResultFailure);
    }
    return result;
}

int32_t Result::write(zkwebtools::JsonWriter& writer) const
{
    using zkwebtools::JsonWriter;
    int32_t result = writer << JsonWriter::ByName("iap_error", m_errorCode);
    if (result != 0) {
        LogResultFailure(result, "writer << zkwebtools::JsonWriter::ByName(\"iap_error\", m_errorCode)");
        return result;
    }
    // An unset text is left out of the output, and && then keeps the write from running at all.
    if (m_errorString.IsSet() && (result = writer << JsonWriter::ByName("iap_error_string", m_errorString)) != 0) {
        LogResultFailure(result, "writer << zkwebtools::JsonWriter::ByName(\"iap_error_string\", m_errorString)");
        return result;
    }
    return 0;
}

}  // namespace iap
