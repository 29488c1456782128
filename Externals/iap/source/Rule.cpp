/*
 * Reads a named list of actions from JSON, checks it and hands out single actions by index.
 * Rule::read takes the name first, then lets ActionListTarget read the elements one by one through
 * Action::read. A failure at any depth is returned upwards and the rule is emptied, so no
 * half-read rule remains.
 */
#include "iap/Rule.h"

#include "zkwebtools/JsonReader.h"
#include "zkwebtools/Log.h"

namespace iap {

namespace {

void LogActionFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(zkwebtools::kLogMinor, "Rule::Action parse failed [0x%8x] on : %s\n", static_cast<unsigned>(code),
                    statement);
}

void LogRuleFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(zkwebtools::kLogMinor, "Rule parse failed [0x%8x] on : %s\n", static_cast<unsigned>(code),
                    statement);
}

// The "actions" member as the by-name reader hands records over: cleared,
// then filled from the elements (or an object's member values) in order.
struct ActionListTarget {
    // Borrowed from the rule being read, which must outlive this target.
    std::vector<Rule::Action>* actions;

    int32_t read(const zkwebtools::JsonReader& reader) const
    {
        actions->clear();
        for (auto it = reader.begin(); it != reader.end(); ++it) {
            const zkwebtools::JsonReader element = *it;
            // One null element fails the whole list; the actions pushed before it are dropped by
            // Rule::read, not here.
            if (!element.IsNotNull()) {
                return zkwebtools::kResultInvalidState;
            }
            Rule::Action action;
            const int32_t result = action.read(element);
            if (result != 0) {
                return result;
            }
            actions->push_back(std::move(action));
        }
        return 0;
    }
};

}  // namespace

int32_t Rule::Action::read(const zkwebtools::JsonReader& reader)
{
    using zkwebtools::JsonReader;
    int32_t result = reader >> JsonReader::ByName<std::string>("service", m_serviceName);
    if (result != 0) {
        LogActionFailure(result, "reader >> zkwebtools::ByName(\"service\", m_serviceName)");
    } else if ((result = reader >> JsonReader::ByName<std::string>("request", m_requestName)) != 0) {
        LogActionFailure(result, "reader >> zkwebtools::ByName(\"request\", m_requestName)");
    }
    // Both names go together, so a failed "request" does not leave a lone service name behind.
    if (result != 0) {
        *this = Action();
    }
    return result;
}

Rule::Rule(const char* name)
{
    // A std::string must not be built from a null pointer; the name stays empty instead, and
    // IsValid then answers false.
    if (name == nullptr) {
        zkwebtools::Log(zkwebtools::kLogMinor, "Invalid name for Rule");
        return;
    }
    m_name = name;
}

int32_t Rule::read(const zkwebtools::JsonReader& reader)
{
    using zkwebtools::JsonReader;
    ActionListTarget actions{&m_actions};
    int32_t result = reader >> JsonReader::ByName<std::string>("name", m_name);
    if (result != 0) {
        LogRuleFailure(result, "reader >> zkwebtools::ByName(\"name\", m_name)");
    } else if ((result = reader >> JsonReader::ByName<ActionListTarget>("actions", actions)) != 0) {
        LogRuleFailure(result, "reader >> zkwebtools::ByName(\"actions\", m_actions)");
    }
    if (result != 0) {
        m_name.clear();
        m_actions.clear();
    }
    return result;
}

// A rule with a name and no actions is valid, since the loop has nothing to refuse.
bool Rule::IsValid() const
{
    if (m_name.empty()) {
        return false;
    }
    for (const Action& action : m_actions) {
        if (!action.IsValid()) {
            return false;
        }
    }
    return true;
}

int32_t Rule::GetAction(uint32_t index, Action& out) const
{
    // Indexes count from 0: with two actions, 0 and 1 are found and 2 is refused, leaving out
    // untouched.
    if (index >= m_actions.size()) {
        zkwebtools::Log(zkwebtools::kLogMinor, "Cannot find Action with index [%u] in Rule [%s]", index,
                        m_name.c_str());
        return zkwebtools::kResultInvalidArgument;
    }
    out = m_actions[index];
    return 0;
}

}  // namespace iap
