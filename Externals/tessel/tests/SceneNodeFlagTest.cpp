/*
 * Checks that testExtraFlag reads single bits of a node's extra flags and that it reports an index
 * beyond the 32 bits.
 */
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ISceneNode.h"
#include "zktest/AssertRecorder.h"

namespace tessel::scene {
namespace {

class CFlagNode final : public ISceneNode {
public:
    u32 getType() const override { return 'p' | 'l' << 8 | 'a' << 16 | 'n' << 24; }
    const core::aabbox3df& getBoundingBox() const override { return m_box; }

private:
    core::aabbox3df m_box{0, 0, 0, 0, 0, 0};
};

TEST(SceneNodeFlag, TestsOneBitOfTheExtraFlags)
{
    boost::intrusive_ptr<CFlagNode> node(new CFlagNode);
    // 0x80000005 has bits 0, 2 and 31 set, so both ends of the word are covered.
    node->setExtraFlags(0x80000005u);
    const bool expected[32] = {true,  false, true,  false, false, false, false, false, false, false, false,
                               false, false, false, false, false, false, false, false, false, false, false,
                               false, false, false, false, false, false, false, false, false, true};
    for (u32 i = 0; i < 32; ++i) {
        EXPECT_EQ(node->testExtraFlag(i), expected[i]) << i;
    }
}

TEST(SceneNodeFlag, IndexOf32OrMoreIsReported)
{
    zktest::AssertRecorder asserts;
    boost::intrusive_ptr<CFlagNode> node(new CFlagNode);
    // With every bit set, false can come only from the range check and not from a clear bit.
    node->setExtraFlags(0xFFFFFFFFu);
    EXPECT_FALSE(node->testExtraFlag(32));
    EXPECT_FALSE(node->testExtraFlag(0xFFFFFFFFu));
    // Each call with a bad index makes one report.
    EXPECT_EQ(asserts.count, 2);
}

}  // namespace
}  // namespace tessel::scene
