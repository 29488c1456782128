#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace aulotest {

// Writes the vehicle-sound package of `scenario` (JSON, saved beside it as
// `scenarioName`) into `folder` as `name` with tools/aulo/alvs_writer.py; its
// path. The writer gives the same bytes for the same scenario, so a test
// program runs it once a scenario and writes the bytes it gave after that,
// unless the scenario names a file relative to its folder.
inline std::string WriteAlvs(const zktest::TempFolder& folder, const std::string& scenarioName,
                             const std::string& scenario, const std::string& name)
{
    static std::mutex lock;
    static std::map<std::string, std::string> written;
    folder.Write(scenarioName, scenario);
    bool shareable = true;
    const std::string key = R"("file": ")";
    for (size_t at = scenario.find(key); at != std::string::npos; at = scenario.find(key, at + 1)) {
        shareable = shareable && scenario.compare(at + key.size(), 1, "/") == 0;
    }
    if (shareable) {
        const std::lock_guard<std::mutex> hold(lock);
        const auto found = written.find(scenario);
        if (found != written.end()) {
            folder.Write(name, found->second);
            return folder / name;
        }
    }
    const int status =
        zktest::RunProgram({"python3", AULO_TOOLS_DIR "/alvs_writer.py", scenarioName, name}, folder.Path());
    EXPECT_EQ(status, 0);
    if (shareable && status == 0) {
        const std::lock_guard<std::mutex> hold(lock);
        written.emplace(scenario, folder.Read(name));
    }
    return folder / name;
}

}  // namespace aulotest
