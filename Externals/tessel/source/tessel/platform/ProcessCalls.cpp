/*
 * Starts a program directly with posix_spawn, passing on this process's environment, and blocks
 * until it ends.
 */
#include "ProcessCalls.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace tessel::platform {

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments, int& error)
{
    error = 0;
    // The pointers borrow from program and arguments, and the list must end with a null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        return -1;
    }
    int status = 0;
    // A signal can interrupt the wait, which is then simply repeated.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
    // A program killed by a signal gives -1 with error still 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tessel::platform
