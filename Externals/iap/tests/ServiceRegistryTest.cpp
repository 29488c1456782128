/*
 * Checks how services are made from named factories and how events are created, copied and held. A
 * controller keeps the factories, and a ServiceMap built on it makes an instance for a name on
 * request. Adding a rule set to the controller brings the services it names into the controller's
 * own map, where Find returns them. The event tests cover creation by type name, typed access and
 * independent copies.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakeServices.h"
#include "RecordJson.h"
#include "iap/Controller.h"
#include "iap/Event.h"
#include "iap/RuleSet.h"

namespace {

using iap::test::MakeScriptedFactory;
using iap::test::ScriptedService;
using iap::test::ServiceScript;

constexpr int32_t kRegistryInvalidArgument = static_cast<int32_t>(0x80000002u);

// The name is pasted into the JSON text unescaped, so it must hold no quote or backslash.
iap::RuleSet RegistryRuleSet(const std::string& service)
{
    iap::RuleSet set;
    EXPECT_EQ(
        iap::test::ReadFromText(set, "{\"name\":\"set\",\"rules\":[{\"name\":\"run\",\"actions\":[{\"service\":\"" +
                                         service + "\",\"request\":\"go\"}]}]}"),
        0);
    return set;
}

// Registering a taken name returns 0, yet the first factory stays, as the tag of the service it
// made shows. An empty name and a null factory are refused with different codes.
TEST(ServiceRegistryTest, AFactoryNameIsRegisteredOnce)
{
    ServiceScript script;
    iap::Controller controller;
    EXPECT_EQ(controller.RegisterServiceFactory("Alpha", MakeScriptedFactory(script, "first")), 0);
    EXPECT_EQ(controller.RegisterServiceFactory("Alpha", MakeScriptedFactory(script, "second")), 0);
    EXPECT_EQ(controller.RegisterServiceFactory("", MakeScriptedFactory(script)), kRegistryInvalidArgument);
    EXPECT_EQ(controller.RegisterServiceFactory("Beta", nullptr), static_cast<int32_t>(0x80000005u));
    EXPECT_FALSE(controller.HasServiceFactory("Beta"));

    ASSERT_EQ(controller.AddRuleSet(RegistryRuleSet("Alpha")), 0);
    iap::Service* service = nullptr;
    ASSERT_EQ(controller.GetServices().Find("Alpha", service), 0);
    // The cast is unchecked and relies on Alpha having been registered with a scripted factory.
    EXPECT_EQ(static_cast<ScriptedService*>(service)->GetTag(), "first");
    EXPECT_EQ(controller.GetServices().Find("", service), kRegistryInvalidArgument);
    EXPECT_EQ(controller.GetServices().Find("Gamma", service), kRegistryInvalidArgument);
    EXPECT_FALSE(controller.GetServices().Has(""));
}

// Adding a name twice succeeds both times but makes one instance: created is 1 and the size stays
// 1.
TEST(ServiceRegistryTest, AnInstanceIsMadeOncePerName)
{
    ServiceScript script;
    iap::Controller controller;
    ASSERT_EQ(controller.RegisterServiceFactory("Alpha", MakeScriptedFactory(script)), 0);
    iap::ServiceMap services(controller);
    EXPECT_EQ(services.Add("Alpha"), 0);
    EXPECT_EQ(services.Add("Alpha"), 0);
    EXPECT_EQ(script.created, 1);
    EXPECT_EQ(services.size(), 1u);
    EXPECT_EQ(services.Add(""), kRegistryInvalidArgument);
    EXPECT_EQ(services.Add("Unregistered"), kRegistryInvalidArgument);
    services.Clear();
    EXPECT_EQ(services.size(), 0u);
}

TEST(ServiceRegistryTest, TheTypedFormMakesItsServiceType)
{
    // A service type made with its default constructor.
    struct Plain : ScriptedService {
        Plain() : ScriptedService(Script(), "plain") {}
        // A local class cannot have static data members, so the script lives inside a static
        // function. Being static, it also outlasts the controller and its services.
        static ServiceScript& Script()
        {
            static ServiceScript script;
            return script;
        }
    };
    iap::Controller controller;
    EXPECT_EQ(controller.RegisterServiceFactory<Plain>("Plain"), 0);
    EXPECT_EQ(controller.RegisterServiceFactory<Plain>("Plain"), 0);
    EXPECT_EQ(controller.RegisterServiceFactory<Plain>(""), kRegistryInvalidArgument);
    ASSERT_EQ(controller.AddRuleSet(RegistryRuleSet("Plain")), 0);
    iap::Service* service = nullptr;
    ASSERT_EQ(controller.GetServices().Find("Plain", service), 0);
    EXPECT_EQ(static_cast<ScriptedService*>(service)->GetTag(), "plain");

    iap::ServiceFactoryOf<Plain> factory;
    iap::Service* made = nullptr;
    ASSERT_EQ(factory.Create(made), 0);
    ASSERT_NE(made, nullptr);
    // Destroy takes the pointer by reference and clears it, so the caller is not left with a
    // dangling one.
    EXPECT_EQ(factory.Destroy(made), 0);
    EXPECT_EQ(made, nullptr);
}

// Type names match exactly, including case and length, and GetAs gives null when the held event is
// of another type.
TEST(EventTest, CreateEventKnowsThreeTypes)
{
    for (const char* type : {"result", "command", "command_result"}) {
        const std::unique_ptr<iap::Event> event = iap::CreateEvent(type);
        ASSERT_NE(event, nullptr) << type;
        EXPECT_STREQ(event->GetType(), type);
    }
    const iap::EventHolder result(iap::CreateEvent("result"));
    ASSERT_NE(result.GetAs<iap::ResultEvent>(), nullptr);
    EXPECT_EQ(result.GetAs<iap::ResultEvent>()->m_requestId, 0u);
    EXPECT_TRUE(result.GetAs<iap::ResultEvent>()->m_result.empty());
    EXPECT_EQ(result.GetAs<iap::CommandEvent>(), nullptr);
    const iap::EventHolder finished(iap::CreateEvent("command_result"));
    EXPECT_EQ(finished.GetAs<iap::CommandResultEvent>()->m_id, 0u);
    // The cast gives the null entry the same type as the literals; a bare nullptr would keep the
    // list from having one element type.
    for (const char* type : {"", "Result", "results", "commands", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(iap::CreateEvent(type), nullptr) << (type != nullptr ? type : "null");
    }
}

TEST(EventTest, ACloneCopiesEveryFieldAndOutlivesItsOriginal)
{
    auto original = std::make_unique<iap::ResultEvent>();
    // The two numbers differ so that a clone which mixed up the fields would be noticed.
    original->m_requestId = 7;
    original->m_requesterId = 3;
    original->m_result = "{\"iap_error\":0}";
    original->m_data = "data";
    original->m_serviceName = "IOSBilling";
    const std::unique_ptr<iap::Event> clone = original->Clone();
    // The original is destroyed before the checks, so a clone that still pointed into it would not
    // go unnoticed by memory checkers.
    original.reset();
    ASSERT_NE(clone, nullptr);
    // A cast to a reference throws when the type is wrong, so a clone cut down to its base would
    // fail here.
    const auto& copy = dynamic_cast<const iap::ResultEvent&>(*clone);
    EXPECT_EQ(copy.m_requestId, 7u);
    EXPECT_EQ(copy.m_requesterId, 3u);
    EXPECT_EQ(copy.m_result, "{\"iap_error\":0}");
    EXPECT_EQ(copy.m_data, "data");
    EXPECT_EQ(copy.m_serviceName, "IOSBilling");

    // Holders clone on copy and own what they hold.
    auto command = std::make_unique<iap::CommandEvent>();
    command->m_commandName = "buy";
    iap::EventHolder first(std::move(command));
    iap::EventHolder second = first;
    // Different addresses prove a real copy; resetting the first holder then leaves the second
    // intact, and Swap hands its event over and leaves it empty.
    ASSERT_NE(second.Get(), first.Get());
    first.Reset();
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(second.GetAs<iap::CommandEvent>()->m_commandName, "buy");
    first.Swap(second);
    EXPECT_TRUE(second.IsEmpty());
    EXPECT_EQ(first.GetAs<iap::CommandEvent>()->m_commandName, "buy");
}

}  // namespace
