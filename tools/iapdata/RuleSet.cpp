/*
 * Reads a three-column table of rule actions and writes it as compact JSON, which can then be
 * wrapped as a C++ raw string literal. Reading trims lines and cells, skips blank and comment
 * lines, and takes the first remaining line as the header. Every later cell has to be a plain
 * name, and the writer depends on that because it escapes nothing. Actions of one rule may be
 * scattered through the table; writing groups them.
 */
#include "RuleSet.h"

#include <cstddef>
#include <sstream>

namespace iapdata {

namespace {

std::string TrimRuleCell(const std::string& cell)
{
    const size_t first = cell.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = cell.find_last_not_of(" \t\r");
    return cell.substr(first, last - first + 1);
}

bool SplitRuleLine(const std::string& line, std::vector<std::string>& cells)
{
    cells.clear();
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, ',')) {
        cells.push_back(TrimRuleCell(cell));
    }
    // getline reports no empty piece after a final comma, so "a,b," would count as two cells
    // without this.
    if (!line.empty() && line.back() == ',') {
        cells.emplace_back();
    }
    return cells.size() == 3;
}

// Names are plain identifiers: nothing in them needs escaping in JSON.
bool IsRuleName(const std::string& text)
{
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ReadRuleTable(const std::string& text, std::vector<RuleAction>& actions, std::string& error)
{
    actions.clear();
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> cells;
    int number = 0;
    bool header = false;
    while (std::getline(in, line)) {
        ++number;
        const std::string trimmed = TrimRuleCell(line);
        if (trimmed.empty() || trimmed[0] == '#') {
            continue;
        }
        if (!SplitRuleLine(trimmed, cells)) {
            error = "line " + std::to_string(number) + ": three cells expected";
            return false;
        }
        if (!header) {
            if (cells[0] != "rule" || cells[1] != "service" || cells[2] != "request") {
                error = "line " + std::to_string(number) + ": the header is rule,service,request";
                return false;
            }
            header = true;
            continue;
        }
        // Also turns down empty cells, so "a,b," passes the count and fails here.
        for (const std::string& cell : cells) {
            if (!IsRuleName(cell)) {
                error = "line " + std::to_string(number) + ": \"" + cell + "\" is not a name";
                return false;
            }
        }
        actions.push_back({cells[0], cells[1], cells[2]});
    }
    if (!header) {
        error = "no header line";
        return false;
    }
    if (actions.empty()) {
        error = "no action";
        return false;
    }
    return true;
}

// The name and the actions go in unescaped, so they must hold no quotes, backslashes or control
// characters.
std::string WriteRuleSet(const std::string& name, const std::vector<RuleAction>& actions)
{
    // Rule names in order of first appearance: rows for a, b, a give a then b, with both actions
    // of a under it in table order.
    std::vector<std::string> rules;
    for (const RuleAction& action : actions) {
        bool known = false;
        for (const std::string& rule : rules) {
            known = known || rule == action.rule;
        }
        if (!known) {
            rules.push_back(action.rule);
        }
    }
    std::string out = "{\"name\":\"" + name + "\",\"rules\":[";
    for (size_t r = 0; r < rules.size(); ++r) {
        out += (r == 0 ? "" : ",");
        out += "{\"name\":\"" + rules[r] + "\",\"actions\":[";
        bool first = true;
        for (const RuleAction& action : actions) {
            if (action.rule != rules[r]) {
                continue;
            }
            out += first ? "" : ",";
            out += "{\"service\":\"" + action.service + "\",\"request\":\"" + action.request + "\"}";
            first = false;
        }
        out += "]}";
    }
    return out + "]}";
}

std::string WrapAsLiteral(const std::string& text)
{
    // The literal ends only at )iaprules", so quotes and backslashes in the text need no escaping,
    // but the text must not contain that sequence.
    return "R\"iaprules(" + text + ")iaprules\"\n";
}

}  // namespace iapdata
