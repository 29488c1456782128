#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

#include "zkwebtools/Thread.h"

namespace {

using zkwebtools::Thread;

int OwnNice()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

bool SetOwnNice(int nice)
{
    return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice) == 0;
}

void RecordNice(void* out, void*)
{
    *static_cast<int*>(out) = OwnNice();
}

// Threads are started from a helper thread whose nice value is 3, which the
// new threads inherit: code 2 keeps it, the others set their own. Lowering a
// nice value needs privilege; without it the request is ignored.
TEST(ThreadPriorityTest, CodesGiveNiceValues)
{
    std::thread starter([] {
        ASSERT_TRUE(SetOwnNice(3));
        const bool privileged = SetOwnNice(0) && SetOwnNice(3);
        struct Case {
            uint32_t code;
            int nice;
        };
        const Case cases[] = {{0, -10}, {1, -5}, {2, 3}, {3, 5}, {4, 10}, {7, 0}, {0xFFFFFFFFu, 0}};
        for (const Case& c : cases) {
            int seen = 99;
            Thread thread;
            thread.Init(&RecordNice, &seen, nullptr, nullptr);
            thread.Start(c.code);
            thread.Release();
            const int expected = c.nice < 3 && !privileged ? 3 : c.nice;
            EXPECT_EQ(seen, expected) << "code " << c.code;
        }
        EXPECT_EQ(OwnNice(), 3);
    });
    starter.join();
}

}  // namespace
