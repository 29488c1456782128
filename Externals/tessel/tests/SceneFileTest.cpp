// Scene files: saving a tree as UTF-16 XML and building one from a file.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "VectorWriteFile.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneUserDataSerializer.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace {

using namespace tessel;
using scene::CSceneManager;
using scene::ISceneNode;
using NodePtr = boost::intrusive_ptr<ISceneNode>;

// Names what it is told, and stores each node's name as its application data.
class CRecordingSerializer : public scene::ISceneUserDataSerializer {
public:
    // Stores the name as it is at the moment of the call, so a node announced before its
    // attributes were read would show up here under the wrong name.
    void onCreateNode(ISceneNode* node) override { created.push_back(node->getName()); }
    void onReadUserData(ISceneNode* node, io::IAttributes* userData) override
    {
        // Joins the node's name to the tag that was read, so an entry like "second=a" shows both
        // which node was told and what it was given.
        userData_.push_back(node->getName() + "=" + userData->getString("Tag"));
    }
    boost::intrusive_ptr<io::IAttributes> createUserData(ISceneNode* node) override
    {
        // A node without a name gets no application data; the others get one "Tag" string built
        // from the name, which makes the value predictable after loading.
        if (node->getName().empty()) {
            return nullptr;
        }
        boost::intrusive_ptr<io::IAttributes> data(new io::CAttributes);
        data->addString("Tag", ("tag of " + node->getName()).c_str());
        return data;
    }

    std::vector<std::string> created;
    std::vector<std::string> userData_;
};

// A node of a type no factory knows.
class CStrangerNode : public scene::CEmptySceneNode {
public:
    // Only the type code differs from an empty node. That is enough for saving to find no type
    // name for it.
    u32 getType() const override { return scene::makeSceneNodeType('z', 'e', 'p', 'p'); }
};

class SceneFileTest : public ::testing::Test {
protected:
    // The file system receives a pointer into the folder, and this works because the folder member
    // is declared, and so built, before it.
    SceneFileTest() : fileSystem(new io::CFileSystem(&folder.fs())), driver(new video::CNullDriver(nullptr)) {}

    // Each call makes a separate manager over the same folder and driver, so one can save a file
    // and another can load it. Without a driver the manager is given null.
    boost::intrusive_ptr<CSceneManager> newManager(bool withDriver = true)
    {
        return boost::intrusive_ptr<CSceneManager>(
            new CSceneManager(withDriver ? driver.get() : nullptr, fileSystem.get()));
    }
    // A type that cannot be made is recorded as a test failure and null is returned, so the name
    // is set only on a real node. With no parent given, the node ends up under the manager's root.
    static NodePtr add(CSceneManager& manager, const char* type, const char* name, ISceneNode* parent = nullptr)
    {
        NodePtr node = manager.addSceneNode(type, parent);
        EXPECT_TRUE(node) << type;
        if (node) {
            node->setName(name);
        }
        return node;
    }
    // A hand-written scene file: a byte-order mark, then the text in UTF-16
    // little-endian units, as the engine's writer makes them.
    bool loadText(CSceneManager& manager, const std::wstring& text,
                  scene::ISceneUserDataSerializer* serializer = nullptr)
    {
        const std::vector<u8> bytes = tesseltest::utf16le(L"\ufeff" + text);
        // The byte vector is declared before the file and so outlives it: the file's memory stays
        // valid for the whole load.
        boost::intrusive_ptr<io::IReadFile> file(
            new io::CMemoryReadFile(bytes.data(), static_cast<s32>(bytes.size()), "scene.irr", false));
        return manager.loadScene(file.get(), serializer);
    }
    // Lists the direct children only, in tree order. Grandchildren have to be looked up by name.
    std::vector<std::string> childNames(ISceneNode* node)
    {
        std::vector<std::string> names;
        // Held until the function returns, so it covers the entire walk. The names are copied out
        // and can be compared after the lock is gone.
        const scene::SSceneGraphReadLock lock;
        for (ISceneNode& child : node->getChildren()) {
            names.push_back(child.getName());
        }
        return names;
    }
    // Compares the message text only, as a whole string; the hint and the level are left to
    // logged().
    int loggedCount(const std::string& text) const
    {
        return static_cast<int>(
            std::count_if(log.messages.begin(), log.messages.end(),
                          [&](const tesseltest::RecordingLogger::Message& m) { return m.text == text; }));
    }
    // Gives the first message with this text, or null. The pointer reaches into the log, so it
    // must not be used after the messages are cleared, and an earlier message with the same text
    // hides a later one.
    const tesseltest::RecordingLogger::Message* logged(const std::string& text) const
    {
        for (const auto& message : log.messages) {
            if (message.text == text) {
                return &message;
            }
        }
        return nullptr;
    }

    // Members are destroyed in reverse order, so the heap scope outlives all the others and the
    // folder outlives the file system that points into it.
    zktest::tessel::SharedStringHeapScope heap;
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<io::CFileSystem> fileSystem;
    boost::intrusive_ptr<video::IVideoDriver> driver;
    tesseltest::RecordingLogger log;
};

// The attributes a hand-written node needs to be seen: a name, unit scale.
std::wstring nodeElement(const std::wstring& type, const std::wstring& name, const std::wstring& content = L"")
{
    // The type and name are pasted in without escaping, so they must not hold quotes or markup.
    // The content lands after the attributes, where child nodes, materials and user data belong.
    return L"<node type=\"" + type + L"\"><attributes><string name=\"Name\" value=\"" + name +
           L"\"/><vector3d name=\"Scale\" value=\"1, 1, 1\"/></attributes>" + content + L"</node>";
}

// With a driver, nodes with geometry also write `materials` elements: the
// cube and the sphere must come back with their meshes for the second file
// to have them too.
class SceneFileRoundTripTest : public SceneFileTest, public ::testing::WithParamInterface<bool> {};

// Saves a tree, loads it into a fresh manager and saves that one too. Equal bytes at the end mean
// that nothing written was lost or changed on the way; the checks in between show where a
// difference first arises.
TEST_P(SceneFileRoundTripTest, DefaultFactoryScenesRoundTripByteForByte)
{
    const bool withDriver = GetParam();
    boost::intrusive_ptr<CSceneManager> first = newManager(withDriver);
    // The root's name, ID and the ambient light are given values of their own, so finding them in
    // the second manager proves they came from the file.
    first->getRootSceneNode()->setName("Town");
    first->getRootSceneNode()->setID(12);
    first->setAmbientLight(video::SColorf(0.25f, 0.5f, 0.75f, 1.0f));
    NodePtr cube = add(*first, "cube", "box");
    cube->setPosition({1, 2, 3});
    // The sphere hangs under the cube and "leaf" under "group", so nesting is tested as well as
    // order among siblings.
    add(*first, "sphere", "ball", cube.get())->setScale({2, 2, 2});
    add(*first, "light", "sun")->setPosition({0, 10, 0});
    add(*first, "camera", "eye")->setPosition({0, 5, -10});
    NodePtr group = add(*first, "empty", "group");
    group->setID(7);
    add(*first, "empty", "leaf", group.get())->setVisible(false);
    CRecordingSerializer saving;
    ASSERT_TRUE(first->saveScene("first.irr", &saving));

    const std::string bytes = folder.read("first.irr");
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(static_cast<u8>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<u8>(bytes[1]), 0xFE);
    // The length is passed because the literal has zero bytes in it; taken as a plain C string it
    // would end after the first character.
    const std::string crlf("\r\0\n\0", 4);
    EXPECT_NE(bytes.find(crlf), std::string::npos);
    // Every line ends in "\r\n": no bare line feed.
    for (std::size_t at = bytes.find(std::string("\n\0", 2)); at != std::string::npos;
         at = bytes.find(std::string("\n\0", 2), at + 2)) {
        // Each character takes two bytes, so the unit before the line feed starts at at - 2. The
        // guard keeps a line feed at the very start from reading before the string.
        ASSERT_GE(at, 2u);
        EXPECT_EQ(bytes[at - 2], '\r');
    }

    boost::intrusive_ptr<CSceneManager> second = newManager(withDriver);
    CRecordingSerializer loading;
    ASSERT_TRUE(second->loadScene("first.irr", &loading));
    ISceneNode* root = second->getRootSceneNode().get();
    EXPECT_EQ(root->getName(), "Town");
    EXPECT_EQ(root->getID(), 12);
    EXPECT_FLOAT_EQ(second->getAmbientLight().g, 0.5f);
    // Siblings come back in the order they were added. The sphere is absent here because it
    // belongs to the cube.
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"box", "sun", "eye", "group"}));
    EXPECT_EQ(second->getSceneNodeFromName("ball")->getParent()->getName(), "box");
    EXPECT_EQ(second->getSceneNodeFromName("group")->getID(), 7);
    EXPECT_FALSE(second->getSceneNodeFromName("leaf")->isVisible());
    // Children before parents, the root last.
    EXPECT_EQ(loading.created, (std::vector<std::string>{"ball", "box", "sun", "eye", "leaf", "group", "Town"}));
    // Six added nodes and the root make seven. User data starts with the root, while creation is
    // reported with the root last.
    EXPECT_EQ(loading.userData_.size(), 7u);
    EXPECT_EQ(loading.userData_.front(), "Town=tag of Town");

    // The serializer has to be passed again: the first file holds its user data, and the second
    // would differ without it.
    ASSERT_TRUE(second->saveScene("second.irr", &saving));
    EXPECT_EQ(folder.read("second.irr"), bytes);
}

// Bool() gives false and true, so the round trip runs once without a driver and once with one.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutDriver, SceneFileRoundTripTest, ::testing::Bool());

TEST_F(SceneFileTest, DebugObjectsAreLeftOutWithTheirSubtrees)
{
    boost::intrusive_ptr<CSceneManager> manager = newManager();
    NodePtr debug = add(*manager, "empty", "debug");
    debug->setIsDebugObject(true);
    // The cube is not a debug object itself. If it is missing from the text, that is only because
    // its parent was left out.
    add(*manager, "cube", "under debug", debug.get());
    boost::intrusive_ptr<tesseltest::VectorWriteFile> file(new tesseltest::VectorWriteFile);
    ASSERT_TRUE(manager->saveScene(file.get()));
    const std::wstring text = file->units();
    EXPECT_NE(text.find(L"<irr_scene>"), std::wstring::npos);
    EXPECT_NE(text.find(L"\"AmbientLight\""), std::wstring::npos);
    // No node element at all is expected, though the root's ambient light was found above: the
    // root's own attributes are written outside any node element.
    EXPECT_EQ(text.find(L"<node"), std::wstring::npos);
    EXPECT_EQ(text.find(L"\"debug\""), std::wstring::npos);
    EXPECT_EQ(text.find(L"under debug"), std::wstring::npos);
}

TEST_F(SceneFileTest, NodesNoFactoryNamesAreWrittenUntypedAndSkippedOnLoading)
{
    boost::intrusive_ptr<CSceneManager> manager = newManager();
    // Made directly and attached by hand, since addSceneNode() can only make types that a factory
    // knows.
    boost::intrusive_ptr<CStrangerNode> stranger(new CStrangerNode);
    stranger->setName("stranger");
    manager->getRootSceneNode()->addChild(stranger.get());
    // A known type under an unknown one: it is written to the file, but loading must skip it along
    // with its parent.
    add(*manager, "cube", "under stranger", stranger.get());
    add(*manager, "empty", "after");
    ASSERT_TRUE(manager->saveScene("untyped.irr"));
    const std::string bytes = folder.read("untyped.irr");
    const std::vector<u8> untyped = tesseltest::utf16le(L"<node type=\"\">");
    EXPECT_NE(bytes.find(std::string(untyped.begin(), untyped.end())), std::string::npos);

    boost::intrusive_ptr<CSceneManager> loaded = newManager();
    CRecordingSerializer serializer;
    ASSERT_TRUE(loaded->loadScene("untyped.irr", &serializer));
    const tesseltest::RecordingLogger::Message* message = logged("Could not create scene node of unknown type");
    ASSERT_NE(message, nullptr);
    // The hint carries the type name as read from the file, which is the empty string here. The
    // level is only informational, because the load goes on and succeeds.
    EXPECT_EQ(message->hint, "");
    EXPECT_EQ(message->level, ELL_INFORMATION);
    EXPECT_EQ(childNames(loaded->getRootSceneNode().get()), (std::vector<std::string>{"after"}));
    EXPECT_FALSE(loaded->getSceneNodeFromName("under stranger"));
    // Skipped nodes are never announced to the serializer. The root comes last under its default
    // name, as this test did not rename it.
    EXPECT_EQ(serializer.created, (std::vector<std::string>{"after", "Scene Manager Root"}));
}

TEST_F(SceneFileTest, HandWrittenFilesAreReadAsTheWriterWouldHaveThem)
{
    boost::intrusive_ptr<CSceneManager> manager = newManager();
    CRecordingSerializer serializer;
    // Mixes what a reader has to cope with: an element it does not know between two nodes, an
    // empty attributes block among the materials, two blocks of user data in one node, and a known
    // cube inside a node of unknown type.
    const std::wstring text =
        L"<?xml version=\"1.0\"?>\r\n<irr_scene>\r\n" + nodeElement(L"empty", L"first") + L"<animators/>" +
        nodeElement(L"cube", L"second",
                    L"<materials><attributes><int name=\"Layer\" value=\"1\"/></attributes>"
                    L"<attributes/></materials>"
                    L"<userData><attributes><string name=\"Tag\" value=\"a\"/></attributes>"
                    L"<attributes><string name=\"Tag\" value=\"b\"/></attributes></userData>") +
        L"<node type=\"empty\"><attributes><string name=\"Name\" value=\"turned\"/>"
        L"<vector3d name=\"Rotation\" value=\"0, 90, 0\"/><vector3d name=\"Scale\" value=\"1, 1, 1\"/>"
        L"</attributes></node>"
        L"<node type=\"zeppelin\">" +
        nodeElement(L"cube", L"lost") +
        L"</node>"
        L"</irr_scene>\r\n";
    ASSERT_TRUE(loadText(*manager, text, &serializer));

    // The unknown element is reported once; the nodes after it are read.
    EXPECT_EQ(loggedCount("Found unknown element in dazadazu scene file"), 1);
    EXPECT_EQ(logged("Found unknown element in dazadazu scene file")->hint, "animators");
    EXPECT_EQ(logged("Could not create scene node of unknown type")->hint, "zeppelin");
    ISceneNode* root = manager->getRootSceneNode().get();
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"first", "second", "turned"}));
    // The serializer is called once for each attributes block, in file order, so the node "second"
    // appears twice. Nodes without user data do not appear.
    EXPECT_EQ(serializer.userData_, (std::vector<std::string>{"second=a", "second=b"}));
    EXPECT_EQ(serializer.created, (std::vector<std::string>{"first", "second", "turned", "Scene Manager Root"}));

    // Euler angles in degrees.
    const core::quaternion rotation = manager->getSceneNodeFromName("turned")->getRotation();
    // The file says 90; the quaternion is built from radians, 90 * pi / 180 = 1.5708. A loader
    // that took the number as radians would miss all these checks but the zero ones.
    const core::quaternion expected(core::vector3df(0, 90, 0) * (3.14159265358979f / 180.0f));
    EXPECT_NEAR(rotation.X, expected.X, 1e-5f);
    EXPECT_NEAR(rotation.Y, expected.Y, 1e-5f);
    EXPECT_NEAR(rotation.Z, expected.Z, 1e-5f);
    EXPECT_NEAR(rotation.W, expected.W, 1e-5f);

    // Loading adds to the tree.
    ASSERT_TRUE(loadText(*manager, text));
    // Three children were there and the same three are added again. Equal names neither replace
    // nor merge nodes.
    EXPECT_EQ(childNames(root).size(), 6u);
}

// Builds a single chain of empty nodes, each inside the one before. A depth of 2 gives two opening
// tags followed by two closing ones within the scene element.
std::wstring nested(u32 depth)
{
    std::wstring text = L"<irr_scene>";
    for (u32 i = 0; i < depth; ++i) {
        text += L"<node type=\"empty\">";
    }
    for (u32 i = 0; i < depth; ++i) {
        text += L"</node>";
    }
    return text + L"</irr_scene>";
}

TEST_F(SceneFileTest, NestingStopsAtAFixedDepth)
{
    boost::intrusive_ptr<CSceneManager> manager = newManager();
    // One level short of the limit must load with nothing logged, which also shows that nodes
    // without attributes raise no complaint.
    EXPECT_TRUE(loadText(*manager, nested(CSceneManager::kMaxSceneFileDepth - 1)));
    EXPECT_EQ(log.messages.size(), 0u);

    boost::intrusive_ptr<CSceneManager> hostile = newManager();
    // The load has to give up at the limit. A reader that called itself once per level could run
    // out of stack at this depth.
    EXPECT_FALSE(loadText(*hostile, nested(100000)));
    // The number is spelled out here while the test above uses the constant, so a different limit
    // in the message means editing this string too.
    const tesseltest::RecordingLogger::Message* message = logged("Scene file nests its nodes deeper than 256 levels");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->level, ELL_ERROR);
}

TEST_F(SceneFileTest, AManagerWithoutAFileSystemStillReadsAndWritesFiles)
{
    boost::intrusive_ptr<CSceneManager> bare(new CSceneManager(nullptr, nullptr));
    // Opening by name needs the file system, so both calls fail without one. The calls below hand
    // over an open file object and need none.
    EXPECT_FALSE(bare->saveScene("scene.irr"));
    EXPECT_FALSE(bare->loadScene("scene.irr"));
    ASSERT_TRUE(loadText(*bare, L"<irr_scene>" + nodeElement(L"empty", L"alone") + L"</irr_scene>"));
    boost::intrusive_ptr<tesseltest::VectorWriteFile> file(new tesseltest::VectorWriteFile);
    ASSERT_TRUE(bare->saveScene(file.get()));
    EXPECT_NE(file->units().find(L"\"alone\""), std::wstring::npos);
}

TEST_F(SceneFileTest, FilesThatCannotBeOpenedMadeOrReadFail)
{
    boost::intrusive_ptr<CSceneManager> manager = newManager();
    EXPECT_FALSE(manager->loadScene("missing.irr"));
    const tesseltest::RecordingLogger::Message* message = logged("Unable to open scene file");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->hint, "missing.irr");
    EXPECT_EQ(message->level, ELL_ERROR);

    // The next failure logs the same text. Without clearing, logged() would find the earlier
    // message and the check would prove nothing.
    log.messages.clear();
    // The cast picks the overload that takes a file; a bare null could just as well mean a file
    // name.
    EXPECT_FALSE(manager->loadScene(static_cast<io::IReadFile*>(nullptr)));
    ASSERT_NE(logged("Unable to open scene file"), nullptr);

    EXPECT_FALSE(manager->saveScene(static_cast<io::IWriteFile*>(nullptr)));
    // The folders on the path do not exist, and saving does not create them.
    EXPECT_FALSE(manager->saveScene("no/such/folder/scene.irr"));

    // A file cut short is not a scene, though what was read of it stays.
    log.messages.clear();
    // The text breaks off inside a tag. The load reports failure, yet the finished node before it
    // is not taken out again; only the first child is checked, which leaves open what became of
    // the half-read one.
    EXPECT_FALSE(loadText(*manager, L"<irr_scene>" + nodeElement(L"empty", L"kept") + L"<node type=\"empty\"><attr"));
    EXPECT_EQ(childNames(manager->getRootSceneNode().get()).front(), "kept");
}

}  // namespace
