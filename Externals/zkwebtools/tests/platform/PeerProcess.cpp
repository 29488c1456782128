#include "platform/PeerProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace zkwebtools::test {

PeerProcess::PeerProcess(const std::vector<std::string>& arguments)
{
    int pipeEnds[2];
    if (arguments.empty() || pipe(pipeEnds) != 0) {
        return;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child inherits the mask of the forking thread; a peer that
        // starts with SIGTERM blocked would never stop.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGTERM, SIG_DFL);
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    if (pid < 0) {
        close(pipeEnds[0]);
        return;
    }
    mPid = pid;
    mOutput = pipeEnds[0];
}

PeerProcess::~PeerProcess()
{
    if (mPid > 0) {
        kill(mPid, SIGTERM);
        // A peer that ignores the request to stop must not hang the test.
        const timespec pause{0, 10 * 1000 * 1000};
        int waited = 0;
        while (waitpid(mPid, nullptr, WNOHANG) == 0) {
            if (++waited == 500) {
                kill(mPid, SIGKILL);
                waitpid(mPid, nullptr, 0);
                break;
            }
            nanosleep(&pause, nullptr);
        }
    }
    if (mOutput >= 0) {
        close(mOutput);
    }
}

std::string PeerProcess::ReadLine()
{
    std::string line;
    char c = 0;
    while (mOutput >= 0 && read(mOutput, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

}  // namespace zkwebtools::test
