/*
 * Exercises a process-wide table that gives each object address an id and finds the address again
 * by that id, until the object is forgotten.
 */
#include "zkf/debugger/ObjectIds.h"

#include <gtest/gtest.h>

namespace {

using zkf::debugger::ObjectIds;

TEST(DebuggerObjectIdsTest, IdsAreGivenOnceAndNeverReused)
{
    int a = 0;
    int b = 0;
    // The table is shared by the whole process, so counts are compared with this starting value,
    // not with 0.
    const size_t before = ObjectIds::GetCount();
    EXPECT_EQ(ObjectIds::GetId(nullptr), 0u);
    const uint32_t idA = ObjectIds::GetId(&a);
    const uint32_t idB = ObjectIds::GetId(&b);
    struct Case {
        const char* what;
        uint32_t id;
        const void* found;
    };
    // Ids that name nothing, 0 among them, give null.
    const Case cases[] = {
        {"first sight of a", idA, &a},
        {"first sight of b", idB, &b},
        {"unknown id", 0xFFFFFFF0u, nullptr},
        {"no id", 0, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ObjectIds::Find(c.id), c.found) << c.what;
    EXPECT_NE(idA, 0u);
    EXPECT_NE(idA, idB);
    EXPECT_EQ(ObjectIds::GetId(&a), idA);
    EXPECT_EQ(ObjectIds::GetCount(), before + 2);

    // A forgotten object's id names nothing; the same address seen again (a
    // new object in the old one's memory) gets a new id.
    ObjectIds::Forget(&a);
    EXPECT_EQ(ObjectIds::Find(idA), nullptr);
    const uint32_t again = ObjectIds::GetId(&a);
    EXPECT_NE(again, idA);
    EXPECT_NE(again, idB);
    ObjectIds::Forget(&a);
    ObjectIds::Forget(&b);
    // Forgetting an address twice does no harm; the count below would show it if it did.
    ObjectIds::Forget(&b);
    EXPECT_EQ(ObjectIds::GetCount(), before);
}

}  // namespace
