#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>

#include "iap/Event.h"
#include "iap/PendingRequest.h"
#include "iap/Service.h"
#include "zkwebtools/WebTools.h"

namespace iap {

class Result;

// What the CRM services share: a private HTTP manager without a thread,
// pumped from Update, the requests running over it, the events of the
// finished ones, and the address of the back end that a request learnt on
// its way (kept for the requests that follow). Everything runs on the
// thread that updates the store.
class CrmService : public Service {
public:
    // One running request, stepped by the service's Update until it is
    // finished (its result and data become the event) or cancelled (it goes
    // without one).
    class Request : public PendingRequest {
    public:
        using PendingRequest::PendingRequest;
        ~Request() override;

        // One step of the request's state machine.
        virtual int32_t Update() = 0;
        virtual int32_t Cancel() = 0;
        virtual bool IsFinished() const = 0;
        virtual bool IsCancelled() const = 0;
        virtual const Result& GetResult() const = 0;
        virtual const std::string& GetResultData() const = 0;
        // The back end's address the request looked up; empty when it did
        // not get that far or needed none.
        virtual const std::string& GetLearntAddress() const = 0;
    };

    ~CrmService() override;

    bool IsInitialized() const override { return m_initialized; }
    bool HasRequest(uint32_t requestId) const override;
    // Pumps the manager and steps every request: a finished one posts its
    // event (and its address when the service has none yet), a finished or
    // cancelled one is dropped.
    int32_t Update() override;
    bool HasEvent() const override { return m_initialized && !m_events.empty(); }
    int32_t PopEvent(EventHolder& out) override;

    size_t GetRequestCount() const { return m_requests.size(); }

protected:
    CrmService() = default;

    // Queues a result event; 0, or 0x80000005 when it cannot be made.
    int32_t PostEvent(uint32_t requestId, uint32_t requesterId, const Result& result, const std::string& data);
    // Cancels and drops every request and event and stops the manager; the
    // service is then no longer initialised.
    void StopRequests();

    zkwebtools::WebTools m_webTools;
    std::list<std::unique_ptr<Request>> m_requests;
    std::deque<EventHolder> m_events;
    // The address learnt from the first request that found one.
    std::string m_learntAddress;
    uint32_t m_nextRequestId = 1;
    bool m_initialized = false;
};

}  // namespace iap
