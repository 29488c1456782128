#include "iap/TransactionInfoLegacy.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <memory>

#include "zkwebtools/Log.h"

namespace iap {

int32_t TransactionInfoLegacy::Read(const std::string& text)
{
    *this = TransactionInfoLegacy();
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) {
        return -1;
    }
    const Json::Value& id = root["transaction_id"];
    const Json::Value& status = root["status"];
    if (!id.isString() || !status.isInt()) {
        return -1;
    }
    m_transactionId = id.asString();
    m_status = status.asInt();
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    for (const std::string& name : root.getMemberNames()) {
        if (name != "transaction_id" && name != "status") {
            m_extendedFields[name] = Json::writeString(writer, root[name]);
        }
    }
    return 0;
}

void TransactionInfoLegacy::Print() const
{
    zkwebtools::Log(zkwebtools::kLogInfo, "transaction_id: %s", m_transactionId.c_str());
    zkwebtools::Log(zkwebtools::kLogInfo, "status: %d", static_cast<int>(m_status));
    for (const auto& [name, value] : m_extendedFields) {
        zkwebtools::Log(zkwebtools::kLogInfo, "%s: %s", name.c_str(), value.c_str());
    }
}

}  // namespace iap
