#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "iap/Rule.h"

namespace iap {

// The rules a controller runs commands from, by name in byte order. Read
// from JSON only; when two rules share a name the first one read stays.
class RuleSet {
public:
    RuleSet() = default;
    // A null name logs "Invalid name for RuleSet" and leaves the name empty.
    explicit RuleSet(const char* name);

    // "name" then "rules"; the first failure is logged, also at this level
    // for a failed rule, and returned.
    int32_t read(const zkwebtools::JsonReader& reader);
    // A name and only valid rules (none is valid).
    bool IsValid() const;
    // 0; 0x80000002 with a line when the set has no such rule.
    int32_t GetRule(const char* name, Rule& out) const;

    std::string m_name;
    std::map<std::string, Rule> m_rules;
};

}  // namespace iap
