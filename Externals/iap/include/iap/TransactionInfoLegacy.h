#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace iap {

// One transaction the store reports, read from its JSON text: an object with
// "transaction_id" (text), "status" (a whole number: above 0 bought, -1 to be
// processed again, -3 failed) and any further members, kept as their JSON
// text by name. Copies carry every field.
class TransactionInfoLegacy {
public:
    static constexpr int32_t kStatusReprocess = -1;
    static constexpr int32_t kStatusFailed = -3;

    // 0, or -1 (the record left empty) for text that is no JSON object or
    // whose id or status is missing or of another kind.
    int32_t Read(const std::string& text);
    // Logs every field through the HTTP library's log.
    void Print() const;

    int32_t GetStatus() const { return m_status; }
    const std::string& GetTransactionId() const { return m_transactionId; }
    const std::map<std::string, std::string>& GetExtendedFields() const { return m_extendedFields; }

private:
    int32_t m_status = 0;
    std::string m_transactionId;
    std::map<std::string, std::string> m_extendedFields;
};

}  // namespace iap
