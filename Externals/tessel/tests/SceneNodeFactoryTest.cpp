/*
 * Checks how nodes are made from a type name or code: the default factory's table of types, the
 * state of the nodes it builds, and the way the manager chooses between factories. The fixture
 * gives every test a new driver, manager and default factory. Calls on m_factory test that factory
 * alone, while calls on m_manager go through the manager's own list of factories, starting with
 * the latest. A null result means that a name was not built, and it is what lets the manager go on
 * to an older factory.
 */
#include <string>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CDefaultSceneNodeFactory.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/CSkyBoxSceneNode.h"
#include "tessel/scene/CTerrainSceneNode.h"
#include "tessel/scene/CTextSceneNode.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/IMesh.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"

namespace tessel::scene {
namespace {

// Builds a marked empty node for one name and nothing else.
class COneNameFactory final : public ISceneNodeFactory {
public:
    explicit COneNameFactory(const char* name) : m_name(name) {}

    boost::intrusive_ptr<ISceneNode> addSceneNode(const char* typeName, ISceneNode* parent) override
    {
        // The null test has to come first, because comparing a std::string with a null pointer is
        // undefined.
        if (typeName == nullptr || m_name != typeName) {
            return nullptr;
        }
        // The id 77 tells this node from the default factory's empty node, which has id 0.
        boost::intrusive_ptr<ISceneNode> node(new CEmptySceneNode(77));
        // Without a parent the node is returned detached, and the caller's pointer is then its
        // only owner.
        if (parent != nullptr) {
            parent->addChild(node.get());
        }
        return node;
    }
    boost::intrusive_ptr<ISceneNode> addSceneNode(u32 /*typeCode*/, ISceneNode* /*parent*/) override { return nullptr; }
    u32 getTypeCount() const override { return 1; }
    u32 getTypeCodeAt(u32 /*index*/) const override { return ESNT_EMPTY; }
    // The returned text belongs to m_name, so it is valid only as long as the factory lives.
    const char* getTypeName(u32 /*typeCode*/) const override { return m_name.c_str(); }
    const char* getTypeNameAt(u32 /*index*/) const override { return m_name.c_str(); }

private:
    std::string m_name;
};

class SceneNodeFactoryTest : public ::testing::Test {
protected:
    // Each object is built from the one before it, so the initialisers depend on the order in
    // which the members are declared.
    SceneNodeFactoryTest()
        : m_driver(new video::CNullDriver(nullptr)),
          m_manager(new CSceneManager(m_driver.get(), nullptr)),
          m_factory(new CDefaultSceneNodeFactory(m_manager.get(), nullptr))
    {
    }

    // Members are destroyed in reverse order: the factory's pointer goes first, then the
    // manager's, then the driver's.
    boost::intrusive_ptr<video::CNullDriver> m_driver;
    boost::intrusive_ptr<CSceneManager> m_manager;
    boost::intrusive_ptr<CDefaultSceneNodeFactory> m_factory;
};

TEST_F(SceneNodeFactoryTest, ListsItsElevenTypesInOrder)
{
    const char* const names[] = {"cube", "sphere", "text",  "terrain", "skyBox",   "shadowVolume",
                                 "mesh", "light",  "empty", "camera",  "billBoard"};
    // Paired with names by index. The codes cannot be derived from the names by cutting them:
    // "sphere" is 'sphr' and "empty" is 'emty'.
    const u32 codes[] = {makeSceneNodeType('c', 'u', 'b', 'e'), makeSceneNodeType('s', 'p', 'h', 'r'),
                         makeSceneNodeType('t', 'e', 'x', 't'), makeSceneNodeType('t', 'e', 'r', 'r'),
                         makeSceneNodeType('s', 'k', 'y', '_'), makeSceneNodeType('s', 'h', 'd', 'w'),
                         makeSceneNodeType('m', 'e', 's', 'h'), makeSceneNodeType('l', 'g', 'h', 't'),
                         makeSceneNodeType('e', 'm', 't', 'y'), makeSceneNodeType('c', 'a', 'm', '_'),
                         makeSceneNodeType('b', 'i', 'l', 'l')};
    // A wrong count ends the test here, before the loop relies on eleven entries.
    ASSERT_EQ(m_factory->getTypeCount(), 11u);
    for (u32 i = 0; i < 11; ++i) {
        EXPECT_STREQ(m_factory->getTypeNameAt(i), names[i]) << i;
        EXPECT_EQ(m_factory->getTypeCodeAt(i), codes[i]) << i;
        EXPECT_STREQ(m_factory->getTypeName(codes[i]), names[i]) << i;
        EXPECT_EQ(m_factory->lookUpTypeCode(names[i]), codes[i]) << i;
    }
    // The first letter is the lowest byte: 'c' is 0x63, 'u' 0x75, 'b' 0x62 and 'e' 0x65, which
    // read from the top give 0x65627563.
    EXPECT_EQ(makeSceneNodeType('c', 'u', 'b', 'e'), 0x65627563u);
    // Index 11 is one past the last entry and is answered with "unknown" or null.
    EXPECT_EQ(m_factory->getTypeCodeAt(11), ESNT_UNKNOWN);
    EXPECT_EQ(m_factory->getTypeNameAt(11), nullptr);
    EXPECT_EQ(m_factory->getTypeName(makeSceneNodeType('x', 'x', 'x', 'x')), nullptr);
    // Names must match exactly: another case, a missing letter, an extra letter and the empty
    // string all fail.
    for (const char* wrong : {"Camera", "camer", "cameras", ""}) {
        EXPECT_EQ(m_factory->lookUpTypeCode(wrong), ESNT_UNKNOWN) << wrong;
    }
}

TEST_F(SceneNodeFactoryTest, BuildsTheEngineNodesWithTheirIds)
{
    struct SCase {
        const char* name;
        s32 id;
        u32 type;
        u32 meshBuffers;  // for mesh nodes; ~0u for others
    };
    const SCase cases[] = {
        {"cube", 0, makeSceneNodeType('c', 'u', 'b', 'e'), 1},
        {"sphere", 0, makeSceneNodeType('s', 'p', 'h', 'r'), 1},
        {"mesh", 0, ESNT_MESH, 0},
        {"empty", 0, ESNT_EMPTY, ~0u},
        {"camera", -1, ESNT_CAMERA, ~0u},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        boost::intrusive_ptr<ISceneNode> node = m_factory->addSceneNode(c.name, nullptr);
        ASSERT_NE(node, nullptr);
        // The factory leaves a node detached when no parent is given, unlike the manager, which
        // puts it under its root.
        EXPECT_EQ(node->getParent(), nullptr);
        EXPECT_EQ(node->getID(), c.id);
        EXPECT_EQ(node->getType(), c.type);
        EXPECT_EQ(node->getPosition(), core::vector3df(0, 0, 0));
        // The marker also guards the cast below, which is valid only for nodes that really are
        // mesh nodes.
        if (c.meshBuffers != ~0u) {
            IMesh* mesh = static_cast<CMeshSceneNode*>(node.get())->getMesh().get();
            // A node without a mesh counts as zero buffers, so the "mesh" row accepts both no mesh
            // and an empty one.
            EXPECT_EQ(mesh != nullptr ? mesh->getMeshBufferCount() : 0u, c.meshBuffers);
        }
    }
    const boost::intrusive_ptr<ISceneNode> text = m_factory->addSceneNode("text", nullptr);
    const CTextSceneNode& label = static_cast<const CTextSceneNode&>(*text);
    EXPECT_EQ(label.getText(), L"example");
    EXPECT_EQ(label.getTextColor(), video::SColor(0x64FFFFFFu));
    EXPECT_EQ(label.getFont(), nullptr);

    const boost::intrusive_ptr<ISceneNode> cube = m_factory->addSceneNode("cube", nullptr);
    const core::aabbox3df& box = cube->getBoundingBox();
    EXPECT_EQ(box.MinEdge, core::vector3df(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(box.MaxEdge, core::vector3df(0.5f, 0.5f, 0.5f));
}

TEST_F(SceneNodeFactoryTest, CamerasBecomeActiveAndListedOnlyTypesGiveNull)
{
    ISceneNode* root = m_manager->getRootSceneNode().get();
    boost::intrusive_ptr<CEmptySceneNode> parent(new CEmptySceneNode);
    root->addChild(parent.get());

    // One camera comes from the factory directly and one through the manager. Both join the same
    // parent, and the later one must end up active.
    boost::intrusive_ptr<ISceneNode> first = m_factory->addSceneNode("camera", parent.get());
    boost::intrusive_ptr<ISceneNode> second = m_manager->addSceneNode("camera", parent.get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getParent(), parent.get());
    EXPECT_EQ(m_manager->getActiveCamera().get(), second.get());
    EXPECT_NE(first, second);
    EXPECT_EQ(static_cast<ICameraSceneNode*>(second.get())->getTarget(), core::vector3df(0, 0, 100));

    // "Camera" fails on its case and "nothing" is unknown, but "shadowVolume" and "billBoard" are
    // in the type table and still give null: being listed does not mean a type can be built.
    for (const char* name : {"Camera", "shadowVolume", "billBoard", "nothing"}) {
        EXPECT_EQ(m_factory->addSceneNode(name, parent.get()), nullptr) << name;
        EXPECT_EQ(m_manager->addSceneNode(name, parent.get()), nullptr) << name;
    }
    EXPECT_EQ(m_factory->addSceneNode(makeSceneNodeType('b', 'i', 'l', 'l'), parent.get()), nullptr);
    u32 children = 0;
    {
        // Stepping through children needs the read lock; without it each advance is reported.
        const SSceneGraphReadLock lock;
        for (ISceneNode& child : parent->getChildren()) {
            (void)child;
            ++children;
        }
    }
    // Only the two cameras are there, so the refused names attached nothing to the parent.
    EXPECT_EQ(children, 2u);
}

TEST_F(SceneNodeFactoryTest, TheManagerAsksItsLatestFactoryFirst)
{
    boost::intrusive_ptr<ISceneNode> plain = m_manager->addSceneNode("empty", nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getID(), 0);
    // For the manager a null parent means its root node.
    EXPECT_EQ(plain->getParent(), m_manager->getRootSceneNode().get());

    // From here the same name gives another node, because the factory added last is asked before
    // the default one.
    m_manager->addSceneNodeFactory(new COneNameFactory("empty"));
    boost::intrusive_ptr<ISceneNode> overridden = m_manager->addSceneNode("empty", nullptr);
    ASSERT_NE(overridden, nullptr);
    EXPECT_EQ(overridden->getID(), 77);
    // Names the newer factory does not know still reach the default one.
    boost::intrusive_ptr<ISceneNode> mesh = m_manager->addSceneNode("mesh", nullptr);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getType(), ESNT_MESH);
}

}  // namespace
}  // namespace tessel::scene
