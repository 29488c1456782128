/*
 * Runs make_fixtures.py on the first call, into a temporary folder that a function-local static
 * keeps alive until the program exits, and hands out paths inside that folder.
 */
#pragma once

#include <memory>
#include <string>

#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace aulotest {

// The archives of tests/make_fixtures.py, made once per test program.
inline const zktest::TempFolder& Fixtures()
{
    static const std::unique_ptr<zktest::TempFolder> folder = [] {
        auto made = std::make_unique<zktest::TempFolder>("aulo-fixtures");
        zktest::RunProgram({"python3", AULO_TESTS_DIR "/make_fixtures.py", made->Path(), AULO_TOOLS_DIR}, made->Path());
        return made;
    }();
    return *folder;
}

inline std::string Fixture(const std::string& name)
{
    return Fixtures() / name;
}

}  // namespace aulotest
