#include "platform/PeerProcess.h"

#include <signal.h>
#include <sys/wait.h>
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
        waitpid(mPid, nullptr, 0);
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
