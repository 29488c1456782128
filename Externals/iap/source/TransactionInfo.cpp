/*
 * Reads and writes the fields of a transaction as JSON and measures its age. The timestamp is kept
 * as decimal text in seconds: StampTimestamp sets it to the present, and GetSecondsSinceTimestamp
 * parses it again and compares it with the clock.
 */
#include "iap/TransactionInfo.h"

#include <charconv>
#include <limits>

#include "RecordRead.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"
#include "zkwebtools/Time.h"

namespace iap {

namespace {

void LogTransactionFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(zkwebtools::kLogMinor, "TransactionInfo parse failed [0x%8x] on : %s\n",
                    static_cast<unsigned>(code), statement);
}

}  // namespace

TransactionInfo::~TransactionInfo() = default;

// Members are read in a fixed order, each only if the one before gave 0, so the first failure is
// the one logged and returned. Nothing is reset: members read before the failure keep their new
// values.
int32_t TransactionInfo::read(const zkwebtools::JsonReader& reader)
{
    using records::ReadMember;
    const records::FailureLog log = &LogTransactionFailure;
    int32_t result = ReadMember(reader, "reader", "payment_state", "m_paymentState", m_paymentState, log);
    if (result == 0) {
        result = ReadMember(reader, "reader", "transaction_state", "m_transactionState", m_transactionState, log);
    }
    if (result == 0) {
        result = ReadMember(reader, "reader", "billing_type", "m_billing_type", m_billing_type, log);
    }
    if (result == 0) {
        result = ReadMember(reader, "reader", "billing_name", "m_billing_name", m_billing_name, log);
    }
    if (result == 0) {
        result = ReadMember(reader, "reader", "error", "m_error", m_error, log);
    }
    if (result == 0) {
        result = ReadMember(reader, "reader", "error_string", "m_errorString", m_errorString, log);
    }
    if (result == 0) {
        result = ReadMember(reader, "reader", "error_message", "m_errorMessage", m_errorMessage, log);
    }
    if (result == 0) {
        result = ReadMember(reader, "reader", "transaction_time", "m_nextTransactionTime", m_nextTransactionTime, log);
    }
    if (result == 0) {
        result = ReadMember(reader, "reader", "seconds_before_transaction", "m_timeBeforeTransaction",
                            m_timeBeforeTransaction, log);
    }
    if (result == 0) {
        result = ReadMember(reader, "reader", "process_count", "m_processCount", m_processCount, log);
    }
    if (result == 0) {
        result = ReadMember(reader, "reader", "timestamp", "m_timestamp", m_timestamp, log);
    }
    return result;
}

// Each member is handed to the writer without a test of its own, and 0 is returned whatever the
// single writes answer.
int32_t TransactionInfo::write(zkwebtools::JsonWriter& writer) const
{
    using zkwebtools::JsonWriter;
    writer << JsonWriter::ByName("payment_state", m_paymentState);
    writer << JsonWriter::ByName("transaction_state", m_transactionState);
    writer << JsonWriter::ByName("billing_type", m_billing_type);
    writer << JsonWriter::ByName("billing_name", m_billing_name);
    writer << JsonWriter::ByName("error", m_error);
    writer << JsonWriter::ByName("error_string", m_errorString);
    writer << JsonWriter::ByName("error_message", m_errorMessage);
    writer << JsonWriter::ByName("transaction_time", m_nextTransactionTime);
    writer << JsonWriter::ByName("seconds_before_transaction", m_timeBeforeTransaction);
    writer << JsonWriter::ByName("process_count", m_processCount);
    writer << JsonWriter::ByName("timestamp", m_timestamp);
    return 0;
}

int32_t TransactionInfo::StampTimestamp()
{
    // Overwrites any earlier stamp, including one that came from the JSON.
    m_timestamp = std::to_string(zkwebtools::GetUtcSeconds());
    return 0;
}

// Gives the age of the stamp in seconds, negative when the stamp lies in the future. An empty or
// unreadable stamp counts as 0, so the result is then the full time since 1970, up to the 32-bit
// limit.
int32_t TransactionInfo::GetSecondsSinceTimestamp() const
{
    int64_t stamped = 0;
    const char* begin = m_timestamp.data();
    // from_chars takes the leading digits and an optional minus sign and ignores what follows:
    // "120abc" gives 120, while " 120" with a leading space fails and gives 0. The end is passed
    // explicitly, so no terminator is needed.
    if (std::from_chars(begin, begin + m_timestamp.size(), stamped).ec != std::errc()) {
        stamped = 0;  // no leading number, or one beyond 64 bits
    }
    // Both are seconds since 1970 in 64 bits; a difference past 32 bits
    // (a stamp from another age) is held at the limit rather than wrapped.
    const int64_t now = zkwebtools::GetUtcSeconds();
    int64_t since = 0;
    // The builtin reports an overflow instead of running into undefined signed arithmetic.
    if (__builtin_sub_overflow(now, stamped, &since)) {
        // Subtracting a negative stamp can only overflow upwards, and a positive one only
        // downwards. A stamp of -9223372036854775808 with a clock past 0 gives the 64-bit maximum,
        // which the next check cuts to 2147483647.
        since = stamped < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    // A stamp of -1000000000 at clock 1700000000 makes 2700000000, which is above 2147483647 and
    // is returned as that limit.
    if (since > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (since < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    // The two checks above have brought the value into range, so the cast loses nothing.
    return static_cast<int32_t>(since);
}

}  // namespace iap
