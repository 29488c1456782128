#pragma once

#include <string>
#include <vector>

namespace iapdata {

// One action of a rule: the rule it belongs to, the service and its request.
struct RuleAction {
    std::string rule;
    std::string service;
    std::string request;
};

// Reads a rule table: a header line "rule,service,request", then one line per
// action; a rule's actions run in the order of their lines, and rules keep
// the order of their first line. Blank lines and lines starting with "#" are
// skipped. False with a message naming the line on a bad table.
bool ReadRuleTable(const std::string& text, std::vector<RuleAction>& actions, std::string& error);

// The rule set as compact JSON text, as the purchase controller reads it:
// {"name": ..., "rules": [{"name": ..., "actions": [{"service", "request"}]}]}.
std::string WriteRuleSet(const std::string& name, const std::vector<RuleAction>& actions);

// The text wrapped as a C++ raw string literal, for a source to include.
std::string WrapAsLiteral(const std::string& text);

}  // namespace iapdata
