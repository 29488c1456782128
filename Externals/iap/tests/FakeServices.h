#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "iap/Event.h"
#include "iap/Service.h"

namespace iap::test {

// What the scripted services do and what they saw, shared by every instance
// the factories of one test make.
struct ServiceScript {
    // Every call, in order: "Initialize Alpha", "Execute Alpha first [data]
    // by 1 as 1", "Cancel Alpha 1", "Update Alpha", "Pop Alpha 1".
    std::vector<std::string> calls;
    // Requests refused with their code.
    std::map<std::string, int32_t> refused;
    // Result texts answered for a request; {"iap_error":0} otherwise.
    std::map<std::string, std::string> results;
    // Services whose Initialize fails.
    std::set<std::string> failingInit;
    // The answered data is the request's data, "+" and the request name.
    bool answerInUpdate = true;
    int created = 0;
    // Data texts answered for a request in place of the echo above.
    std::map<std::string, std::string> data;
};

// A store service that accepts or refuses requests as scripted and answers
// each accepted one in its next update (or when told to).
class ScriptedService : public Service {
public:
    ScriptedService(ServiceScript& script, std::string tag) : m_script(script), m_tag(std::move(tag)) {}

    int32_t Initialize(const char* name, const char* settings) override
    {
        if (name == nullptr || settings == nullptr) {
            return static_cast<int32_t>(0x80000002u);
        }
        m_name = name;
        m_script.calls.push_back("Initialize " + m_name);
        if (m_script.failingInit.count(m_name) != 0) {
            return -9;
        }
        m_initialized = true;
        return 0;
    }
    int32_t Shutdown(int32_t) override
    {
        m_script.calls.push_back("Shutdown " + m_name);
        m_initialized = false;
        return 0;
    }
    bool IsInitialized() const override { return m_initialized; }
    int32_t SetSetting(const std::string&, const std::string&) override { return 0; }
    int32_t ExecuteRequest(const char* requestName, const char* data, uint32_t requesterId,
                           uint32_t& requestId) override
    {
        const std::string request = requestName;
        const auto refusal = m_script.refused.find(request);
        m_script.calls.push_back("Execute " + m_name + " " + request + " [" + data + "] by " +
                                 std::to_string(requesterId) +
                                 (refusal != m_script.refused.end() ? " refused" : " as " + std::to_string(m_nextId)));
        if (refusal != m_script.refused.end()) {
            return refusal->second;
        }
        requestId = m_nextId++;
        m_pending.push_back({requestId, requesterId, request, data});
        return 0;
    }
    int32_t CancelRequest(uint32_t requestId) override
    {
        m_script.calls.push_back("Cancel " + m_name + " " + std::to_string(requestId));
        return 0;
    }
    bool IsRequestSupported(const char* requestName) const override
    {
        return std::string(requestName) != "unsupported";
    }
    bool HasRequest(uint32_t requestId) const override
    {
        for (const Pending& pending : m_pending) {
            if (pending.id == requestId) {
                return true;
            }
        }
        return false;
    }
    int32_t Update() override
    {
        m_script.calls.push_back("Update " + m_name);
        if (m_script.answerInUpdate) {
            AnswerAll();
        }
        return 0;
    }
    bool HasEvent() const override { return !m_events.empty(); }
    int32_t PopEvent(EventHolder& out) override
    {
        if (m_events.empty()) {
            return static_cast<int32_t>(0x80000003u);
        }
        out = std::move(m_events.front());
        m_events.pop_front();
        m_script.calls.push_back("Pop " + m_name + " " + std::to_string(out.GetAs<ResultEvent>()->m_requestId));
        return 0;
    }

    // Queues the result of every pending request.
    void AnswerAll()
    {
        for (const Pending& pending : m_pending) {
            auto event = std::make_unique<ResultEvent>();
            event->m_requestId = pending.id;
            event->m_requesterId = pending.requesterId;
            event->m_serviceName = m_name;
            const auto scripted = m_script.results.find(pending.request);
            event->m_result = scripted != m_script.results.end() ? scripted->second : "{\"iap_error\":0}\n";
            const auto data = m_script.data.find(pending.request);
            event->m_data = data != m_script.data.end() ? data->second : pending.data + "+" + pending.request;
            m_events.emplace_back(std::move(event));
        }
        m_pending.clear();
    }
    // Queues an event as it is given.
    void Queue(std::unique_ptr<Event> event) { m_events.emplace_back(std::move(event)); }

    const std::string& GetTag() const { return m_tag; }

private:
    struct Pending {
        uint32_t id;
        uint32_t requesterId;
        std::string request;
        std::string data;
    };

    ServiceScript& m_script;
    std::string m_tag;
    bool m_initialized = false;
    uint32_t m_nextId = 1;
    std::vector<Pending> m_pending;
    std::deque<EventHolder> m_events;
};

// Makes scripted services carrying its tag.
class ScriptedFactory : public ServiceFactory {
public:
    ScriptedFactory(ServiceScript& script, std::string tag) : m_script(script), m_tag(std::move(tag)) {}

    int32_t Create(Service*& out) override
    {
        ++m_script.created;
        out = new ScriptedService(m_script, m_tag);
        return 0;
    }

private:
    ServiceScript& m_script;
    std::string m_tag;
};

inline std::unique_ptr<ServiceFactory> MakeScriptedFactory(ServiceScript& script, const std::string& tag = "")
{
    return std::make_unique<ScriptedFactory>(script, tag);
}

}  // namespace iap::test
