#include "zkwebtools/UrlResponse.h"

#include <memory>

#include "UrlConnectionImpl.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Result.h"

namespace zkwebtools {

int32_t UrlResponse::GetResponseData(const uint8_t** data, uint32_t* size) const
{
    if (data != nullptr) {
        *data = nullptr;
    }
    if (size != nullptr) {
        *size = 0;
    }
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    if (connection == nullptr) {
        return kResultInvalidHandle;
    }
    if (data == nullptr || size == nullptr) {
        return kResultInvalidArgument;
    }
    UrlResponseRecord* record = nullptr;
    {
        LockScope lock(&connection->GetMutex());
        record = connection->GetReadableResponse();
    }
    if (record == nullptr) {
        return kResultInvalidState;
    }
    if (!record->hasData) {
        return kResultOutOfMemory;
    }
    *data = record->data.GetData();
    *size = record->data.GetSize();
    return kResultOk;
}

int32_t UrlResponse::GetResponseData(std::string* out) const
{
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    const int32_t result = GetResponseData(&data, &size);
    if (result == kResultOk && out != nullptr && size > 0) {
        out->append(reinterpret_cast<const char*>(data), size);
    }
    return result;
}

int32_t UrlResponse::GetResponseCode() const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    if (connection == nullptr) {
        return 0;
    }
    LockScope lock(&connection->GetMutex());
    const UrlResponseRecord* record = connection->GetReadableResponse();
    return record != nullptr ? record->status : 0;
}

const char* UrlResponse::GetResponseHeader(const char* name) const
{
    UrlConnectionImpl* connection = UrlConnectionImpl::Resolve(GetIdentifier());
    if (connection == nullptr || name == nullptr) {
        return nullptr;
    }
    LockScope lock(&connection->GetMutex());
    const UrlResponseRecord* record = connection->GetReadableResponse();
    if (record == nullptr) {
        return nullptr;
    }
    auto it = record->headers.find(name);
    return it != record->headers.end() ? it->second.c_str() : nullptr;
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
