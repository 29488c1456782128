// Scene files written and read by a scene manager that draws through the
// OpenGL driver: the nodes that own geometry come back with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "VectorWriteFile.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IMesh.h"
#include "tessel/scene/IMeshSceneNode.h"

namespace glscenefiletest {

using namespace tessel;
using NodePtr = boost::intrusive_ptr<scene::ISceneNode>;
using ManagerPtr = boost::intrusive_ptr<scene::CSceneManager>;

// The scene moves between two managers only as bytes: save() collects them in memory and load()
// feeds them to another manager on the same driver. Nodes are therefore never shared, and whatever
// the second manager shows came through the file.
class SceneFileGLTest : public gltest::GLWindowTest {
protected:
    ManagerPtr newManager() { return ManagerPtr(new scene::CSceneManager(driver, nullptr)); }

    static NodePtr add(scene::CSceneManager& manager, const char* type, const char* name,
                       scene::ISceneNode* parent = nullptr)
    {
        NodePtr node = manager.addSceneNode(type, parent);
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
        // function has to return a node.
        EXPECT_TRUE(node) << type;
        if (node) {
            node->setName(name);
        }
        return node;
    }
    static std::vector<u8> save(scene::CSceneManager& manager)
    {
        boost::intrusive_ptr<tesseltest::VectorWriteFile> file(new tesseltest::VectorWriteFile);
        EXPECT_TRUE(manager.saveScene(file.get()));
        return file->data;
    }
    static bool load(scene::CSceneManager& manager, const std::vector<u8>& bytes)
    {
        // The reader gets a raw pointer into bytes, which the caller's vector keeps alive until
        // the load returns.
        boost::intrusive_ptr<io::IReadFile> file(
            new io::CMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "scene.irr", false));
        return manager.loadScene(file.get());
    }
};

// The index count of the mesh a node shows; 0 without a mesh.
u32 indexCount(scene::ISceneNode* node)
{
    // The cast gives null for a null node as well as for one that isn't a mesh node, so both count
    // 0.
    auto* meshNode = dynamic_cast<scene::IMeshSceneNode*>(node);
    const boost::intrusive_ptr<scene::IMesh> mesh = meshNode != nullptr ? meshNode->getMesh() : nullptr;
    u32 count = 0;
    for (u32 i = 0; mesh && i < mesh->getMeshBufferCount(); ++i) {
        // Summed over the buffers, so two meshes split differently but with equal totals compare
        // equal.
        count += mesh->getMeshBuffer(i)->getIndexStream().IndexCount;
    }
    return count;
}

TEST_F(SceneFileGLTest, SavingLoadingAndSavingAgainGivesTheSameFileWithTheGeometryBack)
{
    ManagerPtr first = newManager();
    NodePtr cube = add(*first, "cube", "box");
    cube->setPosition({1, 2, 3});
    // The one node with a parent of its own, so that the hierarchy has to survive the file too.
    add(*first, "sphere", "ball", cube.get())->setScale({2, 2, 2});
    add(*first, "light", "sun")->setPosition({0, 10, 0});
    add(*first, "camera", "eye")->setPosition({0, 5, -10});
    add(*first, "mesh", "bare");
    add(*first, "empty", "group");
    const std::vector<u8> bytes = save(*first);

    ManagerPtr second = newManager();
    ASSERT_TRUE(load(*second, bytes));
    // Each node with geometry shows as many indices as the one it was saved from.
    for (const char* name : {"box", "ball", "bare"}) {
        scene::ISceneNode* saved = first->getSceneNodeFromName(name).get();
        scene::ISceneNode* loaded = second->getSceneNodeFromName(name).get();
        // Stops the test here, since the lines below dereference the node.
        ASSERT_NE(loaded, nullptr) << name;
        EXPECT_EQ(loaded->getType(), saved->getType()) << name;
        EXPECT_EQ(indexCount(loaded), indexCount(saved)) << name;
        EXPECT_EQ(loaded->getMaterialCount(), saved->getMaterialCount()) << name;
    }
    // Equal counts would also hold at 0 on both sides; this rules that out for the cube.
    EXPECT_GT(indexCount(second->getSceneNodeFromName("box").get()), 0u);
    EXPECT_EQ(second->getSceneNodeFromName("ball")->getParent()->getName(), "box");

    // The byte comparison covers what isn't checked one by one: positions, scales, the light, the
    // camera and the empty node.
    EXPECT_EQ(save(*second), bytes);
}

}  // namespace glscenefiletest
