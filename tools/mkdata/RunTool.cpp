// Runs one of the repository's content writers (a Python script) as a child
// process with an argument vector, never through a shell.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "Mkdata.h"

extern char** environ;

namespace mkdata {

void RunTool(const std::vector<std::string>& arguments)
{
    if (arguments.empty()) {
        throw Failure("no tool to run");
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        throw Failure("cannot start " + arguments[0] + ": " + std::strerror(error));
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw Failure("lost " + arguments[0] + ": " + std::strerror(errno));
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const std::string& argument : arguments) {
            command += (command.empty() ? "" : " ") + argument;
        }
        throw Failure("failed: " + command);
    }
}

}  // namespace mkdata
