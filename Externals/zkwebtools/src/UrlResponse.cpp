#include "zkwebtools/UrlResponse.h"

#include <memory>

#include "UrlConnectionImpl.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Result.h"

namespace zkwebtools {

namespace {

// The connection's response while it may be read, else null. The lock is held
// only to fetch it: the reference keeps the response (immutable by then)
// alive while the caller reads it, whatever another thread starts meanwhile.
std::shared_ptr<const UrlResponseRecord> FetchResponse(UrlConnectionImpl* connection)
{
    LockScope lock(&connection->GetMutex());
    return connection->GetReadableResponse();
}

// The response of the connection behind `identifier` when its body may be
// read, in `record`; else the result that says why not.
int32_t FetchBody(uint32_t identifier, std::shared_ptr<const UrlResponseRecord>* record)
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(identifier);
    if (connection == nullptr) {
        return kResultInvalidHandle;
    }
    *record = FetchResponse(connection);
    if (*record == nullptr) {
        return kResultInvalidState;
    }
    return (*record)->hasData ? kResultOk : kResultOutOfMemory;
}

}  // namespace

int32_t UrlResponse::GetResponseData(const uint8_t** data, uint32_t* size) const
{
    if (data != nullptr) {
        *data = nullptr;
    }
    if (size != nullptr) {
        *size = 0;
    }
    std::shared_ptr<const UrlResponseRecord> record;
    const int32_t result = FetchBody(GetIdentifier(), &record);
    if (result == kResultInvalidHandle) {
        return result;
    }
    if (data == nullptr || size == nullptr) {
        return kResultInvalidArgument;
    }
    if (result != kResultOk) {
        return result;
    }
    // The bytes outlive this reference only as long as the connection keeps
    // the response: until its next start.
    *data = record->data.GetData();
    *size = record->data.GetSize();
    return kResultOk;
}

int32_t UrlResponse::GetResponseData(std::string* out) const
{
    // Copied from the held reference, so the bytes stay whole even when
    // another thread starts the connection during the copy.
    std::shared_ptr<const UrlResponseRecord> record;
    const int32_t result = FetchBody(GetIdentifier(), &record);
    if (result == kResultOk && out != nullptr && record->data.GetSize() > 0) {
        out->append(reinterpret_cast<const char*>(record->data.GetData()), record->data.GetSize());
    }
    return result;
}

int32_t UrlResponse::GetResponseCode() const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    if (connection == nullptr) {
        return 0;
    }
    const std::shared_ptr<const UrlResponseRecord> record = FetchResponse(connection);
    return record != nullptr ? record->status : 0;
}

const char* UrlResponse::GetResponseHeader(const char* name) const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    if (connection == nullptr || name == nullptr) {
        return nullptr;
    }
    const std::shared_ptr<const UrlResponseRecord> record = FetchResponse(connection);
    if (record == nullptr) {
        return nullptr;
    }
    auto it = record->headers.find(name);
    return it != record->headers.end() ? it->second.c_str() : nullptr;
}

bool UrlResponse::GetResponseHeader(const char* name, std::string* value) const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    if (connection == nullptr || name == nullptr || value == nullptr) {
        return false;
    }
    const std::shared_ptr<const UrlResponseRecord> record = FetchResponse(connection);
    if (record == nullptr) {
        return false;
    }
    auto it = record->headers.find(name);
    if (it == record->headers.end()) {
        return false;
    }
    *value = it->second;
    return true;
}

bool UrlResponse::IsHttpError() const
{
    return GetResponseCode() > 399;
}

int32_t UrlResponse::TakeDataPackets(std::vector<std::string>* packets) const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    if (connection == nullptr) {
        return kResultInvalidHandle;
    }
    if (packets == nullptr) {
        return kResultInvalidArgument;
    }
    std::vector<std::unique_ptr<DataPacket>> taken;
    const int32_t result = connection->TakeDataPackets(&taken);
    for (const std::unique_ptr<DataPacket>& packet : taken) {
        packets->emplace_back(reinterpret_cast<const char*>(packet->GetData()), packet->GetSize());
    }
    return result;
}

bool UrlResponse::PopEvent(SseEvent* event) const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    return connection != nullptr && event != nullptr && connection->PopEvent(event);
}

}  // namespace zkwebtools
