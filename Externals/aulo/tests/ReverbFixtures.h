#pragma once

#include <memory>
#include <string>

#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace aulotest {

// The banks of tests/make_bank_fixtures.py (tools/aulo/fxb_bank.py and
// damaged variants), made once per test program.
inline const zktest::TempFolder& BankFixtures()
{
    static const std::unique_ptr<zktest::TempFolder> folder = [] {
        auto made = std::make_unique<zktest::TempFolder>("aulo-banks");
        zktest::RunProgram({"python3", AULO_TESTS_DIR "/make_bank_fixtures.py", made->Path(), AULO_TOOLS_DIR},
                           made->Path());
        return made;
    }();
    return *folder;
}

}  // namespace aulotest
