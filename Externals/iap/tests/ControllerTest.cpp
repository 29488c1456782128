/*
 * Drives the controller and its commands with scripted services that record their calls and answer
 * as told. A rule set maps a command name to a list of actions; ExecuteCommand sends the first
 * action, and Update takes the services' events and either sends the next action or queues a
 * CommandResultEvent. The tests follow ids, log lines, data and call order along this path. Both
 * services record into one ServiceScript, so its list shows the order across services. The last
 * test uses Command directly, without the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FakeServices.h"
#include "LogLines.h"
#include "RecordJson.h"
#include "iap/Controller.h"
#include "iap/RuleSet.h"

namespace {

using iap::test::LogLines;
using iap::test::MakeScriptedFactory;
using iap::test::ScriptedService;
using iap::test::ServiceScript;

constexpr int32_t kCommandInvalidArgument = static_cast<int32_t>(0x80000002u);
constexpr int32_t kCommandInvalidState = static_cast<int32_t>(0x80000003u);

// Two scripted services and one rule set of commands over them.
class ControllerCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(controller.RegisterServiceFactory("Alpha", MakeScriptedFactory(script)), 0);
        ASSERT_EQ(controller.RegisterServiceFactory("Bravo", MakeScriptedFactory(script)), 0);
        iap::RuleSet set;
        // Rules one and bravo have a single action on different services; two chains both
        // services, Alpha first and then Bravo.
        ASSERT_EQ(iap::test::ReadFromText(set, R"({"name":"store","rules":[
            {"name":"one","actions":[{"service":"Alpha","request":"first"}]},
            {"name":"bravo","actions":[{"service":"Bravo","request":"first"}]},
            {"name":"two","actions":[{"service":"Alpha","request":"first"},{"service":"Bravo","request":"second"}]}
            ]})"),
                  0);
        ASSERT_EQ(controller.AddRuleSet(set), 0);
        ASSERT_EQ(controller.Initialize("{}"), 0);
        // Drops whatever the set-up itself recorded, so a test sees only the calls it causes.
        script.calls.clear();
    }

    ScriptedService& Service(const char* name)
    {
        iap::Service* service = nullptr;
        // name must be a registered one, as the pointer is dereferenced even when this check
        // fails. The cast holds because SetUp registers only scripted factories.
        EXPECT_EQ(controller.GetServices().Find(name, service), 0);
        return *static_cast<ScriptedService*>(service);
    }

    // The command results waiting in the controller, oldest first.
    std::vector<iap::CommandResultEvent> TakeResults()
    {
        std::vector<iap::CommandResultEvent> results;
        while (controller.HasEvent()) {
            iap::EventHolder event;
            EXPECT_EQ(controller.PopEvent(event), 0);
            // Only command results may be waiting here, since the pointer from GetAs is used
            // without a test.
            results.push_back(*event.GetAs<iap::CommandResultEvent>());
        }
        return results;
    }

    // Looks for the whole recorded line, such as "Execute Bravo second [in+first] by 1 as 1",
    // where the first number is the command id and the last the service's own request id.
    bool Called(const std::string& call) const
    {
        return std::find(script.calls.begin(), script.calls.end(), call) != script.calls.end();
    }

    // Declared before the controller, so it is destroyed after it and outlives the services that
    // record into it.
    ServiceScript script;
    iap::Controller controller;
};

TEST_F(ControllerCommandTest, MissingRuleSetsAndRulesWriteNoId)
{
    struct Case {
        const char* ruleSet;
        const char* command;
        const char* line;
    };
    const Case cases[] = {
        {nullptr, "one", "Cannot execute command in Controller, invalid RuleSet name"},
        {"shop", "one", "Cannot execute command in Controller, RuleSet [shop] not found"},
        {"store", nullptr, "Cannot execute command in Controller, invalid Rule name"},
        {"store", "three", "Cannot execute command in Controller, Rule [three] not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LogLines lines;
        // An arbitrary value that must survive the call: a failed lookup leaves the caller's id
        // alone.
        uint32_t id = 55;
        EXPECT_EQ(controller.ExecuteCommand(c.ruleSet, c.command, "", id), kCommandInvalidArgument);
        EXPECT_EQ(id, 55u);
        ASSERT_FALSE(lines.lines.empty());
        EXPECT_EQ(lines.lines.back(), c.line);
    }
    EXPECT_EQ(controller.GetLastCommandId(), 0u);
    EXPECT_TRUE(script.calls.empty());
}

// A refusal by the service differs from a failed lookup: the id is already taken and written. The
// service's code -42 comes back unchanged, and neither a running command nor a result event
// remains.
TEST_F(ControllerCommandTest, ARefusedFirstRequestConsumesTheIdAndLeavesNoCommand)
{
    script.refused["first"] = -42;
    LogLines lines;
    uint32_t id = 0;
    EXPECT_EQ(controller.ExecuteCommand("store", "one", "in", id), -42);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(controller.GetRunningCommandCount(), 0u);
    EXPECT_EQ(lines.At(zkwebtools::kLogMinor),
              (std::vector<std::string>{"Cannot execute Command [1], Failed to run request for this action.",
                                        "Cannot execute command [one] in Controller, with data: [in]"}));
    EXPECT_EQ(lines.At(zkwebtools::kLogVerbose), std::vector<std::string>{"Execute command: [one], with data: [in]"});
    EXPECT_EQ(controller.Update(), 0);
    EXPECT_FALSE(controller.HasEvent());

    // A null receiver stops the command before anything is sent.
    EXPECT_EQ(controller.ExecuteCommand("store", "bravo", "in", nullptr, id), kCommandInvalidArgument);
    // The refused command took id 1 and this one takes 2, so a null receiver is found only after
    // the id is drawn.
    EXPECT_EQ(id, 2u);
    EXPECT_FALSE(Called("Execute Bravo first [in] by 2 as 1"));
}

TEST_F(ControllerCommandTest, TheFirstActionsDataFeedsTheSecond)
{
    uint32_t id = 0;
    ASSERT_EQ(controller.ExecuteCommand("store", "two", "in", id), 0);
    // Bravo comes after Alpha in the update, so the second action is sent
    // and answered within the same pass.
    EXPECT_EQ(controller.Update(), 0);
    EXPECT_TRUE(Called("Execute Bravo second [in+first] by 1 as 1"));
    const std::vector<iap::CommandResultEvent> results = TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].m_id, 1u);
    EXPECT_EQ(results[0].m_receiver, "User");
    // Each scripted request adds its own name to the data it got: "in" becomes "in+first" at
    // Alpha, and Bravo turns that into "in+first+second".
    EXPECT_EQ(results[0].m_data, "in+first+second");
    EXPECT_EQ(results[0].m_result, "{\"iap_error\":0}\n");
    EXPECT_EQ(controller.GetRunningCommandCount(), 0u);
}

TEST_F(ControllerCommandTest, AFailingFirstActionEndsTheCommand)
{
    script.results["first"] = "{\"iap_error\":-5,\"iap_error_string\":\"no\"}";
    uint32_t id = 0;
    ASSERT_EQ(controller.ExecuteCommand("store", "two", "in", "Shop", id), 0);
    EXPECT_EQ(controller.Update(), 0);
    const std::vector<iap::CommandResultEvent> results = TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].m_receiver, "Shop");
    // The failing action's result and data reach the receiver as the service gave them, and no
    // second action is sent.
    EXPECT_EQ(results[0].m_result, "{\"iap_error\":-5,\"iap_error_string\":\"no\"}");
    EXPECT_EQ(results[0].m_data, "in+first");
    for (const std::string& call : script.calls) {
        EXPECT_EQ(call.find("second"), std::string::npos) << call;
    }
}

TEST_F(ControllerCommandTest, AFailureResultNamesTheRuleAndTheAction)
{
    script.refused["second"] = -7;
    uint32_t id = 0;
    ASSERT_EQ(controller.ExecuteCommand("store", "two", "in", id), 0);
    LogLines lines;
    // The refusal ends the update early; the next one delivers the result.
    EXPECT_EQ(controller.Update(), -7);
    EXPECT_FALSE(controller.HasEvent());
    // Alpha's answer makes the command send its second action, which Bravo refuses with -7. The
    // error then travels out through the command and the controller to the caller of Update, and
    // the lines stand in that order, innermost first.
    const std::vector<std::string> expected = {
        "Cannot execute Command [1], Failed to run request for this action.",
        "Command [1] cannot proccess event in Controller",
        "Cannot proccess event in Controller",
    };
    EXPECT_EQ(lines.lines, expected);
    EXPECT_EQ(controller.Update(), 0);
    const std::vector<iap::CommandResultEvent> results = TakeResults();
    ASSERT_EQ(results.size(), 1u);
    // The refused action has no result from a service, so this one is built on the command's side
    // and names the rule and the action. The data is still that of the first action.
    EXPECT_EQ(results[0].m_result, iap::test::Compact(R"({"iap_error":-7,"iap_error_string":
        "[command] Failed to run request for this action. Rule[two] Action{Bravo, second}"})"));
    EXPECT_EQ(results[0].m_data, "in+first");
}

TEST_F(ControllerCommandTest, AStrayResultIsDroppedWithoutALine)
{
    iap::ResultEvent stray;
    stray.m_requesterId = 9;
    stray.m_result = "{\"iap_error\":0}";
    LogLines lines;
    // No command has id 9, so the result belongs to nobody and gives the invalid state code. An
    // event of the wrong type, or null, gives the invalid argument code instead.
    EXPECT_EQ(controller.ProcessEvent(&stray), kCommandInvalidState);
    EXPECT_TRUE(lines.lines.empty());
    iap::CommandResultEvent other;
    EXPECT_EQ(controller.ProcessEvent(&other), kCommandInvalidArgument);
    EXPECT_EQ(controller.ProcessEvent(nullptr), kCommandInvalidArgument);
    EXPECT_TRUE(lines.lines.empty());

    // Through an update the failure ends the pass: Bravo waits.
    auto event = std::make_unique<iap::ResultEvent>();
    event->m_requesterId = 9;
    Service("Alpha").Queue(std::move(event));
    EXPECT_EQ(controller.Update(), kCommandInvalidState);
    EXPECT_EQ(lines.lines, std::vector<std::string>{"Cannot proccess event in Controller"});
    // Alpha comes before Bravo in the pass, so the error from Alpha's event leaves Bravo without
    // its update.
    EXPECT_FALSE(Called("Update Bravo"));
}

TEST_F(ControllerCommandTest, AResultThatDoesNotParseKeepsTheCommandRunning)
{
    script.results["first"] = "not json";
    uint32_t id = 0;
    ASSERT_EQ(controller.ExecuteCommand("store", "one", "", id), 0);
    LogLines lines;
    EXPECT_EQ(controller.Update(), kCommandInvalidArgument);
    EXPECT_EQ(lines.lines.front(), "Cannot process event in Command [1], cannot parse result [not json]");
    // The error reaches the caller of Update, but it does not end the command, which is still
    // counted as running.
    EXPECT_EQ(controller.GetRunningCommandCount(), 1u);
}

TEST_F(ControllerCommandTest, OneEventPerServicePerUpdateInNameOrder)
{
    uint32_t id = 0;
    // Bravo's command gets id 1 and Alpha's gets 2, the reverse of the name order, so the two
    // orders can be told apart below.
    ASSERT_EQ(controller.ExecuteCommand("store", "bravo", "b", id), 0);
    ASSERT_EQ(controller.ExecuteCommand("store", "one", "a", id), 0);
    script.calls.clear();
    EXPECT_EQ(controller.Update(), 0);
    // The services are visited by name, each with one update and one pop. The finished commands
    // are then swept by id, so the cancel calls come the other way round, Bravo before Alpha. The
    // numbers are request ids, and each service counts its own from 1.
    const std::vector<std::string> order = {"Update Alpha", "Pop Alpha 1",    "Update Bravo",
                                            "Pop Bravo 1",  "Cancel Bravo 1", "Cancel Alpha 1"};
    EXPECT_EQ(script.calls, order);
    std::vector<iap::CommandResultEvent> results = TakeResults();
    ASSERT_EQ(results.size(), 2u);
    // The sweep goes in start order.
    EXPECT_EQ(results[0].m_id, 1u);
    EXPECT_EQ(results[1].m_id, 2u);

    // Two events of one service need two updates.
    ASSERT_EQ(controller.ExecuteCommand("store", "one", "x", id), 0);
    ASSERT_EQ(controller.ExecuteCommand("store", "one", "y", id), 0);
    // Both commands wait on Alpha, and a pass takes a single event from it: x finishes now and y
    // in the next pass.
    EXPECT_EQ(controller.Update(), 0);
    results = TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].m_data, "x+first");
    EXPECT_EQ(controller.Update(), 0);
    results = TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].m_data, "y+first");
}

TEST_F(ControllerCommandTest, ACommandEventStartsACommand)
{
    auto event = std::make_unique<iap::CommandEvent>();
    event->m_ruleSetName = "store";
    event->m_commandName = "one";
    event->m_data = "queued";
    event->m_receiver = "Game";
    // The event leads to the same steps as ExecuteCommand and draws an id the same way. get()
    // passes a plain pointer, so the test still owns the event.
    EXPECT_EQ(controller.ProcessEvent(event.get()), 0);
    EXPECT_EQ(controller.GetLastCommandId(), 1u);
    EXPECT_EQ(controller.Update(), 0);
    const std::vector<iap::CommandResultEvent> results = TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].m_receiver, "Game");
    EXPECT_EQ(results[0].m_data, "queued+first");
}

TEST_F(ControllerCommandTest, ShutdownKeepsTheFactoriesAndTheLastId)
{
    uint32_t id = 0;
    ASSERT_EQ(controller.ExecuteCommand("store", "one", "", id), 0);
    LogLines lines;
    iap::EventHolder event;
    // Popping from an empty queue is an error with a log line, which is why TakeResults asks
    // HasEvent first.
    EXPECT_EQ(controller.PopEvent(event), kCommandInvalidState);
    EXPECT_EQ(lines.lines, std::vector<std::string>{"Cannot pop event in Controller, the queue is empty"});
    // Shutdown drops the services, the running commands and the rule sets but keeps the factories.
    // A restart therefore has to add a rule set again, while nothing needs registering.
    EXPECT_EQ(controller.Shutdown(), 0);
    EXPECT_TRUE(Called("Shutdown Alpha"));
    EXPECT_TRUE(Called("Shutdown Bravo"));
    EXPECT_EQ(controller.GetServices().size(), 0u);
    EXPECT_EQ(controller.GetRunningCommandCount(), 0u);
    EXPECT_FALSE(controller.IsRuleSetAvailable("store"));
    EXPECT_TRUE(controller.HasServiceFactory("Alpha"));

    iap::RuleSet set;
    ASSERT_EQ(
        iap::test::ReadFromText(
            set, R"({"name":"again","rules":[{"name":"one","actions":[{"service":"Alpha","request":"first"}]}]})"),
        0);
    ASSERT_EQ(controller.AddRuleSet(set), 0);
    controller.Initialize("{}");
    ASSERT_EQ(controller.ExecuteCommand("again", "one", "", id), 0);
    // Counting goes on from the 1 used before the shutdown, so the new command does not share an
    // id with the old one.
    EXPECT_EQ(id, 2u);
}

TEST(CommandTest, UnusableAndIdleCommandsRefuse)
{
    iap::Rule rule("r");
    LogLines lines;
    // Without a service map all three calls are refused because of the command's state, even with
    // a null event.
    iap::Command unusable(nullptr, 1);
    EXPECT_EQ(unusable.Execute(rule, "", "User"), kCommandInvalidState);
    EXPECT_EQ(unusable.ProcessEvent(nullptr), kCommandInvalidState);
    iap::EventHolder out;
    EXPECT_EQ(unusable.PopEvent(out), kCommandInvalidState);
    iap::Controller controller;
    iap::ServiceMap services(controller);
    iap::Command idle(&services, 3);
    // A default Rule is refused at once, while rule r passes that check and fails only when its
    // action at index 0 is looked up.
    EXPECT_EQ(idle.Execute(iap::Rule(), "", "User"), kCommandInvalidArgument);
    EXPECT_EQ(idle.ProcessEvent(nullptr), kCommandInvalidState);
    EXPECT_EQ(idle.PopEvent(out), kCommandInvalidState);
    // A rule without actions fails on its first action.
    EXPECT_EQ(idle.Execute(rule, "d", "User"), kCommandInvalidArgument);
    EXPECT_TRUE(idle.IsDone());
    // The lines are compared as one list, so their number and order count too. The index line
    // comes twice, once on each side of the command's own line.
    const std::vector<std::string> expected = {
        "Cannot execute invalid Command",
        "Cannot process event, invalid Command",
        "Cannot pop event, invalid Command",
        "Cannot execute Command [3], invalid rule",
        "Cannot process event, the Command [3] is not running",
        "Cannot pop event, the command is not running",
        "Cannot find Action with index [0] in Rule [r]",
        "Cannot execute Command [3], Invalid action requested for this rule.",
        "Cannot find Action with index [0] in Rule [r]",
    };
    EXPECT_EQ(lines.lines, expected);
}

}  // namespace
