/*
 * Keeps the running requests of a service and turns their outcomes into queued events. Each Update
 * advances the requests, posts a ResultEvent for every finished one and removes it; PopEvent hands
 * the events out in the order they were posted. StopRequests ends all of this and clears
 * m_initialized, after which the other calls refuse or do nothing.
 */
#include "iap/CrmService.h"

#include <utility>

#include "iap/Result.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Result.h"

namespace iap {

CrmService::Request::~Request() = default;

CrmService::~CrmService() = default;

bool CrmService::HasRequest(uint32_t requestId) const
{
    if (!m_initialized) {
        return false;
    }
    for (const std::unique_ptr<Request>& request : m_requests) {
        if (request->GetId() == requestId) {
            return true;
        }
    }
    return false;
}

int32_t CrmService::Update()
{
    if (!m_initialized) {
        return 0;
    }
    // Comes before the loop, so the requests look at their connections as this pass has left them.
    m_webTools.Update();
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        Request& request = **it;
        request.Update();
        if (request.IsFinished()) {
            PostEvent(request.GetId(), request.GetRequesterId(), request.GetResult(), request.GetResultData());
            // A failed request also keeps the address it learnt.
            if (m_learntAddress.empty() && !request.GetLearntAddress().empty()) {
                // The first address learnt stays; later requests do not replace it.
                m_learntAddress = request.GetLearntAddress();
            }
            it = m_requests.erase(it);
        } else if (request.IsCancelled()) {
            // A cancelled request leaves without an event, so its requester hears nothing more
            // about it.
            it = m_requests.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}

int32_t CrmService::PopEvent(EventHolder& out)
{
    if (!m_initialized || m_events.empty()) {
        return zkwebtools::kResultInvalidState;
    }
    out = std::move(m_events.front());
    m_events.pop_front();
    return 0;
}

int32_t CrmService::PostEvent(uint32_t requestId, uint32_t requesterId, const Result& result, const std::string& data)
{
    std::unique_ptr<Event> made = CreateEvent(ResultEvent::kType);
    if (made == nullptr) {
        return zkwebtools::kResultOutOfMemory;
    }
    // The cast is unchecked and relies on CreateEvent returning a ResultEvent for this type. A
    // CreateEvent that made anything else for it would break the writes below.
    auto* event = static_cast<ResultEvent*>(made.get());
    zkwebtools::JsonWriter writer;
    result.write(writer);
    event->m_requestId = requestId;
    event->m_requesterId = requesterId;
    event->m_serviceName = m_name;
    event->m_data = data;
    event->m_result = writer.ToString();
    m_events.emplace_back(std::move(made));
    return 0;
}

void CrmService::StopRequests()
{
    for (const std::unique_ptr<Request>& request : m_requests) {
        request->Cancel();
    }
    // The requests hold copies of the manager: they go first, so that the
    // service's own Terminate is the last one.
    m_requests.clear();
    m_events.clear();
    m_webTools.CancelAll();
    m_webTools.Terminate();
    m_initialized = false;
}

}  // namespace iap
