#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "MkdataLists.h"
#include "zktest/TempFolder.h"

namespace zkgametest {

// The sample data directory that "mkdata minimal" makes, made once per test
// program and copied into each test's own folder. Making it is most of what a
// test of the started game costs, and every run of the tool gives the same
// files; the copy keeps what a test writes into its data, or what the game
// changes there, away from the next test.
class SampleData {
public:
    // Puts the sample data into `folder` (the test's own, made when it is
    // not there) as "mkdata minimal" would; a failure fails the test, with
    // what the tool or the copy said.
    static void CopyTo(const zktest::TempFolder& folder) { CopyTo(folder.Path()); }
    static void CopyTo(const std::string& folder)
    {
        const Master& master = TheMaster();
        ASSERT_TRUE(master.made) << "mkdata minimal failed:\n" << master.output;
        ASSERT_FALSE(folder.empty());
        std::error_code error;
        std::filesystem::copy(
            master.folder.Path(), folder,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << "copying the sample data: " << error.message();
    }

private:
    struct Master {
        Master()
        {
            const zktest::CommandOutcome outcome =
                zktest::RunCommand(std::string("'") + MKDATA_PROGRAM + "' minimal '" + folder.Path() + "' 2>&1");
            made = !folder.Path().empty() && outcome.exitCode == 0;
            output = outcome.output;
        }
        // Removed when the program ends.
        zktest::TempFolder folder{"sampledata"};
        bool made = false;
        std::string output;
    };
    static const Master& TheMaster()
    {
        static const Master master;
        return master;
    }
};

}  // namespace zkgametest
