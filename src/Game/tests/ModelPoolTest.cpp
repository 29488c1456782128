// The pools of small models the builder lends: batches built from one
// ".bdae" file of the model kit, grown by at least four or by half of what
// is lent, taken back only when they were lent, and handed out again after
// a reset without building anything.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameUtils.h"
#include "Game/States/ModelPool.h"
#include "ModelSceneFixture.h"
#include "tessel/scene/ISceneNode.h"

namespace modelpooltest {

using NodePtr = boost::intrusive_ptr<tessel::scene::ISceneNode>;

class ModelPoolTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        Build("star.json", "star.bdae");
        m_pool.SetModel("star.bdae", m_sceneManager.get());
    }
    void TearDown() override
    {
        m_taken.clear();
        m_pool.SetModel("", nullptr);
        ModelSceneTest::TearDown();
    }

    void TakeUntilUsed(size_t used)
    {
        while (m_pool.GetUsedCount() < used) {
            NodePtr node = m_pool.Take();
            ASSERT_TRUE(node);
            m_taken.push_back(node);
        }
    }

    ModelPool m_pool;
    std::vector<NodePtr> m_taken;
};

// A take from an empty free list builds max(4, used / 2) instances first.
TEST_F(ModelPoolTest, AnEmptyPoolGrowsByFourOrByHalfOfWhatIsLent)
{
    const struct {
        size_t used;
        size_t growth;
    } rows[] = {{0, 4}, {4, 4}, {8, 4}, {12, 6}, {18, 9}, {27, 13}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.used);
        TakeUntilUsed(row.used);
        ASSERT_EQ(m_pool.GetUsedCount(), row.used);
        ASSERT_EQ(m_pool.GetFreeCount(), 0u);
        m_taken.push_back(m_pool.Take());
        EXPECT_EQ(m_pool.GetUsedCount(), row.used + 1);
        EXPECT_EQ(m_pool.GetFreeCount(), row.growth - 1);
        TakeUntilUsed(row.used + row.growth);
    }
}

// Only a node the pool lent comes back: it leaves its parent and the
// caller's reference is cleared. Anything else changes nothing.
TEST_F(ModelPoolTest, OnlyALentNodeIsTakenBack)
{
    NodePtr lent = m_pool.Take();
    ASSERT_TRUE(lent);
    m_sceneManager->getRootSceneNode()->addChild(lent.get());
    NodePtr foreign = GameUtils::LoadScene("star.bdae", m_sceneManager.get());
    ASSERT_TRUE(foreign);
    NodePtr none;

    const struct {
        const char* what;
        NodePtr* node;
        bool taken;
    } rows[] = {{"a node of another scene", &foreign, false}, {"null", &none, false}, {"the lent node", &lent, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t used = m_pool.GetUsedCount();
        const size_t free = m_pool.GetFreeCount();
        tessel::scene::ISceneNode* raw = row.node->get();
        EXPECT_EQ(m_pool.Give(*row.node), row.taken);
        EXPECT_EQ(m_pool.GetUsedCount(), row.taken ? used - 1 : used);
        EXPECT_EQ(m_pool.GetFreeCount(), row.taken ? free + 1 : free);
        EXPECT_EQ(row.node->get() == nullptr, row.taken || raw == nullptr);
        if (row.taken) {
            EXPECT_EQ(raw->getParent(), nullptr);
        }
    }
    // A second give of the same node is a foreign one now.
    NodePtr again = m_pool.Take();
    NodePtr copy = again;
    EXPECT_TRUE(m_pool.Give(again));
    EXPECT_FALSE(m_pool.Give(copy));
}

// After a reset the same instances come out again: nothing is rebuilt.
TEST_F(ModelPoolTest, AResetHandsTheSameNodesOutAgain)
{
    TakeUntilUsed(3);
    const std::set<tessel::scene::ISceneNode*> before = {m_taken[0].get(), m_taken[1].get(), m_taken[2].get()};
    const size_t total = m_pool.GetUsedCount() + m_pool.GetFreeCount();
    m_taken.clear();
    m_pool.Reset();
    EXPECT_EQ(m_pool.GetUsedCount(), 0u);
    EXPECT_EQ(m_pool.GetFreeCount(), total);
    std::set<tessel::scene::ISceneNode*> after;
    for (size_t i = 0; i < total; ++i) {
        after.insert(m_pool.Take().get());
    }
    EXPECT_EQ(m_pool.GetFreeCount(), 0u);
    for (tessel::scene::ISceneNode* node : before) {
        EXPECT_EQ(after.count(node), 1u);
    }
}

// A model the data lacks gives nothing, without failing.
TEST_F(ModelPoolTest, AMissingModelGivesNoNode)
{
    ModelPool missing;
    missing.SetModel("no_such_model.bdae", m_sceneManager.get());
    EXPECT_FALSE(missing.Take());
    EXPECT_EQ(missing.GetUsedCount(), 0u);
    EXPECT_EQ(missing.GetFreeCount(), 0u);
}

}  // namespace modelpooltest
