#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zkwebtools {
class JsonReader;
}

namespace iap {

// One command's steps: each action names a service and the request it is
// to run, in list order. Read from JSON only.
class Rule {
public:
    struct Action {
        // "service" then "request"; a failure is logged and returned.
        int32_t read(const zkwebtools::JsonReader& reader);
        // Both names non-empty.
        bool IsValid() const { return !m_serviceName.empty() && !m_requestName.empty(); }

        std::string m_serviceName;
        std::string m_requestName;
    };

    Rule() = default;
    // A null name logs "Invalid name for Rule" and leaves the name empty.
    explicit Rule(const char* name);

    // "name" then "actions" (an array, or an object read over its member
    // values); the first failure is logged, also at this level for a failed
    // action, and returned.
    int32_t read(const zkwebtools::JsonReader& reader);
    // A name and only valid actions (none is valid).
    bool IsValid() const;
    uint32_t GetActionCount() const { return static_cast<uint32_t>(m_actions.size()); }
    // 0; 0x80000002 with a line past the end.
    int32_t GetAction(uint32_t index, Action& out) const;

    std::string m_name;
    std::vector<Action> m_actions;
};

}  // namespace iap
