#pragma once

#include <string>
#include <vector>

namespace zkwebtools::test {

// A helper program run beside a test binary (a loopback web peer): started
// with its output on a pipe, stopped and reaped when the object goes.
class PeerProcess {
public:
    explicit PeerProcess(const std::vector<std::string>& arguments);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool IsRunning() const { return mPid > 0; }
    // The next line the program prints, without its end; empty at its end.
    std::string ReadLine();

private:
    int mPid = -1;
    int mOutput = -1;
};

}  // namespace zkwebtools::test
