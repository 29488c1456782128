/*
 * Reads a named collection of rules from JSON and looks them up by name. RuleSet::read takes its
 * own name, then lets RuleListTarget read each element with Rule::read and file it in a map keyed
 * by the rule's name. One bad rule fails the whole set, which is then emptied.
 */
#include "iap/RuleSet.h"

#include "zkwebtools/JsonReader.h"
#include "zkwebtools/Log.h"

namespace iap {

namespace {

void LogRuleSetFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(zkwebtools::kLogMinor, "RuleSet parse failed [0x%8x] on : %s\n", static_cast<unsigned>(code),
                    statement);
}

// The "rules" member: cleared, then each element read as a rule and kept
// under its name unless a rule of that name came first.
struct RuleListTarget {
    std::map<std::string, Rule>* rules;

    int32_t read(const zkwebtools::JsonReader& reader) const
    {
        rules->clear();
        for (auto it = reader.begin(); it != reader.end(); ++it) {
            const zkwebtools::JsonReader element = *it;
            if (!element.IsNotNull()) {
                return zkwebtools::kResultInvalidState;
            }
            Rule rule;
            const int32_t result = rule.read(element);
            if (result != 0) {
                return result;
            }
            // The key is a separate copy, so it does not depend on the rule that the next line
            // moves from.
            const std::string name = rule.m_name;
            // emplace never overwrites: of two rules named "a" the second is dropped, and the read
            // still succeeds.
            rules->emplace(name, std::move(rule));
        }
        return 0;
    }
};

}  // namespace

RuleSet::RuleSet(const char* name)
{
    if (name == nullptr) {
        zkwebtools::Log(zkwebtools::kLogMinor, "Invalid name for RuleSet");
        return;
    }
    m_name = name;
}

int32_t RuleSet::read(const zkwebtools::JsonReader& reader)
{
    using zkwebtools::JsonReader;
    RuleListTarget rules{&m_rules};
    int32_t result = reader >> JsonReader::ByName<std::string>("name", m_name);
    if (result != 0) {
        LogRuleSetFailure(result, "reader >> zkwebtools::ByName(\"name\", m_name)");
    } else if ((result = reader >> JsonReader::ByName<RuleListTarget>("rules", rules)) != 0) {
        LogRuleSetFailure(result, "reader >> zkwebtools::ByName(\"rules\", m_rules)");
    }
    // Also removes the rules stored before the failing one, which RuleListTarget leaves in the
    // map.
    if (result != 0) {
        m_name.clear();
        m_rules.clear();
    }
    return result;
}

bool RuleSet::IsValid() const
{
    if (m_name.empty()) {
        return false;
    }
    // A set with a name and no rules passes; otherwise one invalid rule is enough to refuse the
    // set.
    for (const auto& entry : m_rules) {
        if (!entry.second.IsValid()) {
            return false;
        }
    }
    return true;
}

int32_t RuleSet::GetRule(const char* name, Rule& out) const
{
    // A null name is sent straight to the not-found path, because find would have to build a
    // std::string from it.
    const auto found = name != nullptr ? m_rules.find(name) : m_rules.end();
    if (found == m_rules.end()) {
        zkwebtools::Log(zkwebtools::kLogMinor, "Cannot find Rule [%s] in RuleSet [%s]", name != nullptr ? name : "",
                        m_name.c_str());
        return zkwebtools::kResultInvalidArgument;
    }
    out = found->second;
    return 0;
}

}  // namespace iap
