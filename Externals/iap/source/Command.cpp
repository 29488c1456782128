/*
 * Runs a rule as a chain of service requests, one at a time. Execute stores the rule and starts
 * its first action; each result that comes back through ProcessEvent either starts the next action
 * with the returned data or ends the command. Success and failure both end in Finish, which leaves
 * one event in m_event until PopEvent hands it over and resets the command.
 */
#include "iap/Command.h"

#include "iap/Result.h"
#include "iap/Service.h"
#include "iap/ServiceMap.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace iap {

namespace {

using zkwebtools::kLogMinor;

}  // namespace

int32_t Command::Execute(const Rule& rule, const std::string& data, const char* receiver)
{
    if (!IsUsable()) {
        zkwebtools::Log(kLogMinor, "Cannot execute invalid Command");
        return zkwebtools::kResultInvalidState;
    }
    if (IsRunning()) {
        zkwebtools::Log(kLogMinor, "Cannot execute Command [%u], already running", m_id);
        return zkwebtools::kResultInvalidState;
    }
    if (!rule.IsValid()) {
        zkwebtools::Log(kLogMinor, "Cannot execute Command [%u], invalid rule", m_id);
        return zkwebtools::kResultInvalidArgument;
    }
    if (receiver == nullptr) {
        zkwebtools::Log(kLogMinor, "Cannot execute Command [%u], invalid receiver name", m_id);
        return zkwebtools::kResultInvalidArgument;
    }
    // Nothing is stored until all checks have passed, so a refused call changes nothing. Both
    // values must be in place before RunNextAction, because its failure path copies the receiver
    // into the event and reads the rule's name.
    m_receiver = receiver;
    m_rule = rule;
    return RunNextAction(data);
}

int32_t Command::RunNextAction(const std::string& data)
{
    Rule::Action action;
    if (m_rule.GetAction(m_nextAction, action) != 0) {
        zkwebtools::Log(kLogMinor, "Cannot execute Command [%u], Invalid action requested for this rule.", m_id);
        Fail(data, zkwebtools::kResultInvalidArgument, "[command] Invalid action requested for this rule.");
        return zkwebtools::kResultInvalidArgument;
    }
    Service* service = nullptr;
    int32_t result = m_services->Find(action.m_serviceName, service);
    m_service = service;
    if (result != 0) {
        zkwebtools::Log(kLogMinor, "Cannot execute Command [%u], Invalid service requested for this action.", m_id);
        Fail(data, result, "[command] Invalid service requested for this action.");
        return result;
    }
    // Only a negative result counts as a failure. m_id goes along as the requester id, which
    // ProcessEvent later compares, and m_requestId is what Reset() needs for cancelling.
    result = m_service->ExecuteRequest(action.m_requestName.c_str(), data.c_str(), m_id, m_requestId);
    if (result < 0) {
        zkwebtools::Log(kLogMinor, "Cannot execute Command [%u], Failed to run request for this action.", m_id);
        Fail(data, result, "[command] Failed to run request for this action.");
        return result;
    }
    // Advanced only once the service has taken the request, so that Fail() can still look up the
    // action that went wrong.
    ++m_nextAction;
    return 0;
}

int32_t Command::ProcessEvent(const Event* event)
{
    if (!IsUsable()) {
        zkwebtools::Log(kLogMinor, "Cannot process event, invalid Command");
        return zkwebtools::kResultInvalidState;
    }
    if (!IsRunning()) {
        zkwebtools::Log(kLogMinor, "Cannot process event, the Command [%u] is not running", m_id);
        return zkwebtools::kResultInvalidState;
    }
    if (event == nullptr) {
        zkwebtools::Log(kLogMinor, "Cannot process invalid event in Command [%u]", m_id);
        return zkwebtools::kResultInvalidArgument;
    }
    const auto* result = dynamic_cast<const ResultEvent*>(event);
    if (result == nullptr) {
        zkwebtools::Log(kLogMinor, "Cannot process event of type [%s] in Command [%u]", event->GetType(), m_id);
        return zkwebtools::kResultInvalidArgument;
    }
    if (result->m_requesterId != m_id) {
        zkwebtools::Log(kLogMinor, "Cannot process event in Command [%u], invalid requester id [%u]", m_id,
                        result->m_requesterId);
        return zkwebtools::kResultInvalidArgument;
    }
    Result record;
    zkwebtools::JsonReader reader;
    int32_t code = reader.Parse(result->m_result);
    // Text that parses to a JSON null is refused in the same way as broken text.
    if (code == 0) {
        code = reader.IsNotNull() ? record.read(reader) : zkwebtools::kResultInvalidState;
    }
    if (code != 0) {
        zkwebtools::Log(kLogMinor, "Cannot process event in Command [%u], cannot parse result [%s]", m_id,
                        result->m_result.c_str());
        return code;
    }
    // m_nextAction already points past the action that just answered. With two actions it is 1
    // when the first result arrives, so the second starts; at the second result it is 2 and the
    // command finishes. A positive error code still counts as success.
    if (record.m_errorCode >= 0 && m_nextAction < m_rule.GetActionCount()) {
        return RunNextAction(result->m_data);
    }
    return Finish(result->m_data, result->m_result);
}

// Builds the same kind of JSON result that a service would send, so the receiver can treat both
// alike. The message grows by what is known, for instance " Rule[buy] Action{shop, pay}"; an
// action index outside the rule leaves out the action part.
int32_t Command::Fail(const std::string& data, int32_t code, const std::string& message)
{
    Result record;
    record.m_errorCode = code;
    std::string text = message;
    if (m_rule.IsValid()) {
        text += " Rule[" + m_rule.m_name + "]";
    }
    Rule::Action action;
    if (m_rule.GetAction(m_nextAction, action) == 0 && action.IsValid()) {
        text += " Action{" + action.m_serviceName + ", " + action.m_requestName + "}";
    }
    record.m_errorString.Set(text);
    zkwebtools::JsonWriter writer;
    record.write(writer);
    return Finish(data, writer.ToString());
}

int32_t Command::Finish(const std::string& data, const std::string& result)
{
    std::unique_ptr<CommandResultEvent> event(new (std::nothrow) CommandResultEvent());
    if (event == nullptr) {
        return zkwebtools::kResultOutOfMemory;
    }
    event->m_id = m_id;
    event->m_receiver = m_receiver;
    event->m_result = result;
    event->m_data = data;
    m_event.Reset(std::move(event));
    return 0;
}

int32_t Command::PopEvent(EventHolder& out)
{
    if (!IsUsable()) {
        zkwebtools::Log(kLogMinor, "Cannot pop event, invalid Command");
        return zkwebtools::kResultInvalidState;
    }
    if (!IsRunning()) {
        zkwebtools::Log(kLogMinor, "Cannot pop event, the command is not running");
        return zkwebtools::kResultInvalidState;
    }
    if (m_event.IsEmpty()) {
        zkwebtools::Log(kLogMinor, "Cannot pop event, the event queue is empty");
        return zkwebtools::kResultInvalidState;
    }
    // The event has to be moved out first, since Reset() empties m_event.
    out = std::move(m_event);
    m_event.Reset();
    Reset();
    return 0;
}

void Command::Reset()
{
    // The cancel needs both the service and the request id, so it must come before they are
    // cleared below.
    if (m_service != nullptr && m_requestId != 0) {
        m_service->CancelRequest(m_requestId);
    }
    m_rule = Rule();
    m_nextAction = 0;
    m_service = nullptr;
    m_requestId = 0;
    m_event.Reset();
    m_receiver.clear();
}

}  // namespace iap
