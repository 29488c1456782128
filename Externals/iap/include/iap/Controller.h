#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "iap/Command.h"
#include "iap/Event.h"
#include "iap/RuleSet.h"
#include "iap/Service.h"
#include "iap/ServiceMap.h"

namespace iap {

// Runs the purchase client's commands: a command is a rule of a rule set,
// its actions sent one after the other to the store services. Services are
// made through factories registered by name, the first time an added rule
// set names them. Finished commands come back as "command_result" events.
// Everything runs on the caller's thread, inside ExecuteCommand and Update.
class Controller {
public:
    // The receiver of the store's commands.
    static constexpr const char* kDefaultReceiver = "User";

    Controller();
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Registers a factory of the service type under the name: 0 (also when
    // the name has a factory already, which stays); 0x80000002 for an empty
    // name; 0x80000005 when the factory cannot be made.
    template <typename S>
    int32_t RegisterServiceFactory(const std::string& name)
    {
        if (name.empty()) {
            return static_cast<int32_t>(0x80000002u);
        }
        if (HasServiceFactory(name)) {
            return 0;
        }
        return RegisterServiceFactory(name, std::unique_ptr<ServiceFactory>(new (std::nothrow) ServiceFactoryOf<S>()));
    }
    // The same with a factory the caller made (destroyed when not taken);
    // a null factory is 0x80000005.
    int32_t RegisterServiceFactory(const std::string& name, std::unique_ptr<ServiceFactory> factory);
    bool HasServiceFactory(const std::string& name) const;
    // A new instance from the factory of the name: 0; 0x80000002 for an
    // empty name or no factory; the factory's negative code.
    int32_t CreateServiceInstance(const std::string& name, Service*& out) const;

    // Makes the instances of the services the rule set names and keeps the
    // set (a set of a name already held is not added). 0; 0x80000002 for an
    // invalid set; 0x80000007 for a service without factory or instance.
    int32_t AddRuleSet(const RuleSet& ruleSet);
    // Initialises every instance with the creation settings; a failure is
    // logged and reported to the purchase log. 0.
    int32_t Initialize(const char* settings);
    // Every action's service exists, is initialised and supports its request.
    bool IsRuleSetAvailable(const char* name) const;
    // Starts the command of the rule set's rule of that name. 0; negative
    // otherwise. The id is written once the rule was found, also for a
    // command that then fails to start.
    int32_t ExecuteCommand(const char* ruleSetName, const char* commandName, const char* data, const char* receiver,
                           uint32_t& commandId);
    int32_t ExecuteCommand(const char* ruleSetName, const char* commandName, const char* data, uint32_t& commandId)
    {
        return ExecuteCommand(ruleSetName, commandName, data, kDefaultReceiver, commandId);
    }
    // One event per service, in name order, then the finished commands'
    // events to the queue. 0, or the first pop or processing failure.
    int32_t Update();
    bool HasEvent() const { return !m_events.empty(); }
    // 0 with the oldest event; 0x80000003 when the queue is empty.
    int32_t PopEvent(EventHolder& out);
    // A "result" for its command, a "command" to start; 0 or negative.
    int32_t ProcessEvent(const Event* event);
    // Shuts down and destroys the services, drops the rule sets, commands
    // and events; the factories and the last command id stay. 0.
    int32_t Shutdown();

    const ServiceMap& GetServices() const { return m_services; }
    uint32_t GetLastCommandId() const { return m_lastCommandId; }
    size_t GetRunningCommandCount() const { return m_commands.size(); }

private:
    std::map<std::string, std::unique_ptr<ServiceFactory>> m_factories;
    ServiceMap m_services;
    uint32_t m_lastCommandId = 0;
    std::map<std::string, RuleSet> m_ruleSets;
    std::list<Command> m_commands;
    std::deque<EventHolder> m_events;
};

}  // namespace iap
