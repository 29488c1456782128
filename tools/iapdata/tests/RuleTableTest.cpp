/*
 * Tests the rule table reader together with the two writers that use its result. One test follows
 * a small table through to the JSON text and checks the raw literal wrapping; the other feeds
 * malformed tables and pins each message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RuleSet.h"

namespace {

TEST(IapDataRuleTableTest, RulesKeepTheOrderOfTheirFirstLineAndActionsTheirLines)
{
    std::vector<iapdata::RuleAction> actions;
    std::string error;
    // buy returns after refresh, so its two actions must be gathered under one rule placed first.
    // The spaces around Billing are trimmed, and the CR of the refresh line does not end up in its
    // request.
    ASSERT_TRUE(
        iapdata::ReadRuleTable("# comment\nrule,service,request\n"
                               "buy,Shop,pre\n\nrefresh,Federation,list\r\nbuy, Billing ,pay\n",
                               actions, error))
        << error;
    EXPECT_EQ(iapdata::WriteRuleSet("set_1", actions),
              R"({"name":"set_1","rules":[{"name":"buy","actions":[{"service":"Shop","request":"pre"},)"
              R"({"service":"Billing","request":"pay"}]},)"
              R"({"name":"refresh","actions":[{"service":"Federation","request":"list"}]}]})");
    EXPECT_EQ(iapdata::WrapAsLiteral("{}"), "R\"iaprules({})iaprules\"\n");
}

TEST(IapDataRuleTableTest, RefusesBadTablesNamingTheLine)
{
    struct Case {
        const char* table;
        const char* error;
    };
    // Quotes have no special meaning in this table: the cell "b" keeps its quote characters and is
    // refused, so the message shows them doubled. A header alone is also an error.
    const Case cases[] = {
        {"", "no header line"},
        {"rule,service,request\n", "no action"},
        {"rule,request,service\na,b,c\n", "line 1: the header is rule,service,request"},
        {"rule,service,request\na,b\n", "line 2: three cells expected"},
        {"rule,service,request\na,b,c,d\n", "line 2: three cells expected"},
        {"rule,service,request\na,\"b\",c\n", "line 2: \"\"b\"\" is not a name"},
        {"rule,service,request\na,b,\n", "line 2: \"\" is not a name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        std::vector<iapdata::RuleAction> actions;
        std::string error;
        EXPECT_FALSE(iapdata::ReadRuleTable(c.table, actions, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
