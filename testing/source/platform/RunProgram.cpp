/*
 * Runs a child process to its end, either from an argument list with its output discarded or as a
 * shell command with its output captured. An exit code of -1 stands for a child that did not exit
 * normally.
 */
#include "zktest/RunProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

namespace zktest {

int RunProgram(const std::vector<std::string>& arguments, const std::string& directory)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // These pointers borrow the strings in `arguments`, which must stay unchanged until the
        // spawn is done.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file actions take effect in the child alone, so the caller keeps its own working
    // directory and output.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // This variant looks the program up in PATH when its name has no slash.
    const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

CommandOutcome RunCommand(const std::string& command)
{
    CommandOutcome outcome;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return outcome;
    }
    char buffer[512];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        outcome.output.append(buffer, got);
    }
    // pclose waits for the child, so the output is drained first; a child blocked on a full pipe
    // would never end.
    const int status = ::pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

}  // namespace zktest
