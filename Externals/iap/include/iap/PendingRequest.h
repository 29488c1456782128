#pragma once

#include <cstdint>

namespace iap {

// The root of the request objects a store service keeps while a request
// runs: the id the service gave it and the id of the party that asked.
class PendingRequest {
public:
    PendingRequest(uint32_t id, uint32_t requesterId) : m_id(id), m_requesterId(requesterId) {}
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;
    virtual ~PendingRequest();

    virtual uint32_t GetId() const { return m_id; }
    virtual uint32_t GetRequesterId() const { return m_requesterId; }

private:
    uint32_t m_id;
    uint32_t m_requesterId;
};

}  // namespace iap
