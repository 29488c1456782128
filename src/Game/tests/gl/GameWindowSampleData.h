#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

#if defined(MKDATA_PROGRAM)

namespace gamewindowtest {

// The content tool's output does not depend on the folder it is written
// to, and the window tests only read it: it is made once a process, and
// each test works on a copy of its own.

// The sample data (movies, their font, the kit's string tables, the game's
// lists, the town and its models) as the content tool's "minimal" command
// writes it to `folder`; what failed otherwise.
inline ::testing::AssertionResult MakeMinimalSampleData(const zktest::TempFolder& folder)
{
    if (folder.Path().empty()) {
        return ::testing::AssertionFailure() << "no folder";
    }
    const zktest::CommandOutcome sample =
        zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + folder.Path() + "' 2>&1");
    if (sample.exitCode != 0) {
        return ::testing::AssertionFailure() << "the sample data: " << sample.output;
    }
    return ::testing::AssertionSuccess();
}

// Copies everything in `from` into `to`; what failed otherwise.
inline ::testing::AssertionResult CopyFolder(const zktest::TempFolder& from, const zktest::TempFolder& to)
{
    if (to.Path().empty()) {
        return ::testing::AssertionFailure() << "no folder";
    }
    std::error_code error;
    std::filesystem::copy(from.Path(), to.Path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    if (error) {
        return ::testing::AssertionFailure() << "copying " << from.Path() << ": " << error.message();
    }
    return ::testing::AssertionSuccess();
}

// The sample data of the "minimal" command in `folder`.
inline ::testing::AssertionResult WriteMinimalSampleData(const zktest::TempFolder& folder)
{
    static const zktest::TempFolder made("sample_data");
    static const ::testing::AssertionResult making = MakeMinimalSampleData(made);
    if (!making) {
        return making;
    }
    return CopyFolder(made, folder);
}

#if defined(UI_MOVIES_PROGRAM) && defined(UI_MOVIES_DESCRIPTION)

// The same with the movies' layout indexes in its "index" folder.
inline ::testing::AssertionResult WriteSampleData(const zktest::TempFolder& folder)
{
    static const zktest::TempFolder made("sample_data_indexed");
    static const ::testing::AssertionResult making = [] {
        const ::testing::AssertionResult sample = WriteMinimalSampleData(made);
        if (!sample) {
            return sample;
        }
        std::filesystem::create_directories(made / "index");
        const zktest::CommandOutcome indexed = zktest::RunCommand(
            std::string("'") + UI_MOVIES_PROGRAM + "' '" + UI_MOVIES_DESCRIPTION + "' '" + (made / "index") + "' 2>&1");
        if (indexed.exitCode != 0) {
            return ::testing::AssertionFailure() << "the layout indexes: " << indexed.output;
        }
        return ::testing::AssertionSuccess();
    }();
    if (!making) {
        return making;
    }
    return CopyFolder(made, folder);
}

#endif

}  // namespace gamewindowtest

#endif
