#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Game/GameData/DataManager.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

// Runs the content tool with `arguments`; a failing run fails the test and
// shows what the tool said.
inline std::string RunMkdata(const std::string& arguments)
{
    const zktest::CommandOutcome outcome =
        zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' " + arguments + " 2>&1");
    EXPECT_EQ(outcome.exitCode, 0) << arguments << "\n" << outcome.output;
    return outcome.output;
}

// Writes list `list` of `folder` from CSV text with the content tool
// (`list.csv` in, `list.data` out); `options` go to its command.
inline void WriteMkdataList(const zktest::TempFolder& folder, const std::string& list, const std::string& csv,
                            const std::string& options = "")
{
    folder.Write(list + ".csv", csv);
    RunMkdata("list " + list + " '" + (folder / list) + ".csv' '" + (folder / list) + ".data' " + options);
}

// Writes list `list` as above and loads it into the data manager as `index`.
inline void LoadMkdataList(const zktest::TempFolder& folder, int32_t index, const std::string& list,
                           const std::string& csv)
{
    WriteMkdataList(folder, list, csv);
    const std::string bytes = folder.Read(list + ".data");
    ASSERT_TRUE(DataManager::GetInstance()->LoadList(index, reinterpret_cast<const uint8_t*>(bytes.data()),
                                                     static_cast<int64_t>(bytes.size())));
}
