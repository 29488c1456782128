/*
 * Starts child processes and polls for their end.
 */
#include "platform/posix/ProcessCalls.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace zkf::posix {

int SpawnProcess(const char* path, char* const arguments[], int& pid)
{
    pid_t spawned = 0;
    const int error = posix_spawn(&spawned, path, nullptr, nullptr, arguments, environ);
    if (error == 0) {
        pid = spawned;
    }
    return error;
}

bool HasProcessEnded(int pid)
{
    int status = 0;
    // A running child gives 0, an already reaped one -1, so only the reaping call answers true.
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace zkf::posix
