/*
 * Connects rule sets, the services they need and the commands that are running. The order of use
 * is to register factories, add rule sets, which also adds their services, initialize, and then
 * execute commands and call Update regularly. Update carries service events to the commands they
 * are addressed to and moves the events of finished commands into m_events, where PopEvent takes
 * them in order. A command and its results are matched by the id that ExecuteCommand draws from
 * m_lastCommandId.
 */
#include "iap/Controller.h"

#include "iap/PurchaseLog.h"
#include "zkwebtools/Log.h"
#include "zkwebtools/Result.h"

namespace iap {

namespace {

using zkwebtools::kLogMinor;

}  // namespace

Controller::Controller() : m_services(*this) {}

Controller::~Controller() = default;

int32_t Controller::RegisterServiceFactory(const std::string& name, std::unique_ptr<ServiceFactory> factory)
{
    if (name.empty()) {
        return zkwebtools::kResultInvalidArgument;
    }
    // Checked before the factory itself: for a known name the call succeeds, the first factory
    // stays and the new one is discarded. A null factory matters only for a new name and is
    // reported as out of memory, so the result of a failed allocation can be passed straight in.
    if (HasServiceFactory(name)) {
        return 0;
    }
    if (factory == nullptr) {
        return zkwebtools::kResultOutOfMemory;
    }
    m_factories.emplace(name, std::move(factory));
    return 0;
}

bool Controller::HasServiceFactory(const std::string& name) const
{
    return !name.empty() && m_factories.count(name) != 0;
}

int32_t Controller::CreateServiceInstance(const std::string& name, Service*& out) const
{
    const auto found = name.empty() ? m_factories.end() : m_factories.find(name);
    if (found == m_factories.end()) {
        return zkwebtools::kResultInvalidArgument;
    }
    const int32_t result = found->second->Create(out);
    // Positive codes are folded into 0, so a caller may treat any nonzero result as a failure.
    return result < 0 ? result : 0;
}

// Walks through every action of every rule before the set is stored, so a stored set has had all
// its services registered and added. Services added before a later action fails stay in the map,
// and a second attempt finds them there.
int32_t Controller::AddRuleSet(const RuleSet& ruleSet)
{
    if (!ruleSet.IsValid()) {
        zkwebtools::Log(kLogMinor, "Cannot add invalid RuleSet [%s] in Controller", ruleSet.m_name.c_str());
        return zkwebtools::kResultInvalidArgument;
    }
    for (const auto& entry : ruleSet.m_rules) {
        for (const Rule::Action& action : entry.second.m_actions) {
            if (!HasServiceFactory(action.m_serviceName)) {
                zkwebtools::Log(kLogMinor,
                                "Cannot add invalid RuleSet [%s], the required Service [%s] is not registered",
                                ruleSet.m_name.c_str(), action.m_serviceName.c_str());
                return zkwebtools::kResultNotRunning;
            }
            if (!m_services.Has(action.m_serviceName) && m_services.Add(action.m_serviceName) != 0) {
                zkwebtools::Log(
                    kLogMinor,
                    "Cannot add invalid RuleSet [%s] in Controller, the required Service [%s] cannot be added",
                    ruleSet.m_name.c_str(), action.m_serviceName.c_str());
                return zkwebtools::kResultNotRunning;
            }
        }
    }
    // An existing set of the same name is kept as it is, and the call still returns 0.
    m_ruleSets.emplace(ruleSet.m_name, ruleSet);
    return 0;
}

// A service that fails is logged and the others are still initialized, so the result is always 0.
// IsRuleSetAvailable is the way to learn whether a given set can be used.
int32_t Controller::Initialize(const char* settings)
{
    for (const auto& entry : m_services) {
        if (entry.second->Initialize(entry.first.c_str(), settings) < 0) {
            zkwebtools::Log(kLogMinor, "Cannot initialize the Service [%s] in Controller", entry.first.c_str());
            PurchaseLog::GetInstance()->Log(1, PurchaseLog::kError,
                                            "[Store Init] Cannot initialize the Service [%s] in Controller",
                                            entry.first.c_str());
        }
    }
    return 0;
}

bool Controller::IsRuleSetAvailable(const char* name) const
{
    const auto found = name != nullptr ? m_ruleSets.find(name) : m_ruleSets.end();
    if (found == m_ruleSets.end()) {
        return false;
    }
    for (const auto& entry : found->second.m_rules) {
        for (const Rule::Action& action : entry.second.m_actions) {
            Service* service = nullptr;
            // The order of the tests matters, because the service pointer may be used only after
            // Find has succeeded. A single missing, unsuitable or uninitialized service makes the
            // whole set unavailable.
            if (m_services.Find(action.m_serviceName, service) != 0 ||
                !service->IsRequestSupported(action.m_requestName.c_str()) || !service->IsInitialized()) {
                return false;
            }
        }
    }
    return true;
}

int32_t Controller::ExecuteCommand(const char* ruleSetName, const char* commandName, const char* data,
                                   const char* receiver, uint32_t& commandId)
{
    if (ruleSetName == nullptr) {
        zkwebtools::Log(kLogMinor, "Cannot execute command in Controller, invalid RuleSet name");
        return zkwebtools::kResultInvalidArgument;
    }
    const auto found = m_ruleSets.find(ruleSetName);
    if (found == m_ruleSets.end()) {
        zkwebtools::Log(kLogMinor, "Cannot execute command in Controller, RuleSet [%s] not found", ruleSetName);
        return zkwebtools::kResultInvalidArgument;
    }
    if (commandName == nullptr) {
        zkwebtools::Log(kLogMinor, "Cannot execute command in Controller, invalid Rule name");
        return zkwebtools::kResultInvalidArgument;
    }
    Rule rule;
    const int32_t ruleResult = found->second.GetRule(commandName, rule);
    if (ruleResult != 0) {
        zkwebtools::Log(kLogMinor, "Cannot execute command in Controller, Rule [%s] not found", commandName);
        return ruleResult;
    }
    // Set before the command runs, so the caller receives an id even if Execute then fails, and
    // that id is not used for the next command.
    commandId = ++m_lastCommandId;
    const std::string input = data != nullptr ? data : "";
    Command command(&m_services, commandId);
    zkwebtools::Log(zkwebtools::kLogVerbose, "Execute command: [%s], with data: [%s]", commandName, input.c_str());
    const int32_t result = command.Execute(rule, input, receiver);
    if (result < 0) {
        zkwebtools::Log(kLogMinor, "Cannot execute command [%s] in Controller, with data: [%s]", commandName,
                        input.c_str());
        return result;
    }
    // Only a command that has started is kept. One that failed is destroyed on return together
    // with its failure event, so the caller learns of it from the result code alone.
    m_commands.push_back(std::move(command));
    return 0;
}

int32_t Controller::Update()
{
    // Takes at most one event from each service per call; further ones wait for the next update.
    // An error returns at once, which leaves the remaining services and the finished commands to a
    // later call.
    for (const auto& entry : m_services) {
        Service& service = *entry.second;
        service.Update();
        if (!service.HasEvent()) {
            continue;
        }
        EventHolder event;
        int32_t result = service.PopEvent(event);
        if (result != 0) {
            zkwebtools::Log(kLogMinor, "Cannot pop event in Controller");
            return result;
        }
        result = ProcessEvent(event.Get());
        if (result != 0) {
            zkwebtools::Log(kLogMinor, "Cannot proccess event in Controller");
            return result;
        }
    }
    // Runs after the services, so a command completed by an event of this same pass delivers its
    // own event without waiting another update. A command whose event cannot be popped stays in
    // the list and is tried again.
    for (auto it = m_commands.begin(); it != m_commands.end();) {
        EventHolder event;
        if (!it->IsDone() || it->PopEvent(event) != 0) {
            ++it;
            continue;
        }
        m_events.push_back(std::move(event));
        it = m_commands.erase(it);
    }
    return 0;
}

int32_t Controller::PopEvent(EventHolder& out)
{
    if (m_events.empty()) {
        zkwebtools::Log(kLogMinor, "Cannot pop event in Controller, the queue is empty");
        return zkwebtools::kResultInvalidState;
    }
    out = std::move(m_events.front());
    m_events.pop_front();
    return 0;
}

// A result goes to the command whose id equals the requester id, and one that matches no command
// is an error. A CommandEvent lets a service start a command itself; its new id is not kept, so
// the outcome is tied to the request only through the receiver name.
int32_t Controller::ProcessEvent(const Event* event)
{
    if (event == nullptr) {
        return zkwebtools::kResultInvalidArgument;
    }
    if (const auto* result = dynamic_cast<const ResultEvent*>(event)) {
        for (Command& command : m_commands) {
            if (command.GetId() != result->m_requesterId) {
                continue;
            }
            const int32_t processed = command.ProcessEvent(event);
            if (processed < 0) {
                zkwebtools::Log(kLogMinor, "Command [%u] cannot proccess event in Controller", command.GetId());
                return processed;
            }
            return 0;
        }
        return zkwebtools::kResultInvalidState;
    }
    if (const auto* request = dynamic_cast<const CommandEvent*>(event)) {
        uint32_t id = 0;
        return ExecuteCommand(request->m_ruleSetName.c_str(), request->m_commandName.c_str(), request->m_data.c_str(),
                              request->m_receiver.c_str(), id);
    }
    return zkwebtools::kResultInvalidArgument;
}

int32_t Controller::Shutdown()
{
    // Services are shut down while they are still in the map. The factories are not cleared, so
    // rule sets can be added again without registering them anew.
    for (const auto& entry : m_services) {
        entry.second->Shutdown(0);
    }
    // The commands point at the services: they go first.
    m_commands.clear();
    m_services.Clear();
    m_ruleSets.clear();
    m_events.clear();
    return 0;
}

}  // namespace iap
