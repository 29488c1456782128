/*
 * Checks how rule sets are read from JSON, looked up by name and run through a controller. The
 * first tests use RuleSet and Rule alone and compare return codes and captured log lines. The
 * fixture tests then add sets to a controller whose services are driven by a shared script. There
 * the order matters: factories are registered first, sets that name them are added next, and
 * Initialize makes the sets with actions available.
 */
#include <gtest/gtest.h>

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
using iap::test::ServiceScript;

// Written as a bit pattern and cast because 0x80000002 does not fit in int32_t; the signed value
// is -2147483646.
constexpr int32_t kRulesInvalidArgument = static_cast<int32_t>(0x80000002u);
constexpr int32_t kRulesInvalidState = static_cast<int32_t>(0x80000003u);

// Reading and validity are separate: a set with an empty name somewhere reads with code 0, keeps
// its rules and logs nothing, yet is not valid.
TEST(RuleSetTest, ReadsRuleSetsFromJson)
{
    struct Case {
        const char* json;
        int32_t result;
        bool valid;
        size_t rules;
    };
    // A missing member or a number as the name gives the argument code. A null name, or a null,
    // number or list where an object belongs, gives the state code. A rule that fails to read is
    // not kept, so the failing cases expect 0 rules.
    const Case cases[] = {
        {R"({"name":"s","rules":[]})", 0, true, 0},
        {R"({"name":"s","rules":[{"name":"r","actions":[]}]})", 0, true, 1},
        {R"({"name":"s","rules":[{"name":"r","actions":[{"service":"A","request":"q"}]}]})", 0, true, 1},
        // An object in place of a list is read over its member values.
        {R"({"name":"s","rules":{"x":{"name":"r","actions":{"y":{"service":"A","request":"q"}}}}})", 0, true, 1},
        {R"({"name":"s","rules":[{"name":"r","actions":[]},{"name":"t","actions":[]}]})", 0, true, 2},
        {R"({"name":"","rules":[]})", 0, false, 0},
        {R"({"name":"s","rules":[{"name":"","actions":[]}]})", 0, false, 1},
        {R"({"name":"s","rules":[{"name":"r","actions":[{"service":"","request":"q"}]}]})", 0, false, 1},
        {R"({"name":"s","rules":[{"name":"r","actions":[{"service":"A","request":""}]}]})", 0, false, 1},
        {R"({"rules":[]})", kRulesInvalidArgument, false, 0},
        {R"({"name":"s"})", kRulesInvalidArgument, false, 0},
        {R"({"name":7,"rules":[]})", kRulesInvalidArgument, false, 0},
        {R"({"name":null,"rules":[]})", kRulesInvalidState, false, 0},
        {R"({"name":"s","rules":[null]})", kRulesInvalidState, false, 0},
        {R"({"name":"s","rules":[{"name":"r","actions":[null]}]})", kRulesInvalidState, false, 0},
        {R"({"name":"s","rules":[{"name":"r"}]})", kRulesInvalidArgument, false, 0},
        {R"({"name":"s","rules":[3]})", kRulesInvalidState, false, 0},
        {R"([{"name":"s","rules":[]}])", kRulesInvalidState, false, 0},
        {"null", kRulesInvalidState, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        LogLines lines;
        iap::RuleSet set;
        EXPECT_EQ(iap::test::ReadFromText(set, c.json), c.result);
        EXPECT_EQ(set.IsValid(), c.valid);
        EXPECT_EQ(set.m_rules.size(), c.rules);
        EXPECT_EQ(lines.lines.empty(), c.result == 0);
    }
}

// The innermost failure's code travels up unchanged and each level adds its own line on the way,
// so the lines run from action to rule to set.
TEST(RuleSetTest, AFailedActionIsLoggedAtEveryLevel)
{
    LogLines lines;
    iap::RuleSet set;
    EXPECT_EQ(iap::test::ReadFromText(set, R"({"name":"s","rules":[{"name":"r","actions":[{"service":"A"}]}]})"),
              kRulesInvalidArgument);
    const std::vector<std::string> expected = {
        "Rule::Action parse failed [0x80000002] on : reader >> zkwebtools::ByName(\"request\", m_requestName)\n",
        "Rule parse failed [0x80000002] on : reader >> zkwebtools::ByName(\"actions\", m_actions)\n",
        "RuleSet parse failed [0x80000002] on : reader >> zkwebtools::ByName(\"rules\", m_rules)\n",
    };
    EXPECT_EQ(lines.lines, expected);
    EXPECT_EQ(lines.At(zkwebtools::kLogMinor).size(), 3u);
}

TEST(RuleSetTest, TheFirstRuleOfANameStaysAndLookupsLogTheirMisses)
{
    iap::RuleSet set;
    ASSERT_EQ(iap::test::ReadFromText(set, R"({"name":"s","rules":[
        {"name":"r","actions":[{"service":"A","request":"first"}]},
        {"name":"r","actions":[{"service":"A","request":"second"}]}]})"),
              0);
    iap::Rule rule;
    ASSERT_EQ(set.GetRule("r", rule), 0);
    iap::Rule::Action action;
    ASSERT_EQ(rule.GetAction(0, action), 0);
    EXPECT_EQ(action.m_requestName, "first");

    // A failed GetRule leaves its output alone: rule is still r when the GetAction miss names it.
    // Index 1 is one past the single action, and a null name is logged as an empty one.
    LogLines lines;
    EXPECT_EQ(set.GetRule("missing", rule), kRulesInvalidArgument);
    EXPECT_EQ(set.GetRule(nullptr, rule), kRulesInvalidArgument);
    EXPECT_EQ(rule.GetAction(1, action), kRulesInvalidArgument);
    const iap::RuleSet unnamed(nullptr);
    const iap::Rule unnamedRule(nullptr);
    EXPECT_TRUE(unnamed.m_name.empty());
    const std::vector<std::string> expected = {
        "Cannot find Rule [missing] in RuleSet [s]",
        "Cannot find Rule [] in RuleSet [s]",
        "Cannot find Action with index [1] in Rule [r]",
        "Invalid name for RuleSet",
        "Invalid name for Rule",
    };
    EXPECT_EQ(lines.lines, expected);
}

class ControllerRuleSetTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(controller.RegisterServiceFactory("Alpha", MakeScriptedFactory(script)), 0); }

    // Uses EXPECT because a fatal ASSERT needs a function returning void; after a failed read the
    // set is still returned.
    iap::RuleSet Read(const std::string& json)
    {
        iap::RuleSet set;
        EXPECT_EQ(iap::test::ReadFromText(set, json), 0);
        return set;
    }

    // Declared before the controller so that it is destroyed after it. The services work from this
    // very object, not from a copy, which lets a test change it after registration.
    ServiceScript script;
    iap::Controller controller;
};

// The set is available although Initialize was not called, since it has no action whose service
// would have to be ready.
TEST_F(ControllerRuleSetTest, AnEmptyRuleSetIsAvailableButRunsNothing)
{
    ASSERT_EQ(controller.AddRuleSet(Read(R"({"name":"empty","rules":[]})")), 0);
    EXPECT_TRUE(controller.IsRuleSetAvailable("empty"));
    LogLines lines;
    // 77 is a marker that shows a failed command leaves the caller's id untouched.
    uint32_t id = 77;
    EXPECT_EQ(controller.ExecuteCommand("empty", "buy", "", id), kRulesInvalidArgument);
    EXPECT_EQ(id, 77u);
    const std::vector<std::string> expected = {
        "Cannot find Rule [buy] in RuleSet [empty]",
        "Cannot execute command in Controller, Rule [buy] not found",
    };
    EXPECT_EQ(lines.lines, expected);
}

TEST_F(ControllerRuleSetTest, TheFirstRuleSetOfANameStays)
{
    ASSERT_EQ(controller.AddRuleSet(
                  Read(R"({"name":"s","rules":[{"name":"one","actions":[{"service":"Alpha","request":"q"}]}]})")),
              0);
    // Adding a set under a taken name also returns 0, so the code does not tell whether it was
    // stored; running its rule two below does.
    EXPECT_EQ(controller.AddRuleSet(
                  Read(R"({"name":"s","rules":[{"name":"two","actions":[{"service":"Alpha","request":"q"}]}]})")),
              0);
    uint32_t id = 0;
    EXPECT_EQ(controller.ExecuteCommand("s", "one", "", id), 0);
    EXPECT_EQ(controller.ExecuteCommand("s", "two", "", id), kRulesInvalidArgument);
}

// One unregistered service gets the whole set refused, even though the action before it names a
// registered one, and no rule of it can be run afterwards.
TEST_F(ControllerRuleSetTest, ARuleSetNeedsRegisteredServices)
{
    ASSERT_EQ(controller.AddRuleSet(
                  Read(R"({"name":"good","rules":[{"name":"run","actions":[{"service":"Alpha","request":"q"}]}]})")),
              0);
    LogLines lines;
    EXPECT_EQ(controller.AddRuleSet(Read(R"({"name":"bad","rules":[{"name":"run","actions":[
        {"service":"Alpha","request":"q"},{"service":"Nobody","request":"q"}]}]})")),
              static_cast<int32_t>(0x80000007u));
    EXPECT_EQ(lines.lines, std::vector<std::string>{
                               "Cannot add invalid RuleSet [bad], the required Service [Nobody] is not registered"});
    EXPECT_FALSE(controller.IsRuleSetAvailable("bad"));
    uint32_t id = 0;
    EXPECT_EQ(controller.ExecuteCommand("bad", "run", "", id), kRulesInvalidArgument);

    controller.Initialize("{}");
    EXPECT_TRUE(controller.IsRuleSetAvailable("good"));
    EXPECT_EQ(controller.ExecuteCommand("good", "run", "", id), 0);
    // The first accepted command gets number 1, so the failed one above used up no number.
    EXPECT_EQ(id, 1u);

    iap::RuleSet invalid;
    EXPECT_EQ(controller.AddRuleSet(invalid), kRulesInvalidArgument);
}

// Adding a set needs only registered services; availability asks for more. After Initialize, set a
// passes, b fails because Beta did not start, and u fails because Alpha runs but does not know its
// request.
TEST_F(ControllerRuleSetTest, AvailabilityNeedsInitialisedServicesThatKnowTheRequests)
{
    ASSERT_EQ(controller.RegisterServiceFactory("Beta", MakeScriptedFactory(script)), 0);
    ASSERT_EQ(controller.AddRuleSet(
                  Read(R"({"name":"a","rules":[{"name":"run","actions":[{"service":"Alpha","request":"q"}]}]})")),
              0);
    ASSERT_EQ(controller.AddRuleSet(
                  Read(R"({"name":"b","rules":[{"name":"run","actions":[{"service":"Beta","request":"q"}]}]})")),
              0);
    ASSERT_EQ(controller.AddRuleSet(Read(
                  R"({"name":"u","rules":[{"name":"run","actions":[{"service":"Alpha","request":"unsupported"}]}]})")),
              0);
    EXPECT_FALSE(controller.IsRuleSetAvailable("a"));
    // Set after registration and before Initialize, because the script is consulted when the
    // service starts.
    script.failingInit.insert("Beta");
    LogLines lines;
    // One failing service does not fail Initialize as a whole; it shows in the log and in the sets
    // that depend on it.
    EXPECT_EQ(controller.Initialize("{}"), 0);
    EXPECT_EQ(script.calls, (std::vector<std::string>{"Initialize Alpha", "Initialize Beta"}));
    EXPECT_TRUE(controller.IsRuleSetAvailable("a"));
    EXPECT_FALSE(controller.IsRuleSetAvailable("b"));
    EXPECT_FALSE(controller.IsRuleSetAvailable("u"));
    EXPECT_FALSE(controller.IsRuleSetAvailable("missing"));
    EXPECT_FALSE(controller.IsRuleSetAvailable(nullptr));
    ASSERT_EQ(lines.lines.size(), 2u);
    EXPECT_EQ(lines.lines[0], "Cannot initialize the Service [Beta] in Controller");
    EXPECT_NE(lines.lines[1].find("[Store Init] Cannot initialize the Service [Beta] in Controller"),
              std::string::npos);
}

}  // namespace
