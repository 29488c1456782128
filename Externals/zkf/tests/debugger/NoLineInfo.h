#pragma once

namespace zkf_debugger_test {

// A function of a source file built without line information.
int WithoutLines(int value);

}  // namespace zkf_debugger_test
