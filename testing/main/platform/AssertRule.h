#pragma once

#include <string>

// The rule of every test program: an assertion report fails the test that
// raised it (on the test's own thread at once, from another thread or from a
// program the test started at the test's end), and a report outside any test
// fails the program. ZKF_ASSERT set to anything but "fail" turns the rule off
// for a one-off look; reports then answer as it says.
namespace zktest::assertrule {

// True when the rule holds in this run.
bool Active();
// Called by main once the process's own folder is there: the file in which
// the programs that tests start leave their reports, and the listener that
// fails each test with what came after its end.
void Start(const std::string& childReportFile);
// Called by main with RUN_ALL_TESTS's status; answers the program's status.
int Finish(int status);

}  // namespace zktest::assertrule
