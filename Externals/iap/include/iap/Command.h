#pragma once

#include <cstdint>
#include <string>

#include "iap/Event.h"
#include "iap/Rule.h"

namespace iap {

class Service;
class ServiceMap;

// One run of a rule: its actions go to their services one after the other,
// each answer's data feeding the next action, until the last one answers or
// one fails. It then holds its "command_result" event until the controller
// collects it.
class Command {
public:
    // Without services or with id 0 the command is unusable.
    Command(ServiceMap* services, uint32_t id) : m_id(id), m_services(services) {}

    // Starts the first action. 0; 0x80000003 unusable or already running;
    // 0x80000002 invalid rule or no receiver; or the first action's failure.
    int32_t Execute(const Rule& rule, const std::string& data, const char* receiver);
    // Sends the action at m_nextAction; a failure finishes the command with
    // a failure result and is returned.
    int32_t RunNextAction(const std::string& data);
    // Takes the result of the running action: goes on with the next action
    // or finishes.
    int32_t ProcessEvent(const Event* event);
    // Finishes with an iap::Result of the code and the message, which gains
    // the rule's and the action's names.
    int32_t Fail(const std::string& data, int32_t code, const std::string& message);
    int32_t Finish(const std::string& data, const std::string& result);
    bool IsDone() const { return !m_event.IsEmpty(); }
    bool IsRunning() const { return m_service != nullptr && m_requestId != 0; }
    // Moves the finished command's event out and resets the command; 0, or
    // 0x80000003 with a line.
    int32_t PopEvent(EventHolder& out);
    // Cancels the last request at its service, then empties the command.
    void Reset();

    uint32_t GetId() const { return m_id; }
    uint32_t GetRequestId() const { return m_requestId; }
    Service* GetService() const { return m_service; }

private:
    bool IsUsable() const { return m_services != nullptr && m_id != 0; }

    uint32_t m_id;
    Rule m_rule;
    uint32_t m_nextAction = 0;
    ServiceMap* m_services;
    Service* m_service = nullptr;
    uint32_t m_requestId = 0;
    EventHolder m_event;
    std::string m_receiver;
};

}  // namespace iap
