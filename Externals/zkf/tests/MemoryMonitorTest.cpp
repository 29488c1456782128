#include <gtest/gtest.h>

#include "zkf/debugger/MemoryMonitor.h"

namespace {

using zkf::debugger::MemoryMonitor;

TEST(MemoryMonitor, TagsCountUpInRegistrationOrder)
{
    MemoryMonitor* monitor = MemoryMonitor::GetInstance();
    EXPECT_EQ(MemoryMonitor::GetInstance(), monitor);
    const int32_t first = monitor->AddTag("test/First");
    EXPECT_GE(first, 0);
    EXPECT_EQ(monitor->AddTag("test/First"), first + 1);  // names need not be unique
    EXPECT_EQ(monitor->AddTag(nullptr), first + 2);
}

}  // namespace
