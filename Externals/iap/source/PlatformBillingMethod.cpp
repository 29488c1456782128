/*
 * Adds two content ids to what BillingMethod reads from and writes to JSON. Each operation runs
 * the base part first and then handles its own members. A failure in either part of a read ends in
 * Reset, which clears base and own members alike, so no half-filled object remains.
 */
#include "iap/PlatformBillingMethod.h"

#include "RecordRead.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"

namespace iap {

PlatformBillingMethod::~PlatformBillingMethod() = default;

int32_t PlatformBillingMethod::read(const zkwebtools::JsonReader& reader)
{
    const records::FailureLog log = &records::LogBillingMethodFailure;
    int32_t result = BillingMethod::read(reader);
    if (result != 0) {
        log(result, "BillingMethod::read(reader)");
        Reset();
        return result;
    }
    // The || stops at the first failure, so `result` keeps that code and the second id is not read
    // after the first has failed.
    if ((result = records::ReadMember(reader, "reader", "content_id", "m_content_id", m_content_id, log)) != 0 ||
        (result = records::ReadMember(reader, "reader", "replaced_content_id", "m_replaced_content_id",
                                      m_replaced_content_id, log)) != 0) {
        Reset();
    }
    return result;
}

int32_t PlatformBillingMethod::write(zkwebtools::JsonWriter& writer) const
{
    using zkwebtools::JsonWriter;
    BillingMethod::write(writer);
    // An id that does not pass this check is left out of the JSON altogether.
    if (records::IsSetAndAccepted(m_content_id)) {
        writer << JsonWriter::ByName("content_id", m_content_id);
    }
    if (records::IsSetAndAccepted(m_replaced_content_id)) {
        writer << JsonWriter::ByName("replaced_content_id", m_replaced_content_id);
    }
    return 0;
}

void PlatformBillingMethod::Reset()
{
    BillingMethod::Reset();
    m_content_id.Reset();
    m_replaced_content_id.Reset();
}

}  // namespace iap
