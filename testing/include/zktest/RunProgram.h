#pragma once

#include <string>
#include <vector>

namespace zktest {

// Runs a program (searched in PATH) in `directory` with its output thrown
// away, as the tests do to make fixtures with standard tools; answers its
// exit status, or -1 when it could not be started or did not exit.
int RunProgram(const std::vector<std::string>& arguments, const std::string& directory);

struct CommandOutcome {
    // -1 when the command could not be started or did not exit.
    int exitCode = -1;
    // Standard output and standard error, interleaved as written.
    std::string output;
};

// Runs a shell command line and collects what it prints, standard error
// included, as the tests do to watch a program of ours from outside.
CommandOutcome RunCommand(const std::string& command);

}  // namespace zktest
