/*
 * Checks a table that holds one vertex attribute map for each pass of a renderer's techniques. The
 * fixture makes a renderer with three techniques, and the tests allocate the table from it. They
 * cover the flat numbering of passes, the shared ownership of stored maps and the reference that
 * the table keeps on its renderer.
 */
#include <gtest/gtest.h>

#include "MaterialFixtures.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "zktest/tessel/SharedStringHeapScope.h"

using namespace tesseltest;

namespace {

class MaterialVertexAttributeMapTest : public ::testing::Test {
protected:
    // Techniques of 2, 1 and 3 passes.
    MaterialVertexAttributeMapTest()
    {
        const CMaterialRenderer::STechnique techniques[] = {{"a", 2}, {"b", 1}, {"c", 3}};
        renderer =
            CMaterialRenderer::create(nullptr, 0xFFFF, "mapped", 0, nullptr, 3, techniques, 0, nullptr, 0, 0, nullptr);
    }

    // Declared before the renderer so that it is built first and destroyed last, as members go in
    // reverse order.
    zktest::tessel::SharedStringHeapScope heap;
    boost::intrusive_ptr<CMaterialRenderer> renderer;
};

TEST_F(MaterialVertexAttributeMapTest, PassesAreIndexedFlat)
{
    boost::intrusive_ptr<CMaterialVertexAttributeMap> maps = CMaterialVertexAttributeMap::allocate(renderer.get());
    ASSERT_TRUE(maps);
    EXPECT_EQ(maps->getPassTotal(), 6u);
    // The techniques start at flat indices 0, 2 and 3, so pass 1 of technique 2 is 3 + 1 = 4. A
    // pass its technique lacks, such as (1, 1), yields the total, 6.
    EXPECT_EQ(maps->getPassIndex(2, 1), 4u);
    EXPECT_EQ(maps->getPassIndex(1, 0), 2u);
    EXPECT_EQ(maps->getPassIndex(1, 1), 6u);
    for (u8 t = 0; t < 3; ++t) {
        EXPECT_EQ(maps->getPassMap(t, 0), nullptr);
    }
    EXPECT_FALSE(CMaterialVertexAttributeMap::allocate(nullptr));
}

TEST_F(MaterialVertexAttributeMapTest, StoringTheSameMapKeepsItAlive)
{
    boost::intrusive_ptr<CMaterialVertexAttributeMap> maps = CMaterialVertexAttributeMap::allocate(renderer.get());
    CVertexAttributeMap* raw = new CVertexAttributeMap(nullptr);
    ASSERT_TRUE(maps->setPassMap(2, 1, boost::intrusive_ptr<CVertexAttributeMap>(raw)));
    EXPECT_EQ(raw->getReferenceCount(), 1);
    // The argument holds a second reference during the call; afterwards the count must be back at
    // 1 with the map still alive.
    ASSERT_TRUE(maps->setPassMap(2, 1, boost::intrusive_ptr<CVertexAttributeMap>(maps->getPassMap(2, 1))));
    EXPECT_EQ(maps->getPassMap(2, 1), raw);
    EXPECT_EQ(raw->getReferenceCount(), 1);
    EXPECT_FALSE(maps->setPassMap(3, 0, nullptr));
    ASSERT_TRUE(maps->setPassMap(2, 1, nullptr));
    EXPECT_EQ(maps->getPassMap(2, 1), nullptr);
}

TEST_F(MaterialVertexAttributeMapTest, BuiltFromStreamsEveryPassHasItsOwnMap)
{
    boost::intrusive_ptr<CMaterialVertexAttributeMap> maps =
        CMaterialVertexAttributeMap::allocate(renderer.get(), nullptr);
    const CVertexAttributeMap* first = maps->getPassMap(0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(maps->getPassMap(0, 1), first);
    EXPECT_EQ((*first)[0], CVertexAttributeMap::NONE);
    // One reference is the fixture's and one the table's, which goes when the table is reset.
    EXPECT_EQ(renderer->getReferenceCount(), 2);
    maps.reset();
    EXPECT_EQ(renderer->getReferenceCount(), 1);
}

}  // namespace
