#pragma once

#include <string>
#include <utility>
#include <vector>

#include "MkdataRun.h"

// A string table's entries (key, text) as the independent reader in Python
// finds them; `ok` is false, with the reader's message in `error`, when it
// refuses the table.
struct StringTableReadBack {
    bool ok = false;
    std::string error;
    std::vector<std::pair<std::string, std::string>> entries;
};

inline std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    }
    return bytes;
}

inline StringTableReadBack ReadStringTable(const std::string& path)
{
    StringTableReadBack result;
    const zktest::CommandOutcome outcome =
        zktest::RunCommand(std::string("python3 '") + STRING_TABLE_READER + "' " + Quoted(path) + " 2>&1");
    if (outcome.exitCode != 0) {
        result.error = outcome.output;
        return result;
    }
    for (size_t at = 0; at < outcome.output.size();) {
        const size_t end = outcome.output.find('\n', at);
        const std::string line = outcome.output.substr(at, end - at);
        at = end == std::string::npos ? outcome.output.size() : end + 1;
        const size_t space = line.find(' ');
        if (space == std::string::npos) {
            result.error = "a line without a space: " + line;
            return result;
        }
        result.entries.emplace_back(FromHex(line.substr(0, space)), FromHex(line.substr(space + 1)));
    }
    result.ok = true;
    return result;
}
