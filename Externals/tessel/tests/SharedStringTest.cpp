#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tessel/core/CSharedStringHeap.h"
#include "tessel/core/SSharedString.h"
#include "zkf/mem/MemoryImpl.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using tessel::core::CSharedStringHeap;
using tessel::core::SSharedString;

struct Allocation {
    size_t size;
    uint32_t flags;
};
std::vector<Allocation> gAllocations;
int gFrees = 0;

void* recordingAlloc(size_t size, uint32_t flags)
{
    gAllocations.push_back({size, flags});
    return calloc(1, size);
}

void countingFree(void* block)
{
    ++gFrees;
    free(block);
}

class SharedStringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gAllocations.clear();
        gFrees = 0;
        MemoryImpl::SetHandlers(recordingAlloc, countingFree);
        m_heap.emplace();
    }
    void TearDown() override
    {
        EXPECT_EQ(CSharedStringHeap::getCount(), 0u);
        m_heap.reset();
        MemoryImpl::SetHandlers(nullptr, nullptr);
    }

    // Made after the allocation handlers are in place, so that they see the
    // heap's own allocations.
    std::optional<zktest::tessel::SharedStringHeapScope> m_heap;
};

TEST_F(SharedStringTest, HashMatchesTheWorkedValues)
{
    EXPECT_EQ(CSharedStringHeap::hash(""), 0u);
    EXPECT_EQ(CSharedStringHeap::hash("a"), 0x9E377A1Au);
    EXPECT_EQ(CSharedStringHeap::hash("ab"), 0xCD94A53Bu);
    // Characters are signed bytes widened: 0xFF counts as -1.
    EXPECT_EQ(CSharedStringHeap::hash("\xFF"), 0x9E3779B8u);
}

TEST_F(SharedStringTest, EqualTextsShareOneEntryThatIsFreedWithTheLastHandle)
{
    {
        SSharedString a("diffuseMap");
        SSharedString b("diffuseMap");
        EXPECT_EQ(a.getEntry(), b.getEntry());
        EXPECT_TRUE(a == b);
        EXPECT_STREQ(a.c_str(), "diffuseMap");
        EXPECT_EQ(a.getEntry()->getReferenceCount(), 2);
        EXPECT_EQ(CSharedStringHeap::getCount(), 1u);
        SSharedString other("specularMap");
        EXPECT_FALSE(a == other);
        EXPECT_EQ(CSharedStringHeap::getCount(), 2u);
    }
    EXPECT_EQ(CSharedStringHeap::getCount(), 0u);
    EXPECT_EQ(gAllocations.size(), 2u);
    EXPECT_EQ(gFrees, 2);
}

TEST_F(SharedStringTest, EntryBlockIsCountAndTextWithTheSharedStringFlag)
{
    SSharedString a("ab");
    SSharedString b("abcdefgh");
    ASSERT_EQ(gAllocations.size(), 2u);
    EXPECT_EQ(gAllocations[0].size, 8u);  // at least 8 bytes
    EXPECT_EQ(gAllocations[1].size, 13u);
    EXPECT_EQ(gAllocations[0].flags, 0x2000u);
}

TEST_F(SharedStringTest, EmptyTextUsesTheStaticEntryOutsideTheSet)
{
    SSharedString a("");
    SSharedString b("", false);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.getEntry(), b.getEntry());
    EXPECT_STREQ(a.c_str(), "");
    EXPECT_EQ(CSharedStringHeap::getCount(), 0u);
    EXPECT_TRUE(gAllocations.empty());
    const int32_t count = a.getEntry()->getReferenceCount();
    b.reset();
    EXPECT_EQ(a.getEntry()->getReferenceCount(), count - 1);
}

TEST_F(SharedStringTest, NullAndUnknownTextsGiveNullHandles)
{
    SSharedString none(nullptr);
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(none.c_str(), nullptr);
    SSharedString unknown("never interned", false);
    EXPECT_TRUE(unknown.isNull());
    EXPECT_EQ(CSharedStringHeap::getCount(), 0u);
    EXPECT_TRUE(gAllocations.empty());
    SSharedString defaulted;
    EXPECT_TRUE(defaulted == none);
}

TEST_F(SharedStringTest, LookupWithoutCreateFindsAnExistingText)
{
    SSharedString created("technique");
    SSharedString found("technique", false);
    EXPECT_EQ(created.getEntry(), found.getEntry());
    EXPECT_EQ(created.getEntry()->getReferenceCount(), 2);
}

TEST_F(SharedStringTest, CopiesMovesAndAssignmentsKeepTheCount)
{
    SSharedString a("name");
    const auto* entry = a.getEntry();
    {
        SSharedString copy(a);
        EXPECT_EQ(entry->getReferenceCount(), 2);
        SSharedString moved(std::move(copy));
        EXPECT_TRUE(copy.isNull());
        EXPECT_EQ(entry->getReferenceCount(), 2);
        SSharedString& alias = moved;
        moved = alias;
        EXPECT_EQ(entry->getReferenceCount(), 2);
        SSharedString other("other");
        other = a;
        EXPECT_EQ(entry->getReferenceCount(), 3);
        EXPECT_EQ(CSharedStringHeap::getCount(), 1u);  // "other" went with its last handle
        other = SSharedString();
        EXPECT_EQ(entry->getReferenceCount(), 2);
    }
    EXPECT_EQ(entry->getReferenceCount(), 1);
}

TEST_F(SharedStringTest, CompareOrdersUnsignedBytesAndNullAsEmpty)
{
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1},
        {"\x80", "a", 1},  {"", "a", -1},      {nullptr, "", 0},  {nullptr, "a", -1},
    };
    for (const auto& c : cases) {
        SSharedString a(c.a);
        SSharedString b(c.b);
        const int result = a.compare(b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << (c.a ? c.a : "(null)") << " / " << c.b;
    }
}

TEST_F(SharedStringTest, DumpWritesLengthTextAndCount)
{
    SSharedString a("ab");
    SSharedString b(a);
    ASSERT_EQ(CSharedStringHeap::getDumpSize(), 11u);
    unsigned char buffer[16];
    memset(buffer, 0xEE, sizeof buffer);
    ASSERT_EQ(CSharedStringHeap::dump(buffer, sizeof buffer), 11u);
    const unsigned char expected[] = {3, 0, 0, 0, 'a', 'b', 0, 2, 0, 0, 0, 0xEE};
    EXPECT_EQ(memcmp(buffer, expected, sizeof expected), 0);
}

TEST_F(SharedStringTest, DumpWritesOnlyWholeRecordsThatFit)
{
    SSharedString a("ab");
    SSharedString b("cde");
    ASSERT_EQ(CSharedStringHeap::getDumpSize(), 23u);
    unsigned char buffer[23];
    EXPECT_EQ(CSharedStringHeap::dump(buffer, 10), 0u);
    const size_t oneRecord = CSharedStringHeap::dump(buffer, 22);
    EXPECT_TRUE(oneRecord == 11u || oneRecord == 12u) << oneRecord;
    EXPECT_EQ(CSharedStringHeap::dump(buffer, sizeof buffer), 23u);
}

// The dump lists the entries in the set's own order, which follows the
// set's hash and growth; lookups going through another table must not
// change it. The order below is what the set gave before that table existed.
TEST_F(SharedStringTest, DumpKeepsTheOrderOfTheSet)
{
    std::vector<SSharedString> held;
    char name[16];
    for (int i = 0; i < 24; ++i) {
        snprintf(name, sizeof name, "node%02d", i);
        held.emplace_back(name);
    }
    for (size_t i = 0; i < held.size(); i += 3) {
        held[i].reset();
    }
    std::vector<unsigned char> buffer(CSharedStringHeap::getDumpSize());
    const size_t written = CSharedStringHeap::dump(buffer.data(), buffer.size());
    ASSERT_EQ(written, buffer.size());
    std::vector<std::string> order;
    for (size_t at = 0; at < written;) {
        uint32_t textSize;
        memcpy(&textSize, &buffer[at], sizeof textSize);
        order.emplace_back(reinterpret_cast<const char*>(&buffer[at + 4]));
        at += 4 + textSize + 4;
    }
    const std::vector<std::string> expected = {"node22", "node20", "node17", "node16", "node11", "node13",
                                               "node10", "node07", "node14", "node19", "node05", "node08",
                                               "node04", "node02", "node01", "node23"};
    EXPECT_EQ(order, expected);
}

// Enough names to grow the tables several times, then every third let go:
// the rest are still found as the same entries, the released ones not at all.
TEST_F(SharedStringTest, ManyNamesStayFindableAfterGrowthAndRemoval)
{
    constexpr int kNames = 3000;
    std::vector<SSharedString> held;
    std::vector<const void*> entries;
    char name[48];
    for (int i = 0; i < kNames; ++i) {
        snprintf(name, sizeof name, "material/param/diffuseTexture_%04d", i);
        held.emplace_back(name);
        entries.push_back(held.back().getEntry());
    }
    for (int i = 0; i < kNames; i += 3) {
        held[i].reset();
    }
    EXPECT_EQ(CSharedStringHeap::getCount(), size_t(kNames - kNames / 3));
    for (int i = 0; i < kNames; ++i) {
        snprintf(name, sizeof name, "material/param/diffuseTexture_%04d", i);
        SSharedString found(name, false);
        if (i % 3 == 0) {
            EXPECT_TRUE(found.isNull()) << name;
        } else {
            EXPECT_EQ(found.getEntry(), entries[i]) << name;
        }
    }
    // Prefixes and extensions of a held name are other texts.
    EXPECT_TRUE(SSharedString("material/param/diffuseTexture_000", false).isNull());
    EXPECT_TRUE(SSharedString("material/param/diffuseTexture_00011", false).isNull());
    held.clear();
}

TEST_F(SharedStringTest, HandleOutlivingItsHeapFreesItsEntryAlone)
{
    SSharedString survivor("survivor");
    CSharedStringHeap::destroy();
    EXPECT_FALSE(CSharedStringHeap::exists());
    EXPECT_EQ(CSharedStringHeap::getCount(), 0u);
    EXPECT_EQ(CSharedStringHeap::getDumpSize(), 0u);
    // Without a heap only the empty text can be interned.
    EXPECT_TRUE(SSharedString("new").isNull());
    EXPECT_FALSE(SSharedString("").isNull());

    CSharedStringHeap::create();
    SSharedString again("survivor");
    EXPECT_NE(again.getEntry(), survivor.getEntry());
    survivor.reset();
    EXPECT_EQ(gFrees, 1);
    EXPECT_EQ(CSharedStringHeap::getCount(), 1u);  // the new heap's entry stays
    EXPECT_EQ(SSharedString("survivor", false).getEntry(), again.getEntry());
}

TEST_F(SharedStringTest, CreateTwiceKeepsTheFirstHeap)
{
    SSharedString a("kept");
    CSharedStringHeap::create();
    EXPECT_EQ(CSharedStringHeap::getCount(), 1u);
    EXPECT_EQ(SSharedString("kept", false).getEntry(), a.getEntry());
}

}  // namespace
